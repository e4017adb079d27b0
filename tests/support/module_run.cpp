#include "support/module_run.h"

#include "driver/settings.h"
#include "hardware/card_setup.h"
#include "host/machine.h"
#include "loader/module_reader.h"
#include "loader/sample_upload.h"
#include "loader/song.h"
#include "platform/file_stream.h"
#include "platform/interrupts.h"
#include "player/player_state.h"
#include "player/redraw_hook.h"
#include "player/timer_interrupt.h"
#include "screen/status_screen.h"

namespace test {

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
  ready_ = awe32Detect(0x620) == 0 && awe32Detect(0x620) == 0 && awe32InitHardware() == 0;
}

ModuleRunner::~ModuleRunner() {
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

ModuleOutcome ModuleRunner::run(const char* path, int ticks, int frames_per_tick) {
  const ModuleOutcome loaded = load(path);
  if (loaded != ModuleOutcome::played) return loaded;

  init_screen();
  screen_update = &play_screen;
  play_init();
  for (int i = 0; i < ticks; ++i) {
    // The status redraw costs more than the rest of a tick: every 16th tick redraws.
    screen_update = i % 16 == 0 ? &play_screen : nullptr;
    software_interrupt_08();
    machine_->run_until_frame(machine_->frames() + static_cast<std::uint64_t>(frames_per_tick));
  }
  play_cleanup();
  unload();
  screen_update = nullptr;
  return ModuleOutcome::played;
}

}  // namespace test
