// Tests of POLYC and POLYCD.
#include "factor/polyc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/reftable_test.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using testref::fields;
using testref::nums;

constexpr int32_t MC = 5, NHIST = 501;

class PolycTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_option_blocks();
  }
  // Fits one pair to the KI x KJ counts (by columns); returns IFAIL.
  int32_t fit(PolycStore& s, int32_t ki, int32_t kj, const std::vector<double>& counts,
              int32_t& nfill, int32_t itmax = 500) {
    for (double& x : s.w.TABLE) x = 0.0;
    for (int32_t b = 0; b < kj; ++b)
      for (int32_t a = 0; a < ki; ++a) s.w.TABLE[a + b * MC] = counts[a + b * ki];
    int32_t ifail = 9;
    POLYCD(NHIST, ki, kj, MC, ki + kj - 1, itmax, 10, 0.0005, s.w, nfill, ifail);
    return ifail;
  }
  double tau(const PolycStore& s, int v, int m) { return s.w.TAU[(v - 1) + 2 * (m - 1)]; }
};

// Pair estimates against polycor's ML polychor (tight Nelder-Mead) from
// tests/gen/factor_polyc.R; tables with empty cells against polychor on the
// 0.5-corrected table. Standard errors: those of the last inverse, and for
// the 3 x 4 and 5 x 5 tables against the expected-information errors from
// differentiated pbivnorm cells at polychor's estimates: within 3 % for the
// thresholds, 10 % for the correlation, since the last inverse is formed
// where the last step started (here the start, whose correlation of the
// category numbers lies well below the polychoric one).
TEST_F(PolycTest, PairsAgainstPolychor) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/factor/polychor_ref.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  PolycStore s(MC, NHIST);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = fields(line);
    std::istringstream h(f[0]);
    std::string name;
    int32_t ki, kj;
    h >> name >> ki >> kj;
    const auto counts = nums(f[1]);
    int empty = 0;
    double n = 0;
    for (double c : counts) {
      empty += c == 0;
      n += c;
    }
    int32_t nfill = -1;
    ASSERT_EQ(fit(s, ki, kj, counts, nfill), 0) << name;
    EXPECT_EQ(nfill, empty) << name;
    const double tol = empty <= 3 ? 2e-3 : 5e-3;
    EXPECT_NEAR(s.w.RHO, nums(f[2])[0], tol) << name;
    const auto rc = nums(f[3]), cc = nums(f[4]);
    for (int32_t m = 2; m <= ki; ++m) EXPECT_NEAR(tau(s, 1, m), rc[m - 2], tol) << name << m;
    for (int32_t m = 2; m <= kj; ++m) EXPECT_NEAR(tau(s, 2, m), cc[m - 2], tol) << name << m;
    EXPECT_EQ(tau(s, 1, 1), -5.0);
    EXPECT_EQ(tau(s, 2, kj + 1), 5.0);
    const int32_t npar = ki + kj - 1;
    for (int32_t k = 1; k <= npar; ++k)
      EXPECT_NEAR(s.w.SE[k - 1], std::sqrt(s.w.XSQ[(k - 1) * (npar + 1)] / n), 1e-12) << name;
    const auto se = nums(f[5]);
    if (!se.empty()) {
      ASSERT_EQ(int32_t(se.size()), npar);
      for (int32_t k = 1; k <= npar; ++k)
        EXPECT_NEAR(s.w.SE[k - 1] / se[k - 1], 1.0, k < npar ? 0.03 : 0.10)
            << name << " parameter " << k;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 8);
}

