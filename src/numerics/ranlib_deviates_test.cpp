#include "numerics/ranlib_deviates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "numerics/gratio.h"
#include "numerics/ranlib.h"
#include "numerics/ranlib_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class RanlibDeviates : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_ranlib();
    reset_ranlib_deviates();
  }
  void TearDown() override {
    reset_ranlib();
    reset_ranlib_deviates();
  }
};

using test::expect_stop;

// Sample moments of N draws, with standard errors of the mean and of the
// variance estimated from the sample's own second and fourth moments.
struct Moments {
  double mean = 0, var = 0, se_mean = 0, se_var = 0, lo = 0, hi = 0;
};
Moments sample(int n, const std::function<double()>& draw) {
  std::vector<double> x(n);
  Moments m;
  m.lo = HUGE_VAL;
  m.hi = -HUGE_VAL;
  double s = 0;
  for (double& v : x) {
    v = draw();
    s += v;
    m.lo = std::min(m.lo, v);
    m.hi = std::max(m.hi, v);
  }
  m.mean = s / n;
  double s2 = 0, s4 = 0;
  for (double v : x) {
    const double d = v - m.mean;
    s2 += d * d;
    s4 += d * d * d * d;
  }
  m.var = s2 / (n - 1);
  m.se_mean = std::sqrt(m.var / n);
  m.se_var = std::sqrt(std::max(s4 / n - m.var * m.var, 0.0) / n);
  return m;
}

// Mean within 5 standard errors and variance within 5 standard errors (plus
// a relative 1e-12 for degenerate cases) of the exact values.
void expect_moments(const Moments& m, double mean, double var, const std::string& what) {
  EXPECT_NEAR(m.mean, mean, 5 * m.se_mean + 1e-12 * std::fabs(mean)) << what;
  EXPECT_NEAR(m.var, var, 5 * m.se_var + 1e-12 * var) << what;
}

// Pearson's statistic of integer draws against an exact probability
// function, cells with expected count below 20 pooled into their
// neighbours; true when it lies below df + 6 sqrt(2 df).
bool fits(const std::vector<int64_t>& counts, const std::function<double(int)>& pmf, int n) {
  double chi2 = 0, expected = 0, observed = 0;
  int df = -1;
  for (int k = 0; k < static_cast<int>(counts.size()); ++k) {
    expected += n * pmf(k);
    observed += counts[k];
    if (expected >= 20 || k + 1 == static_cast<int>(counts.size())) {
      chi2 += (observed - expected) * (observed - expected) / expected;
      ++df;
      expected = observed = 0;
    }
  }
  return chi2 < df + 6 * std::sqrt(2.0 * df);
}

double binomial_pmf(int n, double p, int k) {
  if (k < 0 || k > n) return 0.0;
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                  k * std::log(p) + (n - k) * std::log1p(-p));
}
double poisson_pmf(double mu, int k) {
  return std::exp(-mu + k * std::log(mu) - std::lgamma(k + 1.0));
}

TEST_F(RanlibDeviates, GammaBothAlgorithms) {
  // Shape below 1 (GS) and the three hat regions of GD (A <= 3.686,
  // <= 13.022, above). Gamma(A): mean = variance = A.
  for (double a : {0.05, 0.3, 0.9, 1.0, 2.5, 7.0, 20.0, 150.0}) {
    reset_ranlib();
    const Moments m = sample(200000, [a] { return SGAMMA(a); });
    expect_moments(m, a, a, "shape " + std::to_string(a));
    EXPECT_GE(m.lo, 0.0);
    if (a < 1) {
      EXPECT_EQ(SGAMMA_SAVED.aa, 0.0);
    } else {
      EXPECT_EQ(SGAMMA_SAVED.aa, a);
      EXPECT_EQ(SGAMMA_SAVED.s2, a - 0.5);
    }
  }
  // The shape 0 is the point mass at 0, also after GS marked its setup.
  EXPECT_EQ(SGAMMA(0.0), 0.0);
  SGAMMA(0.5);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(SGAMMA(0.0), 0.0);
}

