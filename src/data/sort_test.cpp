// sort_test.cpp: the integer sorts, their fixed order of ties and sizes
// beyond the reach of a 20-entry segment stack.
#include "data/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace pellam {
namespace {

std::vector<int32_t> sortiv(const std::vector<int32_t>& keys) {
  std::vector<int32_t> iv(keys.size(), -1);
  SORTIV(keys, int32_t(keys.size()), iv);
  return iv;
}

TEST(SORTIV, OrderOfTies) {
  struct Case {
    std::vector<int32_t> keys, want;
  };
  const Case cases[] = {
      {std::vector<int32_t>(12, 5), {1, 8, 9, 10, 11, 7, 6, 5, 4, 3, 2, 12}},
      {{2, 1, 2, 1, 2, 1}, {6, 2, 4, 5, 1, 3}},
      {{30, 10, 20}, {2, 3, 1}},
      {{4}, {1}},
  };
  for (const auto& c : cases) {
    const auto keys = c.keys;
    EXPECT_EQ(sortiv(keys), c.want);
    EXPECT_EQ(keys, c.keys);
  }
  std::vector<int32_t> none, iv;
  SORTIV(none, 0, iv);  // nothing to do, nothing written
}

TEST(SORT, SmallAndOrderedInputs) {
  const std::vector<std::vector<int32_t>> cases = {
      {}, {7}, {2, 1}, {5, -3, 0, -3, 9, 1}, {INT32_MAX, INT32_MIN, 0, -1, 1}};
  for (auto v : cases) {
    auto want = v;
    std::sort(want.begin(), want.end());
    SORT(int32_t(v.size()), v);
    EXPECT_EQ(v, want);
  }
  std::vector<int32_t> up(1000), down(1000);
  std::iota(up.begin(), up.end(), -500);
  std::iota(down.rbegin(), down.rend(), -500);
  SORT(1000, down);
  EXPECT_EQ(down, up);
  SORT(1000, up);
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  // N below the vector's size leaves the tail alone.
  std::vector<int32_t> part{3, 2, 1, 0};
  SORT(3, part);
  EXPECT_EQ(part, (std::vector<int32_t>{1, 2, 3, 0}));
}

// Inputs past 2^21 - 1 elements, with few distinct values and adversarial
// shapes, come out ascending; SORTIV's permutation agrees with SORT.
TEST(SORT, LargeInputs) {
  std::mt19937 gen(17);
  const int32_t n = (1 << 22) + 5;
  std::vector<int32_t> a(static_cast<std::size_t>(n));
  for (auto& x : a) x = int32_t(gen() % 7) - 3;
  std::vector<int32_t> iv(a.size());
  SORTIV(a, n, iv);
  std::vector<int32_t> b = a;
  SORT(n, b);
  ASSERT_TRUE(std::is_sorted(b.begin(), b.end()));
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[std::size_t(iv[i] - 1)], b[i]);
  std::vector<int32_t> seen(a.size(), 0);
  for (auto x : iv) ++seen[std::size_t(x - 1)];
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int32_t c) { return c == 1; }));
  // Organ pipe: ascending then descending.
  for (int32_t i = 0; i < n; ++i) a[std::size_t(i)] = std::min(i, n - i);
  SORT(n, a);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
}

}  // namespace
}  // namespace pellam
