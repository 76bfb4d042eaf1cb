// legacy_test_support.h: records for the tests of the older likelihood
// routines: dichotomous items on the likelihood tests' grid and pattern
// rows, with the pattern table written to the pattern scratch file (unit
// 15) as the table builders write it, and the listing in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/units.h"
#include "data/getptn.h"
#include "legacy/legacy_tables.h"
#include "likelihood/likelihood_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {

class LegacyTest : public LikelihoodTest {
 protected:
  void SetUp() override {
    LikelihoodTest::SetUp();
    reset_legacy_saved();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_PATTERN, false);
    rt::close(UNIT_LISTING);
    reset_legacy_saved();
    LikelihoodTest::TearDown();
  }
  // NITEM dichotomous items (MAXCAT 2) on D dimensions.
  void dichotomous(int32_t nitem, int32_t D = 1) {
    layout(2, D, nitem);
    for (int32_t j = 1; j <= nitem; ++j) item(j, 1, 2);
  }
  // Finishes the records and writes the pattern scratch file: the header of
  // category counts, then one record per pattern (responses, frequency).
  void write_patterns() {
    finish();
    rt::open_memory(UNIT_PATTERN);
    std::vector<int32_t> header(std::size_t(DATDES.IVB));
    for (int32_t j = 1; j <= DATDES.IVB; ++j)
      header[std::size_t(j - 1)] = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    write_int_record(UNIT_PATTERN, header);
    for (const auto& r : rows) write_int_record(UNIT_PATTERN, r);
  }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  }
};

}  // namespace pellam::test
