#pragma once
// Reading a MOD file: the header, the pattern storage and the patterns.
#include "loader/song.h"
#include "platform/file_stream.h"

BYTE mod_headread(FileStream* modfile);
FAR<FAR<FAR<PT_NP>>> mod_palloc(WORD pattern, WORD row, WORD channel);
BYTE mod_pattread(FileStream* modfile);
void mod_pfree(FAR<FAR<FAR<PT_NP>>> pt_pnp);
