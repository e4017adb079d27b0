#pragma once
// The longest file name DOS opens, its terminating NUL included: a path of 127 characters.
#include "platform/types.h"

constexpr DWORD longest_file_name = 128;
