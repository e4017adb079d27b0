// The audio device through SDL: 44,100 Hz, stereo, 16 bits. Its callback thread only takes
// frames from the ring. ALSA's error handler, SDL's log and anything the audio back ends
// print while the device opens are kept away from stderr, which may be the screen; SDL
// leaves the signal handlers alone, and the threads it starts take no signal.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "host/frame_ring.h"
#include "host/real_time_output.h"

namespace host {
namespace {

constexpr int output_rate = 44'100;
constexpr Uint16 buffer_frames = 512;  // 11.6 ms
constexpr std::uint32_t ring_frames = 8192;

// ALSA reports through a handler of this shape; a silent one replaces its default, which
// prints to stderr. The library stays loaded, so SDL finds it with the handler in place.
void quiet_alsa_handler(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void quiet_alsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  if (void* set = dlsym(alsa, "snd_lib_error_set_handler")) {
    reinterpret_cast<AlsaSetErrorHandler>(set)(quiet_alsa_handler);
  }
}

void quiet_log(void*, int, SDL_LogPriority, const char*) {}

// stderr goes to /dev/null while it lives.
class StderrMuted {
 public:
  StderrMuted() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~StderrMuted() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int saved_ = -1;
};

// Every signal but a fault's is blocked for the threads started while it lives, which keep the
// mask they start with: a signal meant for the process (a break, a stop, the terminal's resize,
// a fatal one) then runs its handler on the program's own thread, never beside what that
// thread is doing with the terminal on a thread of the audio device's.
class SignalsKeptFromNewThreads {
 public:
  SignalsKeptFromNewThreads() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
  }
  ~SignalsKeptFromNewThreads() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsKeptFromNewThreads(const SignalsKeptFromNewThreads&) = delete;
  SignalsKeptFromNewThreads& operator=(const SignalsKeptFromNewThreads&) = delete;

 private:
  sigset_t saved_{};
};

class AudioDeviceOutput final : public RealTimeOutput {
 public:
  AudioDeviceOutput() : ring_(ring_frames) {}

  ~AudioDeviceOutput() override {
    if (device_ != 0) {
      StderrMuted muted;
      SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  AudioDeviceOutput(const AudioDeviceOutput&) = delete;
  AudioDeviceOutput& operator=(const AudioDeviceOutput&) = delete;

  bool open() {
    quiet_alsa();
    SDL_LogSetOutputFunction(quiet_log, nullptr);
    // SDL would otherwise take SIGINT and SIGTERM for its event queue; breaks are ours.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    StderrMuted muted;
    SignalsKeptFromNewThreads kept;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = output_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = buffer_frames;
    wanted.callback = &AudioDeviceOutput::fill;
    wanted.userdata = &ring_;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) return false;
    lead_ = obtained.samples != 0 ? obtained.samples : buffer_frames;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void push(const std::int16_t* stereo, std::uint32_t frames) override { ring_.push(stereo, frames); }
  std::uint32_t queued() override { return ring_.queued(); }
  void wait_below(std::uint32_t frames, std::chrono::microseconds longest) override {
    ring_.wait_below(frames, longest);
  }
  std::uint32_t lead() const override { return lead_; }
  bool is_audio_device() const override { return true; }

 private:
  static void SDLCALL fill(void* ring, Uint8* stream, int bytes) {
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    static_cast<FrameRing*>(ring)->pop(samples, static_cast<std::uint32_t>(bytes) / 4);
  }

  FrameRing ring_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  std::uint32_t lead_ = buffer_frames;
};

}  // namespace

std::unique_ptr<RealTimeOutput> open_audio_device() {
  auto output = std::make_unique<AudioDeviceOutput>();
  if (!output->open()) return nullptr;
  return output;
}

}  // namespace host
