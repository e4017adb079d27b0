// The cases are laid out row by row, each row in colours of its own, so a cell written wrong
// shows where it belongs. Most formats are printed more than once: the DOS console learns a
// format, and a long constant string, on its first use and takes it another way after.
#include "console_cases.h"

#include "platform/console.h"

namespace {

void at(int column, int row, int foreground, int background) {
  console_goto(column, row);
  console_foreground(foreground);
  console_background(background);
}

// A text of more than 255 glyphs, which the DOS console does not learn.
const char long_text[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";

const int three_digits[] = {5, 127, 999, 1000, -1, -100, 0};
const int two_digits[] = {0, 9, 64, 99, 100, -5};
const unsigned pitches[] = {0U, 7U, 428U, 65535U, 99999U, 100000U, 4294967295U};
const int labels[] = {1, 8, 9, 0, 10, -3};
const unsigned levels[] = {5U, 127U, 1000U};

}  // namespace

// What the compiler would flag as unusual is what some cases are about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-overflow"

void print_console_cases() {
  at(1, 1, 7, 0);
  console_clear();
  console_printf("row 1 goes when the screen scrolls at the end");

  // The status screen's numbers: in their widths, at the widths' ends, past them, negative.
  at(1, 2, 15, 1);
  for (const int value : three_digits) console_printf("%03d", value);
  console_printf("|");
  for (const int value : two_digits) console_printf("%02d", value);
  at(1, 3, 14, 4);
  for (const unsigned value : pitches) console_printf("%05u", value);
  at(1, 4, 11, 0);
  for (const int value : labels) console_printf("%1d:", value);
  for (const unsigned value : levels) console_printf("FX Type 1 Level: %03u", value);

  // Strings: a long constant (learnt, then known), short ones, the empty one, none, a changing
  // buffer, constants with a control byte.
  at(1, 5, 3, 0);
  for (int i = 0; i < 2; ++i) {
    console_printf("%s", "Tone Porta. + Vol. Slide");
    console_printf("%s", "NoteCut");
    console_printf("%s", "");
    console_printf("%s", static_cast<const char*>(nullptr));
  }
  at(1, 6, 12, 2);
  for (int i = 0; i < 2; ++i) console_printf("FX Type 2: %s", "Hall 2               ");
  char changing[] = "a string in memory of 30 bytes";
  at(1, 7, 10, 0);
  console_printf("%s", changing);
  changing[2] = '\0';
  console_printf("%s", changing);
  changing[2] = 's';
  changing[5] = '\n';
  console_printf("%s", changing);
  // Constant strings that end a longer one, which the linker keeps inside it: they may start
  // in the same 16 bytes.
  at(1, 8, 14, 0);
  console_printf("%s", "one Porta. + Vol. Slide");
  at(30, 8, 14, 0);
  console_printf("%s", "ne Porta. + Vol. Slide");
  at(1, 9, 13, 0);
  for (int i = 0; i < 2; ++i) console_printf("[%s]", "0123456789abcdef\rXY");
  at(20, 10, 9, 0);
  for (int i = 0; i < 2; ++i) console_printf("%s", "0123456789abcdefghi\bZ");

  // A format in memory that changes at the same address.
  char format[8] = "%03d";
  at(60, 10, 15, 0);
  console_printf(format, 7);
  format[2] = '5';
  format[3] = 'u';
  console_printf(format, 7U);

  // Formats by the text rules: other conversions, flags, precisions, %%, control bytes.
  at(1, 11, 6, 0);
  for (int i = 0; i < 2; ++i) {
    console_printf("%x|%X|%c|%5s|%-4d|%3d|%.2s|%ld|%lu|%i|", 0xBEEFU, 0xBEEFU, 'Q', "ab", 42, 7, "xyz", -7L, 7UL, -9);
    console_printf("100%%|a%%b%d|%d%%|%%%s", 3, 4, "!");
  }
  at(36, 12, 12, 0);
  for (const int value : labels) console_printf("%3d", value);
  for (int i = 0; i < 2; ++i) console_printf("(%s)", "Tone Porta. + Vol. Slide");
  console_printf("|");
  at(1, 13, 7, 1);
  console_printf("ab\ncd%d", 5);
  at(2, 13, 1, 3);
  console_clear_to_eol();

  // At the row's end: short of the last cell, reaching it (a wrap), and a carriage return
  // after each, which shows the row the cursor went to.
  at(1, 14, 2, 0);
  console_printf("  Position:    /    Pattern:    /    Row:   /63 Tick:    /    BPM:             ");
  console_printf("%s", "\r<");
  at(75, 15, 15, 4);
  console_printf("%05u", 12345U);
  console_printf("%s", "\r<");
  at(76, 16, 15, 4);
  console_printf("%05u", 12345U);
  console_printf("%s", "\r<");
  at(57, 17, 14, 1);
  console_printf("%s", "Tone Porta. + Vol. Slide");
  console_printf("%s", "\r<");
  at(70, 19, 14, 1);
  console_printf("%s", "Tone Porta. + Vol. Slide");
  console_printf("%1d:", 5);
  at(1, 20, 0, 7);
  console_printf("%s", long_text);
  console_printf("%03d", 23);

  // Reaching the last row's last cell: the screen scrolls.
  at(1, 25, 5, 0);
  console_printf("  Position:    /    Pattern:    /    Row:   /63 Tick:    /    BPM:              ");
  console_printf("%s", "next");
  at(7, 24, 7, 0);
}

#pragma GCC diagnostic pop
