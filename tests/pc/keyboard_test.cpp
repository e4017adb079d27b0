// The keyboard: bytes from standard input decoded into the program's codes (0 + PC scan code
// for function and cursor keys, 8 and 13 for their variants, unknown sequences dropped whole,
// a break as Esc, the end of input as no more keys), the poll's wait, and the scripted keyboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "pc/break_signal.h"
#include "pc/foreground_wait.h"
#include "pc/keyboard_script.h"
#include "pc/keyboard_setup.h"
#include "platform/keyboard.h"

namespace {

// Standard input replaced by a pipe holding the given bytes.
class PipedInput {
 public:
  // With close_it the input ends after the given bytes; without it the pipe stays open and empty,
  // like a terminal where nobody types. The bytes are written before anyone reads, so they must
  // fit the pipe's buffer.
  explicit PipedInput(const std::string& bytes, bool close_it = true) {
    saved_ = ::dup(STDIN_FILENO);
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    writer_ = ends[1];
    if (close_it) {
      ::close(writer_);
      writer_ = -1;
    }
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    // The reset comes after standard input has been exchanged, here and in the destructor, so that
    // no state decoded from one input is carried into the other.
    pc::keyboard_reset();
  }
  ~PipedInput() {
    if (writer_ >= 0) ::close(writer_);
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    pc::keyboard_reset();
  }
  PipedInput(const PipedInput&) = delete;
  PipedInput& operator=(const PipedInput&) = delete;

