#include "host/sound_format.h"

#include <sndfile.h>
#include <strings.h>

#include <cstdio>

namespace host {
namespace {

constexpr int frame_rate = 44100;

struct SoundKind {
  const char* extension;
  int format;
};

// Opus stays out where the library writes it only at rates other than 44,100 Hz (as 1.2 does):
// the kinds are checked by opening one, not by their names.
// clang-format off
constexpr SoundKind sound_kinds[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};
// clang-format on
constexpr int kind_count = sizeof sound_kinds / sizeof sound_kinds[0];

// A file that takes every write and holds nothing: whether the library opens one of a kind
// is what tells that it can write that kind.
sf_count_t no_length(void*) { return 0; }
sf_count_t no_seek(sf_count_t, int, void*) { return 0; }
sf_count_t no_read(void*, sf_count_t, void*) { return 0; }
sf_count_t take_all(const void*, sf_count_t count, void*) { return count; }
sf_count_t at_start(void*) { return 0; }

bool library_writes(int format) {
  SF_INFO info{};
  info.samplerate = frame_rate;
  info.channels = 2;
  info.format = format;
  if (sf_format_check(&info) == 0) return false;
  SF_VIRTUAL_IO io{no_length, no_seek, no_read, take_all, at_start};
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, nullptr);
  if (file == nullptr) return false;
  sf_close(file);
  return true;
}

// Asked once per kind, the first time it is wanted.
bool writable(int kind) {
  static signed char known[kind_count] = {};  // 0: not asked, 1: yes, -1: no
  if (known[kind] == 0) known[kind] = library_writes(sound_kinds[kind].format) ? 1 : -1;
  return known[kind] > 0;
}

}  // namespace

std::string name_extension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name_start) return {};
  return path.substr(dot + 1);
}

int sound_format_for_name(const std::string& path) {
  const std::string extension = name_extension(path);
  if (extension.empty()) return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  for (int kind = 0; kind < kind_count; ++kind)
    if (strcasecmp(extension.c_str(), sound_kinds[kind].extension) == 0)
      return writable(kind) ? sound_kinds[kind].format : 0;
  return 0;
}

std::string writable_extensions() {
  std::string list;
  for (int kind = 0; kind < kind_count; ++kind) {
    if (!writable(kind)) continue;
    if (!list.empty()) list += ", ";
    list += std::string(".") + sound_kinds[kind].extension;
  }
  return list;
}

std::uint64_t most_frames_of(int format) {
  if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) return UINT64_MAX;
  constexpr std::uint64_t most_riff_size = 0xFFFFFFFFu;
  constexpr std::uint64_t header_in_riff = 36;
  constexpr std::uint64_t frame_bytes = 4;
  return (most_riff_size - header_in_riff) / frame_bytes;
}

std::string frames_as_time(std::uint64_t frames) {
  const std::uint64_t seconds = frames / frame_rate;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

std::string unknown_kind_reason(const std::string& path) {
  return "\"." + name_extension(path) +
         "\" names no kind of sound file that can be written here (these can: " + writable_extensions() + ")";
}

std::string too_long_reason(std::uint64_t most) {
  return "a WAV file cannot hold more than " + frames_as_time(most) + " of sound (" + std::to_string(most) + " frames)";
}

}  // namespace host
