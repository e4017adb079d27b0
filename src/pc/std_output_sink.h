#pragma once
// Where standard output goes. By default straight to the process's stdout; the terminal
// presenter routes it into the console grid, and tests capture it.
#include <cstddef>
#include <string>

namespace pc {

using OutputSink = void (*)(const char* text, std::size_t length);

OutputSink set_output_sink(OutputSink sink);  // returns the previous sink; null restores stdout
void write_to_process_stdout(const char* text, std::size_t length);
// The errno of the first write to the process's stdout that failed (other than a closed
// pipe, which is a break), 0 when none has.
int stdout_write_error();

// Test helper: collects everything printed until the capture object goes away.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  const std::string& text() const;

 private:
  OutputSink previous_;
};

}  // namespace pc
