// Tests of the tetrachoric family, NXTCOM and the moment routines.
#include "factor/polybin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "numerics/normal.h"

namespace pellam {
namespace {

// Checks the tetrachoric routines against fixed tables and a reference file, and the integer and
// weighted forms against each other. The reference reader supplies the cases by columns, and a
// helper cuts out the leading variables and appends a weight column, so both forms can run on the
// same data. NXTCOM is run through a full cycle, and the running moments are compared with sums
// taken directly around the final mean. Outputs are often preset to impossible values to show what
// a routine leaves alone.
TEST(TETCOR, Table) {
  struct Case {
    std::vector<int32_t> t;
    bool diagonal;
    double r, deriv, var;  // NaN: not checked
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {{40, 10, 10, 40}, false, 0.7980172272802396, 0.15476684743885788, 0.0057452869153406146},
      {{30, 5, 15, 50}, false, 0.8087987610945896, nan, nan},
      {{25, 25, 25, 25}, false, 0.0, nan, nan},
      {{0, 0, 0, 0}, false, 0.0, 1.0, 0.0},
      {{3, 9, 4, 1}, true, 1.0, 1.0, -7.0},  // var not written
  };
  for (const Case& c : cases) {
    // The presets differ from the results expected below, except that var of the diagonal case
    // must still be -7 afterwards.
    double r = -9, var = -7, deriv = -9;
    TETCOR(c.t, c.diagonal, true, r, var, deriv);
    EXPECT_NEAR(r, c.r, 1e-15) << c.t[0];
    if (!std::isnan(c.deriv)) {
      EXPECT_NEAR(deriv, c.deriv, 1e-15) << c.t[0];
    }
    if (!std::isnan(c.var)) {
      EXPECT_NEAR(var, c.var, 1e-16) << c.t[0];
    }
    // the weighted twin on the same table as doubles
    const std::vector<double> td(c.t.begin(), c.t.end());
    double r2 = -9, var2 = -7, deriv2 = -9;
    TETCRW(td, c.diagonal, true, r2, var2, deriv2);
    // Exact equality is justified: both forms run the same template, and these counts convert to
    // double without loss.
    EXPECT_EQ(r, r2);
    EXPECT_EQ(var, var2);
    EXPECT_EQ(deriv, deriv2);
  }
  // the exponent 0.47875 of (30, 5, 15, 50), through r
  const double w = 30.5 * 50.5 / (5.5 * 15.5), we = std::pow(w, 0.47875);
  double r = 0, var = 0, d = 0;
  TETCOR(std::vector<int32_t>{30, 5, 15, 50}, false, false, r, var, d);
  EXPECT_NEAR(r, std::cos(3.141592653589793 / (1 + we)), 1e-15);
  EXPECT_EQ(d, 1.0);  // deriv only with the weight matrix
}

TEST(NXTCOM, Combinations) {
  std::vector<int32_t> v(3, 0);
  std::vector<std::vector<int32_t>> seen;
  for (;;) {
    NXTCOM(6, 3, v);
    // The zero in front both starts the cycle and ends it, so the check must come before the
    // combination is stored.
    if (v[0] == 0) break;
    seen.push_back(v);
  }
  ASSERT_EQ(seen.size(), 20u);
  EXPECT_EQ(seen.front(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(seen[1], (std::vector<int32_t>{1, 2, 4}));
  // The four combinations starting 1, 2 come first, so index 4 is the first with 3 in the middle.
  EXPECT_EQ(seen[4], (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(seen.back(), (std::vector<int32_t>{4, 5, 6}));
  // Vectors compare lexicographically; a strict increase also rules out duplicates.
  for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_LT(seen[k - 1], seen[k]);
}

// The reference correlations cover 8 variables, 36 packed elements. The weight matrix covers only
// the first 5: 10 pairs, hence 55 packed elements.
struct Ref {
  int32_t n = 0, nv = 8;
  std::vector<int32_t> idata;  // n x (nv+1) by columns, weights 1
  std::vector<double> rcor, wmat;
};

// The first word decides the kind of line: rcor and wmat lines append numbers, a data line is
// passed over, and anything else is a case. Case lines are parsed a second time from the start
// because the tag read has already consumed the first code. If the file cannot be opened, n stays
// 0 and the size assertion in the matrix test fails.
Ref read_ref() {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/factor/tetra_ref.txt");
  Ref r;
  std::string line;
  std::vector<std::vector<int32_t>> rows;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "rcor" || tag == "wmat") {
      double x;
      auto& dst = tag == "rcor" ? r.rcor : r.wmat;
      while (s >> x) dst.push_back(x);
    } else if (tag != "data") {
      std::istringstream t(line);
      std::vector<int32_t> row;
      int32_t c;
      while (t >> c) row.push_back(c);
      rows.push_back(row);
    }
  }
  r.n = int32_t(rows.size());
  // The fill value 1 remains in the last column as the weights; the loops below turn the rows into
  // columns.
  r.idata.assign(std::size_t(r.n) * (r.nv + 1), 1);
  for (int32_t m = 0; m < r.n; ++m)
    for (int32_t v = 0; v < r.nv; ++v) r.idata[std::size_t(m + v * r.n)] = rows[m][v];
  return r;
}

// The columns of the first NV variables (and the weight column after them).
std::vector<int32_t> first_columns(const Ref& r, int32_t nv, const std::vector<int32_t>& wt) {
  // Storage by columns makes the first nv variables a plain prefix of n * nv values.
  std::vector<int32_t> d(r.idata.begin(), r.idata.begin() + std::ptrdiff_t(r.n) * nv);
  d.insert(d.end(), wt.begin(), wt.end());
  return d;
}

TEST(POLYBIN, MatrixAndWeightMatrix) {
  reset_option_blocks();
  const Ref ref = read_ref();
  // Fatal assertions, because the loops below index the reference arrays by these sizes.
  ASSERT_EQ(ref.n, 300);
  ASSERT_EQ(ref.rcor.size(), 36u);
  ASSERT_EQ(ref.wmat.size(), 55u);
  // 8 variables, no weight matrix
  {
    const int32_t nu = 8, nt = 36;
    // With zero counts the triple and quadruple tables are not used, so single elements suffice,
    // and wmat must keep its -5.
    std::vector<int32_t> resp(nu), t2(4 * nt), t3(1), t4(1);
    std::vector<double> rcor(nt, -9), wmat{-5.0}, deriv{-5.0};
    POLYBIN(0, nu, ref.n, ref.idata, resp, t2, t3, t4, rcor, nt, 0, 0, wmat, deriv);
    for (int k = 0; k < nt; ++k) EXPECT_NEAR(rcor[k], ref.rcor[k], 1e-12) << k;
    EXPECT_EQ(wmat[0], -5.0);
  }
  // 5 variables with the weight matrix, unweighted and with unit weights
  const int32_t nu = 5, nt = 15, c3 = 10, c4 = 5;
  for (bool weighted : {false, true}) {
    std::vector<int32_t> resp(nu);
    std::vector<double> rcor(nt), wmat(55, -9.0), deriv(nt);
    const auto data = first_columns(ref, nu, std::vector<int32_t>(std::size_t(ref.n), 1));
    if (weighted) {
      std::vector<double> t2(4 * nt), t3(8 * c3), t4(16 * c4);
      // The weights start after nu * n = 1500 codes, in the column that first_columns appended.
      POLYBNW(0, nu, ref.n, data, std::span<const int32_t>(data).subspan(std::size_t(nu * ref.n)),
              resp, t2, t3, t4, rcor, nt, c3, c4, wmat, deriv);
    } else {
      std::vector<int32_t> t2(4 * nt), t3(8 * c3), t4(16 * c4);
      POLYBIN(0, nu, ref.n, data, resp, t2, t3, t4, rcor, nt, c3, c4, wmat, deriv);
    }
    for (int32_t i = 1; i <= nu; ++i)
      for (int32_t j = 1; j <= i; ++j) {
        // The packing goes row by row, so the matrix of 5 variables equals the first 15 elements
        // of the one for 8.
        const int k = i * (i - 1) / 2 + j - 1;
        EXPECT_NEAR(rcor[k], ref.rcor[k], 1e-12);
      }
    for (int k = 0; k < 55; ++k) EXPECT_NEAR(wmat[k], ref.wmat[k], 1e-12) << k << weighted;
  }
  // two variables with the weight matrix wanted: no triple, no weight matrix
  {
    std::vector<int32_t> resp(2), t2(12), t3(1), t4(1);
    std::vector<double> rcor(3), wmat{-5.0}, deriv(3, -5.0);
    POLYBIN(0, 2, ref.n, ref.idata, resp, t2, t3, t4, rcor, 3, 0, 0, wmat, deriv);
    EXPECT_EQ(wmat[0], -5.0);
    EXPECT_NEAR(rcor[1], ref.rcor[1], 1e-12);
  }
}

// Weights: integer weights equal repeated cases; weights <= 0 add nothing;
// a capped quadruple count leaves the rest of WMAT at 0.
TEST(POLYBNW, WeightsAndCaps) {
  reset_option_blocks();
  const Ref ref = read_ref();
  const int32_t nu = 5, nt = 15, c3 = 10, c4 = 5;
  std::vector<int32_t> wt(std::size_t(ref.n));
  // Mixes zero, negative and positive weights: cases 0 to 3 get 1, -2, 3 and 0.
  for (int32_t m = 0; m < ref.n; ++m)
    wt[std::size_t(m)] = m % 7 == 3 ? 0 : (m % 5 == 1 ? -2 : 1 + m % 3);
  const auto data = first_columns(ref, nu, wt);
  std::vector<int32_t> resp(nu);
  std::vector<double> t2(4 * nt), t3(8 * c3), t4(16 * c4), rcor(nt), wmat(55), deriv(nt);
  POLYBNW(0, nu, ref.n, data, wt, resp, t2, t3, t4, rcor, nt, c3, c4, wmat, deriv);
  // the same cases repeated
  std::vector<int32_t> rep;
  int32_t nrep = 0;
  // Negative weights count as no copies, matching the copy loop below, which does not run for
  // them.
  for (int32_t m = 0; m < ref.n; ++m) nrep += std::max(wt[std::size_t(m)], 0);
  rep.assign(std::size_t(nrep) * nu, 0);
  int32_t at = 0;
  for (int32_t m = 0; m < ref.n; ++m)
    for (int32_t k = 0; k < wt[std::size_t(m)]; ++k, ++at)
      for (int32_t v = 0; v < nu; ++v)
        rep[std::size_t(at + v * nrep)] = ref.idata[std::size_t(m + v * ref.n)];
  std::vector<int32_t> i2(4 * nt), i3(8 * c3), i4(16 * c4);
  std::vector<double> rcor2(nt), wmat2(55), deriv2(nt);
  POLYBIN(0, nu, nrep, rep, resp, i2, i3, i4, rcor2, nt, c3, c4, wmat2, deriv2);
  // Whole-number weights add up exactly in double, so both runs see equal tables and must agree to
  // the last bit.
  for (int k = 0; k < nt; ++k) EXPECT_EQ(rcor[k], rcor2[k]);
  for (int k = 0; k < 55; ++k) EXPECT_EQ(wmat[k], wmat2[k]);
  // a quadruple count capped at 2: the elements of the other three are 0
  std::vector<double> wcap(55, -9.0);
  // Reuses the repeated cases with 2 of the 5 quadruples; the preset -9 shows that WMAT is cleared
  // first.
  POLYBIN(0, nu, nrep, rep, resp, i2, i3, i4, rcor2, nt, c3, 2, wcap, deriv2);
  int zeros = 0;
  for (int k = 0; k < 55; ++k) {
    if (wcap[k] == 0.0)
      ++zeros;
    else
      EXPECT_EQ(wcap[k], wmat2[k]);
  }
  // Each of the three omitted quadruples would have supplied 3 elements.
  EXPECT_EQ(zeros, 9);
}

TEST(MOMNTS, RunningMomentsAndBiserial) {
  const std::vector<double> x{2.0, -1.0, 4.5, 0.25, 3.0, 7.0};
  const std::vector<double> w{1.0, 2.0, 0.5, 3.0, 1.0, 2.5};
  for (bool weighted : {false, true}) {
    double mean = 0, m2 = 0, m3 = 0, m4 = 0, sw = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (weighted)
        MOMWTS(x[k], w[k], sw, 4, mean, m2, m3, m4);
      else
        MOMNTS(x[k], int32_t(k), 4, mean, m2, m3, m4);
      // Added after the call, since the routine expects the weight before the current observation;
      // the first call therefore sees 0 and starts the sums.
      sw += weighted ? w[k] : 1.0;
    }
    double mu = 0;
    for (std::size_t k = 0; k < x.size(); ++k) mu += (weighted ? w[k] : 1.0) * x[k];
    mu /= sw;
    double s2 = 0, s3 = 0, s4 = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      const double wk = weighted ? w[k] : 1.0, d = x[k] - mu;
      s2 += wk * d * d;
      s3 += wk * d * d * d;
      s4 += wk * d * d * d * d;
    }
    // The tolerance widens with the power, as rounding errors grow with it.
    EXPECT_NEAR(mean, mu, 1e-13);
    EXPECT_NEAR(m2, s2, 1e-12);
    EXPECT_NEAR(m3, s3, 1e-11);
    EXPECT_NEAR(m4, s4, 1e-10);
  }
  // biserial: (mean2 - mean1) p q / (s h)
  const std::vector<double> cnt{30, 70}, mn{1.0, 2.0};
  // 100 cases and SS = 99 make s exactly 1, and p is the smaller share, 30 of 100.
  const double p = 0.3, s = std::sqrt(99.0 / 99.0), h = SDNOR(GAUINV(p));
  EXPECT_NEAR(BISERL(cnt, mn, 99.0), p * 0.7 / (s * h), 1e-15);
  EXPECT_EQ(BISRLW(cnt, mn, 99.0), BISERL(cnt, mn, 99.0));
  EXPECT_EQ(BISERL(std::vector<double>{0, 5}, mn, 3.0), 0.0);
  // Both counts are positive here, but their sum of 0.9 does not exceed 1, so only the weighted
  // rule applies.
  EXPECT_EQ(BISRLW(std::vector<double>{0.4, 0.5}, mn, 3.0), 0.0);
}

}  // namespace
}  // namespace pellam
