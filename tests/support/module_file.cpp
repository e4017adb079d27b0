/*
 * Composes MOD file images in memory and handles the files that tests write and read. A
 * ModuleBytes starts as a zeroed 1084-byte header; its setters overwrite fixed offsets in any
 * order, while the two append calls add to the end, so their order decides the file's layout.
 * TemporaryDirectory takes finished bytes and removes its files when it is destroyed.
 */
#include "support/module_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

ModuleBytes::ModuleBytes(const std::string& tag) : bytes_(1084, 0) {
  // Bytes past the tag's end stay zero, and a fifth character is ignored.
  for (std::size_t k = 0; k < 4 && k < tag.size(); ++k)
    bytes_[1080 + k] = static_cast<std::uint8_t>(tag[k]);
}

void ModuleBytes::title(const std::string& text) {
  for (std::size_t k = 0; k < 20 && k < text.size(); ++k)
    bytes_[k] = static_cast<std::uint8_t>(text[k]);
}

void ModuleBytes::song_length(std::uint8_t length) { bytes_[950] = length; }

void ModuleBytes::order(int position, std::uint8_t pattern) {
  // The position is not checked; the order table has 128 entries, up to byte 1079.
  bytes_[952 + static_cast<std::size_t>(position)] = pattern;
}

void ModuleBytes::sample(int index, const std::string& name, std::uint16_t length_words,
                         std::uint8_t finetune, std::uint8_t volume,
                         std::uint16_t loop_start_words, std::uint16_t loop_length_words) {
  // Index 0 starts at 20, index 1 at 50 and index 30 at 920.
  const std::size_t at = 20 + 30 * static_cast<std::size_t>(index);
  for (std::size_t k = 0; k < 22 && k < name.size(); ++k)
    bytes_[at + k] = static_cast<std::uint8_t>(name[k]);
  // Stores the high byte first, so 300 (0x012C) becomes 01 2C.
  auto put16 = [&](std::size_t offset, std::uint16_t value) {
    bytes_[at + offset] = static_cast<std::uint8_t>(value >> 8);
    bytes_[at + offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
  };
  put16(22, length_words);
  bytes_[at + 24] = finetune;
  bytes_[at + 25] = volume;
  put16(26, loop_start_words);
  put16(28, loop_length_words);
}

void ModuleBytes::append(const std::vector<std::uint8_t>& more) {
  bytes_.insert(bytes_.end(), more.begin(), more.end());
}

void ModuleBytes::append_zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quenda-test-XXXXXX").string();
  // The template must end in six X's and be writable, because mkdtemp puts the chosen name into
  // it.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // Errors during removal are dropped, as a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::write(const std::string& name,
                                      const std::vector<std::uint8_t>& bytes) const {
  const std::string full = path_ + "/" + name;
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well, since writing to an unopened stream keeps it failed.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string data_path(const std::string& name) { return std::string(QUENDA_TEST_DATA) + "/" + name; }

std::vector<std::uint8_t> data_file(const std::string& name) {
  std::ifstream in(data_path(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing test data " + name);
  // The braces build the vector from the iterator pair; an empty file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test
