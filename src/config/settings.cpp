// The effect-processor settings: zero until the driver stores the defaults.
#include "driver/settings.h"

CONFIG config;
