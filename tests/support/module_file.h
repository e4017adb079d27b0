#pragma once
// The name the loader's tests still include; everything is in support/module_builder.h.
#include "support/module_builder.h"
