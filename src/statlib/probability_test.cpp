/*
 * Checks the distribution functions in three ways: against exact or closed-form values, for order
 * and speed, and against a table of R's figures. The tests share only the two constants below and
 * call pure functions, so they can run in any order. The table test reads one case per line, picks
 * the function by the line's first word and compares the result with the line's last number.
 */
#include "probability.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tabulon {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Probability, PinnedValuesAndBadArguments) {
  struct Case {
    const char* what;
    double got, want;
  };
  const Case cases[] = {
      {"F(1,10) at 0", fTailProbability(1, 10, 0), 1.0},
      {"F(0,10) at 2", fTailProbability(0, 10, 2), -1.0},
      {"F NaN", fTailProbability(3, 10, kNaN), -1.0},
      {"F infinite", fTailProbability(3, 10, kInf), 8.76e-27 / 5e10},
      {"I_0", incompleteBeta(0, 0, 2, 3), 1.0},
      {"I_1", incompleteBeta(1, 1, 2, 3), 1.0},
      {"beta p <= 0", incompleteBeta(1, 0.5, 0, 3), -1.0},
      {"beta x > 1", incompleteBeta(1, 1.5, 2, 3), -1.0},
      {"beta NaN", incompleteBeta(1, kNaN, 2, 3), -1.0},
      {"logGamma(0)", logGamma(0), 1.7976931348623157e308},
      {"logGamma above XBIG", logGamma(4.3e73), 1.7976931348623157e308},
      {"logGamma NaN", logGamma(kNaN), 1.7976931348623157e308},
      {"normalTail(9,0)", normalTail(9, 0), 1.0},
      {"normalTail(40,1)", normalTail(40, 1), 0.0},
      {"inverseNormal(0)", inverseNormal(0), -12.962359334796863},
      {"inverseNormal(1)", inverseNormal(1), 12.962359334796863},
      {"Q(0,5)", gammaTailProbability(0, 5), 0.0},
      {"Q(3,0)", gammaTailProbability(3, 0), 1.0},
      {"Q(0,0)", gammaTailProbability(0, 0), -1.0},
      {"Q(-1,2)", gammaTailProbability(-1, 2), -1.0},
      {"Q NaN", gammaTailProbability(kNaN, 2), -1.0},
      {"Q infinite x", gammaTailProbability(3, kInf), 0.0},
      {"Q(20,2000)", gammaTailProbability(20, 2000), 0.0},
      // far tails near the transition, where the expansion would give 0/0
      {"Q(7499.5,4500)", gammaTailProbability(7499.5, 4500), 1.0},
      {"Q(15000,21000)", gammaTailProbability(15000, 21000), 0.0},
  };
  // Equality is exact here, because these results are fixed return values or limits. A NaN result
  // never equals itself, so the two functions that return NaN are tested with isnan instead.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(std::isnan(normalTail(kNaN, 1)));
  EXPECT_TRUE(std::isnan(inverseNormal(kNaN)));

  EXPECT_NEAR(incompleteBeta(1, 0.3, 2, 3) + incompleteBeta(0, 0.3, 2, 3), 1.0, 1e-15);
  // By symmetry the ratio is one half when p = q and x = 0.5; with both at 300 this goes through
  // the asymptotic expansion.
  EXPECT_NEAR(incompleteBeta(1, 0.5, 300, 300), 0.5, 0.5e-12);
  EXPECT_NEAR(logGamma(1), 0, 1e-16);
  EXPECT_NEAR(logGamma(2), 0, 1e-16);
  // Q(1, x) is exactly exp(-x). The tolerance scales with it, so the small tail at x = 30, about
  // 9.4e-14, is still held to 14 digits.
  for (int x = 1; x <= 30; ++x)
    EXPECT_NEAR(gammaTailProbability(1, x), std::exp(-x), 1e-14 * std::exp(-x)) << x;
}

