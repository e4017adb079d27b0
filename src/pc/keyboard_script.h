#pragma once
// A scripted keyboard for tests and offline runs: while a KeyScript lives, key_waiting() and
// key_read() take their codes from it instead of the terminal. A code can be held back until a
// given machine frame (read from the frame source), so a run with keys is deterministic. Once
// the script is used up every read is Esc, so that a script ends the run it drives (unlike the
// end of standard input, which is no key at all).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace pc {

class KeyScript {
 public:
  using FrameSource = std::uint64_t (*)();

  explicit KeyScript(FrameSource frames = nullptr);
  ~KeyScript();
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  // Codes available at once (after any earlier timed ones).
  KeyScript& key(int code);
  KeyScript& keys(std::initializer_list<int> codes);
  // A code available from the given frame on.
  KeyScript& key_at(std::uint64_t frame, int code);
  // A break (as the signal would raise it) once the script reaches this point.
  KeyScript& break_at(std::uint64_t frame, int signal);

  // The keyboard's side.
  bool waiting();
  int read();

  std::size_t codes_read() const { return read_; }
  std::size_t empty_polls() const { return empty_polls_; }

 private:
  struct Entry {
    std::uint64_t frame;
    int code;
    int signal;
  };
  bool due(const Entry& entry) const;
  void take_breaks();

  FrameSource frames_;
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  std::size_t read_ = 0;
  std::size_t empty_polls_ = 0;
  KeyScript* previous_;
};

// The script in force (null: the terminal or standard input).
KeyScript* active_key_script();

}  // namespace pc
