#pragma once
// Every file a run writes must be a file of its own: an output that is the module (or another
// file the run reads) destroys it, and two outputs that are one file leave at most one of
// them, or both mixed. The one rule of quenda, quenda-render and quenda-dos-run, checked
// before anything is written.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/settings.h"

namespace host {

// A file a run reads or writes, as the user named it.
struct RunFile {
  std::string source;   // where it was named, for a message: "--output", "QUENDA_WAV", ...
  std::string role;     // what it is, for a message: "the sound file", "the module", ...
  std::string path;     // the name given; empty: no such file in this run
  int descriptor = -1;  // >= 0: the file is this open descriptor (standard output), not a name
};

// An output that would overwrite `other`: one of the inputs, or an output named before it.
struct FileClash {
  std::size_t output;
  std::size_t other;
  bool other_is_input;
};

// The first output that is one of the inputs or one of the outputs before it: the same file
// (device and inode), or, for a file still to be created, the same name in the same directory
// once links are followed. A character device (/dev/null) is written in place, so outputs may
// share one. Nothing when every output is a file of its own.
std::optional<FileClash> first_clash(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

// "cannot write PATH: it is the module" for an input, "cannot write PATH: it is the sound file
// too" for an earlier output.
std::string clash_message(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs,
                          const FileClash& clash);

// The settings' outputs, QUENDA_WAV and QUENDA_PORT_TRACE, as files of a run (those set).
std::vector<RunFile> settings_outputs(const Settings& settings);

// The check of the offline tools: their own outputs, then the settings' outputs, against each
// other and against their inputs. Empty, or the message line of the first clash.
std::string check_run_files(const std::vector<RunFile>& inputs, std::vector<RunFile> outputs, const Settings& settings);

}  // namespace host