// The divisor is the pair's own total: three times the table gives the same
// estimates and standard errors smaller by sqrt(3).
TEST_F(PolycTest, PairTotalIsTheSampleSize) {
  const std::vector<double> t{20, 11, 5, 14, 18, 9, 6, 15, 17, 3, 9, 22};
  std::vector<double> t3(t);
  for (double& x : t3) x *= 3;
  PolycStore a(MC, NHIST), b(MC, NHIST);
  int32_t nf = 0;
  ASSERT_EQ(fit(a, 3, 4, t, nf), 0);
  ASSERT_EQ(fit(b, 3, 4, t3, nf), 0);
  EXPECT_NEAR(a.w.RHO, b.w.RHO, 1e-9);
  for (int m = 2; m <= 3; ++m) EXPECT_NEAR(tau(a, 1, m), tau(b, 1, m), 1e-9);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(b.w.SE[k] * std::sqrt(3.0), a.w.SE[k], 1e-7);
}

TEST_F(PolycTest, OneStepAndBounds) {
  PolycStore s(MC, NHIST);
  int32_t nf = 0;
  // independent margins: the start already has GRMS below the tolerance
  for (double& x : s.w.HIST) x = -1.0;
  ASSERT_EQ(fit(s, 3, 3, {2, 3, 5, 8, 12, 20, 10, 15, 25}, nf), 0);
  EXPECT_LT(s.w.HIST[NHIST], 0.0005);  // GRMS of iteration 0
  EXPECT_NE(s.w.HIST[1], -1.0);        // iteration 1 recorded
  // then scoring goes on only until its steps are negligible: a handful of
  // iterations, the last with a gradient far below the tolerance
  int last = 1;
  while (last + 1 < NHIST && s.w.HIST[last + 1] != -1.0) ++last;
  EXPECT_LE(last, 6);
  EXPECT_LT(s.w.HIST[NHIST + last], 1.0e-6);
  // only concordant cells: rho stays inside [-0.9999, 0.9999]
  for (const auto& t : {std::vector<double>{30, 0, 0, 30}, std::vector<double>{0, 25, 25, 0}}) {
    fit(s, 2, 2, t, nf);
    EXPECT_LE(std::fabs(s.w.RHO), 0.9999);
    EXPECT_GT(std::fabs(s.w.RHO), 0.99);
    EXPECT_EQ(nf, 2);
  }
  const std::vector<double> diag{20, 0, 0, 0, 20, 0, 0, 0, 20};
  fit(s, 3, 3, diag, nf);
  EXPECT_LE(s.w.RHO, 0.9999);
  EXPECT_TRUE(std::isfinite(tau(s, 1, 2)) && std::isfinite(tau(s, 2, 3)));
}

// Data of 3 variables (binary 0/1, four categories, three categories), with
// codes that name no category; weights in column 4.
struct Data {
  int32_t n = 0;
  std::vector<int32_t> idata;  // n x 4 by columns
};
Data make_data(const std::vector<std::array<int32_t, 3>>& rows, const std::vector<int32_t>& wts) {
  Data d;
  d.n = int32_t(rows.size());
  d.idata.assign(std::size_t(d.n) * 4, 1);
  for (int32_t m = 0; m < d.n; ++m) {
    for (int v = 0; v < 3; ++v) d.idata[m + v * d.n] = rows[m][v];
    if (!wts.empty()) d.idata[m + 3 * d.n] = wts[m];
  }
  return d;
}

std::vector<std::array<int32_t, 3>> base_rows() {
  std::vector<std::array<int32_t, 3>> r;
  uint32_t x = 12345;
  for (int m = 0; m < 120; ++m) {
    x = x * 1103515245u + 12345u;
    const int32_t z = int32_t((x >> 16) % 100);
    const int32_t a = z < 45 ? 0 : 1;
    const int32_t b = 1 + (z + int32_t((x >> 8) % 30)) / 33;
    const int32_t c = 1 + (z / 40 + int32_t((x >> 4) % 2)) % 3;
    r.push_back({a, b, c});
  }
  r[3][0] = 999;  // missing codes
  r[7][1] = 0;
  r[9][2] = 998;
  return r;
}

