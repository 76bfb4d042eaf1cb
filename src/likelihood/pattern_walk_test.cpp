// Tests of the shared row and grid walk: F and the gradient sums equal, bit
// for bit, the plain sums the header defines (every term formed point by
// point, items in order, floored, L summed in the walk order, each
// response's terms times f/L summed in row order, each slot's sum over the
// points by number), whatever the walk keeps between calls.
#include "likelihood/pattern_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "model/item_terms.h"

namespace pellam::test {
namespace {

struct Fixture {
  int32_t IVB = 0, NROW = 0, rows = 0, cats = 0, slots = 0, points = 0;
  std::vector<double> p, dp, W;
  std::vector<int64_t> order;
  std::vector<int32_t> IY;

  double P(int32_t r, int32_t k, int32_t l) const {
    return p[std::size_t((int64_t(l - 1) * cats + k) * rows + (r - 1))];
  }
  double DP(int32_t r, int32_t s, int32_t k, int32_t l) const {
    return dp[std::size_t(((int64_t(l - 1) * cats + k) * slots + (s - 1)) * rows + (r - 1))];
  }
  WalkTable table() const { return {p.data(), dp.data(), rows, slots, cats, points}; }
};

// A random table: GROUPS groups of IVB items, item j with 2 + j % (CATS-1)
// categories; probabilities spread down to below the floor, some exactly 1;
// responses with missing codes (998, 999), codes past the item's categories
// and negative codes; the walk order reversed. With TINY every probability
// of item category 0 is 1e-3 .. 1e-2 and each row answers 0 everywhere, so
// 200 items underflow every term.
Fixture make(int32_t IVB, int32_t groups, int32_t NROW, int32_t cats, int32_t points, bool tiny,
             uint64_t seed) {
  Fixture f;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  f.IVB = IVB;
  f.NROW = NROW;
  f.rows = IVB * groups;
  f.cats = cats;
  f.slots = 4;
  f.points = points;
  RUNOPT.MAXCAT = cats;
  DATDES.IVB = IVB;
  f.p.resize(std::size_t(f.rows * cats * points));
  f.dp.resize(std::size_t(f.rows * cats * points * f.slots));
  for (auto& v : f.p) {
    const double u = U(rng);
    v = tiny ? 1e-3 + 9e-3 * u : u < 0.05 ? 1.0 : u < 0.1 ? 1e-4 * u : u;
  }
  for (auto& v : f.dp) v = U(rng) - 0.5;
  f.W.resize(std::size_t(points));
  for (auto& w : f.W) w = 0.05 + U(rng);
  for (int32_t l = points; l >= 1; --l) f.order.push_back(l);
  for (int32_t j = 1; j <= IVB; ++j)
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2 + j % (cats - 1);
  for (int32_t r = 1; r <= f.rows; ++r) {
    PARMAP.IUSE[std::size_t(r - 1)] = r % 7 == 3 ? 0 : 1;
    // Rows with one, two, three or no free slots.
    for (int32_t s = 1; s <= f.slots; ++s)
      PATTERN_MATRIX.at(r, s) = r % 11 == 0  ? 0
                                : r % 5 == 0 ? (s == 2 ? 1 : 0)
                                             : ((r + s) % 3 == 0 ? 0 : 1);
  }
  f.IY.assign(std::size_t(NROW) * std::size_t(IVB + 1), 0);
  for (int32_t q = 0; q < NROW; ++q) {
    for (int32_t j = 0; j < IVB; ++j) {
      const double u = U(rng);
      int32_t y = u < 0.08 ? 999 : u < 0.1 ? 998 : u < 0.12 ? 5 : u < 0.13 ? -1 : int32_t(U(rng) * 2);
      if (tiny) y = 0;
      f.IY[std::size_t(j) * std::size_t(NROW) + std::size_t(q)] = y;
    }
    f.IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(q)] = 1 + q % 3;
  }
  return f;
}

// The rows of F sorted by their responses, the first item first, as the
// pattern builder leaves them (neighbours share their first responses).
void sort_rows(Fixture& f) {
  std::vector<int32_t> rows(std::size_t(f.NROW));
  for (int32_t q = 0; q < f.NROW; ++q) rows[std::size_t(q)] = q;
  const auto y = [&](int32_t q, int32_t j) {
    return f.IY[std::size_t(j) * std::size_t(f.NROW) + std::size_t(q)];
  };
  std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
    for (int32_t j = 0; j < f.IVB; ++j)
      if (y(a, j) != y(b, j)) return y(a, j) < y(b, j);
    return false;
  });
  std::vector<int32_t> IY(f.IY.size());
  for (int32_t i = 0; i < f.NROW; ++i)
    for (int32_t j = 0; j <= f.IVB; ++j)
      IY[std::size_t(j) * std::size_t(f.NROW) + std::size_t(i)] = y(rows[std::size_t(i)], j);
  f.IY = IY;
}