TEST(Probability, FTailStaysMonotoneIntoTheExtension) {
  // the extension takes over without a jump upwards
  EXPECT_LT(fTailProbability(1, 10, 1.3e6), fTailProbability(1, 10, 1e6));
  // with df2 = 2 and a huge F, 1 - x rounds to 1 inside the series
  EXPECT_NEAR(fTailProbability(2, 2, 1e17), 1e-17, 1e-26);
  // For df2 = 2 the tail approaches 1/F as F grows, whatever df1 is, hence 1e-20 here.
  EXPECT_NEAR(fTailProbability(3, 2, 1e20), 1e-20, 1e-29);
  for (int df1 = 1; df1 <= 100; ++df1) {
    // Every df2 from 3 to 20, then steps of 37 (57, 94, ...) up to 982.
    for (int df2 = 3; df2 <= 1000; df2 += (df2 < 20 ? 1 : 37)) {
      double before = 1.0;
      for (double e = 0; e <= 80; e += 0.5) {
        const double p = fTailProbability(df1, df2, std::pow(10.0, e));
        ASSERT_GT(p, 0) << df1 << " " << df2 << " F=1e" << e;
        // Equal neighbours are allowed, since the extension ends in a constant smallest value. The
        // ASSERT forms stop the test at the first failure rather than reporting thousands.
        ASSERT_LE(p, before) << df1 << " " << df2 << " F=1e" << e;
        before = p;
      }
    }
  }
}

TEST(Probability, LargeDegreesOfFreedomCostLittle) {
  const auto start = std::chrono::steady_clock::now();
  const double p6 = fTailProbability(1, 1000000, 3.0);
  const double p8 = fTailProbability(1, 100000000, 3.84);
  // The time is taken before the expectations, so it covers just the two calls.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NEAR(p6, 0.0832648250242099, 1e-8 * 0.0832648250242099);  // R
  EXPECT_NEAR(p8, 0.05004352402, 1e-6 * 0.05004352402);
  EXPECT_LT(seconds, 0.5);
}

// R's figures, tests/gen/statlib_probability_ref.R.
TEST(Probability, AgreesWithR) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/probability_ref.txt");
  ASSERT_TRUE(in) << "reference table missing";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    std::vector<double> v;
    for (double d; fields >> d;) v.push_back(d);
    // The reference value is the last number on the line; the arguments stand before it.
    double got = 0, want = v.back(), allowed = 0;
    if (kind == "pf") {
      got = fTailProbability(int(v[1]), int(v[2]), v[0]);
      // The absolute 1e-13 dominates once the tail falls below 1e-4; for larger df2 the test is
      // purely relative.
      allowed = v[2] <= 1e5 ? 1e-9 * want + 1e-13 : 1e-8 * want;
    } else if (kind == "pbeta") {
      got = incompleteBeta(int(v[3]), v[0], v[1], v[2]);
      // The same limit at which incompleteBeta changes to its asymptotic expansion, which is given
      // a wider tolerance.
      const bool both = v[1] >= 200 && v[2] >= 200;
      allowed = (both ? 1e-6 : 1e-9) * want + 1e-10;
    } else if (kind == "lgamma") {
      got = logGamma(v[0]);
      allowed = 1e-14 + 1e-13 * std::fabs(want);
    } else if (kind == "pnorm") {
      got = normalTail(v[0], int(v[1]));
      const double z = std::fabs(v[0]);
      // Beyond 37 the small tail must come back as exactly 0, as the tolerance then becomes 0 too;
      // the large tail near 1 keeps R's figure.
      if (z > 37 && want < 0.5) want = 0;
      allowed = (z < 8 ? 1e-8 : 5e-8) * want;
    } else if (kind == "qnorm") {
      got = inverseNormal(v[0]);
      allowed = 1e-14 * std::fabs(want);
    } else if (kind == "pgamma") {
      got = gammaTailProbability(v[0], v[1]);
      // The relative bound applies up to want = 0.4, where 5e-4 * 0.4 reaches the cap of 2e-4.
      // Below 1e-10 only the absolute bound is left.
      allowed = want >= 1e-10 ? std::min(2e-4, 5e-4 * want) : 2e-4;
    } else {
      ADD_FAILURE() << "unknown line " << line;
      continue;
    }
    EXPECT_LE(std::fabs(got - want), allowed) << line << " got " << got;
    ++checked;
  }
  // Without this an empty or truncated table would pass, having compared little or nothing.
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace tabulon
