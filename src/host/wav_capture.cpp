/*
 * Feeds the machine's frames into a WAV sound file until finish() or destruction. The sink holds a
 * plain pointer to that file, so the destructor releases the sink before the file_ member is
 * destroyed.
 */
#include "host/wav_capture.h"

namespace host {

std::unique_ptr<WavCapture> WavCapture::start(Machine& machine, const std::string& path, std::string& error) {
  std::unique_ptr<SoundFile> file = SoundFile::create(path, error, SoundFile::Format::wav);
  if (!file) return nullptr;
  file->keep_at_limit();  // what was played up to the limit is not lost with the rest
  return std::unique_ptr<WavCapture>(new WavCapture(machine, std::move(file)));
}

WavCapture::WavCapture(Machine& machine, std::unique_ptr<SoundFile> file) : machine_(machine), file_(std::move(file)) {
  SoundFile* sound = file_.get();
  // The result of write() is dropped: a failure stays in the SoundFile and comes out at finish().
  machine_.set_frame_sink([sound](const std::int16_t* stereo, std::uint32_t frames) { sound->write(stereo, frames); });
}

WavCapture::~WavCapture() { release_sink(); }

void WavCapture::release_sink() {
  if (!sink_held_) return;
  machine_.set_frame_sink(nullptr);
  sink_held_ = false;
}

bool WavCapture::finish(std::string& error) {
  release_sink();
  return file_->finish(error);
}

}  // namespace host
