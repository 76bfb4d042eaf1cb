// output_test_support.h: fixture of the estimate-report tests: fresh
// records, the listing in memory, a label store and the PATTERN MATRIX
// filled through ModelTest's helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "model/model_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {

class OutputTest : public ModelTest {
 protected:
  std::string labels = std::string(32 * 20, ' ');
  std::vector<int32_t> indx;

  void SetUp() override {
    ModelTest::SetUp();
    reset_case_words();
    reset_mldata_words();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_case_words();
    reset_mldata_words();
    ModelTest::TearDown();
  }
  void label(int32_t v, const std::string& text) {
    labels.replace(std::size_t(v - 1) * 32, text.size(), text);
  }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
  static bool has_line(const std::string& line) {
    std::string text(1, '\n'), want(1, '\n');
    text += listing();
    want += line;
    want += '\n';
    return text.find(want) != std::string::npos;
  }
};

}  // namespace pellam::test
