#pragma once
// The port trace: every port transfer and timer interrupt on the system bus, one line each,
// written to a file in the order they happen ("out16 0e22 00a3", "irq0 882", "int08").
// Lines are gathered in a large buffer and written out when it fills, on flush() and when the
// trace closes; a trace that is still open at exit() is written out then.
#include <cstddef>
#include <memory>
#include <string>

#include "pc/io_bus.h"

namespace host {

class PortTrace final : public pc::BusListener {
 public:
  // Creates (or empties) the file and starts listening on the system bus. Null on failure,
  // with the reason in `error`; a pipe is taken only when it has a reader.
  static std::unique_ptr<PortTrace> open(const std::string& path, std::string& error);
  ~PortTrace() override;  // stops listening, writes out the rest and closes the file
  PortTrace(const PortTrace&) = delete;
  PortTrace& operator=(const PortTrace&) = delete;

  void transfer(pc::Transfer kind, WORD port, WORD value) override;
  void irq0(std::uint64_t frames) override;
  void int08() override;

  // Writes out the buffered lines; false once a write has failed.
  bool flush();
  // Writes out the buffered lines; false once a write has failed, with the reason in `error`.
  bool finish(std::string& error);

 private:
  explicit PortTrace(int fd);
  void reserve(std::size_t length);

  static constexpr std::size_t buffer_size = 1 << 20;
  static constexpr std::size_t longest_line = 32;
  int fd_;
  bool failed_ = false;
  int failure_errno_ = 0;
  std::size_t used_ = 0;
  std::size_t written_ = 0;  // of the buffer, already in the file
  std::unique_ptr<char[]> buffer_;
};

// Writes out what every open trace holds, with plain write() calls only: the handler of a
// fatal signal may call it.
void flush_open_port_traces();

}  // namespace host
