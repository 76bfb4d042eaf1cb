#include "model/pfuncsc.h"

#include <cmath>
#include <vector>

#include "model/model_test_support.h"
#include "model/pfunc.h"
#include "model/pgrad.h"

namespace pellam {
namespace {

using namespace test;

class PfuncscTest : public RandomModelTest {
 protected:
  // A new free parameter of value V; returns its code.
  int32_t param(double v) {
    X.push_back(v);
    return int32_t(X.size());
  }
  void covariates(int32_t ni, int32_t ns, int32_t ng) {
    COVCOM.NICOVT = ni;
    COVCOM.NSCOVT = ns;
    COVCOM.NGCOVT = ng;
  }
  int32_t& item_effect(int32_t j, int32_t r) { return ITEM_CATEGORY_TABLE.at(j, 2 + r); }
  int32_t& level_effect(int32_t j, int32_t l) {
    return COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)];
  }
  // A dichotomous item 1 with c, b_1 and a_1 as given (fixed codes where 0
  // or 1 would do are not needed: every slot free).
  void dichotomous(double c, double b, double a) {
    layout(2, 1, 1);
    item(1, 1, 2);
    put(1, 1, c);
    put(1, slot_b(1), b);
    put(1, slot_a(1), a);
  }
};

const int32_t g1[] = {1};

// The logistic probability c + (1-c) e/(1+e) of predictor x.
double logistic(double c, double x) {
  const double e = std::exp(x);
  return c + (1.0 - c) * e / (e + 1.0);
}

TEST_F(PfuncscTest, WithoutCovariatesIsPfuncBitForBit) {
  // Also when covariates are declared but every effect is fixed at 0.
  for (int32_t D : {1, 2}) {
    for (bool zero_effects : {false, true}) {
      build(D, {1, 2, 3, 4, 5, 12, 7});
      std::vector<double> cov;
      if (zero_effects) {
        covariates(2, 2, 1);
        cov = {1.5, -2.0, 0.7, 3.0, 2.0};
      }
      for (int32_t row = 1; row <= DATDES.IVB; ++row) {
        for (int32_t draw = 0; draw < 10; ++draw) {
          const std::vector<int32_t> g = random_nodes();
          for (int32_t cat = 0; cat < categories(row); ++cat) {
            EXPECT_EQ(PFUNCSC(row, X, cat, cov, g), PFUNC(row, X, cat, g)) << row;
            for (int32_t s = 1; s <= last_slot(); ++s)
              EXPECT_EQ(PGRADSC(row, s, X, cat, cov, g), PGRAD(row, s, X, cat, g))
                  << "row " << row << " slot " << s;
          }
        }
      }
    }
  }
}

TEST_F(PfuncscTest, CovariateTermsOfTheLinearPredictor) {
  // A subject covariate scales with the trait: a_1 = 1, SC = 0.5, theta = 2
  // give z' = 3.
  dichotomous(0.0, 0.0, 1.0);
  covariates(0, 1, 0);
  COVCOM.SCCODE[0] = -1;
  QUADGR.QNODE[0] = 2.0;
  EXPECT_DOUBLE_EQ(PFUNCSC(1, X, 1, std::vector<double>{0.5}, g1), logistic(0.0, 3.0));

  // An item-covariate effect fixed at 1 adds the value itself; fixed at 0,
  // nothing whatever the value.
  covariates(1, 0, 0);
  item_effect(1, 1) = -1;
  EXPECT_DOUBLE_EQ(PFUNCSC(1, X, 1, std::vector<double>{0.7}, g1), logistic(0.0, 2.7));
  item_effect(1, 1) = 0;
  EXPECT_EQ(PFUNCSC(1, X, 1, std::vector<double>{5.0}, g1), PFUNC(1, X, 1, g1));

  // Group levels: the value is truncated; below 1, or above 10, no effect.
  covariates(0, 0, 1);
  level_effect(1, 1) = param(0.3);
  level_effect(1, 2) = param(-0.8);
  const double plain = PFUNC(1, X, 1, g1);
  EXPECT_DOUBLE_EQ(PFUNCSC(1, X, 1, std::vector<double>{2.7}, g1), logistic(0.0, 2.0 - 0.8));
  EXPECT_EQ(PFUNCSC(1, X, 1, std::vector<double>{2.7}, g1),
            PFUNCSC(1, X, 1, std::vector<double>{2.0}, g1));
  for (double v : {0.9, -0.5, 0.0, 12.0, std::nan("")})
    EXPECT_EQ(PFUNCSC(1, X, 1, std::vector<double>{v}, g1), plain) << v;
  // A covariate row shorter than the counts: the missing level selects nothing.
  EXPECT_EQ(PFUNCSC(1, X, 1, std::vector<double>{}, g1), plain);

  // A rating-scale item with SC = -1 does not depend on the trait.
  SetUp();
  layout(3, 1, 1);
  item(1, 3, 3);
  put(1, slot_b(1), -0.5);
  put(1, slot_b(2), 0.5);
  put(1, slot_s(1), 0.2);
  covariates(0, 1, 0);
  COVCOM.SCCODE[0] = -1;
  QUADGR.QNODE[0] = -3.0;
  QUADGR.QNODE[1] = 2.5;
  const int32_t g2[] = {2};
  const std::vector<double> w = {-1.0};
  for (int32_t cat = 0; cat < 3; ++cat)
    EXPECT_EQ(PFUNCSC(1, X, cat, w, g1), PFUNCSC(1, X, cat, w, g2)) << cat;
  EXPECT_NE(PFUNC(1, X, 1, g1), PFUNC(1, X, 1, g2));
}

