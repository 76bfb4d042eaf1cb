// Tests of the storage for large tables: tables below and from the 1 MB
// threshold, grown, copied and given back, hold what was written, and a
// table from the threshold on starts on a 2 MB boundary (where the system
// maps it apart from the heap).
#include "runtime/large_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace {

TEST(LargeTable, HoldsWhatWasWrittenOnEitherSideOfTheThreshold) {
  const std::size_t threshold = rt::LARGE_TABLE_BYTES / sizeof(double);
  for (const std::size_t n : {std::size_t(0), std::size_t(1), threshold - 1, threshold,
                              threshold + 1, 3 * threshold + 7}) {
    SCOPED_TRACE(n);
    rt::LargeVector<double> v(n, 0.5);
    std::iota(v.begin(), v.end(), 1.0);
    // Grown past its size (a new table, the old one given back), copied.
    v.insert(v.end(), {-1.0, -2.0});
    const rt::LargeVector<double> w = v;
    ASSERT_EQ(w.size(), n + 2);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(w[i], double(i + 1)) << i;
    EXPECT_EQ(w[n], -1.0);
    EXPECT_EQ(w[n + 1], -2.0);
    if (rt::LARGE_TABLES_MAPPED && w.capacity() * sizeof(double) >= rt::LARGE_TABLE_BYTES) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.data()) % rt::HUGE_PAGE_BYTES, 0u);
    }
  }
}

}  // namespace
