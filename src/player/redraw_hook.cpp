// The redraw hook: the driver sets it to the status redraw; null until then.
#include "player/redraw_hook.h"

void (*screen_update)() = nullptr;