TEST_F(PfuncscTest, SubjectEffectJoinsOnlyTheSlopesTheItemHas) {
  // Two traits; item 1 has its slope on F1, and on F2 as the row gives it.
  // A subject effect gamma w joins the slopes the item has: a slope fixed
  // at 0 (the factor lists' layout, or a CONSTRAINTS value of 0) is none,
  // and the item does not move with theta_2; a slope fixed at another value
  // or free is one. Item 2 is item 1 without covariates, its slopes set to
  // those the effect gives, so that PFUNC states the expected model.
  struct Row {
    const char* what;
    int32_t type, K;
    int32_t a2;  // code of a_2: 0, -2 (FXCE 0.0), -3 (FXCE 0.7), -1, or 1 (free, 0.4)
    bool joins;
  };
  const Row kRows[] = {
      {"dichotomous, not on F2", 1, 2, 0, false},
      {"dichotomous, a_2 fixed at 0", 1, 2, -2, false},
      {"dichotomous, a_2 fixed at 0.7", 1, 2, -3, true},
      {"dichotomous, a_2 fixed at 1", 1, 2, -1, true},
      {"dichotomous, a_2 free", 1, 2, 1, true},
      {"3PL code, not on F2", 13, 2, 0, false},
      {"partial credit, not on F2", 2, 3, 0, false},
      {"partial credit, a_2 fixed at 0", 2, 3, -2, false},
      {"partial credit, a_2 free", 2, 3, 1, true},
      {"graded, not on F2", 4, 3, 0, false},
      {"graded, a_2 fixed at 0.7", 4, 3, -3, true},
  };
  const double gamma = 0.35, w = 1.6, a1 = 0.9;
  const double fixed[] = {0.0, 0.7};
  for (const Row& r : kRows) {
    SetUp();
    RUNOPT.NQUAD = 15;
    for (int32_t q = 1; q <= 15; ++q)
      QUADGR.QNODE[std::size_t(q - 1)] = -4.0 + (q - 1) * (8.0 / 14.0);
    layout(3, 2, 2);
    PARVAL.FXCE[0] = fixed[0];
    PARVAL.FXCE[1] = fixed[1];
    const double a2 = r.a2 == 0 || r.a2 == -2 ? 0.0 : r.a2 == -3 ? 0.7 : r.a2 == -1 ? 1.0 : 0.4;
    const double SC = gamma * w;
    for (int32_t j = 1; j <= 2; ++j) {
      item(j, r.type, r.K);
      put(j, 1, r.type == 13 ? 0.15 : 0.0);
      put(j, slot_b(1), -0.4);
      put(j, slot_b(2), 0.6);
    }
    put(1, slot_a(1), a1);
    if (r.a2 == 1)
      put(1, slot_a(2), a2);
    else
      fix(1, slot_a(2), r.a2);
    put(2, slot_a(1), a1 + SC);
    put(2, slot_a(2), r.joins ? a2 + SC : a2);
    covariates(0, 1, 0);
    COVCOM.SCCODE[0] = param(gamma);
    const std::vector<double> cov = {w};
    const int32_t R = last_slot();
    for (const std::vector<int32_t>& g : {std::vector<int32_t>{5, 3}, std::vector<int32_t>{5, 13},
                                          std::vector<int32_t>{11, 9}}) {
      for (int32_t cat = 0; cat < r.K; ++cat) {
        EXPECT_DOUBLE_EQ(PFUNCSC(1, X, cat, cov, g), PFUNC(2, X, cat, g))
            << r.what << ", nodes " << g[0] << " " << g[1] << ", category " << cat;
        const double want = central_difference([&] { return PFUNCSC(1, X, cat, cov, g); },
                                               X[std::size_t(COVCOM.SCCODE[0] - 1)]);
        EXPECT_TRUE(close_rel(PGRADSC(1, R + 1, X, cat, cov, g), want))
            << r.what << ", effect slot, nodes " << g[0] << " " << g[1] << ", category " << cat;
      }
    }
  }
}

