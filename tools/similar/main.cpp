// quenda-similar A B [--seconds S] [--max-lag MS]: how alike two renders of one song sound.
//
// Both sound files are mixed to mono and brought down to 22,050 Hz (each output point the mean
// of the input frames that fall in its 1/22,050 s), then split into six octave bands centred on
// 172 Hz to 5.5 kHz by band-pass filters (RBJ, Q = sqrt 2). Each band's energy is summed in 5 ms
// blocks, and its log energy in 50 ms windows forms an envelope. The score is the Pearson
// correlation of the two sets of envelopes, each band centred on its own mean and the bands
// laid side by side, at the best lag within +-MS milliseconds (default 300) in 5 ms steps: the
// renders may start a few milliseconds apart. Loudness and the exact waveform do not count;
// the rhythm and the spectral shape do. 1 is the same music; unrelated songs score near 0.
//
// Prints "similarity=R lag_ms=L" (R to three places; L > 0: A is late) and exits 0; a file that
// cannot be read gives a message and status 2.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int rate = 22050;
constexpr std::size_t block = 110;      // 5 ms: the lag's step
constexpr std::size_t per_window = 10;  // blocks in a 50 ms window
constexpr int bands = 6;

using Blocks = std::vector<double>;

bool read_mono(const char* path, double seconds, std::vector<double>& out) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) return false;
  sf_count_t frames = info.frames;
  if (seconds > 0) frames = std::min<sf_count_t>(frames, static_cast<sf_count_t>(seconds * info.samplerate));
  const int ch = info.channels;
  std::vector<short> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(ch));
  frames = sf_readf_short(file, samples.data(), frames);
  sf_close(file);
  const std::int64_t in_rate = info.samplerate;
  const std::int64_t points = frames * rate / in_rate;
  out.clear();
  out.reserve(static_cast<std::size_t>(points));
  std::int64_t lo = 0;
  for (std::int64_t j = 0; j < points; ++j) {
    const std::int64_t hi = (j + 1) * in_rate / rate;
    double sum = 0;
    for (std::int64_t k = lo * ch; k < hi * ch; ++k) sum += samples[static_cast<std::size_t>(k)];
    out.push_back(sum / static_cast<double>((hi - lo) * ch));
    lo = hi;
  }
  return true;
}

std::vector<Blocks> band_energies(const std::vector<double>& x) {
  std::vector<Blocks> result;
  for (int b = 0; b < bands; ++b) {
    const double f = 172.0 * std::pow(2.0, b);
    const double w0 = 2 * M_PI * f / rate;
    const double alpha = std::sin(w0) / (2 * std::sqrt(2.0));
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, acc = 0;
    std::size_t n = 0;
    Blocks blocks;
    for (const double v : x) {
      const double y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      acc += y * y;
      if (++n == block) {
        blocks.push_back(acc);
        acc = 0;
        n = 0;
      }
    }
    result.push_back(std::move(blocks));
  }
  return result;
}

// Each band's log energy in 50 ms windows, the first starting at block `first`.
std::vector<Blocks> envelopes(const std::vector<Blocks>& energies, std::size_t first) {
  std::vector<Blocks> result;
  for (const Blocks& blocks : energies) {
    Blocks env;
    for (std::size_t s = first; s + per_window <= blocks.size(); s += per_window) {
      double sum = 0;
      for (std::size_t k = s; k < s + per_window; ++k) sum += blocks[k];
      env.push_back(10 * std::log10(sum / static_cast<double>(block * per_window) + 1.0));
    }
    result.push_back(std::move(env));
  }
  return result;
}

double correlation(const Blocks& a, const Blocks& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0;
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sa = 0, sb = 0, sab = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sa += (a[i] - ma) * (a[i] - ma);
    sb += (b[i] - mb) * (b[i] - mb);
    sab += (a[i] - ma) * (b[i] - mb);
  }
  if (sa == 0 || sb == 0) return 0;
  return sab / (std::sqrt(sa) * std::sqrt(sb));
}

// The bands side by side, each centred on its own mean over the frames both have.
double score(const std::vector<Blocks>& ea, const std::vector<Blocks>& eb) {
  Blocks va, vb;
  for (int b = 0; b < bands; ++b) {
    const std::size_t n = std::min(ea[static_cast<std::size_t>(b)].size(), eb[static_cast<std::size_t>(b)].size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
      ma += ea[static_cast<std::size_t>(b)][i];
      mb += eb[static_cast<std::size_t>(b)][i];
    }
    if (n > 0) {
      ma /= static_cast<double>(n);
      mb /= static_cast<double>(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
      va.push_back(ea[static_cast<std::size_t>(b)][i] - ma);
      vb.push_back(eb[static_cast<std::size_t>(b)][i] - mb);
    }
  }
  return correlation(va, vb);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> files;
  double seconds = 0, max_lag = 300;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--seconds" || a == "--max-lag") && i + 1 < argc) {
      (a == "--seconds" ? seconds : max_lag) = std::atof(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: quenda-similar A B [--seconds S] [--max-lag MS]\n");
    return 2;
  }
  std::vector<double> a, b;
  for (int k = 0; k < 2; ++k) {
    if (!read_mono(files[static_cast<std::size_t>(k)], seconds, k == 0 ? a : b)) {
      std::fprintf(stderr, "quenda-similar: cannot read %s\n", files[static_cast<std::size_t>(k)]);
      return 2;
    }
  }
  const std::vector<Blocks> ba = band_energies(a), bb = band_energies(b);
  const std::vector<Blocks> eb = envelopes(bb, 0), ea = envelopes(ba, 0);
  double best = -2;
  int best_lag = 0;
  const int steps = static_cast<int>(max_lag / 5);
  for (int lag = -steps; lag <= steps; ++lag) {  // lag > 0: A is late by lag blocks
    const double r = lag >= 0 ? score(envelopes(ba, static_cast<std::size_t>(lag)), eb)
                              : score(ea, envelopes(bb, static_cast<std::size_t>(-lag)));
    if (r > best) {
      best = r;
      best_lag = lag * 5;
    }
  }
  std::printf("similarity=%.3f lag_ms=%d\n", best, best_lag);
  return 0;
}
