// console_printf on DOS: formats parsed once, each with a printer of its own that writes
// straight into video memory; anything else by the text rules (dos_console.cpp).
#include <stdarg.h>

#include "dos/dos_console.h"
#include "dos/video_memory.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "text/text_format.h"
#include "text/text_screen.h"

// The status screen prints the same few constant formats on every tick. A format among the
// image's constants (its text cannot change) is parsed on its first use, and one that is a
// text, a plain %s or a decimal of a width up to 5, and a text (each may be missing) gets a
// printer of its own, which writes straight into the cursor's row. Any other format, and any
// text a printer refuses (one that would not stay short of the row's last cell, a string with
// a control byte, a number the printer does not make), is formatted by the text rules.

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

// The formats learnt, each first looked for at its address modulo the table's size (by
// console_printf's entry below); the program's formats lie close together among the constants,
// so they seldom meet.
constexpr int known_formats = 64;
extern "C" {
KnownFormat dos_known_formats[known_formats];
const KnownFormat* dos_look_further(const char* format);
extern const char __rodata_start[];  // the image's constants (the linker script)
extern const char __rodata_end[];
}

namespace {

bool among_constants(const char* text) { return text >= __rodata_start && text < __rodata_end; }

static_assert(sizeof(long) == sizeof(int), "%ld takes the same argument as %d");

[[gnu::regparm(3)]] void print_other(const KnownFormat&, const char* format, va_list args) {
  console_print_by_text_rules(format, args);
}

// A cell, or two, at a byte offset in video memory (GS).
[[gnu::always_inline]] inline void put_cell(DWORD at, DWORD cell) {
  asm volatile("movw %w0, %%gs:(%k1)" : : "r"(cell), "r"(at) : "memory");
}
[[gnu::always_inline]] inline void put_two_cells(DWORD at, DWORD cells) {
  asm volatile("movl %0, %%gs:(%k1)" : : "r"(cells), "r"(at) : "memory");
}

// Bytes known to be glyphs, at most a row of them, in the console's attribute from a byte
// offset in video memory (GS); returns the offset after them. Two instructions a glyph (lodsb,
// stosw): a run of 80 such pairs is entered at the count's distance from its end. Out of line,
// so its registers stay out of the printers' way.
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

[[gnu::noinline, gnu::regparm(3)]] DWORD put_plain_cells(DWORD at, const char* text, int count) {
  auto si = reinterpret_cast<DWORD>(text);
  DWORD di = at;
  auto entry = reinterpret_cast<DWORD>(plain_glyphs_end) - static_cast<DWORD>(count) * 2;
  DWORD cell = DWORD{console_state.attribute} << 8;  // lodsb puts each glyph in its low byte
  asm volatile(
      "pushw %%es\n\t"
      "pushw %%gs\n\t"
      "popw %%es\n\t"
      "calll *%2\n\t"
      "popw %%es"
      : "+S"(si), "+D"(di), "+r"(entry), "+a"(cell)
      :
      : "memory");
  return di;
}

// The byte offset in video memory of the cursor's row at `column`.
[[gnu::always_inline]] inline DWORD offset_in_row(int column) {
  return static_cast<DWORD>((console_state.row * text::columns + column) * 2);
}

[[gnu::regparm(3)]] void print_text(const KnownFormat& known, const char* format, va_list args) {
  const int column = console_state.column;
  if (known.before > text::columns - 1 - column) return console_print_by_text_rules(format, args);
  reach_video_memory();
  put_plain_cells(offset_in_row(column), format, known.before);
  console_state.column = column + known.before;
}

// The glyphs of the long strings among the constants: for a string of 16 to 255 bytes, all of
// them glyphs, their count, learnt on its first use. Kept by the 16-byte piece of the
// constants the string starts in: two such strings start in one piece only where one ends the
// other (the linker keeps a string that ends a longer one inside it), so an entry holds where
// in its piece its string starts (plus 1, in its low byte; 0: nothing learnt) and its count (in
// its high byte), and the string learnt first keeps the entry. An entry is one word, stored at
// once, so a timer interrupt never finds half of one.
constexpr int known_string_pieces = 768;  // strings in the first 12 KB of constants
WORD known_strings[known_string_pieces];

// The string's glyph count when it is learnt, else 0 (and learnt when it can be).
[[gnu::always_inline]] inline int known_glyphs(const char* string) {
  const DWORD from = reinterpret_cast<DWORD>(string) - reinterpret_cast<DWORD>(__rodata_start);  // below: too far
  const DWORD piece = from / 16;
  if (piece >= known_string_pieces) return 0;
  const WORD known = known_strings[piece];
  const DWORD start = from % 16 + 1;
  if ((known & 0xFF) == start) return known >> 8;
  if (known != 0 || !among_constants(string)) return 0;
  int glyphs = 0;
  while (glyphs < 255 && string[glyphs] != '\0' && !text::is_control(static_cast<BYTE>(string[glyphs]))) ++glyphs;
  if (glyphs >= 16 && string[glyphs] == '\0') known_strings[piece] = static_cast<WORD>(start | (glyphs << 8));
  return 0;
}

[[gnu::regparm(3)]] void print_string(const KnownFormat& known, const char* format, va_list args) {
  const char* string = *reinterpret_cast<const char* const*>(args);
  const int column = console_state.column + known.before;
  const int room = text::columns - 1 - column;
  if (string == nullptr || room < 0) return console_print_by_text_rules(format, args);
  reach_video_memory();
  const DWORD at = offset_in_row(column);
  if (known.before != 0) put_plain_cells(at - known.before * 2U, format, known.before);
  int written = known_glyphs(string);
  if (written > room) return console_print_by_text_rules(format, args);
  if (written != 0)
    put_plain_cells(at, string, written);
  else
    written = VideoScreen::put_glyphs_at(at, string, room, console_state.attribute);
  if (string[written] != '\0' || known.after > room - written) return console_print_by_text_rules(format, args);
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
constexpr unsigned powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000};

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
    return console_print_by_text_rules(format, args);
  reach_video_memory();
  DWORD at = offset_in_row(column);
  if (known.before != 0) at = put_plain_cells(at, format, known.before);
  const BYTE attribute = console_state.attribute;
  put_digits<Width>(at + Width * 2, value, DWORD{attribute} << 8 | DWORD{attribute} << 24);
  if (known.after != 0) put_plain_cells(at + Width * 2, format + known.after_at, known.after);
  console_state.column = column + known.length;
}

