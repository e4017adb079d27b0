/*
 * Runs the render binary in a child process through fork and exec and turns its end into a status.
 * run_render_process waits and returns the output, which it catches in temporary files rather than
 * pipes, so a long output cannot block the child. start_render_process returns at once with the
 * process id, and the caller has to pass that to wait_for_process to reap the child.
 */
#include "process_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test {
namespace {

// A death by signal is reported the way a shell does it: SIGTERM, 15, gives 143.
int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// The machine's settings start unset, whatever the test's own environment holds.
void clear_settings() {
  for (const char* name : {"BLASTER", "QUENDA_DRAM", "QUENDA_AUDIO", "QUENDA_WAV", "QUENDA_PORT_TRACE"})
    ::unsetenv(name);
}

// Runs in the child only. When execv fails, _exit leaves with 127 without running the exit
// handlers or flushing the stdio buffers copied from the test.
[[noreturn]] void exec_render(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {render_binary()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into `words`, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

std::string render_binary() { return std::string(QUENDA_BINARY_DIR) + "/tools/quenda-render"; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ProcessResult run_render_process(const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, const char*>>& environment) {
  // mkstemp writes the name it chose over the X's, so these are arrays and not literals.
  char out_path[] = "/tmp/quenda-render-out-XXXXXX";
  char err_path[] = "/tmp/quenda-render-err-XXXXXX";
  const int out_fd = ::mkstemp(out_path);
  const int err_fd = ::mkstemp(err_path);
  ProcessResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    // Clearing comes first, or it would wipe the caller's values.
    clear_settings();
    for (const auto& [name, value] : environment) {
      if (value != nullptr)
        ::setenv(name.c_str(), value, 1);
      else
        ::unsetenv(name.c_str());
    }
    exec_render(arguments);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  result.status = status_of(raw);
  ::close(out_fd);
  ::close(err_fd);
  // The child has ended by now, so its output is complete.
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  ::unlink(out_path);
  ::unlink(err_path);
  return result;
}

int start_render_process(const std::vector<std::string>& arguments, const std::string& stderr_path,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // a fatal signal leaves no core file behind
    const int err_fd = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err_fd, STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    clear_settings();
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    exec_render(arguments);
  }
  return pid;
}

int wait_for_process(int pid) {
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return status_of(raw);
}

}  // namespace test
