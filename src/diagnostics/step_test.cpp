// Tests of the sweep step: the cases of its pivot rules, bounds and
// constraint rows, and the stepwise order against R.
#include "diagnostics/step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/units.h"
#include "diagnostics/lmcomn.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// A packed problem: M (NP x NP, by rows), constraint rows, the gradient.
struct Problem {
  Problem(int32_t np, std::vector<double> m, std::vector<double> g, int32_t proc = 4)
      : NP(np), M(std::move(m)), G(std::move(g)), PROC(proc) {}
  int32_t NP = 0, NC = 0;
  std::vector<double> M, G, X;
  std::vector<float> CC, CCONST, BL, BU;
  std::vector<int32_t> INN;
  int32_t PROC = 4, MODE = 0, ICONS = 7;
  std::vector<int32_t> APRIORI;
  double F0 = 0.0;
  // Results.
  std::vector<double> A, DX, D, E, W;

  // Packs the lower triangle of M, fills the inputs a test left empty and calls STEP once. The
  // defaults are X at 0, bounds of 1.0e30 that count as absent, and status 20; constraint rows and
  // the gradient row get 30. N is 1, so a reported increment is g^2 / h itself.
  void run() {
    const int32_t NR = NP + NC, NG = NR + 1;
    A.assign(std::size_t(NG) * std::size_t(NG + 1) / 2 + 8, 0.0);
    std::vector<int32_t> IOFF;
    // The offsets run 0, 1, 3, 6, so element (3, 2) is the fifth of the packed array.
    for (int32_t i = 1; i <= NG; ++i) IOFF.push_back((i - 1) * i / 2);
    for (int32_t i = 1; i <= NP; ++i)
      for (int32_t j = 1; j <= i; ++j)
        A[std::size_t(IOFF[std::size_t(i - 1)] + j - 1)] =
            M[std::size_t(i - 1) * std::size_t(NP) + std::size_t(j - 1)];
    if (X.empty()) X.assign(std::size_t(NP), 0.0);
    if (BL.empty()) BL.assign(std::size_t(NP), -1.0e30f);
    if (BU.empty()) BU.assign(std::size_t(NP), 1.0e30f);
    if (INN.empty()) INN.assign(std::size_t(NP), 20);
    INN.resize(std::size_t(NR), 30);
    INN.push_back(30);
    DX.assign(std::size_t(NG), 0.0);
    D = E = W = DX;
    const std::string LAB(std::size_t(NG) * 32, 'P');
    const int32_t IDG = NG * (NG + 1) / 2;
    STEP(A, CC, CCONST, X, G, BL, BU, INN, DX, D, E, W, IOFF, NP, NC, NR, NG, IDG, F0, 1.0e-6f,
         ICONS, MODE, NP, LAB, PROC, 0.05f, 1.0f, int32_t(APRIORI.size()), APRIORI, false, {});
  }
};

// The solution of M y = g for a small matrix by Gaussian elimination.
std::vector<double> solve(std::vector<double> M, std::vector<double> g) {
  // Rows are not exchanged, so no leading pivot may be zero, which a positive definite matrix
  // guarantees. The solution overwrites g from the last element to the first.
  const std::size_t n = g.size();
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = M[i * n + k] / M[k * n + k];
      for (std::size_t j = k; j < n; ++j) M[i * n + j] -= f * M[k * n + j];
      g[i] -= f * g[k];
    }
  for (std::size_t k = n; k-- > 0;) {
    for (std::size_t j = k + 1; j < n; ++j) g[k] -= M[k * n + j] * g[j];
    g[k] /= M[k * n + k];
  }
  return g;
}

// Keeps the listing in memory so that a test can count and read the lines written per pivot. Later
// blocks that check the listing call SetUp again to start from an empty one; those for processes 0
// and -1 need not, because STEP calls CHIVAL only for PROC of 1 or more.
class StepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_lmcomn();
    LMCOMN.LMN = 1.0f;
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_lmcomn();
  }
  // The rows entered, in order, from the negative codes and the listing.
  static int rows_written() {
    const std::string out = rt::contents(UNIT_LISTING);
    return int(std::count(out.begin(), out.end(), '\n'));
  }
};

