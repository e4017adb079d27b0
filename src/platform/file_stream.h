#pragma once
// File streams for reading raw bytes.
#include "platform/types.h"

struct FileStream;

FileStream* file_open(const char* name);                       // null when the file cannot be opened
bool file_seek(FileStream* file, DWORD offset);                // from the start
DWORD file_read(FileStream* file, void* buffer, DWORD bytes);  // returns the count read
void file_close(FileStream* file);
