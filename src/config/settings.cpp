// The effect-processor settings: zero until the driver stores the defaults.
#include "config/settings.h"

CONFIG config;