struct Result {
  std::vector<double> thravg, rpoly;
};
Result run_polyc(const Data& d, int32_t wtvar) {
  TECOPT.WTVAR = wtvar;
  const std::vector<int32_t> ncat{2, 4, 3}, itemno{1, 2, 3};
  const std::string labels(96, 'X');
  PolycStore s(4, NHIST);
  Result r;
  r.thravg.assign(3 * 5, -1.0);
  r.rpoly = {1, 0, 1, 0, 0, 1};
  POLYC(d.n, 3, ncat, 4, NHIST, s.w, r.thravg, r.rpoly, d.idata, d.n, 0.0005, 500, 10, labels,
        itemno);
  return r;
}

TEST_F(PolycTest, CaseWeights) {
  const auto rows = base_rows();
  const Result plain = run_polyc(make_data(rows, {}), 0);
  const Result unit = run_polyc(make_data(rows, std::vector<int32_t>(rows.size(), 1)), 4);
  EXPECT_EQ(plain.thravg, unit.thravg);
  EXPECT_EQ(plain.rpoly, unit.rpoly);
  // integer weights equal repeated cases
  std::vector<int32_t> w;
  std::vector<std::array<int32_t, 3>> repeated;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    w.push_back(1 + int32_t(m % 3));
    for (int32_t k = 0; k < w.back(); ++k) repeated.push_back(rows[m]);
  }
  const Result weighted = run_polyc(make_data(rows, w), 4);
  const Result rep = run_polyc(make_data(repeated, {}), 0);
  EXPECT_EQ(weighted.thravg, rep.thravg);
  EXPECT_EQ(weighted.rpoly, rep.rpoly);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(plain.thravg[v + 3 * 0], -5.0);
  EXPECT_EQ(plain.thravg[0 + 3 * 2], 5.0);  // binary variable: bound at position 3
  EXPECT_EQ(plain.rpoly[0], 1.0);
}

