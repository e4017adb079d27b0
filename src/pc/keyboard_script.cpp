// The scripted keyboard: codes and breaks in order, each due at once or from a given frame.
#include "pc/keyboard_script.h"

#include "pc/break_signal.h"

namespace pc {
namespace {
KeyScript* active = nullptr;
constexpr int after_the_script = 27;  // Esc
}  // namespace

KeyScript* active_key_script() { return active; }

// Scripts nest: each one keeps the script it replaced and its destructor puts that back, so they
// must end in reverse order.
KeyScript::KeyScript(FrameSource frames) : frames_(frames), previous_(active) { active = this; }
KeyScript::~KeyScript() { active = previous_; }

KeyScript& KeyScript::key(int code) { return key_at(0, code); }

KeyScript& KeyScript::keys(std::initializer_list<int> codes) {
  for (int code : codes) key(code);
  return *this;
}

KeyScript& KeyScript::key_at(std::uint64_t frame, int code) {
  entries_.push_back({frame, code, 0});
  return *this;
}

KeyScript& KeyScript::break_at(std::uint64_t frame, int signal) {
  entries_.push_back({frame, 0, signal});
  return *this;
}

bool KeyScript::due(const Entry& entry) const { return frames_ == nullptr || frames_() >= entry.frame; }

// Stops at the first key or entry not yet due, so a break queued behind an unread key waits for
// that key.
void KeyScript::take_breaks() {
  while (next_ < entries_.size() && entries_[next_].signal != 0 && due(entries_[next_]))
    raise_break(entries_[next_++].signal);
}

// A used-up script counts as waiting, so a polling caller goes on to read() and gets Esc.
bool KeyScript::waiting() {
  take_breaks();
  if (next_ >= entries_.size() || due(entries_[next_])) return true;
  ++empty_polls_;
  return false;
}

// Does not wait for a key's frame; a break not yet due stays queued and the read gives Esc.
int KeyScript::read() {
  take_breaks();
  ++read_;
  if (next_ >= entries_.size() || entries_[next_].signal != 0) return after_the_script;
  return entries_[next_++].code;
}

}  // namespace pc
