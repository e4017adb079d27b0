#pragma once
// Module files written by the render tests: a MOD file with the given order list, channels and
// effects, and one short looped sample so that every note sounds.
#include <string>
#include <vector>

#include "platform/types.h"

namespace test {

struct ModuleCell {
  BYTE pattern;
  BYTE row;
  BYTE channel;
  WORD period;  // 0: no note
  BYTE sample;  // 0: none
  BYTE effect;
  BYTE data;
};

struct ModuleContent {
  BYTE channels = 4;  // 4 ("M.K."), 6 ("6CHN") or 8 ("8CHN")
  std::vector<BYTE> order = {0};
  std::vector<ModuleCell> cells;
};

// The file's bytes.
std::vector<BYTE> module_bytes(const ModuleContent& content);
void write_module(const std::string& path, const ModuleContent& content);

// A module that plays a note in every channel on row 0 and has `extra` cells besides.
ModuleContent sounding_module(std::vector<BYTE> order, std::vector<ModuleCell> extra, BYTE channels = 4);

}  // namespace test