TEST_F(PolycTest, FailedPairListing) {
  // two binary variables, strongly related, one iteration allowed
  std::vector<int32_t> idata;
  const int32_t n = 100;
  idata.assign(3 * n, 1);
  for (int32_t m = 0; m < n; ++m) {
    idata[m] = m < 45 ? 0 : 1;
    idata[m + n] = (m < 40 || m >= 95) ? 0 : 1;
  }
  const std::vector<int32_t> ncat{2, 2}, itemno{2, 1};
  std::string labels = "BRAVOxyz";
  labels.resize(32, ' ');
  labels += "ALPHABET";
  labels.resize(64, ' ');
  PolycStore s(2, NHIST);
  std::vector<double> thravg(2 * 3), rpoly{1, 0, 1};
  POLYC(n, 2, ncat, 2, NHIST, s.w, thravg, rpoly, idata, n, 0.0005, 1, 10, labels, itemno);
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("\n *** POLYCHORIC CORRELATION FAILED TO CONVERGE FOR VARIABLES BRAVOxyz "
                     "ALPHABET\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n SINCE ALL CATEGORICAL VARIABLES ARE BINARY, YOU MAY AVOID\n THESE "
                     "FAILURES BY USING BINARY = INSTEAD OF CATEGORICAL = .\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("INCIDENTS"), std::string::npos);
  EXPECT_GT(rpoly[1], 0.5);
  // The cause follows the pair, with the estimate the pair keeps.
  const std::size_t at = out.find(
      "\n     THE GRADIENT IS NOT SMALL AFTER 1 ITERATIONS; THE PAIR KEEPS "
      "ITS LAST ESTIMATE, ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find(rt::format("(F7.4)", {rpoly[1]}) + ".\n", at), std::string::npos) << out;
}

// A rare category with a strong correlation (ltm's Mobility items 6 and 7,
// no empty cell): the first scoring step overshoots past the bound of the
// correlation; the fit comes back to the inner maximum, the exact ML of the
// table (tests/gen/e2e_factor_rare_pair.R: 0.920486, polycor's joint ML
// 0.920485), within the stop on the gradient. Its mirror image gives the
// negative figure.
TEST_F(PolycTest, RarePairReachesTheInnerMaximum) {
  PolycStore s(MC, NHIST);
  int32_t nf = -1;
  ASSERT_EQ(fit(s, 2, 2, {7465, 532, 41, 407}, nf), 0);
  EXPECT_EQ(nf, 0);
  EXPECT_NEAR(s.w.RHO, 0.920486, 0.0015);
  EXPECT_NEAR(tau(s, 1, 2), 1.220224, 0.002);
  EXPECT_NEAR(tau(s, 2, 2), 1.615982, 0.002);
  ASSERT_EQ(fit(s, 2, 2, {41, 407, 7465, 532}, nf), 0);
  EXPECT_NEAR(s.w.RHO, -0.920486, 0.0015);
}

// Every pair of ltm's Mobility items (counts 00 / 01 / 10 / 11 of items i
// and j; tests/e2e/factor_statements/files/mob.dat) against the exact ML
// tetrachoric correlation of its table (tests/gen/e2e_factor_rare_pair.R):
// a small RMS gradient alone left pairs with a rare category up to 0.006
// away (8 1: 0.426).
TEST_F(PolycTest, MobilityPairsReachTheirMaximum) {
  struct Row {
    int i, j;
    std::vector<double> counts;
    double ml;
  };
  const std::vector<Row> rows = {
      {2, 1, {1648, 4146, 52, 2599}, 0.693197},  {3, 1, {882, 1214, 818, 5531}, 0.519891},
      {3, 2, {1909, 187, 3885, 2464}, 0.544769}, {4, 1, {1581, 3784, 119, 2961}, 0.625876},
      {4, 2, {4556, 809, 1238, 1842}, 0.679893}, {4, 3, {1870, 3495, 226, 2854}, 0.568789},
      {5, 1, {1687, 6172, 13, 573}, 0.493246},   {5, 2, {5696, 2163, 98, 488}, 0.652876},
      {5, 3, {2076, 5783, 20, 566}, 0.490114},   {5, 4, {5346, 2513, 19, 567}, 0.805298},
      {6, 1, {1685, 5821, 15, 924}, 0.574432},   {6, 2, {5520, 1986, 274, 665}, 0.562271},
      {6, 3, {2052, 5454, 44, 895}, 0.482472},   {6, 4, {5256, 2250, 109, 830}, 0.725817},
      {6, 5, {7335, 171, 524, 415}, 0.824396},   {7, 1, {1694, 6303, 6, 442}, 0.530910},
      {7, 2, {5732, 2265, 62, 386}, 0.659141},   {7, 3, {2088, 5909, 8, 440}, 0.548971},
      {7, 4, {5348, 2649, 17, 431}, 0.768817},   {7, 5, {7726, 271, 133, 315}, 0.882167},
      {7, 6, {7465, 532, 41, 407}, 0.920486},    {8, 1, {1672, 6041, 28, 704}, 0.431952},
      {8, 2, {5650, 2063, 144, 588}, 0.644462},  {8, 3, {2058, 5655, 38, 694}, 0.441770},
      {8, 4, {5277, 2436, 88, 644}, 0.687762},   {8, 5, {7519, 194, 340, 392}, 0.854961},
      {8, 6, {7217, 496, 289, 443}, 0.778623},   {8, 7, {7605, 108, 392, 340}, 0.872671},
  };
  PolycStore s(MC, NHIST);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.i) + " " + std::to_string(r.j));
    int32_t nf = -1;
    ASSERT_EQ(fit(s, 2, 2, r.counts, nf), 0);
    EXPECT_NEAR(s.w.RHO, r.ml, 0.0002);
  }
}

