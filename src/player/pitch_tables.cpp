// The player's constant tables, computed by the compiler from their defining rules:
// pitch per period for the two period clocks, attenuation per volume, the half-sine of the
// vibrato and tremolo, and the finetune steps in eighths of a semitone.
#include "player/pitch_tables.h"

namespace {

constexpr double ln2 = 0.693147180559945309417232121458;
constexpr double ln10 = 2.302585092994045684017999694995;
constexpr double pi = 3.141592653589793238462643383280;

// Natural logarithm of x > 0: x = m * 2^e with m in [1, 2), ln m = 2 atanh((m - 1) / (m + 1)).
constexpr double natural_log(double x) {
  int e = 0;
  while (x >= 2.0) { x /= 2.0; ++e; }
  while (x < 1.0) { x *= 2.0; --e; }
  const double t = (x - 1.0) / (x + 1.0);
  const double t2 = t * t;
  double power = t;
  double sum = 0.0;
  for (int k = 1; k < 80; k += 2) {
    sum += power / k;
    power *= t2;
  }
  return 2.0 * sum + e * ln2;
}

constexpr double log2_of(double x) { return natural_log(x) / ln2; }
constexpr double log10_of(double x) { return natural_log(x) / ln10; }

constexpr double sine_series(double x) {  // |x| <= pi / 4
  double term = x;
  double sum = 0.0;
  for (int k = 1; k < 40; k += 2) {
    sum += term;
    term *= -x * x / ((k + 1) * (k + 2));
  }
  return sum;
}

constexpr double cosine_series(double x) {  // |x| <= pi / 4
  double term = 1.0;
  double sum = 0.0;
  for (int k = 0; k < 40; k += 2) {
    sum += term;
    term *= -x * x / ((k + 1) * (k + 2));
  }
  return sum;
}

// sin(pi * i / 32) for i = 0 .. 32, folded so that the quarter points come out exact.
constexpr double sine_of_step(int i) {
  if (i > 16) i = 32 - i;
  if (i <= 8) return sine_series(pi * i / 32.0);
  return cosine_series(pi * (16 - i) / 32.0);
}

constexpr long floor_of(double x) {
  const long t = static_cast<long>(x);
  return (static_cast<double>(t) > x) ? t - 1 : t;
}

struct PitchTable {
  WORD entry[744];
};

constexpr PitchTable pitch_table(double period_clock) {
  PitchTable table{};
  for (int i = 0; i < 744; ++i)
    table.entry[i] = static_cast<WORD>(
        floor_of(57344.0 + 4096.0 * log2_of(period_clock / ((i + 113) * 44100.0))));
  return table;
}

constexpr PitchTable pal_pitches = pitch_table(3579545.0);
constexpr PitchTable ntsc_pitches = pitch_table(3546895.0);

struct VolumeTable {
  BYTE entry[64];
};

constexpr VolumeTable volume_table() {
  VolumeTable table{};
  table.entry[0] = 255;
  for (int v = 1; v < 64; ++v)
    table.entry[v] = static_cast<BYTE>(floor_of(53.0 * log10_of(64.0 / v) + 0.5));
  return table;
}

constexpr VolumeTable attenuations = volume_table();

struct SineTable {
  BYTE entry[32];
};

constexpr SineTable half_sine() {
  SineTable table{};
  for (int i = 0; i < 32; ++i) table.entry[i] = static_cast<BYTE>(floor_of(255.0 * sine_of_step(i)));
  return table;
}

constexpr SineTable sines = half_sine();

// A finetune nibble is a signed step in eighths of a semitone: step * 4096 / 96 = step * 128 / 3,
// rounded to the nearest unit.
constexpr std::int16_t finetune_step(int nibble) {
  const int step = nibble < 8 ? nibble : nibble - 16;
  const int units = step * 128;
  return static_cast<std::int16_t>(units >= 0 ? (units + 1) / 3 : -((1 - units) / 3));
}

}  // namespace

// The tables are handed out as plain arrays; these expand an index range of a computed table.
#define ENTRIES8(t, i) t[i], t[i + 1], t[i + 2], t[i + 3], t[i + 4], t[i + 5], t[i + 6], t[i + 7]
#define ENTRIES32(t, i) ENTRIES8(t, i), ENTRIES8(t, i + 8), ENTRIES8(t, i + 16), ENTRIES8(t, i + 24)
#define ENTRIES128(t, i) ENTRIES32(t, i), ENTRIES32(t, i + 32), ENTRIES32(t, i + 64), ENTRIES32(t, i + 96)
#define ENTRIES744(t)                                                                           \
  ENTRIES128(t, 0), ENTRIES128(t, 128), ENTRIES128(t, 256), ENTRIES128(t, 384), ENTRIES128(t, 512), \
      ENTRIES32(t, 640), ENTRIES32(t, 672), ENTRIES32(t, 704), ENTRIES8(t, 736)

const WORD freq_pal[744] = {ENTRIES744(pal_pitches.entry)};
const WORD freq_ntsc[744] = {ENTRIES744(ntsc_pitches.entry)};
const BYTE vol_table[64] = {ENTRIES32(attenuations.entry, 0), ENTRIES32(attenuations.entry, 32)};
const BYTE sinetable[32] = {ENTRIES32(sines.entry, 0)};
const std::int16_t finetune[16] = {
    finetune_step(0),  finetune_step(1),  finetune_step(2),  finetune_step(3),
    finetune_step(4),  finetune_step(5),  finetune_step(6),  finetune_step(7),
    finetune_step(8),  finetune_step(9),  finetune_step(10), finetune_step(11),
    finetune_step(12), finetune_step(13), finetune_step(14), finetune_step(15)};

#undef ENTRIES744
#undef ENTRIES128
#undef ENTRIES32
#undef ENTRIES8

static_assert(pal_pitches.entry[0] == 55388 && pal_pitches.entry[743] == 43423);
static_assert(ntsc_pitches.entry[0] == 55334 && ntsc_pitches.entry[743] == 43369);
