// Tests of the item tables and their derived forms.
#include "output/estimate_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "output/output_test_support.h"

namespace pellam::test {
namespace {

using EstimateTablesTest = OutputTest;

TEST_F(EstimateTablesTest, InterceptSignsGuessingAndDifficultyForm) {
  // Item 1 2PL (B = -1, a = 2), item 2 graded and item 3 partial credit with
  // the value 1.5, item 4 3PL with the guessing value fixed at 0.2.
  layout(3, 1, 4);
  item(1, 12, 2), item(2, 4, 2), item(3, 2, 2), item(4, 13, 2);
  put(1, 3, 1.0), put(1, 6, 2.0);
  put(2, 3, 1.5), put(2, 6, 1.0);
  put(3, 3, 1.5), put(3, 6, 1.0);
  PARVAL.FXCE[0] = 0.2;
  fix(4, 1, -2), put(4, 3, 0.0), put(4, 6, 1.0);
  const std::vector<double> SE(X.size(), 0.1);
  EstimateTables T(4, 3, 1);
  build_item_tables(T, 1, X, SE);
  EXPECT_EQ(T.b(1, 1), -1.0);
  EXPECT_EQ(T.b(2, 1), -1.5);
  EXPECT_EQ(T.b(3, 1), 1.5);
  EXPECT_EQ(T.b(1, 2), MISSING);  // beyond the item's categories
  EXPECT_TRUE(T.guessing);
  EXPECT_EQ(T.c(4), 0.2);
  EXPECT_EQ(T.se(4, 1), MISSING);
  EXPECT_EQ(T.c(1), MISSING);
  EXPECT_EQ(T.se(1, 2), 0.1);
  EXPECT_EQ(T.se(1, 4), 0.1);  // slope error in column MAXCAT + 1
  difficulty_form(T);
  EXPECT_EQ(T.b(1, 1), 0.5);
  EXPECT_EQ(T.b(3, 1), 1.5);  // partial credit untouched

  // A reverse-keyed item (a < 0) keeps b = -B/a: the curve of the 2PL item
  // with B = -1, a = -2 crosses 1/2 at -0.5, the graded item's boundary
  // (B = -1.5, a = -1) at -1.5; the Rasch form turns b back into B.
  put(1, 6, -2.0), put(2, 6, -1.0);
  build_item_tables(T, 1, X, SE);
  difficulty_form(T);
  EXPECT_EQ(T.b(1, 1), -0.5);
  EXPECT_EQ(T.b(2, 1), -1.5);
  rasch_form(T);
  EXPECT_EQ(T.b(1, 1), -1.0);
  EXPECT_EQ(T.b(2, 1), -1.5);
  put(1, 6, 2.0), put(2, 6, 1.0);

  // A fixed threshold shows as the intercept of a*theta + B, as a free one:
  // item 1's threshold fixed at 1 (code -1) and at 0.5 (a fixed value), a
  // partial credit item's as it stands.
  PARVAL.FXCE[1] = 0.5;
  for (const int32_t code : {-1, -3}) {
    fix(1, 3, code), fix(3, 3, code);
    build_item_tables(T, 1, X, SE);
    const double want = code == -1 ? 1.0 : 0.5;
    EXPECT_EQ(T.b(1, 1), -want) << code;
    EXPECT_EQ(T.b(3, 1), want) << code;
    EXPECT_EQ(T.se(1, 2), MISSING) << code;
    difficulty_form(T);
    EXPECT_EQ(T.b(1, 1), want / 2.0) << code;  // b = -B/a with a = 2
  }
  PARVAL.FXCE[1] = 0.0;  // fixed at 0: 0.000, not -0.000
  build_item_tables(T, 1, X, SE);
  EXPECT_FALSE(std::signbit(T.b(1, 1)));

  // A guessing value fixed at 0 sets no guessing column.
  reset_model_records();
  X.clear();
  item(1, 12, 2);
  put(1, 3, 1.0), put(1, 6, 2.0);
  EstimateTables U(1, 2, 1);
  build_item_tables(U, 1, X, X);
  EXPECT_FALSE(U.guessing);
}

TEST_F(EstimateTablesTest, TwoDimensionsDivideByTheNormAndRaschTurnsBack) {
  layout(2, 2, 1);
  item(1, 12, 2);
  put(1, 3, 1.0), put(1, 5, 3.0), put(1, 6, 4.0);
  EstimateTables T(1, 2, 2);
  build_item_tables(T, 1, X, X);
  difficulty_form(T);
  EXPECT_DOUBLE_EQ(T.b(1, 1), 0.2);
  rasch_form(T);  // more than one dimension: unchanged
  EXPECT_DOUBLE_EQ(T.b(1, 1), 0.2);

  // 1PL with a common slope of 1.7: b = -B/1.7, and the Rasch form gives B.
  reset_model_records();
  X.clear();
  layout(2, 1, 1);
  item(1, 11, 2);
  put(1, 3, 0.85), put(1, 5, 1.7);
  EstimateTables R(1, 2, 1);
  build_item_tables(R, 1, X, X);
  difficulty_form(R);
  EXPECT_DOUBLE_EQ(R.b(1, 1), 0.5);
  rasch_form(R);
  EXPECT_DOUBLE_EQ(R.b(1, 1), -0.85);
}

TEST_F(EstimateTablesTest, GpcmIntersectionsAndNominalBoundaries) {
  // GPCM B = (1, 3, 2), a = 2: 0.5, 1.0, -0.5.
  layout(4, 1, 1);
  item(1, 2, 4);
  put(1, 3, 1.0), put(1, 4, 3.0), put(1, 5, 2.0), put(1, 7, 2.0);
  EstimateTables G(1, 4, 1);
  build_item_tables(G, 1, X, X);
  gpcm_intersections(G);
  EXPECT_DOUBLE_EQ(G.b(1, 1), 0.5);
  EXPECT_DOUBLE_EQ(G.b(1, 2), 1.0);
  EXPECT_DOUBLE_EQ(G.b(1, 3), -0.5);

  // Nominal, K = MAXCAT = 3, B = (1, 3), s = (0.5, 2.0): boundary
  // discriminations 0.5 and 1.5, intersections -2 and -4/3.
  reset_model_records();
  X.clear();
  layout(3, 1, 1);
  item(1, 5, 3);
  put(1, 3, 1.0), put(1, 4, 3.0), put(1, 6, 1.0), put(1, 8, 0.5), put(1, 9, 2.0);
  EstimateTables N(1, 3, 1);
  build_item_tables(N, 1, X, X);
  EXPECT_EQ(N.b(1, 3), 0.5);
  EXPECT_EQ(N.b(1, 4), 2.0);
  nominal_boundaries(N);
  EXPECT_DOUBLE_EQ(N.x(1, 3), 0.5);
  EXPECT_DOUBLE_EQ(N.x(1, 4), 1.5);
  EXPECT_DOUBLE_EQ(N.x(1, 1), -2.0);
  EXPECT_DOUBLE_EQ(N.x(1, 2), -4.0 / 3.0);
}

TEST_F(EstimateTablesTest, ValuesThatAreNotFiniteAreMissing) {
  // 2PL items with the slope fixed at 0 (B = 1 and B = -1: difficulties of
  // both signs of infinity) and one with a NaN intercept estimate.
  layout(2, 1, 3);
  PARVAL.FXCE[0] = 0.0;
  for (int32_t j = 1; j <= 3; ++j) item(j, 12, 2), fix(j, 5, -2);
  put(1, 3, 1.0), put(2, 3, -1.0), put(3, 3, 0.5);
  X[std::size_t(PATTERN_MATRIX.at(3, 3) - 1)] = std::nan("");
  EstimateTables T(3, 2, 1);
  build_item_tables(T, 1, X, X);
  EXPECT_EQ(T.b(3, 1), MISSING);
  EXPECT_EQ(T.se(3, 2), MISSING);
  difficulty_form(T);
  EXPECT_EQ(T.b(1, 1), MISSING);
  EXPECT_EQ(T.b(2, 1), MISSING);
  EXPECT_EQ(T.a(1, 1), 0.0);

  // GPCM and nominal forms divided by a slope or a boundary of 0.
  reset_model_records();
  X.clear();
  layout(3, 1, 2);
  item(1, 2, 3), item(2, 5, 3);
  PARVAL.FXCE[0] = 0.0;
  put(1, 3, 1.0), put(1, 4, 2.0), fix(1, 6, -2);
  put(2, 3, 1.0), put(2, 4, 3.0), put(2, 6, 1.0), put(2, 8, 0.5), put(2, 9, 0.5);
  EstimateTables G(2, 3, 1);
  build_item_tables(G, 1, X, X);
  gpcm_intersections(G);
  EXPECT_EQ(G.b(1, 1), MISSING);
  EXPECT_EQ(G.b(1, 2), MISSING);
  nominal_boundaries(G);
  EXPECT_DOUBLE_EQ(G.x(2, 1), -2.0);
  EXPECT_EQ(G.x(2, 2), MISSING);  // s_2 - s_1 = 0
}

}  // namespace
}  // namespace pellam::test