TEST_F(PfuncscTest, SteepShiftAndEffectSlots) {
  // IC + GC push the dichotomous predictor to 7.5: the probability and the
  // derivative by an effect are the smooth values.
  dichotomous(0.2, 0.0, 1.0);
  QUADGR.QNODE[0] = 0.0;
  covariates(1, 0, 1);
  item_effect(1, 1) = -1;
  for (int32_t l = 1; l <= 10; ++l) level_effect(1, l) = param(l == 2 ? 3.5 : 0.1 * l);
  const std::vector<double> cov = {4.0, 2.0};
  EXPECT_NEAR(PFUNCSC(1, X, 0, cov, g1), 0.8 / (1.0 + std::exp(7.5)), 1e-18);
  EXPECT_NEAR(PFUNCSC(1, X, 1, cov, g1), 1.0 - 0.8 / (1.0 + std::exp(7.5)), 1e-16);
  const int32_t R = last_slot();
  const double t = std::exp(-7.5);
  const double F = 0.8 * t / ((1.0 + t) * (1.0 + t));
  EXPECT_NEAR(PGRADSC(1, R + 1 + 2, X, 1, cov, g1), F, 1e-14 * F);
  EXPECT_EQ(PGRADSC(1, R + 1 + 2, X, 0, cov, g1), -PGRADSC(1, R + 1 + 2, X, 1, cov, g1));
  // Other levels give 0, as do slots beyond the last level.
  for (int32_t l : {1, 3, 10, 11}) EXPECT_EQ(PGRADSC(1, R + 1 + l, X, 1, cov, g1), 0.0) << l;
  // The item-covariate slot is x_1 times the group-level slot of the level.
  EXPECT_EQ(PGRADSC(1, R + 1, X, 1, cov, g1), 4.0 * PGRADSC(1, R + 1 + 2, X, 1, cov, g1));

  // Two group covariates: both levels' effects enter the probability, the
  // derivative goes to the last one's level.
  covariates(0, 0, 2);
  const std::vector<double> two = {3.0, 1.0};
  EXPECT_DOUBLE_EQ(PFUNCSC(1, X, 1, two, g1), logistic(0.2, 0.3 + 0.1));
  EXPECT_NE(PGRADSC(1, R + 1, X, 1, two, g1), 0.0);
  EXPECT_EQ(PGRADSC(1, R + 3, X, 1, two, g1), 0.0);
}

