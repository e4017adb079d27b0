// The formatter into a buffer, cut as vsnprintf cuts and counting the whole text.
#include "text/text_format.h"

#include "text/text_screen.h"

namespace text {
namespace {

// Never refuses a piece, so format_to ends here either done or at a conversion of another kind.
class BufferSink {
 public:
  BufferSink(char* out, size_t size) : out_(out), size_(size) {}

  bool put_run(const char* text, int count) {
    for (int i = 0; i < count; ++i) put(text[i]);
    return true;
  }
  bool put_glyph_run(const char* text, int count) { return put_run(text, count); }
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
    // One byte stays free for the NUL, yet the count goes on: with size 4, ten bytes store three
    // and finish returns 10.
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
  }

  char* out_;
  size_t size_;
  size_t length_ = 0;
};

// A format ending in a lone '%' gives a NUL conversion, unknown here, so plan_format stops before
// reading past the end.
bool is_known_conversion(char conversion) {
  for (const char* known = "diuxXcs"; *known != '\0'; ++known)
    if (conversion == *known) return true;
  return false;
}

}  // namespace

// The pieces point into `format`, which must outlive the plan; after false the plan may be partly
// filled.
bool plan_format(const char* format, FormatPlan& plan) {
  plan.count = 0;
  const char* p = format;
  for (;;) {
    FormatPlan::Piece piece{p, 0, Directive{}};
    for (; *p != '%' && *p != '\0'; ++p)
      if (is_control(static_cast<BYTE>(*p))) return false;
    piece.length = static_cast<int>(p - piece.text);
    if (*p == '%') {
      if (*++p == '%') {
        // The first '%' directly follows the run, so "100%%|a" gives the pieces "100%" and "|a".
        ++piece.length;  // the text goes on to the first '%'
        ++p;
      } else if (!detail::parse_directive(p, piece.directive) || !is_known_conversion(piece.directive.conversion)) {
        return false;
      }
    }
    if (piece.length != 0 || piece.directive.conversion != 0) {
      if (plan.count == most_planned_pieces) return false;
      plan.pieces[plan.count++] = piece;
    }
    if (*p == '\0') return true;
  }
}

int format_text(char* out, size_t size, const char* format, va_list args) {
  va_list arguments;
  // The copy leaves `args` unread, so print_whole can pass it on to `other` after a -1.
  va_copy(arguments, args);
  BufferSink sink(out, size);
  const Formatted result = format_to(sink, format, &arguments);
  va_end(arguments);
  // Before the result is tested, so the text is terminated even when -1 is returned.
  const int length = sink.finish();
  return result == Formatted::done ? length : -1;
}

}  // namespace text
