#pragma once
// Text video memory (B800:0000) as the DOS console writes it: cells reached through GS, and a
// screen for the text rules on the console's state.
#include "platform/console.h"
#include "text/text_screen.h"

inline constexpr WORD video_segment = 0xB800;

// GS on the video segment, for the console's cell routines, which load it before they write:
// nothing else in the program uses GS, and the timer interrupt's entry keeps the interrupted
// code's (dos_interrupts.cpp), so it stays loaded while a routine writes.
[[gnu::always_inline]] inline void reach_video_memory() {
  asm volatile("movw %w0, %%gs" : : "r"(video_segment) : "memory");
}

// Video memory as a screen for the text rules, on the console's state; the cell routines need
// GS on it (reach_video_memory).
struct VideoScreen {
  int& column = console_state.column;
  int& row = console_state.row;
  BYTE& attribute = console_state.attribute;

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
    return put_glyphs_at(offset(at_column, at_row), text, count, cell_attribute);
  }
  // The same at a byte offset in video memory.
  [[gnu::always_inline]] static int put_glyphs_at(DWORD at, const char* text, int count, BYTE cell_attribute) {
    static constexpr WORD stops = 0x2581;
    auto si = reinterpret_cast<DWORD>(text);
    DWORD di = at;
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