bool present(const Fixture& f, int32_t r, int32_t j, int32_t y) {
  return PARMAP.IUSE[std::size_t(r - 1)] == 1 && y < 998 && y >= 0 &&
         y < ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] && y < f.cats;
}

// The plain sums of the header for rows FIRST..LAST of the group at OFF.
void reference(const Fixture& f, int32_t first, int32_t last, int32_t off, double& F,
               std::vector<double>& GSUM) {
  const auto fl = [](double v) { return prob_guard(v); };
  std::vector<double> A(std::size_t(f.IVB) * std::size_t(f.cats) * std::size_t(f.points), 0.0);
  for (int32_t q = first; q <= last; ++q) {
    std::vector<double> term(std::size_t(f.points));
    std::vector<double> logt(std::size_t(f.points));
    const auto y_of = [&](int32_t j) {
      return f.IY[std::size_t(j - 1) * std::size_t(f.NROW) + std::size_t(q - 1)];
    };
    double L = 0.0;
    for (const int64_t l : f.order) {
      double t = 1.0, lt = std::log(f.W[std::size_t(l - 1)]);
      for (int32_t j = 1; j <= f.IVB; ++j)
        if (present(f, off + j, j, y_of(j))) {
          t *= fl(f.P(off + j, y_of(j), int32_t(l)));
          lt += std::log(fl(f.P(off + j, y_of(j), int32_t(l))));
        }
      t *= f.W[std::size_t(l - 1)];
      term[std::size_t(l - 1)] = t;
      logt[std::size_t(l - 1)] = lt;
      L += t;
    }
    double logL = std::log(L);
    if (L < DBL_MIN) {
      double top = -HUGE_VAL;
      for (const int64_t l : f.order) top = std::max(top, logt[std::size_t(l - 1)]);
      L = 0.0;
      for (const int64_t l : f.order) {
        term[std::size_t(l - 1)] = std::exp(logt[std::size_t(l - 1)] - top);
        L += term[std::size_t(l - 1)];
      }
      logL = top + std::log(L);
    }
    const double freq = f.IY[std::size_t(f.IVB) * std::size_t(f.NROW) + std::size_t(q - 1)];
    F -= logL * freq;
    // Each response's rows: f / L times their terms, summed point by point
    // in row order.
    for (int32_t j = 1; j <= f.IVB; ++j) {
      const int32_t y = y_of(j);
      if (!present(f, off + j, j, y)) continue;
      double* a =
          &A[(std::size_t(j - 1) * std::size_t(f.cats) + std::size_t(y)) * std::size_t(f.points)];
      for (int32_t l = 1; l <= f.points; ++l) a[l - 1] += term[std::size_t(l - 1)] * (freq / L);
    }
  }
  // Each free slot's sum: the ratios' dot product with those sums, the
  // points in order.
  for (int32_t j = 1; j <= f.IVB; ++j) {
    const int32_t r = off + j;
    for (int32_t y = 0; y < f.cats; ++y) {
      if (!present(f, r, j, y)) continue;
      const double* a =
          &A[(std::size_t(j - 1) * std::size_t(f.cats) + std::size_t(y)) * std::size_t(f.points)];
      for (int32_t s = 1; s <= f.slots; ++s) {
        if (PATTERN_MATRIX.at(r, s) <= 0) continue;
        double d = 0.0;
        for (int32_t l = 1; l <= f.points; ++l) {
          const double pr = f.P(r, y, l);
          d += (held_constant(pr) ? 0.0 : f.DP(r, s, y, l) / pr) * a[l - 1];
        }
        GSUM[std::size_t(s - 1) * std::size_t(f.rows) + std::size_t(r - 1)] -= d;
      }
    }
  }
}

class PatternWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
  }
  void TearDown() override {
    reset_option_blocks();
    reset_model_records();
    WALK_SCRATCH.lanes = 0;
  }
  // F and the gradient sums of every group of F, walked and by the plain sums;
  // the rows' own terms of F add up to it in row order.
  void expect_identical(const Fixture& f, int32_t groups, bool finite = true) {
    double F = 0.0, Fref = 0.0, FG = 0.0;  // FG: F as the gradient walk sums it
    std::vector<double> G(std::size_t(f.rows * f.slots), 0.0), Gref = G;
    std::vector<double> rows(std::size_t(f.NROW), NAN);
    const int32_t per = f.NROW / groups;
    for (int32_t g = 1; g <= groups; ++g) {
      const int32_t first = (g - 1) * per + 1, last = g == groups ? f.NROW : g * per;
      const int32_t off = (g - 1) * f.IVB;
      walk_likelihood(f.table(), f.W, f.order, f.IY, f.NROW, f.IVB, first, last, off, F,
                      rows.data() + (first - 1));
      walk_gradient(f.table(), f.W, f.order, f.IY, f.NROW, f.IVB, first, last, off, f.slots, G,
                    f.rows, &FG);
      reference(f, first, last, off, Fref, Gref);
    }
    if (finite) {
      EXPECT_TRUE(std::isfinite(F));
    }
    EXPECT_TRUE(same(F, Fref)) << F << " " << Fref;
    EXPECT_TRUE(same(FG, Fref)) << FG << " " << Fref;
    double Frows = 0.0;
    for (const double r : rows) Frows += r;
    EXPECT_TRUE(same(Frows, F)) << Frows << " " << F;
    for (std::size_t i = 0; i < G.size(); ++i)
      EXPECT_TRUE(same(G[i], Gref[i])) << "entry " << i << ": " << G[i] << " " << Gref[i];
  }
  // Bit for bit, any NaN matching any NaN.
  static bool same(double a, double b) {
    return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
  }
};

TEST_F(PatternWalkTest, EqualsThePlainSumsBitForBit) {
  struct Case {
    const char* what;
    int32_t IVB, groups, NROW, cats, points;
    bool tiny;
    bool sorted = false;
  };
  const Case kCases[] = {
      {"one group, 15 points", 12, 1, 300, 3, 15, false},
      {"two groups, 49 points", 9, 2, 301, 4, 49, false},
      {"one point, two categories", 5, 1, 40, 2, 1, false},
      {"every term underflows", 200, 1, 6, 2, 7, true},
      {"17 points, 3 items", 3, 1, 50, 3, 17, false},
      {"33 points, 7 items", 7, 1, 60, 5, 33, false},
      {"225 points, 13 items", 13, 1, 20, 2, 225, false},
      {"rows sharing their first responses", 14, 2, 400, 3, 15, false, true},
      {"sorted rows that underflow", 200, 1, 6, 2, 7, true, true},
  };
  // Each vector width the processor runs: the same sums bit for bit.
  for (const int32_t lanes : {2, 4}) {
    if (walk_lanes(lanes) != lanes) {
      std::printf("vector width %d not run by this processor\n", int(lanes));
      continue;
    }
    WALK_SCRATCH.lanes = lanes;
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(lanes);
      Fixture f = make(c.IVB, c.groups, c.NROW, c.cats, c.points, c.tiny, 77);
      if (c.sorted) sort_rows(f);
      expect_identical(f, c.groups);
      expect_identical(f, c.groups);  // again, with what the first walks kept
    }
  }
}

