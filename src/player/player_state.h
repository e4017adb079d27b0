/*
 * Everything the tick and the screen share lives here: decompress_row fills a channel record from
 * its note cell, the voice stages turn it into register writes, and song_flow moves `play` on. The
 * timer interrupt changes these records, so the keyboard loop touches them with interrupts held
 * off.
 */
#pragma once
// The player's records and the timer globals.
#include "platform/interrupts.h"
#include "platform/types.h"

struct CHANNEL {
  BYTE mute;
  BYTE note;
  BYTE sample;
  std::int16_t volume;
  std::int16_t period;
  std::int16_t pperiod;
  std::int16_t finetune;
  BYTE sliderate;
  std::int16_t slidestart;
  std::int16_t slidedes;
  BYTE vibratorate;
  std::int16_t vibratodepth;
  std::int16_t vibrato;
  BYTE vibratopos;
  BYTE tremolorate;
  std::int16_t tremolodepth;
  std::int16_t tremolo;
  std::int16_t arpeggio;
  BYTE tremolopos;
  BYTE effect;
  BYTE data;
  BYTE delaysample;
  DWORD pan;
  DWORD reverb;
  DWORD chorus;
  DWORD sampleoffset;
  BYTE retrig;
  BYTE retrigtime;
  // Tick that stops the voice; 255 means none, as a row's ticks end at 254.
  BYTE cutsample;
};

struct PLAYSTATE {
  BYTE freq;
  BYTE pos;
  BYTE row;
  BYTE bpm;
  BYTE speed;
  BYTE newpos;
  BYTE newrow;
  BYTE tick;
  BYTE pan;
  BYTE glissando;
  BYTE patterndelay;
  BYTE vwaveform;
  BYTE twaveform;
  BYTE loopstart;
  BYTE loopend;
  BYTE loopcount;
  BYTE loop;
};

extern CHANNEL channel[8];
extern PLAYSTATE play;
extern DWORD clock_counter;
extern DWORD clock_ticks;
extern interrupt_routine BIOSTimerHandler;
