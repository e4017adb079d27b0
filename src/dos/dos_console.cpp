// The console in text video memory (B800:0000) by the text rules (text/text_screen.h), with
// its cursor and attribute in memory: the status screen's redraw inside the timer interrupt
// touches memory only. The BIOS shows the cursor, from the foreground: where the cursor is
// shown or hidden, and around DOS's own output (dos_output.cpp).
#include <stdarg.h>

#include "dos/dos_console.h"
#include "dos/system_call.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "text/screen_print.h"
#include "text/text_screen.h"

namespace {

constexpr WORD video_segment = 0xB800;

// 80 glyphs from DS:SI as cells in attribute AH at ES:DI; entered at its end less two bytes a
// glyph, for fewer.
extern "C" const char plain_glyphs_end[];
asm(R"(
  .text
plain_glyphs:
  .rept 80
  lodsb
  stosw
  .endr
plain_glyphs_end:
  retl
)");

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

// Video memory as a screen for the text rules, on the console's state; the cell routines need
// GS on it (VideoAccess).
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

  // Bytes known to be glyphs, at most a row of them: two instructions a glyph (lodsb, stosw),
  // entered at the glyph count's distance from the end of a run of 80 pairs.
  [[gnu::always_inline]] void put_plain(int at_column, int at_row, const char* text, int count, BYTE cell_attribute) {
    put_plain_at(offset(at_column, at_row), text, count, cell_attribute);
  }
  [[gnu::always_inline]] static void put_plain_at(DWORD at, const char* text, int count, BYTE cell_attribute) {
    auto si = reinterpret_cast<DWORD>(text);
    DWORD di = at;
    auto entry = reinterpret_cast<DWORD>(plain_glyphs_end) - static_cast<DWORD>(count) * 2;
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%gs\n\t"
        "popw %%es\n\t"
        "calll *%2\n\t"
        "popw %%es"
        : "+S"(si), "+D"(di), "+r"(entry)
        : "a"(DWORD{cell_attribute} << 8)
        : "memory");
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

// --- Formats parsed once ---
// The status screen prints the same few constant formats on every tick. A format among the
// image's constants (its text cannot change) is parsed on its first use, and one that is a
// text, a plain %s or a decimal of a width up to 8, and a text (each may be missing) gets a
// printer of its own, which writes straight into the cursor's row. Any other format, and any
// text a printer refuses (one that would not stay short of the row's last cell, a string with
// a control byte, a number the printer does not make), is formatted by the text rules.
extern "C" const char __rodata_start[];
extern "C" const char __rodata_end[];

bool among_constants(const char* text) { return text >= __rodata_start && text < __rodata_end; }

struct KnownFormat;
// Writes the format's text at the cursor and moves the cursor on.
using Printer [[gnu::regparm(3)]] = void (*)(const KnownFormat& known, const char* format, va_list args);

struct alignas(16) KnownFormat {
  const char* format;  // null: a free entry
  Printer print;
  BYTE before;    // the length of the text before the directive, from the format's start
  BYTE after_at;  // where the text after it starts
  BYTE after;     // its length
  BYTE length;    // the whole text's, for a decimal of a fixed width
};

static_assert(sizeof(long) == sizeof(int), "%ld takes the same argument as %d");

// The whole text by the text rules, which the printers fall back on. Out of line: the printers
// need none of its state.
[[gnu::noinline]] void print_by_text_rules(const char* format, va_list args) {
  VideoAccess access;
  VideoScreen screen;
  va_list row_args;
  va_list whole_args;
  va_copy(row_args, args);
  va_copy(whole_args, args);
  text::print(screen, format, &row_args, whole_args, nullptr);
  va_end(whole_args);
  va_end(row_args);
}

[[gnu::regparm(3)]] void print_other(const KnownFormat&, const char* format, va_list args) {
  print_by_text_rules(format, args);
}

// A cell, or two, at a byte offset in video memory (GS).
[[gnu::always_inline]] inline void put_cell(DWORD at, DWORD cell) {
  asm volatile("movw %w0, %%gs:(%k1)" : : "r"(cell), "r"(at) : "memory");
}
[[gnu::always_inline]] inline void put_two_cells(DWORD at, DWORD cells) {
  asm volatile("movl %0, %%gs:(%k1)" : : "r"(cells), "r"(at) : "memory");
}

// Glyphs in the console's attribute from a byte offset in video memory (GS); returns the
// offset after them. Out of line, so its registers stay out of the printers' way.
[[gnu::noinline, gnu::regparm(3)]] DWORD put_plain_cells(DWORD at, const char* text, int count) {
  VideoScreen::put_plain_at(at, text, count, console_state.attribute);
  return at + static_cast<DWORD>(count) * 2;
}

// The byte offset in video memory of the cursor's row at `column`.
[[gnu::always_inline]] inline DWORD offset_in_row(int column) {
  return static_cast<DWORD>((console_state.row * text::columns + column) * 2);
}

[[gnu::regparm(3)]] void print_text(const KnownFormat& known, const char* format, va_list args) {
  const int column = console_state.column;
  if (known.before > text::columns - 1 - column) return print_by_text_rules(format, args);
  VideoAccess access;
  put_plain_cells(offset_in_row(column), format, known.before);
  console_state.column = column + known.before;
}

// The glyphs of the long strings among the constants: for a string of 16 to 255 bytes, all of
// them glyphs, their count, learnt on its first use. Kept by the 16-byte piece of the
// constants the string starts in: two such strings start in one piece only where one ends the
// other (the linker keeps a string that ends a longer one inside it), so an entry holds where
// in its piece its string starts, and the string learnt first keeps the entry.
struct KnownString {
  BYTE start;  // in the piece, plus 1; 0: nothing learnt
  BYTE glyphs;
};
constexpr int known_string_pieces = 768;  // strings in the first 12 KB of constants
KnownString known_strings[known_string_pieces];

// The string's glyph count when it is learnt, else 0 (and learnt when it can be).
[[gnu::always_inline]] inline int known_glyphs(const char* string) {
  const auto from = static_cast<DWORD>(string - __rodata_start);  // from below: too far on
  const DWORD piece = from / 16;
  if (piece >= known_string_pieces) return 0;
  const KnownString known = known_strings[piece];
  if (known.start == (from % 16) + 1) return known.glyphs;
  if (known.start != 0 || !among_constants(string)) return 0;
  int glyphs = 0;
  while (glyphs < 255 && string[glyphs] != '\0' && !text::is_control(static_cast<BYTE>(string[glyphs]))) ++glyphs;
  if (glyphs >= 16 && string[glyphs] == '\0')  // one word store: a timer interrupt sees it whole
    known_strings[piece] = KnownString{static_cast<BYTE>(from % 16 + 1), static_cast<BYTE>(glyphs)};
  return 0;
}

[[gnu::regparm(3)]] void print_string(const KnownFormat& known, const char* format, va_list args) {
  const char* string = *reinterpret_cast<const char* const*>(args);
  const int column = console_state.column + known.before;
  const int room = text::columns - 1 - column;
  if (string == nullptr || room < 0) return print_by_text_rules(format, args);
  VideoAccess access;
  const DWORD at = offset_in_row(column);
  if (known.before != 0) put_plain_cells(at - known.before * 2U, format, known.before);
  int written = known_glyphs(string);
  if (written > room) return print_by_text_rules(format, args);
  if (written != 0)
    put_plain_cells(at, string, written);
  else
    written = VideoScreen::put_glyphs_at(at, string, room, console_state.attribute);
  if (string[written] != '\0' || known.after > room - written) return print_by_text_rules(format, args);
  if (known.after != 0) put_plain_cells(at + written * 2U, format + known.after_at, known.after);
  console_state.column = column + written + known.after;
}

// The cells of the decimal pairs 00 to 99, character bytes only (attribute bytes 0).
struct CellPairs {
  DWORD cells[100];
  constexpr CellPairs() : cells() {
    for (unsigned i = 0; i < 100; ++i) cells[i] = ('0' + i / 10) | (DWORD{'0' + i % 10} << 16);
  }
};
constexpr CellPairs cell_pairs;
constexpr unsigned powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// `value` (below 10 to the power Digits) in Digits digits, as cells that end at `end`.
template <unsigned Digits>
[[gnu::always_inline]] inline void put_digits(DWORD end, unsigned value, DWORD attributes) {
  if constexpr (Digits >= 2) {
    const unsigned rest = Digits <= 4 ? (value * 5243) >> 19 : value / 100;  // exact below 10000
    put_two_cells(end - 4, cell_pairs.cells[value - rest * 100] | attributes);
    put_digits<Digits - 2>(end - 4, rest, attributes);
  } else if constexpr (Digits == 1) {
    put_cell(end - 2, ('0' + value) | attributes);
  }
}

// A decimal of exactly Width digits: zero-padded, or of width 1; a value of more digits (or a
// negative one) goes by the text rules.
template <unsigned Width>
[[gnu::regparm(3)]] void print_decimal(const KnownFormat& known, const char* format, va_list args) {
  const auto value = *reinterpret_cast<const unsigned*>(args);  // a negative int is too large here
  const int column = console_state.column;
  if (value >= powers_of_ten[Width] || known.length > text::columns - 1 - column)
    return print_by_text_rules(format, args);
  VideoAccess access;
  DWORD at = offset_in_row(column);
  if (known.before != 0) at = put_plain_cells(at, format, known.before);
  const BYTE attribute = console_state.attribute;
  put_digits<Width>(at + Width * 2, value, DWORD{attribute} << 8 | DWORD{attribute} << 24);
  if (known.after != 0) put_plain_cells(at + Width * 2, format + known.after_at, known.after);
  console_state.column = column + known.length;
}

constexpr Printer decimal_printers[] = {nullptr,          print_decimal<1>, print_decimal<2>,
                                        print_decimal<3>, print_decimal<4>, print_decimal<5>,
                                        print_decimal<6>, print_decimal<7>, print_decimal<8>};

// What a format is as a known one (its `format` left alone).
void learn(const char* format, KnownFormat& known) {
  known.print = print_other;
  text::FormatPlan plan;
  if (!text::plan_format(format, plan) || plan.count > 2) return;
  const text::FormatPlan::Piece& first = plan.pieces[0];
  const text::Directive& d = first.directive;
  const text::FormatPlan::Piece* after = plan.count == 2 ? &plan.pieces[1] : nullptr;
  if ((after != nullptr && after->directive.conversion != 0) || first.length > 255 ||
      (after != nullptr && (after->length > 255 || after->text - format > 255)))
    return;
  known.before = static_cast<BYTE>(first.length);
  known.after_at = after != nullptr ? static_cast<BYTE>(after->text - format) : 0;
  known.after = after != nullptr ? static_cast<BYTE>(after->length) : 0;
  const bool plain = !d.left && d.precision < 0 && !d.precision_argument;
  if (d.conversion == 0) {
    known.print = print_text;
  } else if (d.conversion == 's' && plain && d.width == 0) {
    known.print = print_string;
  } else if ((d.conversion == 'd' || d.conversion == 'i' || d.conversion == 'u') && plain && d.width >= 1 &&
             d.width <= 8 && (d.zero || d.width == 1) && known.before + d.width + known.after <= 255) {
    known.print = decimal_printers[d.width];
    known.length = static_cast<BYTE>(known.before + d.width + known.after);
  }
}

// First looked for at the format's address modulo the size, then at the next entry; the
// program's formats lie close together among the constants, so they seldom meet.
constexpr int known_formats = 128;
KnownFormat formats[known_formats];
constexpr KnownFormat unknown_format{nullptr, print_other, 0, 0, 0, 0};

// The entry of a format not found at its first two places: further on, or made in a free one.
[[gnu::noinline]] const KnownFormat& look_further(const char* format) {
  if (!among_constants(format)) return unknown_format;
  const auto first = reinterpret_cast<DWORD>(format);
  for (DWORD probe = 0; probe < known_formats; ++probe) {
    KnownFormat& entry = formats[(first + probe) % known_formats];
    if (entry.format == format) return entry;
    if (entry.format != nullptr) continue;
    // A free entry: learnt aside and filled in one section, so a redraw of the timer interrupt
    // never finds an entry half filled.
    KnownFormat learnt{};
    learn(format, learnt);
    learnt.format = format;
    interrupts_off();
    const bool free = entry.format == nullptr;
    if (free) entry = learnt;
    interrupts_on();
    if (free) return entry;
  }
  return unknown_format;
}

[[gnu::always_inline]] inline const KnownFormat& known_format(const char* format) {
  const auto home = reinterpret_cast<DWORD>(format) % known_formats;
  if (formats[home].format == format) return formats[home];
  const KnownFormat& next = formats[(home + 1) % known_formats];
  return next.format == format ? next : look_further(format);
}

}  // namespace

ConsoleState console_state{0, 0, text::dos_attribute};

void console_cursor_to_bios() {
  SystemCallRegisters r;
  r.eax = 0x0200;
  r.edx = static_cast<DWORD>((console_state.row << 8) | console_state.column);
  system_call(SystemVector::video, r);
}

void console_cursor_from_bios() {
  const WORD position = bios_cursor_state().dx();
  console_state.column = position & 0xFF;
  console_state.row = position >> 8;
}

void console_clear() {
  VideoAccess access;
  VideoScreen screen;
  text::clear(screen);
}

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const KnownFormat& known = known_format(format);
  known.print(known, format, args);
  va_end(args);
}

void console_clear_to_eol() {
  VideoAccess access;
  VideoScreen screen;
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
