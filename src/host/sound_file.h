#pragma once
// A sound file of 44,100 Hz 16-bit stereo frames, of the kind its extension names (WAV without
// one). It is written as a pending file (under a temporary name beside its own, which it gets
// only when finished); a file that fails or is never finished is removed. The library writes
// through the file's own calls, which keep the first error the system gives: the library loses
// some (its MP3 encoder only logs a short write, its close reports none), and names others
// wrongly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/pending_file.h"

namespace host {

struct SoundSink;  // the descriptor a sound file is written to, and the first error it gave

class SoundFile {
 public:
  static constexpr int frame_rate = 44100;

  enum class Format { by_name, wav };

  // Creates the temporary file. Null on failure, with the reason in `error`. `by_name`: the
  // kind the extension names (an extension the library cannot write is refused).
  static std::unique_ptr<SoundFile> create(const std::string& path, std::string& error,
                                           Format format = Format::by_name);
  // A WAV stream to an open descriptor (standard output, a pipe) that nothing else writes:
  // the sizes in its header say "unknown" (0xFFFFFFFF), as a pipe cannot be rewound, and are
  // filled in at the end where the descriptor is a file it can seek in. The descriptor stays
  // open.
  static std::unique_ptr<SoundFile> create_stream(int descriptor, std::string& error);
  ~SoundFile();  // removes the temporary file unless finish() succeeded
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Appends interleaved frames (left, right). False once anything has failed or the limit is
  // reached (the frames up to it are taken). The frames are
  // gathered and written to the file in runs of `run_frames` (and at finish()).
  bool write(const std::int16_t* frames, std::size_t count);
  // From now on every sample written is multiplied by 10^(db / 20), rounded to the nearest
  // and held to the 16-bit range; 0 dB writes the frames unchanged.
  void set_gain(double db);
  // Completes the file and gives it its name. False on failure, with the reason in `error`;
  // the temporary file is then gone. A file kept at its limit is complete and named, and the
  // reason says so.
  bool finish(std::string& error);

  // Frames taken so far (some may still wait for their run).
  std::uint64_t frames_written() const { return frames_written_; }
  const std::string& path() const { return path_; }
  // The most frames the file can hold (a WAV file's sizes end at 4 GiB): a write past it makes
  // the file fail, or, kept at its limit, stop there.
  std::uint64_t most_frames() const { return most_frames_; }
  void lower_frame_limit(std::uint64_t most);  // tests: the limit reached without writing 4 GiB
  // At the limit the file stops taking frames and is kept, complete, instead of failing.
  void keep_at_limit() { keep_at_limit_ = true; }

 private:
  static constexpr std::size_t run_frames = 16384;

  SoundFile(std::string path, std::unique_ptr<PendingFile> pending, std::unique_ptr<SoundSink> sink, void* file,
            std::uint64_t most_frames);
  void discard();
  bool write_run();
  bool start_stream();
  bool finish_stream();

  std::string path_;
  std::unique_ptr<PendingFile> pending_;  // null for a stream
  std::unique_ptr<SoundSink> sink_;
  void* file_;  // the library's handle; null for a stream, or once closed
  bool open_ = true;
  std::uint64_t most_frames_;
  bool limit_reached_ = false;
  bool keep_at_limit_ = false;
  std::uint64_t frames_written_ = 0;
  std::string failure_;
  std::unique_ptr<std::int16_t[]> run_;  // the frames gathered so far
  std::size_t run_count_ = 0;
  double gain_ = 1.0;
  bool stream_started_ = false;
  std::int64_t stream_start_ = -1;  // a stream's offset in a file it may seek in, else -1
};

}  // namespace host
