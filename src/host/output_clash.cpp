/*
 * Finds out, before a run writes, whether an output would land on one of its inputs or on another
 * output. Each name or open descriptor becomes an Identity, and identities are compared instead of
 * spellings, so two paths to one file still match. check_run_files adds the outputs named in the
 * settings, takes the first clash and turns it into a message; an empty string means none.
 */
#include "host/output_clash.h"

#include <sys/stat.h>

#include "host/pending_file.h"
#include "host/shown_text.h"

namespace host {
namespace {

// What a name is: an existing file by its device and inode; a file still to be created by
// its directory's device and inode and its name there.
struct Identity {
  bool exists = false;
  bool device = false;  // a character device
  dev_t dev = 0;
  ino_t ino = 0;
  bool placed = false;  // the directory of a new name is known
  std::string name;
};

Identity identity_of(const RunFile& file) {
  Identity identity;
  struct stat info {};
  const bool found = file.descriptor >= 0 ? ::fstat(file.descriptor, &info) == 0
                                          : ::stat(file.path.c_str(), &info) == 0;
  if (found) {
    identity.exists = true;
    identity.device = S_ISCHR(info.st_mode);
    identity.dev = info.st_dev;
    identity.ino = info.st_ino;
    return identity;
  }
  std::string target;
  // A blank identity matches nothing, so a name that cannot be resolved never counts as a clash.
  if (file.descriptor >= 0 || !follow_links(file.path, target)) return identity;
  const std::size_t slash = target.rfind('/');
  // "out.wav" gives ".", "/out.wav" gives "/" and "a/out.wav" gives "a".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  if (::stat(directory.c_str(), &info) != 0) return identity;
  identity.placed = true;
  identity.dev = info.st_dev;
  identity.ino = info.st_ino;
  identity.name = slash == std::string::npos ? target : target.substr(slash + 1);
  return identity;
}

bool one_file(const Identity& a, const Identity& b) {
  // Two outputs may share a character device such as /dev/null, since neither overwrites the other
  // there.
  if (a.exists && b.exists) return !(a.device && b.device) && a.dev == b.dev && a.ino == b.ino;
  return a.placed && b.placed && a.dev == b.dev && a.ino == b.ino && a.name == b.name;
}

}  // namespace

std::optional<FileClash> first_clash(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
  std::vector<Identity> read;
  // An empty path still takes a slot, which keeps the indexes in FileClash equal to those of the
  // caller's lists.
  for (const RunFile& input : inputs) read.push_back(input.path.empty() ? Identity{} : identity_of(input));
  std::vector<Identity> written;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    written.push_back(outputs[k].path.empty() && outputs[k].descriptor < 0 ? Identity{} : identity_of(outputs[k]));
    const Identity& output = written.back();
    // Inputs are tried first, and one that does not exist is passed over: it has no content to
    // lose.
    for (std::size_t i = 0; i < read.size(); ++i)
      if (read[i].exists && one_file(output, read[i])) return FileClash{k, i, true};
    for (std::size_t i = 0; i < k; ++i)
      if (one_file(output, written[i])) return FileClash{k, i, false};
  }
  return std::nullopt;
}

std::string clash_message(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs,
                          const FileClash& clash) {
  const RunFile& output = outputs[clash.output];
  std::string text = "cannot write " + shown(output.path) + ": it is ";
  if (clash.other_is_input) return text + inputs[clash.other].role;
  return text + outputs[clash.other].role + " too";
}

std::vector<RunFile> settings_outputs(const Settings& settings) {
  std::vector<RunFile> outputs;
  if (!settings.wav_path.empty()) outputs.push_back({"QUENDA_WAV", "the WAV capture", settings.wav_path});
  if (!settings.trace_path.empty()) outputs.push_back({"QUENDA_PORT_TRACE", "the port trace", settings.trace_path});
  return outputs;
}

std::string check_run_files(const std::vector<RunFile>& inputs, std::vector<RunFile> outputs,
                            const Settings& settings) {
  // Appended last, so a clash with a caller's output is reported against the settings' file.
  for (RunFile& output : settings_outputs(settings)) outputs.push_back(std::move(output));
  const std::optional<FileClash> clash = first_clash(inputs, outputs);
  return clash ? clash_message(inputs, outputs, *clash) : std::string();
}

}  // namespace host
