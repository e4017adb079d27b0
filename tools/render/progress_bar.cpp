/*
 * Draws a one-line progress display straight to the stderr descriptor. Each line begins with a
 * carriage return and so overwrites the one before, until finish erases it. The drawn_ flag links
 * the two: it lets the first update past the time limit and keeps finish silent when no line is
 * up.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace render {
namespace {

constexpr std::uint64_t frame_rate = 44100;
constexpr int bar_width = 30;

void write_stderr(const char* text) {
  std::size_t length = std::strlen(text);
  // write may take only part of the text, so the loop goes on from where it stopped. An error
  // drops the rest.
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace

ProgressBar::ProgressBar(bool shown, std::optional<std::uint64_t> total_frames, std::uint32_t loops)
    : shown_(shown), total_(total_frames), loops_(loops) {}

void ProgressBar::update(std::uint64_t frames, int pass, int pos, int positions) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  drawn_ = true;
  const std::uint64_t seconds = frames / frame_rate;
  char line[128];
  if (total_ && *total_ > 0) {
    // Held at the total, so that the bar cannot fill past its 30 places.
    const std::uint64_t done = frames > *total_ ? *total_ : frames;
    // Multiplied before dividing, as the integer quotient alone would be 0 until the end: 44100 of
    // 88200 frames gives 15 places.
    const int filled = static_cast<int>(done * bar_width / *total_);
    char bar[bar_width + 1];
    for (int i = 0; i < bar_width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[bar_width] = '\0';
    std::snprintf(line, sizeof line, "\r[%s] %3u%%  %u:%02u", bar, static_cast<unsigned>(done * 100 / *total_),
                  static_cast<unsigned>(seconds / 60), static_cast<unsigned>(seconds % 60));
  } else {
    std::snprintf(line, sizeof line, "\rpass %d of %u, position %d of %d  %u:%02u", pass, loops_, pos + 1, positions,
                  static_cast<unsigned>(seconds / 60), static_cast<unsigned>(seconds % 60));
  }
  write_stderr(line);
  // Erases to the end of the line, so a shorter text leaves no tail of a longer one.
  write_stderr("\033[K");
}

void ProgressBar::finish() {
  if (!shown_ || !drawn_) return;
  write_stderr("\r\033[K");
  drawn_ = false;
}

}  // namespace render
