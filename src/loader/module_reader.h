#pragma once
// Reading a MOD file: the header, the pattern storage and the patterns.
#include "loader/song.h"
#include "platform/file_stream.h"

BYTE mod_headread(FileStream* modfile);
PT_NP*** mod_palloc(WORD pattern, WORD row, WORD channel);
BYTE mod_pattread(FileStream* modfile);
void mod_pfree(PT_NP*** pt_pnp);
