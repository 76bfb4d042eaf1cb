// chekmiss_test.cpp: the missing-code rules of a ZUV column.
#include "data/chekmiss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pellam {
namespace {

TEST(CHEKMISS, Rules) {
  const double M = 1.0E30, MISS = 1.0E31;
  struct Case {
    double x;
    int32_t kind;
    double c1, c2, c3, want;
  };
  const Case cases[] = {
      {1.0E30, 0, 0, 0, 0, 1.0E30},  // equal to M passes
      {2.0E30, 0, 0, 0, 0, MISS},    // above M is missing whatever the kind
      {9, 1, 9, 0, 0, MISS},
      {8, 1, 9, 8, 8, 8},            // kind 1 looks at code 1 only
      {8, 2, 9, 8, 0, MISS},
      {7, 2, 9, 8, 7, 7},
      {7, 3, 9, 8, 7, MISS},
      {1.0E30, 1, 1.0E30, 1.0E30, 1.0E30, MISS},  // the writers' codes
      {3, 4, 0, 5, 3, MISS},         // C3 <= X <= C2, ends included
      {5, 4, 0, 5, 3, MISS},
      {5.5, 4, 0, 5, 3, 5.5},
      {0, 4, 0, 5, 3, 0},            // kind 4 ignores code 1
      {0, 5, 0, 5, 3, MISS},
      {4, 5, 0, 5, 3, MISS},
      {6, 5, 0, 5, 3, 6},
      {0, 7, 0, 5, 3, MISS},         // above 5 acts as 5
      {9, -1, 9, 9, 9, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CHEKMISS(c.x, c.kind, M, c.c1, c.c2, c.c3), c.want)
        << c.x << " kind " << c.kind;
}

TEST(CHEKMISS, NotANumberIsNeverMissingByCodes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t kind = 0; kind <= 5; ++kind)
    EXPECT_TRUE(std::isnan(CHEKMISS(nan, kind, 1.0E30, nan, nan, nan))) << kind;
}

}  // namespace
}  // namespace pellam