// Every pair of mokken's SWMD items (five categories, 651 cases; counts by
// columns of item j) against the joint ML of its 0.5-corrected table from
// the exact bivariate normal (tests/gen/factor_polyc_swmd.R). Cells in the
// far corners are rare there: when their derivatives were cut off in the
// normal tail, five pairs ended "NO STEP IMPROVES ITS LIKELIHOOD", 3 2 at
// 0.7371, 0.0025 from its maximum.
TEST_F(PolycTest, SwmdPairsReachTheirMaximum) {
  struct Row {
    int i, j;
    std::vector<double> counts;
    double ml;
  };
  // clang-format off
  const std::vector<Row> rows = {
      {2, 1, {16, 20, 16, 6, 0, 12, 40, 70, 16, 0, 2, 38, 145, 122, 6, 1, 3, 36, 75, 20, 0, 0, 0, 2, 5}, 0.595755},
      {3, 1, {25, 18, 9, 4, 2, 15, 44, 66, 11, 2, 9, 52, 159, 87, 6, 1, 5, 39, 72, 18, 0, 0, 1, 2, 4}, 0.583110},
      {3, 2, {21, 3, 7, 0, 0, 19, 53, 27, 2, 0, 8, 55, 161, 40, 3, 2, 8, 77, 122, 12, 0, 0, 2, 12, 17}, 0.734579},
      {4, 1, {10, 10, 26, 12, 0, 4, 10, 80, 44, 0, 1, 7, 127, 164, 14, 0, 0, 21, 94, 20, 0, 0, 0, 2, 5}, 0.538550},
      {4, 2, {8, 6, 11, 5, 1, 4, 10, 63, 23, 1, 3, 8, 136, 113, 7, 0, 2, 44, 159, 16, 0, 1, 0, 16, 14}, 0.573354},
      {4, 3, {12, 12, 19, 6, 1, 1, 9, 70, 38, 1, 2, 5, 133, 123, 11, 0, 0, 29, 133, 14, 0, 1, 3, 16, 12}, 0.571354},
      {5, 1, {14, 20, 19, 5, 0, 3, 26, 93, 15, 1, 3, 20, 184, 98, 8, 0, 2, 38, 79, 16, 0, 0, 0, 4, 3}, 0.585405},
      {5, 2, {11, 8, 10, 2, 0, 3, 28, 62, 8, 0, 5, 25, 179, 55, 3, 1, 7, 80, 124, 9, 0, 0, 3, 12, 16}, 0.627353},
      {5, 3, {14, 16, 16, 4, 0, 2, 26, 75, 15, 1, 4, 18, 185, 62, 5, 0, 7, 53, 104, 12, 0, 1, 5, 16, 10}, 0.589517},
      {5, 4, {10, 3, 2, 0, 0, 3, 17, 6, 1, 0, 6, 35, 180, 33, 0, 1, 13, 141, 148, 13, 0, 0, 5, 19, 15}, 0.659598},
      {6, 1, {11, 16, 19, 12, 0, 3, 28, 72, 34, 1, 2, 22, 149, 129, 11, 0, 3, 35, 82, 15, 0, 0, 0, 1, 6}, 0.497545},
      {6, 2, {9, 9, 9, 4, 0, 2, 21, 58, 20, 0, 4, 30, 145, 83, 5, 1, 9, 63, 135, 13, 0, 0, 0, 16, 15}, 0.562397},
      {6, 3, {10, 12, 21, 7, 0, 2, 26, 57, 32, 2, 3, 24, 140, 99, 8, 1, 6, 54, 105, 10, 0, 1, 3, 15, 13}, 0.490130},
      {6, 4, {8, 3, 4, 0, 0, 3, 7, 12, 5, 0, 5, 40, 153, 55, 1, 0, 19, 102, 180, 15, 0, 0, 4, 18, 17}, 0.594206},
      {6, 5, {10, 6, 3, 1, 0, 3, 19, 33, 13, 0, 2, 36, 189, 102, 5, 1, 8, 49, 130, 13, 0, 0, 1, 12, 15}, 0.599402},
      {7, 1, {14, 11, 22, 5, 6, 9, 14, 83, 30, 2, 4, 23, 195, 72, 19, 1, 3, 62, 56, 13, 0, 0, 1, 4, 2}, 0.350772},
      {7, 2, {8, 4, 14, 1, 4, 8, 16, 60, 15, 2, 8, 20, 174, 54, 11, 4, 11, 106, 85, 15, 0, 0, 9, 12, 10}, 0.375364},
      {7, 3, {12, 7, 20, 5, 6, 5, 14, 77, 19, 4, 8, 23, 172, 61, 10, 2, 7, 86, 67, 14, 1, 0, 8, 15, 8}, 0.342380},
      {7, 4, {7, 2, 4, 1, 1, 6, 2, 16, 1, 2, 12, 31, 170, 32, 9, 3, 15, 160, 118, 20, 0, 1, 13, 15, 10}, 0.444608},
      {7, 5, {9, 1, 7, 1, 2, 8, 12, 40, 4, 4, 9, 31, 204, 80, 10, 1, 7, 105, 72, 16, 1, 0, 7, 10, 10}, 0.408568},
      {7, 6, {9, 0, 6, 0, 1, 7, 11, 42, 7, 2, 7, 31, 166, 62, 9, 5, 9, 139, 84, 21, 0, 0, 10, 14, 9}, 0.406089},
  };
  // clang-format on
  PolycStore s(MC, NHIST);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.i) + " " + std::to_string(r.j));
    int32_t nf = -1;
    ASSERT_EQ(fit(s, 5, 5, r.counts, nf), 0);
    EXPECT_NEAR(s.w.RHO, r.ml, 2e-5);
  }
}