TEST_F(RanlibDeviates, GammaFrequencies) {
  // Counts in 60 cells between 0 and mean + 7 sd against the exact
  // incomplete gamma ratios.
  for (double a : {0.3, 1.0, 2.5, 7.0, 20.0}) {
    reset_ranlib();
    constexpr int n = 400000, cells = 60;
    const double width = (a + 7 * std::sqrt(a)) / cells;
    std::vector<int64_t> counts(cells + 1);
    for (int i = 0; i < n; ++i) ++counts[std::min(static_cast<int>(SGAMMA(a) / width), cells)];
    auto cdf = [a](double x) {
      double p, q;
      GRATIO(a, x, p, q, 0);
      return p;
    };
    EXPECT_TRUE(fits(
        counts,
        [&](int k) {
          return k == cells ? 1.0 - cdf(k * width) : cdf((k + 1) * width) - cdf(k * width);
        },
        n))
        << a;
  }
}

TEST_F(RanlibDeviates, GammaAlternatingShapesKeepTheirSetups) {
  // GS between two GD draws of the same shape must leave GD's hat alone:
  // the second GD draw skips the setup of b, si, c.
  SGAMMA(2.0);
  while (SGAMMA_SAVED.aaa != 2.0) SGAMMA(2.0);  // until the hat is set up
  const double b = SGAMMA_SAVED.b;
  EXPECT_EQ(b, .463 + std::sqrt(1.5) + .178 * 1.5);
  std::vector<double> small, big;
  const Moments m2 = sample(100000, [&] {
    small.push_back(SGAMMA(0.5));
    return SGAMMA(2.0);
  });
  EXPECT_EQ(SGAMMA_SAVED.b, b);
  expect_moments(m2, 2.0, 2.0, "shape 2 alternating with 0.5");
}

TEST_F(RanlibDeviates, GammaFamily) {
  struct Case {
    const char* what;
    std::function<double()> draw;
    double mean, var;
  };
  const Case cases[] = {
      {"GENGAM(2, 3)", [] { return GENGAM(2.0, 3.0); }, 1.5, 0.75},
      {"GENGAM(0.5, 0.4)", [] { return GENGAM(0.5, 0.4); }, 0.8, 1.6},
      {"GENCHI(5)", [] { return GENCHI(5.0); }, 5.0, 10.0},
      {"GENCHI(1.2)", [] { return GENCHI(1.2); }, 1.2, 2.4},
      // F(5, 20): d2/(d2-2); 2 d2^2 (d1+d2-2) / (d1 (d2-2)^2 (d2-4)).
      {"GENF(5, 20)", [] { return GENF(5.0, 20.0); }, 20.0 / 18.0,
       2.0 * 400.0 * 23.0 / (5.0 * 324.0 * 16.0)},
      // Noncentral chi-square: df + l, 2 (df + 2 l).
      {"GENNCH(4, 2.5)", [] { return GENNCH(4.0, 2.5); }, 6.5, 18.0},
      {"GENNCH(1.5, 0)", [] { return GENNCH(1.5, 0.0); }, 1.5, 3.0},
      // Noncentral F(4, 20, 3): d2 (d1+l) / (d1 (d2-2)) and
      // 2 (d2/d1)^2 ((d1+l)^2 + (d1+2l)(d2-2)) / ((d2-2)^2 (d2-4)).
      {"GENNF(4, 20, 3)", [] { return GENNF(4.0, 20.0, 3.0); }, 20.0 * 7.0 / (4.0 * 18.0),
       2.0 * 25.0 * (49.0 + 10.0 * 18.0) / (324.0 * 16.0)},
  };
  for (const auto& c : cases) {
    reset_ranlib();
    const Moments m = sample(200000, c.draw);
    expect_moments(m, c.mean, c.var, c.what);
    EXPECT_GE(m.lo, 0.0) << c.what;
  }
}

