#pragma once
// Uploading the samples into the card's sound memory.
#include "loader/song.h"
#include "platform/file_stream.h"

BYTE mod_sampread(FileStream* modfile);
