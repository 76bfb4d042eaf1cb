// getdpattern_test.cpp: the in-memory pattern store of the older path.
#include "model/getdpattern.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Checks GETDPATTERN end to end through a scratch unit 15. Each case writes a header and records
// with file(), runs the merge, then reads LEGPAT back by row(). The unit, DATDES, PARMAP and
// LEGPAT are globals, so SetUp closes the units and resets the records, and a test calls it again
// before building a second file.
class GetdpatternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::close_all();
    reset_option_blocks();
    reset_model_records();
    reset_legpat();
  }
  void TearDown() override { rt::close_all(); }
  // Unit 15 with the header JITEMC and the pattern records RECS.
  void file(const std::vector<int32_t>& jitemc, const std::vector<std::vector<int32_t>>& recs) {
    ASSERT_EQ(rt::open(UNIT_PATTERN, "", rt::Status::Scratch, rt::Form::Unformatted), 0);
    rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const int32_t>(jitemc)));
    for (const auto& r : recs) rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const int32_t>(r)));
    DATDES.IVB = int32_t(jitemc.size());
    DATDES.NNN = int32_t(recs.size());
    // Every item is switched on here, so a test that turns an item off must do so after this call.
    for (std::size_t j = 0; j < jitemc.size(); ++j) {
      ITEM_CATEGORY_TABLE.JITEMC[j] = jitemc[j];
      PARMAP.IUSE[j] = 1;
    }
  }
  std::vector<int32_t> row(int32_t d) {
    std::vector<int32_t> r;
    for (int32_t j = 1; j <= DATDES.IVB + 1; ++j) r.push_back(LEGPAT.lpat(d, j));
    return r;
  }
};

using V = std::vector<int32_t>;

TEST_F(GetdpatternTest, MergesOnItemsInUseAndLowersCategories) {
  file({2, 3, 2}, {{1, 3, 0, 4}, {0, 1, 1, 2}, {1, 3, 1, 5}, {0, 999, 0, 1}});
  PARMAP.IUSE[2] = 0;  // item 3 not in use
  // A marker in the unused item's column: it survives in row 1 only if the merge skips that
  // column.
  LEGPAT.lpat(1, 3) = -4;
  GETDPATTERN();
  ASSERT_EQ(LEGPAT.count, 3);
  EXPECT_EQ(row(1), (V{0, 999, -4, 1}));  // missing sorts first; item 3 left alone
  EXPECT_EQ(row(2), (V{0, 0, 0, 2}));     // (0, 1): 3-category 1 -> 0
  EXPECT_EQ(row(3), (V{1, 2, 0, 9}));     // 3 -> 2, frequencies 4 + 5
  EXPECT_EQ(LEGPAT.in_memory, 0);
}

TEST_F(GetdpatternTest, DistinctSortedRecordsKeepOrderAndLargeRunsFit) {
  file({2, 2}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}});
  GETDPATTERN();
  ASSERT_EQ(LEGPAT.count, 4);
  for (int32_t d = 1; d <= 4; ++d) EXPECT_EQ(row(d), (V{(d - 1) / 2, (d - 1) % 2, 1}));

  // 2000 distinct patterns of 40 items: beyond 1024 x 30, the store grows.
  SetUp();
  std::vector<std::vector<int32_t>> recs;
  for (int32_t p = 0; p < 2000; ++p) {
    std::vector<int32_t> r(41, 0);
    // Bit 0 of p goes to item 40, the last key byte, so key order equals the order of p; 11 bits
    // cover 0..1999.
    for (int32_t j = 0; j < 11; ++j) r[std::size_t(39 - j)] = (p >> j) & 1;
    r[40] = 1;
    recs.push_back(r);
  }
  file(std::vector<int32_t>(40, 2), recs);
  GETDPATTERN();
  ASSERT_EQ(LEGPAT.count, 2000);
  EXPECT_EQ(LEGPAT.lpat(2000, 41), 1);
  // Pattern 2000 is p = 1999, and item 30 holds its bit 10 (1024), which is set.
  EXPECT_EQ(LEGPAT.lpat(2000, 30), 1);

  // A short file leaves the count at 0.
  SetUp();
  file({2, 2}, {{0, 0, 1}});
  // Raised after file() set it to 1, so the second read fails and GETDPATTERN returns before
  // storing a count.
  DATDES.NNN = 2;
  GETDPATTERN();
  EXPECT_EQ(LEGPAT.count, 0);
}

}  // namespace
}  // namespace pellam
