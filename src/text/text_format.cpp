// The formatter into a buffer, cut as vsnprintf cuts and counting the whole text.
#include "text/text_format.h"

namespace text {
namespace {

class BufferSink {
 public:
  BufferSink(char* out, size_t size) : out_(out), size_(size) {}

  bool put_run(const char* text, int count) {
    for (int i = 0; i < count; ++i) put(text[i]);
    return true;
  }
  bool put_string(const char* text, int limit) {
    for (int i = 0; (limit < 0 || i < limit) && text[i] != '\0'; ++i) put(text[i]);
    return true;
  }
  bool repeat(char c, int count) {
    for (int i = 0; i < count; ++i) put(c);
    return true;
  }
  int finish() {
    if (size_ > 0) out_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return static_cast<int>(length_);
  }

 private:
  void put(char c) {
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
  }

  char* out_;
  size_t size_;
  size_t length_ = 0;
};

}  // namespace

int format_text(char* out, size_t size, const char* format, va_list args) {
  va_list arguments;
  va_copy(arguments, args);
  BufferSink sink(out, size);
  const Formatted result = format_to(sink, format, &arguments);
  va_end(arguments);
  const int length = sink.finish();
  return result == Formatted::done ? length : -1;
}

}  // namespace text
