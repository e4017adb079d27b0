/*
 * Turns the card's port writes into the length and cost of the longest sample stream, and prints
 * the run's totals. out16() remembers the register last selected, so a data word counts only while
 * the stream register is selected, and a new write address closes the current stream. The caller
 * passes a running instruction count, which marks where each word falls.
 */
#include "run_figures.h"

namespace dosrun {
namespace {

// The card's stream register and its write address: pointers 0x3A and 0x36 (registers 26 and
// 22 of page 1), their data (the address's low word) on the second port block's first word.
constexpr WORD stream_pointer = 0x3A;
constexpr WORD write_address_pointer = 0x36;
// Both are offsets from the chip's base: base 0x620 puts the pointer at 0xE22 and the data at
// 0xA20.
constexpr WORD pointer_offset = 0x802;
constexpr WORD data_offset = 0x400;

double per(std::uint64_t count, std::uint64_t over) {
  return over == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(over);
}

}  // namespace

UploadCounter::UploadCounter(std::optional<std::uint16_t> chip_base) {
  if (!chip_base) return;
  pointer_port_ = static_cast<std::uint16_t>(*chip_base + pointer_offset);
  data_port_ = static_cast<std::uint16_t>(*chip_base + data_offset);
}

void UploadCounter::out16(WORD port, WORD value, std::uint64_t instructions) {
  if (!pointer_port_) return;
  if (port == *pointer_port_) {
    pointer_ = value;
  } else if (port == data_port_ && pointer_ == write_address_pointer) {
    // The ending stream must be compared before words_ is cleared, or its length is lost.
    longest_ = figures();
    words_ = 0;  // a new stream from here
  } else if (port == data_port_ && pointer_ == stream_pointer) {
    if (words_++ == 0) first_ = instructions;
    last_ = instructions;
  }
}

UploadFigures UploadCounter::figures() const {
  // A tie keeps the earlier stream. Words at counts 100, 110 and 120 give 3 words and 20
  // instructions; a single word gives 0.
  return words_ > longest_.words ? UploadFigures{words_, last_ - first_} : longest_;
}

void write_report(std::FILE* to, const RunReport& report) {
  // A paragraph is 16 bytes; KB round down.
  std::fprintf(to, "quenda-dos-run: image %u bytes; conventional memory held at most %u bytes (%u KB) of %u KB free\n",
               report.image_bytes, report.peak_paragraphs * 16, report.peak_paragraphs * 16 / 1024,
               report.free_paragraphs * 16 / 1024);
  const EntryFigures& e = report.entries;
  if (e.entries != 0)
    std::fprintf(to,
                 "quenda-dos-run: IRQ 0 entry: %llu entries (%llu by int 08h, %llu inside another); per entry "
                 "%.0f instructions (largest %llu), %.1f BIOS and DOS calls, %.1f port transfers\n",
                 static_cast<unsigned long long>(e.entries), static_cast<unsigned long long>(e.by_software),
                 static_cast<unsigned long long>(e.nested), per(e.instructions, e.entries),
                 static_cast<unsigned long long>(e.largest), per(e.bios_calls, e.entries), per(e.transfers, e.entries));
  const UploadFigures& u = report.upload;
  if (u.words != 0)
    std::fprintf(to,
                 "quenda-dos-run: sample upload: %llu words streamed from one address, %.1f instructions per word\n",
                 static_cast<unsigned long long>(u.words), per(u.instructions, u.words));
}

}  // namespace dosrun
