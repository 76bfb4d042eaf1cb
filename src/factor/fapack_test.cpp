// Tests of the unreached helpers of the factor code on small matrices
// worked by hand.
#include "factor/fapack.h"

#include <gtest/gtest.h>

#include <vector>

#include "factor/factor_fixture_test.h"

namespace pellam {
namespace {

TEST(Fapack, SumsOfSquaresAndPackedProduct) {
  // A = [2 1 0; 1 3 -1; 0 -1 4], packed by rows.
  const std::vector<double> a = {2, 1, 3, 0, -1, 4};
  const std::vector<double> full = {2, 1, 0, 1, 3, -1, 0, -1, 4};
  EXPECT_DOUBLE_EQ(MSSQ(a, 3), 4 + 9 + 16 + 2 * (1 + 0 + 1));
  EXPECT_DOUBLE_EQ(FMSSQ(full, 3), MSSQ(a, 3));
  // P: two columns, the second with a zero entry.
  const std::vector<double> p = {1, 0, 2, 0.5, 1, 0};
  std::vector<double> q(6, -9);
  PRDMSF(a, p, q, 3, 2);
  EXPECT_EQ(q, (std::vector<double>{2, -1, 8, 2, 3.5, -1}));
}

TEST(Fapack, CommunalitiesAndVarianceShares) {
  // Two factors by three variables (leading dimension 2).
  const std::vector<double> a = {0.8, 0.0, 0.6, 0.3, 0.0, 0.5};
  std::vector<double> comm(3), vp(2), prop(2), cum(2);
  double total = 0;
  FACOME(a, 3, 2, comm, total, vp, prop, cum);
  EXPECT_DOUBLE_EQ(comm[0], 0.64);
  EXPECT_DOUBLE_EQ(comm[1], 0.45);
  EXPECT_DOUBLE_EQ(comm[2], 0.25);
  EXPECT_DOUBLE_EQ(total, 1.34);
  EXPECT_DOUBLE_EQ(vp[0], 1.0);
  EXPECT_DOUBLE_EQ(vp[1], 0.34);
  EXPECT_DOUBLE_EQ(prop[0], 1.0 / 1.34);
  EXPECT_DOUBLE_EQ(cum[1], prop[0] + prop[1]);
}

TEST(Fapack, SortOrderAndSortedPrint) {
  // Four variables, two factors (by columns).
  const std::vector<double> a = {0.2, -0.9, 0.85, 0.1, 0.7, 0.1, 0.0, 0.3};
  struct Case {
    int mode;
    std::vector<int32_t> want;
  };
  // Mode 1: keys .2 .9 .85 .1, gap .85 -> .2 above 1/4 after variable 3;
  // variables 1 and 4 again by factor 2 (.7, .3). Mode 2: keys .9 1.0 .85
  // .4, gap .85 -> .4 after variable 3.
  const Case cases[] = {{0, {1, 2, 3, 4}}, {1, {2, 3, 1, 4}}, {2, {2, 1, 3, 4}}};
  for (const Case& c : cases) {
    std::vector<int32_t> order(4);
    FASORT(a, 4, 2, c.mode, order);
    EXPECT_EQ(order, c.want) << c.mode;
  }
  rt::open_memory(UNIT_LISTING);
  testref::Labels labels(4);
  FAPRNT(a, 4, 2, cases[1].want, labels.text, labels.itemno, UNIT_LISTING);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            // The head's format writes its text up to the first number
            // that has no value, as the run-time writes any format.
            "  FACTOR 1  FACTOR 2  FACTOR\n"
            "          V2            -0.900       0.100\n"
            "          V3             0.850       0.000\n"
            "          V1             0.200       0.700\n"
            "          V4             0.100       0.300\n");
}

TEST(Fapack, FactorScoreCoefficientsSolveR) {
  // R COEF = LOAD for the 3 x 3 matrix below and two loading columns.
  const std::vector<double> r = {1, 0.5, 1, 0.3, 0.2, 1};
  const std::vector<double> load = {0.7, 0.6, 0.4, 0.1, -0.3, 0.5};
  std::vector<double> coef(6), a(6), stat(3), out(3), wk(3);
  FASCOR(r, load, 3, 2, coef, a, stat, out, wk);
  std::vector<double> back(6);
  PRDMSF(r, coef, back, 3, 2);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], load[k], 1e-12) << k;
}

TEST(Fapack, MinimumAveragePartialAsR) {
  // Generator tests/gen/factor_extraction.R, table extraction_ref.txt.
  const auto t = testref::load_table("extraction_ref.txt");
  for (const char* m : {"ability", "harman"}) {
    SCOPED_TRACE(m);
    rt::open_memory(UNIT_LISTING);
    const auto& R = t.at(std::string(m) + ".R");
    const auto& want = t.at(std::string(m) + ".map");
    const int n = R.rows;
    const std::vector<double> r = testref::packed(R);
    std::vector<double> part(r.size()), load(n * n), eig(n), crit(n), f1(n), f2(n);
    int32_t nfac = -2;
    EFAMAP(r, n, part, load, eig, crit, f1, f2, nfac);
    int best = 0;
    // The last partial matrix has rank one: its criterion is 1 up to
    // rounding in both programs.
    for (int k = 1; k <= n; ++k) {
      EXPECT_NEAR(crit[k - 1], want(k, 1), k < n ? 1e-10 : 1e-6) << k;
      if (want(k, 1) < want(best + 1, 1)) best = k - 1;
    }
    EXPECT_EQ(nfac, best);
    char line[40];
    std::snprintf(line, sizeof line, " # FAC =%4d\n", best);
    EXPECT_NE(rt::contents(UNIT_LISTING).find(line), std::string::npos);
  }
}

}  // namespace
}  // namespace pellam
