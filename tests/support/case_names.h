#pragma once
// Names for the cases of a parameterised test, made from the words that describe each case, so
// that a test's name says which case it is and stays the same from build to build (gtest's
// own names are positions in the table).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace test {

// "DCYSUSV voice 3, compact" -> "DCYSUSV_voice_3_compact": letters and digits kept, every
// other run of characters one '_', none at either end; "empty" when nothing is left.
std::string case_name(std::string_view words);

// The name generator for INSTANTIATE_TEST_SUITE_P: each case named by how gtest prints it
// (the case's PrintTo or operator<<).
struct NamedByPrinting {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return case_name(testing::PrintToString(info.param));
  }
};

}  // namespace test