// Slots whose ratios are 0 at every point (derivatives +0 or -0, or a
// probability held at the floor throughout) add nothing to a row with
// finite terms; a row with a NaN probability, an infinite weight or a
// frequency that makes f / L overflow still carries NaN into every sum.
TEST_F(PatternWalkTest, ZeroRatiosAndNonFiniteRows) {
  for (const int32_t lanes : {2, 4}) {
    if (walk_lanes(lanes) != lanes) continue;
    WALK_SCRATCH.lanes = lanes;
    SCOPED_TRACE(lanes);
    Fixture f = make(8, 1, 200, 4, 17, false, 11);
    const auto at = [&](int32_t r, int32_t s, int32_t k, int32_t l) -> double& {
      return f.dp[std::size_t(((int64_t(l - 1) * f.cats + k) * f.slots + (s - 1)) * f.rows +
                              (r - 1))];
    };
    for (int32_t r = 1; r <= f.rows; ++r)
      for (int32_t l = 1; l <= f.points; ++l) {
        at(r, 1, 1, l) = 0.0;
        at(r, 2, 0, l) = -0.0;
        if (r == 4) f.p[std::size_t((int64_t(l - 1) * f.cats + 2) * f.rows + (r - 1))] = 1e-5;
      }
    expect_identical(f, 1);
    // NaN probabilities for item 2, category 1, at one point.
    f.p[std::size_t((int64_t(4) * f.cats + 1) * f.rows + 1)] = std::nan("");
    expect_identical(f, 1, false);
    f.p[std::size_t((int64_t(4) * f.cats + 1) * f.rows + 1)] = 0.5;
    // f / L beyond the largest double in a row whose L is tiny but normal:
    // category 0 at 0.1 everywhere, weights 1e-295, row 6 answering 0 to
    // every item with a frequency of 2e9.
    for (int32_t r = 1; r <= f.rows; ++r)
      for (int32_t l = 1; l <= f.points; ++l)
        f.p[std::size_t(int64_t(l - 1) * f.cats * f.rows + (r - 1))] = 0.1;
    for (double& w : f.W) w = 1e-295;
    f.IY[std::size_t(f.IVB) * std::size_t(f.NROW) + 5] = 2000000000;
    for (int32_t j = 0; j < f.IVB; ++j) f.IY[std::size_t(j) * std::size_t(f.NROW) + 5] = 0;
    expect_identical(f, 1, false);
  }
}

TEST_F(PatternWalkTest, TableRefilledInPlaceIsReadAgain) {
  Fixture f = make(10, 1, 200, 3, 15, false, 5);
  // The first walk over a table indexes its rows; the walks keep the index.
  WALK_SCRATCH.index.clear();
  EXPECT_FALSE(walk_has_index(f.IY));
  expect_identical(f, 1);
  EXPECT_TRUE(walk_has_index(f.IY));
  // Same storage, other responses, one item taken out of use and one item's
  // categories changed.
  std::mt19937_64 rng(9);
  for (std::size_t i = 0; i < std::size_t(f.IVB) * std::size_t(f.NROW); ++i)
    if (rng() % 5 == 0) f.IY[i] = int32_t(rng() % 3);
  PARMAP.IUSE[1] = 1 - PARMAP.IUSE[1];
  ITEM_CATEGORY_TABLE.JITEMC[3] = 1;
  expect_identical(f, 1);
}

}  // namespace
}  // namespace pellam::test