TEST_F(PolycTest, IncidentsAndBadInput) {
  PolycStore s(MC, NHIST);
  int32_t nf = 0;
  // no case answers both variables
  EXPECT_EQ(fit(s, 3, 4, std::vector<double>(12, 0.0), nf), 0);
  EXPECT_EQ(s.w.RHO, 0.0);
  EXPECT_EQ(nf, 12);
  // a single category on one variable: ends, rho inside its range, also
  // when the tolerance (and with it the ridge of the old start) is 0
  for (float tol : {1.0e-6f, 0.0f})
    for (const auto& t : {std::vector<double>{10, 20, 30, 15}, std::vector<double>{40, 1, 1, 2}}) {
      TECOPT.TOL = tol;
      fit(s, 1, 4, t, nf, 500);
      EXPECT_TRUE(std::isfinite(s.w.RHO));
      EXPECT_LE(std::fabs(s.w.RHO), 0.9999);
      for (int m = 1; m <= 5; ++m) EXPECT_TRUE(std::isfinite(tau(s, 2, m)));
    }
  // a 1 x 1 table: the information is exactly 0; with a tolerance of 0 the
  // ridge still starts above 0 and the pair ends
  TECOPT.TOL = 0.0f;
  EXPECT_EQ(fit(s, 1, 1, {50}, nf), 0);
  EXPECT_EQ(s.w.RHO, 0.0);
  EXPECT_NE(rt::contents(UNIT_LISTING).find(" MATRIX HESSIAN  MAY BE SINGULAR."),
            std::string::npos);
  TECOPT.TOL = 1.0e-6f;
  // the incident count through POLYC, and a single-category variable there
  const int32_t n = 40;
  std::vector<int32_t> idata(4 * n, 1);
  for (int32_t m = 0; m < n; ++m) {
    idata[m] = 1 + m % 3;
    idata[m + n] = 1 + m % 3;  // only the diagonal of the pair's table
    idata[m + 2 * n] = 1;      // one category only
  }
  const std::vector<int32_t> ncat{3, 3, 1}, itemno{1, 2, 3};
  const std::string labels(96, 'L');
  PolycStore p(3, NHIST);
  std::vector<double> thravg(3 * 4), rpoly{1, 0, 1, 0, 0, 1};
  POLYC(n, 3, ncat, 3, NHIST, p.w, thravg, rpoly, idata, n, 0.0005, 500, 10, labels, itemno);
  for (double x : thravg) EXPECT_TRUE(std::isfinite(x));
  for (double x : rpoly) EXPECT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0);
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(" IN CALCULATING POLYCHORIC CORRELATIONS, THERE ARE    1"
                      " INCIDENTS THAT 0.5 HAS TO BE ADDED TO EMPTY CELLS."),
            std::string::npos)
      << rt::contents(UNIT_LISTING);
}

