#pragma once
// The kinds of sound file a name can ask for by its extension, among those the sound file
// library at hand can write as 44,100 Hz 16-bit stereo.
#include <cstdint>
#include <string>

namespace host {

// The library's format for a file of this name: WAV when the name has no extension; 0 for an
// extension that names no kind the library can write here.
int sound_format_for_name(const std::string& path);

// The extension of a name, without its dot, as written ("" when there is none; a dot that
// starts the name marks a hidden file, not an extension).
std::string name_extension(const std::string& path);

// The extensions that can be written, as ".wav, .rf64, .flac, ...".
std::string writable_extensions();

// The most frames a file of this format holds: a WAV file's sizes are 32-bit, so its RIFF
// chunk (36 bytes of header and the data) ends at 4 GiB. No limit: UINT64_MAX.
std::uint64_t most_frames_of(int format);

// A length of frames as h:mm:ss (whole seconds, rounded down).
std::string frames_as_time(std::uint64_t frames);

// Why a file of this name cannot be written: its extension, and the ones that can.
std::string unknown_kind_reason(const std::string& path);
// Why a WAV file cannot take more than `most` frames.
std::string too_long_reason(std::uint64_t most);

}  // namespace host