TEST_F(PfuncscTest, DerivativesAgreeWithDifferences) {
  // Every family with two item, two subject and one group covariate, all
  // effects free; derivatives by every slot against central differences of
  // the probability, where no category is floored. With two dimensions the
  // second node lies off 0, so that a subject effect, which joins the slope
  // of every dimension, moves the predictor by the sum of the nodes.
  // Families 2, 3 and 5 balance over the categories.
  for (int32_t D : {1, 2}) {
    build(D, {1, 2, 3, 4, 5, 13});
    covariates(2, 2, 1);
    const int32_t ivb = DATDES.IVB;
    for (int32_t j = 1; j <= ivb; ++j) {
      item_effect(j, 1) = param(0.3 - 0.1 * j);
      item_effect(j, 2) = param(-0.2 + 0.05 * j);
      for (int32_t l = 1; l <= 10; ++l) level_effect(j, l) = param(0.05 * l - 0.2);
    }
    COVCOM.SCCODE[0] = param(0.25);
    COVCOM.SCCODE[1] = param(-0.15);
    const std::vector<double> cov = {0.8, -1.2, 1.1, 0.6, 3.4};
    const int32_t R = last_slot();
    // Index in X of the code behind slot S of ROW.
    auto code_of = [&](int32_t row, int32_t s) -> int32_t {
      if (s <= R) return PATTERN_MATRIX.at(row, s);
      const int32_t e = s - R;
      if (e <= 2) return item_effect(row, e);
      if (e <= 4) return COVCOM.SCCODE[std::size_t(e - 3)];
      return level_effect(row, e - 4);
    };
    int32_t compared = 0;
    for (int32_t row = 1; row <= ivb; ++row) {
      const int32_t K = categories(row);
      for (int32_t q1 = 5; q1 <= 11; q1 += 3) {
        std::vector<int32_t> g(std::size_t(D), 6);
        g[0] = q1;
        bool interior = true;
        for (int32_t cat = 0; cat < K; ++cat)
          if (PFUNCSC(row, X, cat, cov, g) < 0.002 || PFUNCSC(row, X, cat, cov, g) > 0.998)
            interior = false;
        if (!interior) continue;
        for (int32_t s = 1; s <= R + 14; ++s) {
          double sum = 0.0;
          for (int32_t cat = 0; cat < K; ++cat) {
            const double got = PGRADSC(row, s, X, cat, cov, g);
            sum += got;
            const double want = central_difference([&] { return PFUNCSC(row, X, cat, cov, g); },
                                                   X[std::size_t(code_of(row, s) - 1)]);
            EXPECT_TRUE(close_rel(got, want)) << "D " << D << " row " << row << " slot " << s
                                              << " cat " << cat << ": " << got << " vs " << want;
            ++compared;
          }
          const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(row - 1)];
          if (s > R && (t == 2 || t == 3 || t == 5)) {
            EXPECT_NEAR(sum, 0.0, 1e-15);
          }
        }
      }
    }
    EXPECT_GT(compared, 200);
  }
}

TEST_F(PfuncscTest, LaterGroupsShareTheItemsEffects) {
  // Two groups of two items: row 3 is item 1 of group 2, with its own
  // intercept but item 1's covariate effects.
  layout(2, 1, 2, 2);
  item(1, 1, 2);
  item(2, 1, 2);
  for (int32_t row = 1; row <= 4; ++row) {
    fix(row, 1, 0);
    fix(row, slot_a(1), -1);
    put(row, slot_b(1), 0.25 * row);
  }
  covariates(1, 0, 1);
  item_effect(1, 1) = param(0.4);
  item_effect(2, 1) = param(9.0);
  level_effect(1, 1) = param(-0.3);
  level_effect(2, 1) = param(5.0);
  QUADGR.QNODE[0] = 0.5;
  const std::vector<double> cov = {2.0, 1.0};
  EXPECT_DOUBLE_EQ(PFUNCSC(3, X, 1, cov, g1), logistic(0.0, 0.5 - 0.75 + 0.8 - 0.3));
  EXPECT_DOUBLE_EQ(PFUNCSC(1, X, 1, cov, g1), logistic(0.0, 0.5 - 0.25 + 0.8 - 0.3));
  // Slots R + 1 of rows 1 and 3 are derivatives by the same effect.
  const int32_t R = last_slot();
  const double want = central_difference([&] { return PFUNCSC(3, X, 1, cov, g1); },
                                         X[std::size_t(item_effect(1, 1) - 1)]);
  EXPECT_TRUE(close_rel(PGRADSC(3, R + 1, X, 1, cov, g1), want));
}

}  // namespace
}  // namespace pellam
