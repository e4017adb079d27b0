#pragma once
// The loaded module: the song record, the 31 sample records and the pattern storage.
#include "platform/far_memory.h"
#include "platform/types.h"

struct SONG {
  char name[21];
  BYTE no_channel;
  BYTE no_pattern;
  BYTE no_position;
  BYTE position[128];
};

struct SAMPLE {
  char name[23];
  DWORD start;
  DWORD len;
  DWORD loop_start;
  DWORD loop_end;
  std::int16_t finetune;
  BYTE volume;
};

// One note cell, four bytes exactly as in the file.
struct PT_NP {
  BYTE period_hi : 4;
  BYTE sam_hi : 4;
  BYTE period_lo;
  BYTE effect : 4;
  BYTE sam_lo : 4;
  BYTE data;
};
static_assert(sizeof(PT_NP) == 4);

extern SONG song;
extern SAMPLE sample[31];
extern FAR<FAR<FAR<PT_NP>>> pt_pdata;