 private:
  int saved_;
  int writer_ = -1;
};

// Every code up to the end of the input, after which no key waits.
std::vector<int> codes_of(const std::string& bytes) {
  PipedInput input(bytes);
  std::vector<int> codes;
  while (key_waiting() && codes.size() < 32) codes.push_back(key_read());
  EXPECT_TRUE(pc::key_input_ended());
  return codes;
}

// The codes finish with the 27 that the end of the input gives; the 0 and the scan code of a
// function key are two separate reads.
struct KeyCase {
  const char* bytes;
  std::vector<int> codes;
};

TEST(Keyboard, BytesBecomeTheProgramsCodes) {
  // clang-format off
  const KeyCase cases[] = {
      {"a", {'a'}},
      {"\x7f\x08", {8, 8}},
      {"\n\r", {13, 13}},
      {"\t9", {9, '9'}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"\x1b[23~\x1b[24~", {0, 133, 0, 134}},
      {"\x1b[11~\x1b[[A\x1b[[E", {0, 59, 0, 59, 0, 63}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"\x1bOA\x1bOD", {0, 72, 0, 75}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~", {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"\x1bOM", {13}},
      {"\x1bOw\x1bOy\x1bOq\x1bOs", {0, 71, 0, 73, 0, 79, 0, 81}},  // the keypad's corners
      // Sequences that name no key are dropped whole.
      {"a\x1b[1;5Ab", {'a', 'b'}},
      {"\x1b[1;2P\x1b[15;3~c", {'c'}},
      {"\x1bx\x1b[99~\x1bOz\x1b[?1h", {}},
  };
  // clang-format on
  for (const KeyCase& c : cases) EXPECT_EQ(codes_of(c.bytes), c.codes) << "bytes: " << c.bytes + 0;
}

// The pipe stays open, so the Esc must be told from the start of a sequence without an end of
// input to settle it, and no second Esc may follow.
TEST(Keyboard, EscAloneIsEsc) {
  PipedInput input("\x1b", false);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(key_read(), 27);
  EXPECT_FALSE(key_waiting());
}

// The end of the input is no key: the wait goes on (the machine runs) until a break, which
// reads as Esc; the end is said once.
int end_notices = 0;
void count_end_notice() { ++end_notices; }

TEST(Keyboard, TheEndOfInputIsNoKey) {
  PipedInput input("a");
  end_notices = 0;
  pc::set_input_end_notice(count_end_notice);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(key_read(), 'a');
  EXPECT_EQ(end_notices, 0);
  EXPECT_FALSE(key_waiting());
  EXPECT_FALSE(key_waiting());
  EXPECT_EQ(end_notices, 1);
  pc::raise_break(SIGTERM);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(key_read(), 27);
  pc::clear_break();
  pc::set_input_end_notice(nullptr);
}

TEST(Keyboard, AnEscAtTheEndNeedsNoNotice) {
  PipedInput input("\x1b");
  end_notices = 0;
  pc::set_input_end_notice(count_end_notice);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(key_read(), 27);
  EXPECT_EQ(end_notices, 0);
  pc::set_input_end_notice(nullptr);
}

TEST(Keyboard, TheMachineCanAskForEsc) {
  PipedInput input("", false);
  EXPECT_FALSE(key_waiting());
  pc::read_esc_from_now_on();
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(key_read(), 27);
  EXPECT_EQ(key_read(), 27);
}

TEST(Keyboard, ControlCIsABreak) {
  {
    PipedInput input("\x03x");
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(pc::break_signal(), SIGINT);
    EXPECT_EQ(key_read(), 27);
    EXPECT_TRUE(key_waiting());
    // The x typed after the break is not delivered; the read gives Esc again.
    EXPECT_EQ(key_read(), 27);
  }
  // The break outlasts the piped input and is cleared here, or the next test would start with it.
  pc::clear_break();
}

TEST(Keyboard, ABreakMakesAKeyWaitEnd) {
  // Nothing is in the pipe and it has not ended, so the Esc can come from the break alone.
  PipedInput input("", false);
  pc::raise_break(SIGHUP);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(key_read(), 27);
  EXPECT_EQ(pc::break_signal(), SIGHUP);
  pc::raise_break(SIGTERM);  // the first break stays
  EXPECT_EQ(pc::break_signal(), SIGHUP);
  pc::clear_break();
}

int waits = 0;
void count_wait() { ++waits; }

// Each poll that finds no key calls the wait hook once, which gives two waits for two polls.
TEST(Keyboard, AnEmptyPollLetsTheMachineRun) {
  PipedInput input("", false);
  waits = 0;
  const pc::WaitHook previous = pc::set_wait_hook(count_wait);
  EXPECT_FALSE(key_waiting());
  EXPECT_FALSE(key_waiting());
  pc::set_wait_hook(previous);
  EXPECT_EQ(waits, 2);
}

std::uint64_t frame_now = 0;
std::uint64_t frames() { return frame_now; }

TEST(KeyScript, CodesComeAtTheirFrames) {
  frame_now = 0;
  waits = 0;
  // The hook stands in for time passing: an empty poll moves the frame counter on by 40. The
  // lambda captures nothing, so the counters live outside the test.
  const pc::WaitHook previous = pc::set_wait_hook([] {
    ++waits;
    frame_now += 40;
  });
  {
    pc::KeyScript script(frames);
    // The first key names no frame and is ready at once. The other two are due at frame 100, which
    // the third empty poll passes at 120, so both can then be read without a further wait.
    script.key('a').key_at(100, 'b').key_at(100, 'c');
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(key_read(), 'a');
    EXPECT_FALSE(key_waiting());  // frame 0 -> 40
    EXPECT_FALSE(key_waiting());  // 40 -> 80
    EXPECT_FALSE(key_waiting());  // 80 -> 120
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(key_read(), 'b');
    EXPECT_EQ(key_read(), 'c');
    EXPECT_EQ(key_read(), 27);  // the script has ended
    // The Esc after the end counts as a code read, beside a, b and c.
    EXPECT_EQ(script.codes_read(), 4U);
    EXPECT_EQ(script.empty_polls(), 3U);
  }
  pc::set_wait_hook(previous);
  EXPECT_EQ(waits, 3);
}

TEST(KeyScript, KeyReadWaitsForTheFrame) {
  frame_now = 0;
  // Steps of 10 miss frame 55, so the read returns at 60, the first step past it.
  const pc::WaitHook previous = pc::set_wait_hook([] { frame_now += 10; });
  {
    pc::KeyScript script(frames);
    script.key_at(55, 'z');
    EXPECT_EQ(key_read(), 'z');
    EXPECT_EQ(frame_now, 60U);
  }
  pc::set_wait_hook(previous);
}

TEST(KeyScript, ABreakAtItsPlace) {
  {
    pc::KeyScript script;
    script.key('a').break_at(0, SIGTERM).key('b');
    EXPECT_EQ(key_read(), 'a');
    // The break is not raised when it is scripted or when the key before it is read, but by the
    // poll that reaches its place. After that the read gives Esc and not b.
    EXPECT_EQ(pc::break_signal(), 0);
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(pc::break_signal(), SIGTERM);
    EXPECT_EQ(key_read(), 27);
  }
  pc::clear_break();
}

}  // namespace
