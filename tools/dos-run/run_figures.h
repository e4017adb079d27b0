#pragma once
// What a run cost the PC, for --report: the memory it held, what the program's IRQ 0 entry ran
// each time it was entered, and what the sample upload ran for each word it streamed.
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/types.h"

namespace dosrun {

// The program's IRQ 0 entry, from its entry (by IRQ 0 or a software int 08h) to its iret; an
// entry that comes while one runs counts in the outer one.
struct EntryFigures {
  std::uint64_t entries = 0;
  std::uint64_t by_software = 0;   // of them, by int 08h
  std::uint64_t nested = 0;        // entries that came while one ran
  std::uint64_t instructions = 0;  // everything the CPU ran inside, the chained BIOS routine's too
  std::uint64_t largest = 0;       // the most instructions of one entry
  std::uint64_t bios_calls = 0;    // int 10h, 16h, 21h the program issued inside
  std::uint64_t transfers = 0;     // port transfers inside
};

// The sample upload: the longest stream of words written to the card's sample memory through
// its stream register (SMLD) from one write address (SMALW), and the instructions the CPU ran
// from its first word to its last (the card's memory sizing writes short streams of its own).
struct UploadFigures {
  std::uint64_t words = 0;
  std::uint64_t instructions = 0;
};

// Follows the streams of words to the card's sample memory, from the transfers to its ports.
class UploadCounter {
 public:
  explicit UploadCounter(std::optional<std::uint16_t> chip_base);
  void out16(WORD port, WORD value, std::uint64_t instructions);
  UploadFigures figures() const;

 private:
  std::optional<std::uint16_t> pointer_port_;
  std::uint16_t data_port_ = 0;
  WORD pointer_ = 0;
  UploadFigures longest_;
  std::uint64_t words_ = 0;  // of the stream now written
  std::uint64_t first_ = 0;
  std::uint64_t last_ = 0;
};

struct RunReport {
  int status = 0;
  std::uint32_t image_bytes = 0;
  std::uint32_t free_paragraphs = 0;  // conventional memory free for the program at its start
  std::uint32_t peak_paragraphs = 0;  // conventional memory held at most (program + blocks)
  EntryFigures entries;
  UploadFigures upload;
};

// The --report lines.
void write_report(std::FILE* to, const RunReport& report);

}  // namespace dosrun