TEST_F(RanlibDeviates, FOverflowGivesTheLargeValue) {
  // Chi-square with 0.002 degrees of freedom is mostly 0 in double
  // precision: the denominator test then gives 1.0E38 (single precision).
  testing::internal::CaptureStdout();
  int big = 0;
  for (int i = 0; i < 200; ++i) {
    const double f = GENF(3.0, 0.002);
    if (f == double(1.0E38f)) ++big;
    ASSERT_LE(f, double(1.0E38f));
    const double g = GENNF(3.0, 0.002, 1.0);
    if (g == double(1.0E38f)) ++big;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(big, 100);
  EXPECT_NE(out.find(" GENF - generated numbers would cause overflow"), std::string::npos);
  EXPECT_NE(out.find(" GENNF returning 1.0E38"), std::string::npos);
}

TEST_F(RanlibDeviates, PoissonTableAndNormalCases) {
  // Means below 10 use the table; 10 and above algorithm PD.
  for (double mu : {0.7, 4.5, 9.99, 10.0, 35.2, 1000.5, 1.0e6}) {
    reset_ranlib();
    const Moments m = sample(200000, [mu] { return static_cast<double>(IGNPOI(mu)); });
    expect_moments(m, mu, mu, "mean " + std::to_string(mu));
    EXPECT_GE(m.lo, 0.0);
    EXPECT_EQ(IGNPOI_SAVED.muprev, mu < 10 ? 0.0 : mu);
  }
  // Frequencies against the exact probabilities on both paths.
  for (double mu : {6.3, 35.2}) {
    reset_ranlib();
    constexpr int n = 200000;
    std::vector<int64_t> counts(200);
    for (int i = 0; i < n; ++i) ++counts[std::min(IGNPOI(mu), 199)];
    EXPECT_TRUE(fits(
        counts, [mu](int k) { return poisson_pmf(mu, k); }, n))
        << mu;
  }
  // A mean of 0 gives 0, first call or not.
  reset_ranlib_deviates();
  EXPECT_EQ(IGNPOI(0.0), 0);
  IGNPOI(12.0);
  IGNPOI(3.0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(IGNPOI(0.0), 0);
}

TEST_F(RanlibDeviates, PoissonAlternatingMeansKeepTheirTables) {
  // Draws of the normal case between table draws of the same mean leave
  // the table as it was: both means keep their distributions.
  std::vector<double> big;
  const Moments m = sample(200000, [&] {
    big.push_back(IGNPOI(12.0));
    return static_cast<double>(IGNPOI(5.0));
  });
  expect_moments(m, 5.0, 5.0, "mean 5 alternating with 12");
  const Moments m12 =
      sample(static_cast<int>(big.size()), [&, i = 0]() mutable { return big[i++]; });
  expect_moments(m12, 12.0, 12.0, "mean 12 alternating with 5");
}

TEST_F(RanlibDeviates, NegativeBinomial) {
  // Failures before the N-th success: N(1-P)/P and N(1-P)/P^2.
  for (auto [n, p] : {std::pair{5, 0.3}, std::pair{1, 0.8}, std::pair{40, 0.5}}) {
    reset_ranlib();
    const Moments m = sample(200000, [n = n, p = p] { return static_cast<double>(IGNNBN(n, p)); });
    expect_moments(m, n * (1 - p) / p, n * (1 - p) / (p * p), "IGNNBN " + std::to_string(n));
  }
  SGAMMA(0.5);  // GS marks its setup with shape 0
  for (int i = 0; i < 100; ++i) ASSERT_EQ(IGNNBN(0, 0.5), 0);
}

TEST_F(RanlibDeviates, BinomialInversionAndBtpe) {
  struct Case {
    int32_t n;
    double p;
    bool btpe;
  };
  const Case cases[] = {{20, 0.3, false},     {100, 0.9, false},  {299, 0.1, false},
                        {200, 0.4, true},     {1000, 0.75, true}, {5000, 0.5, true},
                        {2000000, 0.01, true}};
  for (const auto& c : cases) {
    reset_ranlib();
    const Moments m = sample(200000, [&c] {
      const int32_t k = IGNBIN(c.n, c.p);
      EXPECT_GE(k, 0);
      EXPECT_LE(k, c.n);
      return static_cast<double>(k);
    });
    const std::string what = "IGNBIN(" + std::to_string(c.n) + ", " + std::to_string(c.p) + ")";
    expect_moments(m, c.n * c.p, c.n * c.p * (1 - c.p), what);
    EXPECT_EQ(IGNBIN_SAVED.xnp >= 30.0, c.btpe) << what;
  }
  // Frequencies against the exact probabilities: inversion, and BTPE with
  // both the explicit and the squeeze/Stirling acceptance tests.
  for (const auto& c : {Case{20, 0.3, false}, Case{200, 0.4, true}, Case{5000, 0.5, true}}) {
    reset_ranlib();
    constexpr int n = 200000;
    std::vector<int64_t> counts(c.n + 1);
    for (int i = 0; i < n; ++i) ++counts[IGNBIN(c.n, c.p)];
    EXPECT_TRUE(fits(
        counts, [&c](int k) { return binomial_pmf(c.n, c.p, k); }, n))
        << c.n;
  }
  // Degenerate cases.
  EXPECT_EQ(IGNBIN(0, 0.4), 0);
  EXPECT_EQ(IGNBIN(10, 0.0), 0);
  EXPECT_EQ(IGNBIN(10, 1.0), 10);
  EXPECT_EQ(IGNBIN(1000, 1.0), 1000);
}

TEST_F(RanlibDeviates, Multinomial) {
  const std::vector<double> p = {0.2, 0.3, 0.1};
  std::vector<int32_t> ix(4);
  constexpr int n = 50000;
  std::vector<double> sum(4), sum2(4);
  for (int i = 0; i < n; ++i) {
    GENMUL(1000, p, 4, ix);
    ASSERT_EQ(ix[0] + ix[1] + ix[2] + ix[3], 1000);
    for (int j = 0; j < 4; ++j) {
      sum[j] += ix[j];
      sum2[j] += static_cast<double>(ix[j]) * ix[j];
    }
  }
  const double pj[4] = {0.2, 0.3, 0.1, 0.4};
  for (int j = 0; j < 4; ++j) {
    const double mean = sum[j] / n, var = sum2[j] / n - mean * mean;
    const double want_var = 1000 * pj[j] * (1 - pj[j]);
    EXPECT_NEAR(mean, 1000 * pj[j], 5 * std::sqrt(want_var / n)) << j;
    EXPECT_NEAR(var, want_var, 0.05 * want_var) << j;
  }
  // Categories after the trials run out are 0; N = 0 gives all 0.
  const std::vector<double> all_first = {0.99999};
  std::vector<int32_t> two(2, 7);
  GENMUL(0, all_first, 2, two);
  EXPECT_EQ(two, (std::vector<int32_t>{0, 0}));
}

TEST_F(RanlibDeviates, SameSeedsSameDraws) {
  auto draws = [] {
    std::vector<double> v;
    std::vector<int32_t> ix(3);
    const std::vector<double> p = {0.25, 0.5};
    for (int i = 0; i < 50; ++i) {
      v.push_back(SGAMMA(0.4));
      v.push_back(SGAMMA(3.0));
      v.push_back(GENCHI(3.0));
      v.push_back(GENF(2.0, 7.0));
      v.push_back(GENNCH(2.0, 1.0));
      v.push_back(GENNF(2.0, 7.0, 1.0));
      v.push_back(IGNPOI(3.3));
      v.push_back(IGNPOI(50.0));
      v.push_back(IGNNBN(3, 0.4));
      v.push_back(IGNBIN(10, 0.3));
      v.push_back(IGNBIN(500, 0.3));
      GENMUL(40, p, 3, ix);
      v.insert(v.end(), ix.begin(), ix.end());
    }
    return v;
  };
  SETALL(987654321, 55555);
  const std::vector<double> first = draws();
  SETALL(987654321, 55555);
  EXPECT_EQ(draws(), first);
  SETALL(987654322, 55555);
  EXPECT_NE(draws(), first);
}

TEST_F(RanlibDeviates, Refusals) {
  std::vector<int32_t> ix(4);
  const std::vector<double> ok = {0.2, 0.3, 0.1}, neg = {0.2, -0.1, 0.1}, over = {0.2, 1.5, 0.1},
                            sum = {0.5, 0.5, 0.1};
  struct Case {
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {[] { SGAMMA(-0.5); }, " A < 0 in SGAMMA - ABORT!"},
      {[] { GENGAM(1.0, -2.0); }, " A < 0 in SGAMMA - ABORT!"},
      {[] { GENCHI(0.0); }, " DF <= 0 in GENCHI - ABORT!"},
      {[] { GENF(0.0, 3.0); }, " Degrees of freedom nonpositive in GENF - ABORT!"},
      {[] { GENF(3.0, -1.0); }, " Degrees of freedom nonpositive in GENF - ABORT!"},
      {[] { GENNCH(1.0, 2.0); }, " DF <= 1 or XNONC < 0 in GENNCH - ABORT!"},
      {[] { GENNCH(3.0, -0.1); }, " DF <= 1 or XNONC < 0 in GENNCH - ABORT!"},
      {[] { GENNF(1.0, 3.0, 1.0); },
       " Degrees of freedom or noncent param out of range in GENNF - ABORT!"},
      {[] { GENNF(2.0, 0.0, 1.0); },
       " Degrees of freedom or noncent param out of range in GENNF - ABORT!"},
      {[] { GENNF(2.0, 3.0, -1.0); },
       " Degrees of freedom or noncent param out of range in GENNF - ABORT!"},
      {[] { IGNPOI(-1.0); }, " MU out of range in IGNPOI - ABORT!"},
      {[] { IGNPOI(std::nan("")); }, " MU out of range in IGNPOI - ABORT!"},
      {[] { IGNPOI(3.0e9); }, " MU out of range in IGNPOI - ABORT!"},
      {[] { IGNNBN(-1, 0.5); }, " N < 0 in IGNNBN - ABORT!"},
      {[] { IGNNBN(3, 0.0); }, " P <= 0 in IGNNBN - ABORT!"},
      {[] { IGNNBN(3, 1.0); }, " P >= 1 in IGNNBN - ABORT!"},
      {[] { IGNBIN(10, -0.1); }, " PP < 0.0 in IGNBIN - ABORT!"},
      {[] { IGNBIN(10, std::nan("")); }, " PP < 0.0 in IGNBIN - ABORT!"},
      {[] { IGNBIN(10, 1.1); }, " PP > 1.0 in IGNBIN - ABORT!"},
      {[] { IGNBIN(-1, 0.5); }, " N < 0 in IGNBIN - ABORT!"},
      {[&] { GENMUL(-1, ok, 4, ix); }, " N < 0 in GENMUL - ABORT!"},
      {[&] { GENMUL(10, ok, 1, ix); }, " NCAT <= 1 in GENMUL - ABORT!"},
      {[&] { GENMUL(10, neg, 4, ix); }, " Some P(i) < 0 in GENMUL - ABORT!"},
      {[&] { GENMUL(10, over, 4, ix); }, " Some P(i) > 1 in GENMUL - ABORT!"},
      {[&] { GENMUL(10, sum, 4, ix); }, " Sum of P(i) > 1 in GENMUL - ABORT!"},
  };
  for (const auto& c : cases) {
    auto [s, out] = expect_stop(c.call);
    EXPECT_EQ(s.status, 1) << c.text;
    EXPECT_EQ(s.text, c.text);
    // The window lines name the routine ("... in NAME - ABORT!").
    const std::string text = c.text;
    const auto at = text.rfind(" in ") + 4;
    EXPECT_NE(out.find(text.substr(at, text.find(" - ABORT!") - at)), std::string::npos) << c.text;
  }
  // A refused size is refused again with the same probability (the setup
  // is not left half done), and the first call with any pair checks it.
  reset_ranlib_deviates();
  EXPECT_EQ(expect_stop([] { IGNBIN(-1, 0.5); }).first.text, " N < 0 in IGNBIN - ABORT!");
  EXPECT_EQ(expect_stop([] { IGNBIN(-1, 0.5); }).first.text, " N < 0 in IGNBIN - ABORT!");
  // The last category of GENMUL needs no probability.
  GENMUL(10, std::vector<double>{0.5}, 2, ix);
  EXPECT_EQ(ix[0] + ix[1], 10);
}

}  // namespace
}  // namespace pellam
