#pragma once
// Runs quenda-render as its own process, with a few environment variables, and collects what
// it prints and its exit status.
#include <string>
#include <utility>
#include <vector>

namespace test {

struct ProcessResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

std::string render_binary();

// `environment` entries are set (name, value) or, with a null value, removed.
ProcessResult run_render_process(const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, const char*>>& environment = {});

// Starts it without waiting; returns the process id.
int start_render_process(const std::vector<std::string>& arguments, const std::string& stderr_path,
                         const std::vector<std::pair<std::string, std::string>>& environment = {});
int wait_for_process(int pid);

std::string read_file(const std::string& path);
std::vector<std::string> read_lines(const std::string& path);

}  // namespace test
