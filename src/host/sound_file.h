#pragma once
// A sound file of 44,100 Hz 16-bit stereo frames: WAV, or FLAC when the name ends in ".flac"
// (any case). It is written under a temporary name in the same directory and gets its own
// name only when finished; a file that fails or is never finished is removed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class SoundFile {
 public:
  static constexpr int frame_rate = 44100;

  enum class Format { by_name, wav };

  // Creates the temporary file. Null on failure, with the reason in `error`. `by_name`: FLAC
  // for a ".flac" name, else WAV.
  static std::unique_ptr<SoundFile> create(const std::string& path, std::string& error,
                                           Format format = Format::by_name);
  ~SoundFile();  // removes the temporary file unless finish() succeeded
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Appends interleaved frames (left, right). False once anything has failed. The frames are
  // gathered and written to the file in runs of `run_frames` (and at finish()).
  bool write(const std::int16_t* frames, std::size_t count);
  // From now on every sample written is multiplied by 10^(db / 20), rounded to the nearest
  // and held to the 16-bit range; 0 dB writes the frames unchanged.
  void set_gain(double db);
  // Completes the file and gives it its name. False on failure, with the reason in `error`;
  // the temporary file is then gone.
  bool finish(std::string& error);

  // Frames taken so far (some may still wait for their run).
  std::uint64_t frames_written() const { return frames_written_; }
  const std::string& path() const { return path_; }

 private:
  static constexpr std::size_t run_frames = 16384;

  SoundFile(std::string path, std::string temporary, void* file, int slot);
  void discard();
  bool write_run();

  std::string path_;
  std::string temporary_;
  void* file_;  // the library's handle
  int slot_;    // entry in the list of unfinished files
  std::uint64_t frames_written_ = 0;
  std::string failure_;
  std::unique_ptr<std::int16_t[]> run_;  // the frames gathered so far
  std::size_t run_count_ = 0;
  double gain_ = 1.0;
};

// True when the name ends in ".flac", in any case.
bool is_flac_name(const std::string& path);

// Removes the temporary files of all sound files not yet finished. Only async-signal-safe
// calls: a signal handler may use it before ending the process.
void remove_unfinished_sound_files();

}  // namespace host
