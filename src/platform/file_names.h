#pragma once
// The longest file name the platform opens, its terminating NUL included: a path on the host.
// The DOS layer has a version of its own (DOS opens paths of at most 127 characters).
#include "platform/types.h"

constexpr DWORD longest_file_name = 4096;