// The widths of a 16-bit value; a wider field goes by the text rules.
constexpr Printer decimal_printers[] = {nullptr,          print_decimal<1>, print_decimal<2>,
                                        print_decimal<3>, print_decimal<4>, print_decimal<5>};
constexpr unsigned widest_decimal = sizeof decimal_printers / sizeof decimal_printers[0] - 1;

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
  } else if (d.conversion == 's' && plain && d.width == 0 && !d.zero && !d.is_long) {
    known.print = print_string;
  } else if ((d.conversion == 'd' || d.conversion == 'i' || d.conversion == 'u') && plain && d.width >= 1 &&
             d.width <= static_cast<int>(widest_decimal) && (d.zero || d.width == 1) &&
             known.before + d.width + known.after <= 255) {
    known.print = decimal_printers[d.width];
    known.length = static_cast<BYTE>(known.before + d.width + known.after);
  }
}

constexpr KnownFormat unknown_format{nullptr, print_other, 0, 0, 0, 0};
int formats_learnt = 0;

}  // namespace

// The entry of a format met for the first time (a free entry ended the search for it): made
// in the first free entry from its place on, but for the last free one, so that every search
// ends.
const KnownFormat* dos_look_further(const char* format) {
  if (!among_constants(format)) return &unknown_format;
  const auto first = reinterpret_cast<DWORD>(format);
  for (DWORD probe = 0; probe < known_formats; ++probe) {
    KnownFormat& entry = dos_known_formats[(first + probe) % known_formats];
    if (entry.format == format) return &entry;  // learnt by a timer interrupt meanwhile
    if (entry.format != nullptr) continue;
    // Learnt aside and filled in one section, so a redraw of the timer interrupt never finds an
    // entry half filled.
    KnownFormat learnt{};
    learn(format, learnt);
    learnt.format = format;
    interrupts_off();
    const bool free = entry.format == nullptr && formats_learnt < known_formats - 1;
    if (free) {
      entry = learnt;
      ++formats_learnt;
    }
    interrupts_on();
    if (free) return &entry;
  }
  return &unknown_format;
}

// console_printf (named so in platform/console.h): the format's entry, from its address modulo
// the table's size on to the entry that holds it or a free one, then its printer, with the
// format and a pointer to the arguments, entered as if console_printf's caller had called it,
// so that it returns there.
static_assert(sizeof(KnownFormat) == 16 && known_formats == 64);
asm(R"(
  .text
  .globl dos_console_printf
dos_console_printf:
  movl 4(%esp), %edx
  movl %edx, %eax
1:
  andl $63, %eax
  movl %eax, %ecx
  shll $4, %ecx
  cmpl %edx, dos_known_formats(%ecx)
  je 2f
  incl %eax
  cmpl $0, dos_known_formats(%ecx)
  jne 1b
  pushl %edx
  calll dos_look_further
  popl %edx
  jmp 3f
2:
  leal dos_known_formats(%ecx), %eax
3:
  leal 8(%esp), %ecx
  jmpl *4(%eax)
)");
