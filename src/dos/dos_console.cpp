// The console in text video memory (B800:0000) by the text rules (text/text_screen.h), with
// its cursor and attribute in memory: the status screen's redraw inside the timer interrupt
// touches memory only. The BIOS shows the cursor, from the foreground: where the cursor is
// shown or hidden, and around DOS's own output (dos_output.cpp).
#include <stdarg.h>

#include "dos/dos_console.h"
#include "dos/system_call.h"
#include "platform/console.h"
#include "text/screen_print.h"
#include "text/text_screen.h"

namespace {

constexpr WORD video_segment = 0xB800;

// GS holds the video segment while a console routine writes cells: loaded once at its start
// and given back at its end, so a timer interrupt that comes meanwhile, whose redraw does the
// same, finds it as it left it.
class VideoAccess {
 public:
  VideoAccess() { asm volatile("movw %%gs, %w0\n\tmovw %w1, %%gs" : "=&r"(saved_) : "r"(video_segment) : "memory"); }
  ~VideoAccess() { asm volatile("movw %w0, %%gs" : : "r"(saved_) : "memory"); }
  VideoAccess(const VideoAccess&) = delete;
  VideoAccess& operator=(const VideoAccess&) = delete;

 private:
  WORD saved_;
};

// Video memory as a screen for the text rules; the cell routines need GS on it (VideoAccess).
struct VideoScreen {
  int column = 0;
  int row = 0;
  BYTE attribute = text::dos_attribute;

  static DWORD offset(int at_column, int at_row) {
    return static_cast<DWORD>((at_row * text::columns + at_column) * 2);
  }

  void put(int at_column, int at_row, BYTE character, BYTE cell_attribute) {
    const auto cell = static_cast<WORD>(character | (cell_attribute << 8));
    asm volatile("movw %w0, %%gs:(%k1)" : : "r"(cell), "r"(offset(at_column, at_row)) : "memory");
  }

  // rep stosw takes ES: the video segment for the time of the instruction.
  void fill(int at_column, int at_row, int count, BYTE character, BYTE cell_attribute) {
    DWORD di = offset(at_column, at_row);
    auto cx = static_cast<DWORD>(count);
    const auto cell = static_cast<WORD>(character | (cell_attribute << 8));
    asm volatile("pushw %%es\n\tpushw %%gs\n\tpopw %%es\n\trep stosw\n\tpopw %%es"
                 : "+D"(di), "+c"(cx)
                 : "a"(cell)
                 : "memory");
  }

  // Five instructions a glyph: lodsb, the one comparison that passes every byte above 13, its
  // jump, stosw and loop. A byte up to 13 is looked up among the ones that stop the run (NUL
  // and the four controls: bits 0, 7, 8, 10 and 13 of `stops`). Inline, in four registers.
  [[gnu::always_inline]] int put_glyphs(int at_column, int at_row, const char* text, int count, BYTE cell_attribute) {
    static constexpr WORD stops = 0x2581;
    auto si = reinterpret_cast<DWORD>(text);
    DWORD di = offset(at_column, at_row);
    auto cx = static_cast<DWORD>(count);
    DWORD ax = DWORD{cell_attribute} << 8;
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%gs\n\t"
        "popw %%es\n\t"
        "jcxz 3f\n"
        "1:\n\t"
        "lodsb\n\t"
        "cmpb $13, %%al\n\t"
        "ja 2f\n\t"
        "pushw %%ax\n\t"
        "movzbw %%al, %%ax\n\t"
        "btw %%ax, %[stops]\n\t"
        "popw %%ax\n\t"
        "jc 3f\n"
        "2:\n\t"
        "stosw\n\t"
        "loop 1b\n"
        "3:\n\t"
        "popw %%es"
        : "+S"(si), "+D"(di), "+c"(cx), "+a"(ax)
        : [stops] "m"(stops)
        : "memory", "cc");
    return count - static_cast<int>(cx & 0xFFFF);
  }

  // Rows 2-25 up a row with DS and ES on the video segment, then the last row blank.
  void scroll_up(BYTE blank_attribute) {
    DWORD si = offset(0, 1);
    DWORD di = 0;
    DWORD cx = text::columns * (text::rows - 1);
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tpushw %%gs\n\tpopw %%es\n\tpushw %%gs\n\tpopw %%ds\n\t"
        "rep movsw\n\tpopw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        :
        : "memory");
    fill(0, text::rows - 1, text::columns, text::blank, blank_attribute);
  }
};

VideoScreen screen;
WORD saved_cursor_shape = 0;
bool cursor_hidden = false;

// Video BIOS function 03h on page 0: the cursor's position (DX) and shape (CX).
SystemCallRegisters bios_cursor_state() {
  SystemCallRegisters r;
  r.eax = 0x0300;
  system_call(SystemVector::video, r);
  return r;
}

void set_cursor_shape(WORD shape) {
  SystemCallRegisters r;
  r.eax = 0x0100;
  r.ecx = shape;
  system_call(SystemVector::video, r);
}

// The console starts where DOS left the cursor.
struct CursorAtStart {
  CursorAtStart() { console_cursor_from_bios(); }
} cursor_at_start;

}  // namespace

void console_cursor_to_bios() {
  SystemCallRegisters r;
  r.eax = 0x0200;
  r.edx = static_cast<DWORD>((screen.row << 8) | screen.column);
  system_call(SystemVector::video, r);
}

void console_cursor_from_bios() {
  const WORD position = bios_cursor_state().dx();
  screen.column = position & 0xFF;
  screen.row = position >> 8;
}

void console_clear() {
  VideoAccess access;
  text::clear(screen);
}

void console_goto(int column, int row) { text::move_cursor(screen, column, row); }

int console_column() { return screen.column + 1; }
int console_row() { return screen.row + 1; }

void console_foreground(int colour) { screen.attribute = text::with_foreground(screen.attribute, colour); }

void console_background(int colour) { screen.attribute = text::with_background(screen.attribute, colour); }

void console_printf(const char* format, ...) {
  VideoAccess access;
  va_list row_args;
  va_list whole_args;
  va_start(row_args, format);
  va_start(whole_args, format);
  text::print(screen, format, &row_args, whole_args, nullptr);
  va_end(whole_args);
  va_end(row_args);
}

void console_clear_to_eol() {
  VideoAccess access;
  text::clear_to_end_of_line(screen);
}

void console_hide_cursor() {
  console_cursor_to_bios();
  if (cursor_hidden) return;
  saved_cursor_shape = bios_cursor_state().cx();
  set_cursor_shape(0x2000);  // bit 5 of the start line: no cursor
  cursor_hidden = true;
}

void console_show_cursor() {
  console_cursor_to_bios();
  if (!cursor_hidden) return;
  set_cursor_shape(saved_cursor_shape);
  cursor_hidden = false;
}
