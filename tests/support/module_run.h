#pragma once
// One module through the program's whole path on an emulated machine: header, pattern
// storage and patterns, sample upload into the chip, the status screen, the player's start,
// a number of ticks (every 16th with the status redraw) with the chip rendering a few frames
// after each, the player's stop and the
// release of the pattern storage. Used by the fuzz target and by the regression tests that
// keep what it found.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {
class Machine;
}

namespace test {

// How far a module got.
enum class ModuleOutcome {
  not_opened,      // file_open refused the file
  unreadable,      // mod_headread: not a module the program plays
  no_storage,      // mod_palloc refused the pattern storage
  pattern_read,    // mod_pattread: the file ends inside the pattern data
  no_load_buffer,  // mod_sampread: the load buffer was refused
  played,          // the player ran the ticks and stopped again
};

const char* outcome_name(ModuleOutcome outcome);

class ModuleRunner {
 public:
  // Builds the machine (the card at 0x620 with `dram_kb` of sound memory) and detects and
  // initialises the card; ready() tells whether that worked.
  explicit ModuleRunner(std::uint32_t dram_kb = 256);
  ~ModuleRunner();
  ModuleRunner(const ModuleRunner&) = delete;
  ModuleRunner& operator=(const ModuleRunner&) = delete;

  bool ready() const { return ready_; }
  host::Machine& machine() { return *machine_; }

  // Runs the file at `path` from the program's records as they are before a module is loaded.
  // Whatever the path obtained is released again, also where the program would stop. With
  // `keys`, the ticks are followed by the control loop pressing the keys they choose (see
  // module_run.cpp) and a quarter as many ticks again.
  ModuleOutcome run(const char* path, int ticks = 300, int frames_per_tick = 2, const std::uint8_t* keys = nullptr,
                    std::size_t key_count = 0);

  // The loading part alone: header, pattern storage, patterns, samples. `played` here means
  // loaded: the pattern storage is kept until unload(); on any other outcome nothing is kept.
  ModuleOutcome load(const char* path);
  void unload();

  // Samples left out by the last upload (0 when it did not get that far).
  int samples_left_out() const { return left_out_; }

 private:
  std::unique_ptr<host::Machine> machine_;
  bool ready_ = false;
  int left_out_ = 0;
};

// The program's records as they are at its start (song, samples, pattern storage, player,
// timer globals, redraw hook), with the default effect settings.
void reset_program_records();

}  // namespace test
