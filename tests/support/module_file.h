#pragma once
// MOD files built byte by byte for the loader's and the driver's tests, and a temporary
// directory to put them in.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A 1084-byte header, all zero until set, with the given four-character tag.
class ModuleBytes {
 public:
  explicit ModuleBytes(const std::string& tag = "M.K.");

  void title(const std::string& text);  // at most 20 bytes
  void song_length(std::uint8_t length);
  void order(int position, std::uint8_t pattern);
  // Sample header `index` (0-30); counts in words, as the file holds them.
  void sample(int index, const std::string& name, std::uint16_t length_words,
              std::uint8_t finetune, std::uint8_t volume, std::uint16_t loop_start_words,
              std::uint16_t loop_length_words);
  void append(const std::vector<std::uint8_t>& more);
  void append_zeros(std::size_t count);

  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Writes `bytes` to the file `name` inside the directory; returns its full path.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::string path_;
};

// The bytes of a file of tests/data.
std::vector<std::uint8_t> data_file(const std::string& name);
// The full path of a file of tests/data.
std::string data_path(const std::string& name);

}  // namespace test
