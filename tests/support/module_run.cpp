/*
 * Drives the program's own loader, player and control loop against an emulated machine.
 * ModuleRunner's constructor builds the machine and sets up the card; run then calls load, starts
 * the player, ticks it and shuts it down again. The program keeps its state in globals, so load
 * resets them first and each failed step releases what the earlier ones obtained. load used alone
 * must be paired with unload before the next load.
 */
#include "support/module_run.h"

#include "config/settings.h"
#include "hardware/card_setup.h"
#include "host/machine.h"
#include "loader/module_reader.h"
#include "loader/sample_upload.h"
#include "loader/song.h"
#include "pc/keyboard_script.h"
#include "platform/file_stream.h"
#include "platform/interrupts.h"
#include "player/player_state.h"
#include "player/redraw_hook.h"
#include "player/timer_interrupt.h"
#include "screen/control_loop.h"
#include "screen/status_screen.h"

namespace test {
namespace {

// The keys the control loop knows, then two it does not (an extended key and a letter).
constexpr int control_keys[] = {13,  8,   9,   '1', '2', '3', '4', '5', '6', '7', '8', '\'',
                                '"', ';', ':', ']', '}', '[', '{', 'c', 'r', 0,   'x'};
// 23 keys, so a code is taken modulo 24: 23 ends the keys, and 24 starts again at Enter.
constexpr int key_choices = sizeof control_keys / sizeof control_keys[0];

// The control loop with the keys that `codes` choose (each byte one key; a byte that chooses
// beyond the table ends the keys there), then Esc.
void press_keys(const std::uint8_t* codes, std::size_t count) {
  pc::KeyScript script;
  for (std::size_t i = 0; i < count; ++i) {
    const int choice = codes[i] % (key_choices + 1);
    if (choice == key_choices) break;
    script.key(control_keys[choice]);
    // A key code of 0 announces an extended key, so a second code has to follow it.
    if (control_keys[choice] == 0) script.key(72);  // Up: a cursor key
  }
  gui();
}

// Calls the timer handler directly, then lets the machine render, so the chip plays what this tick
// set up.
void tick(host::Machine& machine, int frames_after) {
  software_interrupt_08();
  machine.run_until_frame(machine.frames() + static_cast<std::uint64_t>(frames_after));
}

}  // namespace

const char* outcome_name(ModuleOutcome outcome) {
  switch (outcome) {
    case ModuleOutcome::not_opened: return "not opened";
    case ModuleOutcome::unreadable: return "unreadable";
    case ModuleOutcome::no_storage: return "no pattern storage";
    case ModuleOutcome::pattern_read: return "pattern read error";
    case ModuleOutcome::no_load_buffer: return "no load buffer";
    case ModuleOutcome::played: return "played";
  }
  return "?";
}

void reset_program_records() {
  song = SONG{};
  for (SAMPLE& s : sample) s = SAMPLE{};
  // The pointer is dropped without being freed, so loaded pattern storage has to go through unload
  // first.
  pt_pdata = nullptr;
  for (CHANNEL& c : channel) c = CHANNEL{};
  play = PLAYSTATE{};
  clock_counter = 0;
  clock_ticks = 0;
  screen_update = nullptr;
  config = CONFIG{32, 32, 0, 0};
}

ModuleRunner::ModuleRunner(std::uint32_t dram_kb) {
  host::Settings settings;
  settings.dram_kb = dram_kb;
  settings.audio = host::Settings::Audio::none;
  machine_ = std::make_unique<host::Machine>(settings);
  // The calls stop at the first failure, so the hardware is initialised only after both detections
  // succeed.
  ready_ = awe32Detect(0x620) == 0 && awe32Detect(0x620) == 0 && awe32InitHardware() == 0;
}

ModuleRunner::~ModuleRunner() {
  // machine_ is still alive here; members are destroyed after this body.
  if (ready_) awe32Terminate();
  reset_program_records();
}

ModuleOutcome ModuleRunner::load(const char* path) {
  reset_program_records();
  left_out_ = 0;
  FileStream* file = file_open(path);
  if (file == nullptr) return ModuleOutcome::not_opened;
  if (mod_headread(file) != 0) {
    file_close(file);
    return ModuleOutcome::unreadable;
  }
  pt_pdata = mod_palloc(song.no_pattern, 64, song.no_channel);
  if (pt_pdata == nullptr) {
    file_close(file);
    return ModuleOutcome::no_storage;
  }
  if (mod_pattread(file) != 0) {
    file_close(file);
    unload();
    return ModuleOutcome::pattern_read;
  }
  const BYTE upload = mod_sampread(file);
  file_close(file);
  // 32 is the mark for a refused load buffer. Any other value is the number of samples left out,
  // and such a module still counts as loaded.
  if (upload == 32) {
    unload();
    return ModuleOutcome::no_load_buffer;
  }
  left_out_ = upload;
  return ModuleOutcome::played;
}

void ModuleRunner::unload() {
  if (pt_pdata != nullptr) mod_pfree(pt_pdata);
  pt_pdata = nullptr;
}

ModuleOutcome ModuleRunner::run(const char* path, int ticks, int frames_per_tick, const std::uint8_t* keys,
                                std::size_t key_count) {
  const ModuleOutcome loaded = load(path);
  // Nothing to release here: load has already done so.
  if (loaded != ModuleOutcome::played) return loaded;

  init_screen();
  screen_update = &play_screen;
  play_init();
  for (int i = 0; i < ticks; ++i) {
    // The status redraw costs more than the rest of a tick: every 16th tick redraws.
    screen_update = i % 16 == 0 ? &play_screen : nullptr;
    tick(*machine_, frames_per_tick);
  }
  if (key_count > 0) {
    screen_update = &play_screen;
    // The redraw hook is on while the keys are pressed and off for the ticks after them, 75 of
    // them when ticks is 300.
    press_keys(keys, key_count);
    screen_update = nullptr;
    for (int i = 0; i < ticks / 4; ++i) tick(*machine_, frames_per_tick);
  }
  // The player is stopped before the patterns it plays are freed.
  play_cleanup();
  unload();
  screen_update = nullptr;
  return ModuleOutcome::played;
}

}  // namespace test