TEST_F(StepTest, CasesOfThePivotRules) {
  const std::vector<double> M3 = {2.0, 0.5, 0.0, 0.5, 3.0, 0.4, 0.0, 0.4, 1.5};
  const std::vector<double> g3 = {1.0, -2.0, 0.5};
  {
    SCOPED_TRACE("process 4, every row held: nothing enters");
    Problem p(3, M3, g3);
    p.INN = {50, 50, 50};
    p.run();
    // With no candidate K stays 0 while n2 is 0, so PROC turns 9 and F0 keeps its starting value.
    EXPECT_EQ(p.PROC, 9);
    EXPECT_EQ(p.F0, 0.0);
    EXPECT_EQ(rows_written(), 0);
  }
  {
    SCOPED_TRACE("equal increments: the later row first");
    SetUp();
    Problem p(2, {1.0, 0.0, 0.0, 1.0}, {1.0, -1.0});
    p.run();
    // Both increments are 1, and STEP passes over a candidate only when its increment is smaller,
    // so row 2 replaces row 1 and heads the listing.
    EXPECT_EQ(p.INN[0], -20);
    EXPECT_EQ(p.INN[1], -20);
    const std::string out = rt::contents(UNIT_LISTING);
    ASSERT_EQ(rows_written(), 2);
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "    1  PPPPPPPPPPPP   2     1.000      1      0.317             1.000       0.317");
  }
  {
    SCOPED_TRACE("process 0 without bounds: F0 - g'M^-1 g and DX = M^-1 g");
    Problem p(3, M3, g3, 0);
    p.F0 = 4.0;
    p.run();
    const std::vector<double> y = solve(M3, g3);
    double q = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(p.DX[i], y[i], 1e-14) << i;
      q += g3[i] * y[i];
    }
    EXPECT_NEAR(p.F0, 4.0 - q, 1e-14);
    EXPECT_EQ(p.ICONS, -1);
  }
  {
    SCOPED_TRACE("a row at its upper bound moving up never enters");
    SetUp();
    Problem p(2, {1.0, 0.0, 0.0, 1.0}, {3.0, 1.0});
    p.X = {1.0, 0.0};
    p.BU = {1.0f, 1.0e30f};
    p.run();
    // Row 1 has the larger increment, 9 against 1, but it starts at its bound with g / h = 3
    // pointing up, so it is recoded to 22 and refused.
    EXPECT_EQ(p.INN[0], 22);
    EXPECT_EQ(p.INN[1], -20);
    EXPECT_EQ(rows_written(), 1);
  }
  {
    SCOPED_TRACE("process 1 stops before a probability above 0.05");
    SetUp();
    // Increments 9 (p 0.0027) then 1 (p 0.317): one row.
    Problem p(2, {1.0, 0.0, 0.0, 1.0}, {3.0, 1.0}, 1);
    p.run();
    EXPECT_EQ(p.INN[0], -20);
    EXPECT_EQ(p.INN[1], 20);
    EXPECT_EQ(rows_written(), 1);
    EXPECT_NEAR(p.F0, -9.0, 1e-15);
  }
  {
    SCOPED_TRACE("process 0 cuts the step at the nearer bound and sweeps that row out");
    Problem p(2, {1.0, 0.0, 0.0, 1.0}, {1.0, 1.0}, 0);
    p.BU = {0.5f, 1.0e30f};
    p.run();
    // The full step is (1, 1). Row 1 meets its bound at t = 0.5, so both rows move 0.5 and row 1
    // is swept out; the second pass gives row 2 its other 0.5. Row 1's status 24 becomes 22 at the
    // end.
    EXPECT_DOUBLE_EQ(p.DX[0], 0.5);
    EXPECT_DOUBLE_EQ(p.DX[1], 1.0);
    EXPECT_EQ(p.INN[0], 22);
    EXPECT_EQ(p.INN[1], -20);
  }
  {
    SCOPED_TRACE("a linear constraint: met when swept, flagged when held out");
    for (const int32_t code : {30, 40}) {
      Problem p(2, {1.0, 0.0, 0.0, 1.0}, {0.0, 0.0}, -1);
      p.NC = 1;
      p.CC = {1.0f, 1.0f};
      p.CCONST = {1.0f};
      p.INN = {20, 20, code};
      p.run();
      // Code 40 keeps the constraint row from being a pivot, so its gap of 1 stays and ICONS is 0.
      // Once swept, it turns the zero gradient into the step (0.5, 0.5).
      EXPECT_EQ(p.ICONS, code == 30 ? -1 : 0) << code;
      if (code == 30) {
        EXPECT_NEAR(p.DX[0] + p.DX[1], 1.0, 1e-12);
      }
    }
  }
}

TEST_F(StepTest, EntersRowsInTheOrderOfTheSchurIncrement) {
  // tests/gen/diagnostics_step_ref.R: a seeded 8 x 8 positive definite M.
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/diagnostics/step_ref.txt");
  ASSERT_TRUE(in.good());
  Problem p(8, std::vector<double>(64), std::vector<double>(8));
  for (auto& v : p.M) in >> v;
  for (auto& v : p.G) in >> v;
  std::vector<std::pair<int, double>> want(8);
  for (auto& w : want) in >> w.first >> w.second;
  ASSERT_TRUE(in.good());
  p.run();
  // The listing rows: parameter number and cumulative chi-square.
  std::istringstream out(rt::contents(UNIT_LISTING));
  int k = 0;
  for (std::string line; std::getline(out, line); ++k) {
    ASSERT_LT(k, 8);
    EXPECT_EQ(std::stoi(line.substr(19, 4)), want[std::size_t(k)].first) << line;
    // The listing prints three decimals, so rounding alone can differ by 0.0005.
    EXPECT_NEAR(std::stod(line.substr(23, 10)), want[std::size_t(k)].second, 0.0006) << line;
  }
  EXPECT_EQ(k, 8);
  // F0 started at 0 and N is 1, so -F0 is the whole statistic after eight pivots.
  EXPECT_NEAR(-p.F0, want.back().second, 1e-10 * want.back().second);
  // The statistic after each step: the a priori process on R's first k rows.
  for (std::size_t n = 1; n <= 8; ++n) {
    Problem q(8, p.M, p.G, 3);
    for (std::size_t i = 0; i < n; ++i) q.APRIORI.push_back(want[i].first);
    // As n is at least 1, begin() + 1 is a valid position. For n = 1 the -9 is the last entry, and
    // the list runs out without another pivot.
    q.APRIORI.insert(q.APRIORI.begin() + 1, -9);  // skipped
    q.run();
    EXPECT_NEAR(-q.F0, want[n - 1].second, 1e-10 * want[n - 1].second) << n;
  }
}

}  // namespace
}  // namespace pellam
