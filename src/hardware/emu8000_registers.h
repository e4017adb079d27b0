#pragma once
// The EMU8000 registers the program reaches, by register ID: register index x 0x1000 + port
// select x 0x200 + channel (port select 0 = Data 0, 2 = Data 1, 3 = Data 2, 4 = Data 3). A
// per-voice register's ID is that of channel 0; the voice number is OR-ed in where it is used
// (DCYSUSV of voice v is DCYSUSV | v). The names are those of the chip's documentation.
#include "platform/types.h"

// Data 0: 32-bit registers, per voice.
constexpr WORD CPF = 0x0000;
constexpr WORD PTRX = 0x1000;
constexpr WORD CVCF = 0x2000;
constexpr WORD VTFT = 0x3000;
constexpr WORD DATA0_REGISTER4 = 0x4000;  // no documented name, only ever cleared
constexpr WORD DATA0_REGISTER5 = 0x5000;  // no documented name, only ever cleared
constexpr WORD PSST = 0x6000;
constexpr WORD CSL = 0x7000;

// Data 1 (and Data 2 for the high half of a 32-bit access).
constexpr WORD CCCA = 0x0400;             // per voice, low half on Data 1, high half on Data 2
constexpr WORD DATA1_REGISTER1 = 0x1400;  // one single register per channel:
constexpr WORD HWCF4 = 0x1409;
constexpr WORD HWCF5 = 0x140A;
constexpr WORD HWCF6 = 0x140D;
constexpr WORD HWCF7 = 0x140E;
constexpr WORD SMALR = 0x1414;
constexpr WORD SMARR = 0x1415;
constexpr WORD SMALW = 0x1416;
constexpr WORD SMLD = 0x141A;
constexpr WORD DATA1_REGISTER1_CHANNEL28 = 0x141C;  // no documented name; cleared by the FM set-up
constexpr WORD HWCF1 = 0x141D;
constexpr WORD HWCF2 = 0x141E;
constexpr WORD HWCF3 = 0x141F;
constexpr WORD INIT1 = 0x2400;  // the effects engine, channel by channel
constexpr WORD INIT3 = 0x3400;
constexpr WORD ENVVOL = 0x4400;  // per voice from here on
constexpr WORD DCYSUSV = 0x5400;
constexpr WORD ENVVAL = 0x6400;
constexpr WORD DCYSUS = 0x7400;

// Data 2.
constexpr WORD WC = 0x161B;  // the sample counter
constexpr WORD INIT2 = 0x2600;
constexpr WORD INIT4 = 0x3600;
constexpr WORD ATKHLDV = 0x4600;  // per voice from here on
constexpr WORD LFO1VAL = 0x5600;
constexpr WORD ATKHLD = 0x6600;
constexpr WORD LFO2VAL = 0x7600;

// Data 3: per voice, but for the identification word.
constexpr WORD IP = 0x0800;
constexpr WORD IFATN = 0x1800;
constexpr WORD PEFE = 0x2800;
constexpr WORD FMMOD = 0x3800;
constexpr WORD TREMFRQ = 0x4800;
constexpr WORD FM2FRQ2 = 0x5800;
constexpr WORD DATA3_REGISTER6 = 0x6800;  // no documented name, only ever cleared
constexpr WORD IDENTIFICATION = 0x7800;
