// The whole run: command line, card, module, playback, shutdown and the closing notice. Every
// failure prints one message, gives the cursor back and ends the run; nothing is undone.
#include "driver/run_sequence.h"

#include "config/settings.h"
#include "driver/command_line.h"
#include "hardware/card_setup.h"
#include "hardware/register_access.h"
#include "loader/module_reader.h"
#include "loader/sample_upload.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/std_output.h"
#include "player/redraw_hook.h"
#include "player/timer_interrupt.h"
#include "screen/control_loop.h"
#include "screen/status_screen.h"

namespace {

constexpr int exit_normal = 0;
constexpr int exit_error = 1;

// The card's candidate base addresses, probed in this order.
constexpr WORD candidate_bases[8] = {0x620, 0x640, 0x660, 0x680, 0x6A0, 0x6C0, 0x6E0, 0x700};

constexpr BYTE sample_buffer_refused = 32;

// Callers print their message first. On DOS the value travels back through dos_start in AL, and
// the start-up code sets only AH before it ends the program, so this becomes the exit status.
int fail() {
  console_show_cursor();
  return exit_error;
}

// The first candidate that answers, then a second detection there decides.
bool detect_card() {
  // The loop ends at the first base that answers, even if the second detection there fails. With
  // 0x620 silent and 0x640 answering, 0x640 is detected twice and 0x660 onwards are not tried.
  for (WORD base : candidate_bases)
    if (awe32Detect(base) == 0) return awe32Detect(base) == 0;
  return false;
}

void samples_not_loaded(BYTE count) {
  console_goto(1, 7);
  console_printf("%d samples not loaded! [Press any key to continue]", count);
  while (!key_waiting()) {
  }
  // key_waiting leaves the key in place; without this read the next reader of the keyboard would
  // get it.
  key_read();
}

void print_closing_notice() {
  out_printf(
      "\n\n\n"
      "   Quenda lives on its users' help: if it serves you well, please support it.\n"
      "   Tell its developers about any problem you meet, and share the\n"
      "   improvements you make, so that every user gains from them. Passing\n"
      "   Quenda on to others who might enjoy it helps too.\n"
      "\n"
      "   Quenda is free software under the MIT licence, copyright the Quenda\n"
      "   developers. You may use, copy, change and pass it on, alone or as part\n"
      "   of other work, provided that its copyright notice and licence go with\n"
      "   every copy. It comes without any warranty; the terms are in LICENSE.\n"
      "\n"
      "   To reach the Quenda developers:\n"
      "\n"
      "   see \"Reporting problems\" in the README that comes with Quenda."
      "\n\n\n");
}

}  // namespace

// A null control, which dos_start passes, gives the interactive run: a key press after missing
// samples, gui during playback and the closing notice at the end.
int run_quenda(int argc, char** argv, const RunControl* control) {
  console_clear();
  // Every return below has to go through console_show_cursor, here or in fail, or the cursor stays
  // hidden after the program ends.
  console_hide_cursor();

  const CommandRequest request = command_request(argc, argv);
  if (request == CommandRequest::version) {
    print_version();
    console_show_cursor();
    return exit_normal;
  }
  print_banner();
  // Defaults come before parse_arguments, which overwrites only the settings that an option names.
  set_defaults();
  if (request == CommandRequest::usage) {
    print_usage();
    console_show_cursor();
    return exit_normal;
  }
  parse_arguments(argc, argv);

  if (!detect_card()) {
    out_printf("ERROR: EMU8000 not detected!\n");
    return fail();
  }
  out_printf("EMU8000 detected at base address 0x%X\n", unsigned{awe32BaseAddx[0]});

  if (awe32InitHardware() != 0) {
    out_printf("ERROR: Unable to initialize EMU8000!\n");
    return fail();
  }
  out_printf("Onboard DRAM: %ldkB\n", static_cast<long>(awe32DramSize >> 9));

  if (!open_module()) return fail();
  if (!read_header()) return fail();

  // The sizes come from the header, so read_header has to succeed first.
  pt_pdata = mod_palloc(song.no_pattern, 64, song.no_channel);
  if (pt_pdata == nullptr) {
    // The kilobytes of note cells, in 16 bits: patterns x 64 rows x channels x 4 bytes.
    const WORD kilobytes = static_cast<WORD>(static_cast<WORD>(song.no_pattern * song.no_channel * 4) >> 4);
    // The 64 rows and the division by 1024 reduce to the shift by 4: 64 patterns of 4 channels
    // give 1024 >> 4 = 64 kB.
    out_printf("\nERROR: Unable to allocate %ukB for pattern storage.\n", unsigned{kilobytes});
    return fail();
  }
  if (mod_pattread(modfile) != 0) {
    out_printf("\nERROR: Unable to read pattern data.\n");
    return fail();
  }

  // One byte carries every outcome: 0 when all samples loaded, 32 to end the run, anything else
  // the count left out, with which playback still goes ahead. The refusal is therefore tested
  // before the count.
  const BYTE data = mod_sampread(modfile);
  if (data == sample_buffer_refused) {
    out_printf("ERROR: Unable to allocate memory for sample load buffer.\n");
    return fail();
  }
  if (data != 0) {
    if (control != nullptr && control->samples_not_loaded != nullptr)
      control->samples_not_loaded(data);
    else
      samples_not_loaded(data);
  }
  file_close(modfile);
  modfile = nullptr;

  console_clear();
  init_screen();
  screen_update = play_screen;
  play_init();
  if (control != nullptr && control->while_playing != nullptr)
    control->while_playing();
  else
    gui();
  // Playback is shut down before its pattern data is freed and the card is terminated.
  play_cleanup();
  mod_pfree(pt_pdata);
  pt_pdata = nullptr;
  awe32Terminate();

  console_clear();
  console_show_cursor();
  if (control == nullptr || control->closing_notice) print_closing_notice();
  return exit_normal;
}
