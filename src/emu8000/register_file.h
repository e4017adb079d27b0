#pragma once
// Every register the CPU can reach, as the CPU last wrote it. The pointer names a register
// number (bits 7-5) and a channel (bits 4-0); the data port then chooses the bank. Data 0 holds
// 32-bit registers (low half at the port, high half at the port + 2); Data 1, Data 2 and Data 3
// hold words, where Data 2 is the high half of the few doubleword registers of Data 1 (CCCA,
// HWCF4-7, the streaming addresses) and its own bank for everything else.
#include <cstdint>

#include "platform/types.h"

namespace emu {

inline constexpr int channels = 32;

// Register numbers of each bank.
namespace data0_reg {
inline constexpr int cpf = 0, ptrx = 1, cvcf = 2, vtft = 3, psst = 6, csl = 7;
}
namespace data1_reg {  // Data 2 in brackets
inline constexpr int ccca = 0 /*CCCA high*/, globals = 1 /*their high halves, SMRD, WC*/, init1 = 2 /*INIT2*/,
                     init3 = 3 /*INIT4*/, envvol = 4 /*ATKHLDV*/, dcysusv = 5 /*LFO1VAL*/, envval = 6 /*ATKHLD*/,
                     dcysus = 7 /*LFO2VAL*/;
}
namespace data3_reg {
inline constexpr int ip = 0, ifatn = 1, pefe = 2, fmmod = 3, tremfrq = 4, fm2frq2 = 5, identification = 7;
}
// Channels of register 1 (Data 1 and Data 2) that hold the global registers.
namespace global_channel {
inline constexpr int hwcf4 = 9, hwcf5 = 10, hwcf6 = 13, hwcf7 = 14, smalr = 20, smarr = 21, smalw = 22, smarw = 23,
                     stream_data = 26 /*SMLD, SMRD*/, sample_counter = 27 /*WC, Data 2*/, hwcf1 = 29, hwcf2 = 30,
                     hwcf3 = 31;
}

struct RegisterFile {
  WORD data0[8][channels][2] = {};  // [register][channel][0 low, 1 high]
  WORD data1[8][channels] = {};
  WORD data2[8][channels] = {};
  WORD data3[8][channels] = {};
  WORD pointer = 0;

  DWORD dword0(int reg, int ch) const { return static_cast<DWORD>(data0[reg][ch][1]) << 16 | data0[reg][ch][0]; }
  // A doubleword of Data 1 with its high half in Data 2 (CCCA, HWCF4-7, SMxxx).
  DWORD dword12(int reg, int ch) const { return static_cast<DWORD>(data2[reg][ch]) << 16 | data1[reg][ch]; }
  void set_dword12(int reg, int ch, DWORD value) {
    data1[reg][ch] = static_cast<WORD>(value & 0xFFFF);
    data2[reg][ch] = static_cast<WORD>(value >> 16);
  }

  // Named fields of a voice.
  DWORD loop_start(int ch) const { return dword0(data0_reg::psst, ch) & 0xFFFFFF; }
  DWORD loop_end(int ch) const { return dword0(data0_reg::csl, ch) & 0xFFFFFF; }
  BYTE pan(int ch) const { return static_cast<BYTE>(data0[data0_reg::psst][ch][1] >> 8); }
  BYTE chorus_send(int ch) const { return static_cast<BYTE>(data0[data0_reg::csl][ch][1] >> 8); }
  BYTE reverb_send(int ch) const { return static_cast<BYTE>(data0[data0_reg::ptrx][ch][0] >> 8); }
  // CCCA bits 31-24: the filter Q and the sound-memory access mode.
  BYTE control(int ch) const { return static_cast<BYTE>(data2[data1_reg::ccca][ch] >> 8); }
  WORD dcysusv(int ch) const { return data1[data1_reg::dcysusv][ch]; }
  bool engine_on(int ch) const { return (dcysusv(ch) & 0x0080) == 0; }
  WORD hwcf(int number) const {
    constexpr int channel_of[3] = {global_channel::hwcf1, global_channel::hwcf2, global_channel::hwcf3};
    return data1[data1_reg::globals][channel_of[number - 1]];
  }
  bool audio_enabled() const { return (hwcf(3) & 0x0004) != 0; }
};

// CCCA control bits: bit 26 puts the voice on a sound-memory stream, bit 25 makes it the write
// side, bit 24 the right stream.
inline constexpr BYTE stream_mode = 0x04, stream_write = 0x02, stream_right = 0x01;

}  // namespace emu
