/*
 * Checks the first and second trait derivatives of the category probability, per unit of the
 * linear predictor and by a single dimension. Small items with results known in closed form come
 * first, followed by random tables compared with central differences. The two kinds of derivative
 * are tied together by the row's slope: once for the first derivative, squared for the second.
 * Unlike the grid functions, these take trait values directly, so no quadrature node is set here.
 */
#include "model/pgradab.h"

#include <cmath>
#include <vector>

#include "model/item_terms.h"
#include "model/model_test_support.h"
#include "model/pfuncab.h"

namespace pellam {
namespace {

using namespace test;

class PgradabTest : public ModelTest {
 protected:
  // One-dimensional item 1 with slope 1 (code -1) and the given intercepts.
  void one_item(int32_t type, int32_t K, std::initializer_list<double> b, double c = 0.0) {
    // Layout comes first, then the item, then its slots. The intercepts fill b_1, b_2 and so on in
    // list order, and c goes to slot 1 even for families that do not read it.
    layout(3, 1, 1);
    item(1, type, K);
    fix(1, slot_a(1), -1);
    put(1, 1, c);
    int32_t k = 0;
    for (double v : b) put(1, slot_b(++k), v);
  }
};

const std::vector<double> zero = {0.0};

TEST_F(PgradabTest, PerUnitValuesOfTheFamilies) {
  struct Case {
    const char* name;
    int32_t type, K;
    std::vector<double> b, s;
    double c;
    std::vector<double> G, H;
    double tol;
  };
  // At theta = 0 the partial credit item has three equal probabilities, scores 0, 1, 2, mean 1 and
  // variance 2/3. So G = (k - 1)/3, and H is (1 - 2/3)/3 = 1/9 at the ends and -2/9 in the middle.
  // The nominal item has scores 0 and 2 with mean 1, giving G = -0.5 and 0.5. The graded values
  // are rounded to five decimals, hence their wider tolerance.
  const Case cases[] = {
      {"dichotomous at its inflection", 1, 2, {0.0}, {}, 0.2, {-0.2, 0.2}, {0.0, 0.0}, 1e-15},
      {"partial credit",
       2,
       3,
       {0.0, 0.0},
       {},
       0.0,
       {-1.0 / 3, 0.0, 1.0 / 3},
       {1.0 / 9, -2.0 / 9, 1.0 / 9},
       1e-15},
      {"graded",
       4,
       3,
       {-1.0, 1.0},
       {},
       0.0,
       {-0.19661, 0.0, 0.19661},
       {0.09086, -0.18172, 0.09086},
       5e-6},
      {"nominal", 5, 2, {0.0}, {2.0}, 0.0, {-0.5, 0.5}, {}, 1e-15},
  };
  for (const Case& c : cases) {
    SetUp();
    layout(3, 1, 1);
    item(1, c.type, c.K);
    fix(1, slot_a(1), -1);
    put(1, 1, c.c);
    for (std::size_t k = 1; k <= c.b.size(); ++k) put(1, slot_b(int32_t(k)), c.b[k - 1]);
    for (std::size_t k = 1; k <= c.s.size(); ++k) put(1, slot_s(int32_t(k)), c.s[k - 1]);
    double gsum = 0.0, hsum = 0.0;
    for (int32_t cat = 0; cat < c.K; ++cat) {
      EXPECT_NEAR(PGRADAB_T(1, X, cat, zero), c.G[std::size_t(cat)], c.tol) << c.name << " " << cat;
      // An empty H skips the comparison by category; the zero sum below still covers that case.
      if (!c.H.empty()) {
        EXPECT_NEAR(PHESSAB_T(1, X, cat, zero), c.H[std::size_t(cat)], c.tol)
            << c.name << " " << cat;
      }
      gsum += PGRADAB_T(1, X, cat, zero);
      hsum += PHESSAB_T(1, X, cat, zero);
    }
    // Probabilities add up to 1 at any theta, so both derivatives must cancel over the categories.
    EXPECT_NEAR(gsum, 0.0, 1e-15) << c.name;
    EXPECT_NEAR(hsum, 0.0, 1e-15) << c.name;
  }
}

TEST_F(PgradabTest, SteepDichotomousKeepsItsDerivative) {
  one_item(1, 2, {0.0}, 0.2);
  // e^7 is about 1096.6, so the probability is about 0.99927 and the derivative about 0.00073. The
  // assertion makes sure that the probability has not already been rounded or capped to 1.
  const std::vector<double> theta = {7.0};
  ASSERT_LT(PFUNCAB(1, X, 1, theta), 1.0);
  const double e = std::exp(7.0);
  EXPECT_NEAR(PGRADAB_T(1, X, 1, theta), 0.8 * e / ((1 + e) * (1 + e)), 1e-18);
  EXPECT_NEAR(PGRADAB_T(1, X, 1, theta), 0.00073, 5e-6);
}

TEST_F(PgradabTest, NoFamilyAndOneCategoryGiveZero) {
  one_item(7, 3, {0.0, 0.0});
  EXPECT_EQ(PGRADAB_T(1, X, 1, zero), 0.0);
  EXPECT_EQ(PHESSAB_T(1, X, 1, zero), 0.0);
  // Leaves the graded family with one category, whose probability is constant, in contrast to the
  // code without a family above.
  item(1, 4, 1);
  EXPECT_EQ(PGRADAB_T(1, X, 0, zero), 0.0);
  EXPECT_EQ(PHESSAB_T(1, X, 0, zero), 0.0);
}

TEST_F(PgradabTest, ByOneDimension) {
  layout(3, 2, 2);
  item(1, 1, 2);
  put(1, slot_b(1), 0.3);
  fix(1, slot_a(1), -1);
  put(1, slot_a(2), 0.5);
  item(2, 3, 3);
  put(2, slot_b(1), -0.5);
  put(2, slot_b(2), 0.5);
  put(2, slot_s(1), 0.2);
  const std::vector<double> theta = {0.4, -0.2};
  // Item 1 has slopes 1 and 0.5, so dimension 2 gives exactly half the per-unit value and
  // dimension 1 the value itself. The rating-scale item uses the plain trait sum, which makes its
  // factor 1 in both dimensions.
  EXPECT_EQ(PGRADAB(1, 2, X, 1, theta), 0.5 * PGRADAB_T(1, X, 1, theta));
  EXPECT_EQ(PGRADAB(1, 1, X, 1, theta), PGRADAB_T(1, X, 1, theta));
  for (int32_t L : {1, 2}) EXPECT_EQ(PGRADAB(2, L, X, 2, theta), PGRADAB_T(2, X, 2, theta));
  // With two factors, L = 3 and L = 0 lie just outside the range on either side.
  EXPECT_EQ(PGRADAB(1, 3, X, 1, theta), 0.0);
  EXPECT_EQ(PGRADAB(1, 0, X, 1, theta), 0.0);
}

// The trait derivatives against central differences by theta_L of the
// unfloored probability (first) and of PGRADAB (second), over random items.
class PgradabDifferences : public RandomModelTest {};

TEST_F(PgradabDifferences, AgreeWithCentralDifferences) {
  for (int32_t D = 1; D <= 3; ++D) {
    build(D, {1, 2, 3, 4, 5, 13});
    std::uniform_real_distribution<double> U(-3.0, 3.0);
    std::vector<double> slopes(std::size_t(DATDES.IVB * D));
    // One call per table is enough: the trials below change theta, not X, so the slopes stay
    // valid.
    GETALPHAAB(slopes, X);
    for (int trial = 0; trial < 10; ++trial) {
      std::vector<double> theta(static_cast<std::size_t>(D));
      for (double& t : theta) t = U(rng);
      for (int32_t row = 1; row <= DATDES.IVB; ++row)
        for (int32_t cat = 0; cat < categories(row); ++cat)
          for (int32_t L = 1; L <= D; ++L) {
            // The slopes are stored dimension by dimension, with rows running fastest: for IVB =
            // 6, row 2 and L = 2 read index 7.
            const double a = slopes[std::size_t((L - 1) * DATDES.IVB + row - 1)];
            // A reference into theta, so that the shift made for the difference reaches the
            // lambdas, which read the whole vector.
            double& tl = theta[std::size_t(L - 1)];
            const double fd1 =
                central_difference([&] { return raw_prob(row, X, cat, theta.data()); }, tl);
            const double fd2 =
                central_difference([&] { return PGRADAB(row, L, X, cat, theta); }, tl);
            EXPECT_PRED2(close_rel, PGRADAB(row, L, X, cat, theta), fd1)
                << "row " << row << " cat " << cat;
            EXPECT_PRED2(close_rel, a * PGRADAB_T(row, X, cat, theta), fd1)
                << "row " << row << " cat " << cat;
            // PGRADAB already carries one factor a, and differentiating it by theta_L brings in
            // another, hence a * a.
            EXPECT_PRED2(close_rel, a * a * PHESSAB_T(row, X, cat, theta), fd2)
                << "row " << row << " cat " << cat;
          }
    }
  }
}

}  // namespace
}  // namespace pellam
