// The sample upload: every 8-bit sample byte becomes one 16-bit word of the card's sound
// memory, each sample is followed by silence (a one-shot sample gets its loop there), a loop's
// first words are repeated after its end, and the sample records are rewritten to hold
// sound-memory addresses.
#include "loader/sample_upload.h"

#include "hardware/card_setup.h"
#include "hardware/emu8000_registers.h"
#include "hardware/fm_and_sends.h"
#include "hardware/register_access.h"
#include "platform/console.h"
#include "platform/far_memory.h"
#include "platform/port_io.h"

namespace {

constexpr DWORD dram_start = 0x200000;
constexpr DWORD first_start = 0x200004;  // the four words below it are never written
constexpr DWORD silent_words = 10;
constexpr DWORD upload_run = 256;         // bytes of the load buffer copied near at a time
constexpr BYTE silence[upload_run] = {};  // what the load buffer gets where the file has no data
// The chip's interpolator reads on past a loop's last word before the voice jumps back to the
// loop's start: the words it finds there must be the loop's first ones, or every pass of the
// loop is heard as a click. So the 8 words after a loop's end hold its first 8 again (the rule
// of the chip maker's own sample format), over the silence or the sample's own words there.
constexpr DWORD loop_copies = 8;

void open_write_mode() {
  for (WORD v = 0; v < 32; ++v) {
    awe32RegW(0x0080, DCYSUSV | v);
    awe32RegDW(0, VTFT | v);
    awe32RegDW(0, CVCF | v);
    awe32RegDW(0, PSST | v);
    awe32RegDW(0, CSL | v);
    awe32RegDW(0x40000000, PTRX | v);
    awe32RegDW(0x40000000, CPF | v);
    awe32RegDW(0x06000000, CCCA | v);
  }
}

void close_write_mode() {
  for (WORD v = 0; v < 32; ++v) {
    awe32RegDW(0, CCCA | v);
    awe32RegW(0x807F, DCYSUSV | v);
  }
}

void leave_out(SAMPLE& s) {
  s.start = 0;
  s.len = 0;
  s.loop_start = 0;
  s.loop_end = 0;
  s.volume = 0;
}

// A signed byte b becomes the word b * 128.
WORD sample_word(BYTE b) { return static_cast<WORD>(static_cast<std::int8_t>(b) * 128); }

}  // namespace

BYTE mod_sampread(FileStream* modfile) {
  BYTE unloadedsamples = 0;

  DWORD largest = 0;
  for (const SAMPLE& s : sample)
    if (s.len > largest) largest = s.len;
  // The buffer holds a sample and the silence after it, so that the loop's copies can be made
  // in it wherever they fall; with no sample data at all nothing is asked for.
  const FAR<BYTE> buffer = largest != 0 ? far_obtain<BYTE>(largest + silent_words, false) : nullptr;
  if (buffer == nullptr) return 32;

  open_write_mode();

  // The write position runs one word ahead of dramoffset: a sample's start is the silent word
  // just before its data.
  DWORD dramoffset = first_start;
  awe32RegDW(dramoffset, SMALW);
  const WORD data1 = awe32DataPort(SMLD);
  port_out16(awe32PointerPort(), awe32Pointer(SMLD));
  port_out16(data1, 0);

  DWORD file_offset = 1084 + DWORD{song.no_pattern} * song.no_channel * 256;
  file_seek(modfile, file_offset);

  const DWORD memory_end = dram_start + awe32DramSize;
  for (int i = 0; i < 31; ++i) {
    SAMPLE& s = sample[i];
    const DWORD need = s.len + silent_words;
    file_offset += s.len;
    if (dramoffset + need >= memory_end) {
      file_seek(modfile, file_offset);
      leave_out(s);
      ++unloadedsamples;
      continue;
    }

    console_goto(1, 6);
    console_printf("Uploading sample: %d", i);
    // What the file does not hold is uploaded as silence, and so is what follows the sample.
    const DWORD got = file_read_far(modfile, buffer, s.len);
    for (DWORD k = got; k < need; k += upload_run) {
      const DWORD count = need - k < upload_run ? need - k : upload_run;
      far_write(buffer + k, silence, count);
    }

    if (s.len < 4) {
      leave_out(s);
      continue;
    }
    // A voice set to address A plays the words from A + 1 on, and a loop from PSST to CSL
    // plays PSST + 1 to CSL: byte k lands at start + 1 + k, so these addresses make the voice
    // play the whole sample and exactly the module's loop, bytes loop_start to loop_end + 1.
    if (s.loop_start < s.loop_end && s.loop_end + 2 <= s.len) {
      const DWORD after = s.loop_end + 2, loop_bytes = after - s.loop_start;
      for (DWORD j = 0; j < loop_copies; ++j) {
        const BYTE b = buffer[s.loop_start + j % loop_bytes];  // (read whole, then written)
        buffer[after + j] = b;
      }
    }
    for (DWORD k = 0; k < need; k += upload_run) {
      BYTE run[upload_run];
      const DWORD count = need - k < upload_run ? need - k : upload_run;
      far_read(buffer + k, run, count);
      for (DWORD j = 0; j < count; ++j) port_out16(data1, sample_word(run[j]));
    }
    s.start = dramoffset;
    if (s.loop_start == s.loop_end) {  // no loop: one inside the silence that follows
      s.loop_start = s.start + s.len + 1;
      s.loop_end = s.start + s.len + 7;
    } else {
      s.loop_start = s.start + s.loop_start;
      s.loop_end = s.start + s.loop_end + 2;
    }
    dramoffset += need;
  }

  close_write_mode();
  awe32InitFM();  // the pass-through voices were taken over with all the others
  far_release(buffer);

  console_goto(1, 6);
  console_clear_to_eol();
  console_printf("Dram Used: %lukB", static_cast<unsigned long>((dramoffset - dram_start) >> 9));
  return unloadedsamples;
}
