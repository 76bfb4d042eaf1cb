// parcheck_test.cpp: the item parameter values a parameter file may give.
#include "data/parcheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pellam {
namespace {

// Runs given_item_fault over a table of parameter sets and compares the whole refusal text, so a
// change in wording, number format or order of checks fails a row as surely as a changed bound. An
// empty text stands for an accepted item. A second test pins the helpers that build those texts:
// the value format and the column names. The NaN constant plays the part of a value the file does
// not give.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GivenItemFault, EveryRule) {
  struct Case {
    GivenItem item;
    BetaKind kind;
    // When true, the beta values themselves must rise strictly, before any division by the slope;
    // equal neighbours such as 0.5 and 0.5 are refused.
    bool ordered;
    const char* fault;  // "" when the values are usable
  };
  const BetaKind b = BetaKind::difficulty, L = BetaKind::logit, I = BetaKind::intersection;
  // In each item the beta list comes before the slopes, and a row that omits the third value gets
  // the default NaN guessing, which is not checked. Only the first fault is returned, so a row
  // meant for a later rule needs values that pass the earlier ones.
  const Case kCases[] = {
      {{{0.5}, {1.2}, kNone}, b, false, ""},
      {{{0.5}, {1.2}, 0.0}, b, false, ""},
      {{{kNone}, {kNone}, kNone}, L, false, ""},  // no values: nothing to refuse
      // A slope of either sign (a reverse-keyed item's is negative), but
      // not 0.
      {{{0.5}, {0.0}}, b, false, "ALPHA (THE SLOPE) IS 0: THE ITEM HAS NO DIFFICULTY"},
      {{{0.5}, {-0.0}}, L, false, "ALPHA (THE SLOPE) IS 0: THE ITEM HAS NO DIFFICULTY"},
      {{{0.5}, {-1.0}}, b, false, ""},
      {{{-0.59}, {-1.18}}, L, false, ""},
      {{{0.5}, {5000.0}}, b, false, "ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (5000)"},
      {{{0.5}, {-1e28}}, L, false, "ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (-1E+28)"},
      {{{0.5}, {-kInf}}, b, false, "ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (-INFINITE)"},
      {{{0.5}, {1000.0}}, b, false, ""},
      {{{0.5}, {-1000.0}}, b, false, ""},
      {{{1e4}, {1.0}}, b, false, "BETA(B) (THE DIFFICULTY) IS OUTSIDE -1000 TO 1000 (10000)"},
      {{{-1000.0}, {1.0}}, b, false, ""},
      // The logit's beta over the slope: a tiny slope gives no place.
      {{{0.74983286}, {1e-310}},
       L,
       false,
       "BETA(B) / ALPHA (THE DIFFICULTY) IS NOT A FINITE NUMBER (0.749833 / 1E-310)"},
      {{{1e28}, {1.3}},
       L,
       false,
       "BETA(B) / ALPHA (THE DIFFICULTY) IS OUTSIDE -1000 TO 1000 (7.69231E+27)"},
      {{{1500.0}, {2.0}}, L, false, ""},
      // Several dimensions: slopes of either sign, the length of the slope
      // vector.
      {{{3.0}, {-0.6, 0.8}}, L, false, ""},
      {{{3.0}, {-0.6, -0.8}}, L, false, ""},
      {{{3.0}, {0.0, -0.7}}, L, false, ""},
      {{{3.0}, {0.0, 0.0}},
       L,
       false,
       "ALPHA1 TO ALPHA2 (THE SLOPES) ARE ALL 0: THE ITEM HAS NO DIFFICULTY"},
      {{{3.0}, {0.0, -0.0, 0.0}},
       L,
       false,
       "ALPHA1 TO ALPHA3 (THE SLOPES) ARE ALL 0: THE ITEM HAS NO DIFFICULTY"},
      {{{3.0}, {0.5, -1001.0}}, L, false, "ALPHA2 (A SLOPE) IS OUTSIDE -1000 TO 1000 (-1001)"},
      // Graded thresholds rise; partial credit intersections need not.
      {{{-1.8, -0.39, 1.2}, {0.9}}, L, true, ""},
      {{{1.8, 0.39, -1.2}, {0.9}},
       L,
       true,
       "BETA(B2) (0.39) IS NOT ABOVE BETA(B1) (1.8): A GRADED ITEM'S THRESHOLDS RISE"},
      {{{0.5, 0.5}, {0.9}},
       L,
       true,
       "BETA(B2) (0.5) IS NOT ABOVE BETA(B1) (0.5): A GRADED ITEM'S THRESHOLDS RISE"},
      {{{1.8, 0.39, -1.2}, {0.9}}, I, false, ""},
      {{{1.8, 2000.0}, {0.9}},
       I,
       false,
       "BETA(B2) (AN INTERSECTION) IS OUTSIDE -1000 TO 1000 (2000)"},
      {{{-1.8, 0.1, 2000.0}, {1.0}},
       L,
       true,
       "BETA(B3) / ALPHA (A THRESHOLD) IS OUTSIDE -1000 TO 1000 (2000)"},
      // The lower asymptote: 0 to below 1.
      {{{0.5}, {1.2}, 0.999}, b, false, ""},
      {{{0.5}, {1.2}, 1.0}, b, false, "GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (1)"},
      {{{0.5}, {1.2}, -0.5},
       L,
       false,
       "GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (-0.5)"},
      {{{0.5}, {1.2}, 2.0}, L, false, "GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (2)"},
  };
  for (const Case& c : kCases) {
    // Names the row by its expected text when a comparison fails.
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(given_item_fault(c.item, c.kind, c.ordered), c.fault);
  }
}

TEST(GivenItemFault, ValueText) {
  EXPECT_EQ(value_text(kInf), "INFINITE");
  EXPECT_EQ(value_text(-kInf), "-INFINITE");
  EXPECT_EQ(value_text(kNone), "NOT A NUMBER");
  // The format drops trailing zeros, so an exact short fraction prints without padding to six
  // digits.
  EXPECT_EQ(value_text(-0.125), "-0.125");
  // With a count of one the column number is left out of the name.
  EXPECT_EQ(beta_column(1, 1), "BETA(B)");
  EXPECT_EQ(beta_column(3, 4), "BETA(B3)");
  EXPECT_EQ(slope_column(2, 2), "ALPHA2");
}

}  // namespace
}  // namespace pellam