// Level 9 lists the pair's table, iterations and standard errors.
TEST_F(PolycTest, DiagnosisListing) {
  CTLCOM.print_level = 9;
  PolycStore s(MC, NHIST);
  int32_t nf = 0;
  ASSERT_EQ(fit(s, 2, 2, {40, 12, 9, 39}, nf), 0);
  const std::string out = rt::contents(UNIT_LISTING);
  for (const char* want : {"\n NL( 2, 1)=  12.0000\n", "\n  STARTING VALUE OF THRESHOLDS:\n",
                           "\n ITERATION SUMMARY\n  LP     F VALUE     GRMS\n   0", "\n LLL= 1\n",
                           "\n FINAL VALUE:\n THRESHOLDS:\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  const std::string se = rt::format(
      "(' STANDARD ERROR FOR THRESHOLDS:'/F10.4/F10.4/"
      "' STANDARD ERROR FOR POLYCHORIC CORRELATIONS'/F10.4)",
      {s.w.SE[0], s.w.SE[1], s.w.SE[2]});
  EXPECT_NE(out.find(se + "\n"), std::string::npos) << se << "\n" << out;
  EXPECT_GT(s.w.SE[2], 0.0);
}

// Level 9 first lists the input codes, twenty four-character fields a line;
// a response that is none of the variable's categories shows as a dash,
// whatever its code: the missing code, or the code the recoding of an item's
// categories moved it to (the missing code shifted by one, up or down).
TEST_F(PolycTest, InputDataDump) {
  CTLCOM.print_level = 9;
  const int32_t n = 4, nv = 21;
  std::vector<int32_t> idata(std::size_t(n * nv), 1);
  for (int32_t m = 0; m < n; ++m) idata[std::size_t(m)] = 1 + m % 2;
  idata[std::size_t(1 + n)] = TECOPT.MISCODE;            // case 2, variable 2
  idata[std::size_t(2 + 20 * n)] = TECOPT.MISCODE + 1;   // case 3, variable 21
  idata[std::size_t(3 + 20 * n)] = -TECOPT.MISCODE - 1;  // case 4, variable 21
  idata[std::size_t(3 + 10 * n)] = 4;                    // case 4, variable 11: no category
  const std::vector<int32_t> ncat(std::size_t(nv), 3);
  std::vector<int32_t> itemno(static_cast<std::size_t>(nv));
  for (int32_t v = 0; v < nv; ++v) itemno[std::size_t(v)] = v + 1;
  const std::string labels(32 * std::size_t(nv), 'L');
  PolycStore p(2, NHIST);
  std::vector<double> thravg(std::size_t(nv) * 3), rpoly(std::size_t(nv * (nv + 1) / 2), 0.0);
  POLYC(n, nv, ncat, 2, NHIST, p.w, thravg, rpoly, idata, n, 0.0005, 1, 10, labels, itemno);
  const std::string out = rt::contents(UNIT_LISTING);
  const std::string ones19 = [] {
    std::string t;
    for (int k = 0; k < 19; ++k) t += "   1";
    return t;
  }();
  const std::string want = "WRITE INPUT DATA\n   1" + ones19 + "\n   1\n   2   -" +
                           ones19.substr(4) + "\n   1\n   1" + ones19 + "\n   -\n   2" +
                           ones19.substr(0, 36) + "   -" + ones19.substr(0, 36) + "\n   -\n";
  EXPECT_EQ(out.substr(0, want.size()), want) << out;
}

}  // namespace
}  // namespace pellam
