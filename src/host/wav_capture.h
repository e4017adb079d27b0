#pragma once
// QUENDA_WAV: everything the card plays, from the machine's start, into a WAV file (whatever
// its name), completed and given its name when the capture finishes.
#include <memory>
#include <string>

#include "host/machine.h"
#include "host/sound_file.h"

namespace host {

class WavCapture {
 public:
  // Creates the file and takes the machine's frame sink. Null on failure, with the reason in
  // `error`.
  static std::unique_ptr<WavCapture> start(Machine& machine, const std::string& path, std::string& error);
  ~WavCapture();  // gives the sink back; an unfinished file is removed
  WavCapture(const WavCapture&) = delete;
  WavCapture& operator=(const WavCapture&) = delete;

  // Gives the sink back and completes the file. False on failure (a write failed, the disk is
  // full), with the reason in `error`; the file is then gone. At a WAV file's limit of 4 GiB
  // the capture stops: the file is kept, complete up to there, and finish() says so.
  bool finish(std::string& error);

  std::uint64_t frames_written() const { return file_->frames_written(); }
  void lower_frame_limit(std::uint64_t most) { file_->lower_frame_limit(most); }  // tests

 private:
  WavCapture(Machine& machine, std::unique_ptr<SoundFile> file);
  void release_sink();

  Machine& machine_;
  std::unique_ptr<SoundFile> file_;
  bool sink_held_ = true;
};

}  // namespace host
