#include "model/pfunc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model/item_terms.h"
#include "model/model_test_support.h"

namespace pellam {
namespace {

using namespace test;

class PfuncTest : public test::ModelTest {};

const int32_t g1[] = {1};

TEST_F(PfuncTest, ReferenceValuesOfTheFiveFamilies) {
  const double want[][3] = {
      {0.248020, 0.751980, 0.0},      {0.100368, 0.449816, 0.449816},
      {0.130319, 0.478180, 0.391501}, {0.182426, 0.440034, 0.377541},
      {0.157881, 0.317934, 0.524185},
  };
  for (std::size_t f = 0; f < std::size(kRefItems); ++f) {
    SetUp();
    install_ref(kRefItems[f]);
    for (int32_t cat = 0; cat < kRefItems[f].K; ++cat)
      EXPECT_NEAR(PFUNC(1, X, cat, g1), want[f][cat], kSixDecimals)
          << kRefItems[f].name << " category " << cat;
  }
}

// Dichotomous item with a = 1 (code -1), b_1 = 0 (code 0) and c = 0.2, so that
// z - b_1 is the node itself.
class DichotomousTails : public PfuncTest {
 protected:
  void SetUp() override {
    PfuncTest::SetUp();
    layout(2, 1, 1);
    item(1, 1, 2);
    put(1, 1, 0.2);
    fix(1, slot_b(1), 0);
    fix(1, slot_a(1), -1);
  }
  double at(double x, int32_t cat) {
    QUADGR.QNODE[0] = x;
    return PFUNC(1, X, cat, g1);
  }
};

// Both categories keep their relative precision far into either tail, with
// no cap: category 0 is 0.8/(1+e^x), however small, until it underflows,
// and category 1 of an item without asymptote is e^x/(1+e^x) down to the
// smallest normal numbers. A form 1 - P1 would give 0 (or a cap's 0.001)
// above x = 37, and e/(e+1) NaN above x = 710.
TEST_F(DichotomousTails, EachCategoryIsComputedDirectly) {
  for (const double x : {-30.0, -6.9, 0.0, 6.9, 7.0, 20.0, 40.0, 300.0, 700.0}) {
    const long double e = std::exp((long double)x);
    const long double p0 = 0.8L / (1.0L + e);
    const long double p1 = 0.2L + 0.8L * e / (1.0L + e);
    EXPECT_NEAR(at(x, 0) / double(p0), 1.0, 1e-14) << x;
    EXPECT_NEAR(at(x, 1) / double(p1), 1.0, 1e-14) << x;
  }
  EXPECT_EQ(at(800.0, 0), PROB_TINY);  // underflows: held at the guard
  EXPECT_EQ(at(800.0, 1), 1.0);
  put(1, 1, 0.0);  // no lower asymptote
  for (const double x : {-700.0, -300.0, -40.0}) {
    const long double e = std::exp((long double)x);
    EXPECT_NEAR(at(x, 1) / double(e / (1.0L + e)), 1.0, 1e-14) << x;
  }
  EXPECT_EQ(at(-800.0, 1), PROB_TINY);
}

// A graded middle category between two boundaries near 1 (or near 0) keeps
// its relative precision: a plain difference F_2 - F_1 loses about 8 digits
// at theta = -20 and all of them at -60.
TEST_F(PfuncTest, GradedTailCategoriesKeepTheirPrecision) {
  layout(3, 1, 1);
  item(1, 4, 3);
  put(1, slot_b(1), 0.0);
  put(1, slot_b(2), 1.0);
  fix(1, slot_a(1), -1);
  const auto F = [](long double x) { return 1.0L / (1.0L + std::exp(x)); };
  for (const double x : {-60.0, -20.0, 0.5, 20.0, 60.0}) {
    QUADGR.QNODE[0] = x;
    // F_2 (1 - F_1) (1 - e^(b_1 - b_2)), each factor without cancellation.
    const long double mid = F(x - 1.0L) * F(-x) * (1.0L - std::exp(-1.0L));
    EXPECT_NEAR(PFUNC(1, X, 1, g1) / double(mid), 1.0, 1e-14) << x;
    EXPECT_NEAR(PFUNC(1, X, 0, g1) / double(F(x)), 1.0, 1e-14) << x;
    EXPECT_NEAR(PFUNC(1, X, 2, g1) / double(F(1.0L - x)), 1.0, 1e-14) << x;
  }
  QUADGR.QNODE[0] = -20.0;  // against the plain difference in long double
  const long double plain = F(-21.0L) - F(-20.0L);
  EXPECT_NEAR(PFUNC(1, X, 1, g1) / double(plain), 1.0, 1e-9);
}

TEST_F(PfuncTest, DichotomousAnyNonZeroCategoryAndParameterTypeVariants) {
  install_ref(kRefItems[test::kDich]);
  const double p1 = PFUNC(1, X, 1, g1);
  EXPECT_EQ(PFUNC(1, X, 2, g1), p1);
  EXPECT_EQ(PFUNC(1, X, 5, g1), p1);
  // 10: a dichotomous item whose MODEL section named no parameter type.
  for (int32_t code : {10, 11, 12, 13, 14}) {
    item(1, code, 2);
    EXPECT_EQ(PFUNC(1, X, 1, g1), p1) << code;
    EXPECT_NEAR(PFUNC(1, X, 0, g1), 1.0 - p1, 4e-16) << code;
  }
}

TEST_F(PfuncTest, CodesWithoutFamilyGiveTheGuard) {
  install_ref(kRefItems[test::kPC]);
  for (int32_t code : {0, -3, 6, 7, 8, 9}) {
    item(1, code, 3);
    for (int32_t cat = 0; cat < 3; ++cat) EXPECT_EQ(PFUNC(1, X, cat, g1), PROB_TINY) << code;
  }
}

TEST_F(PfuncTest, OneCategoryItemGivesOne) {
  for (int32_t f = test::kPC; f <= test::kNR; ++f) {
    SetUp();
    install_ref(kRefItems[f]);
    item(1, kRefItems[f].type, 1);
    EXPECT_EQ(PFUNC(1, X, 0, g1), 1.0) << kRefItems[f].name;
  }
}

TEST_F(PfuncTest, SpecialItems) {
  layout(3, 1, 4);
  QUADGR.QNODE[0] = 0.0;
  // Partial credit, all intercepts 0 at theta 0: uniform.
  item(1, 2, 3);
  fix(1, slot_a(1), -1);
  for (int32_t cat = 0; cat < 3; ++cat) EXPECT_DOUBLE_EQ(PFUNC(1, X, cat, g1), 1.0 / 3.0);
  // Graded with boundaries out of order: the middle category, negative by
  // the formula, is held at the guard.
  item(2, 4, 3);
  put(2, slot_b(1), 1.0);
  put(2, slot_b(2), -1.0);
  fix(2, slot_a(1), -1);
  EXPECT_EQ(PFUNC(2, X, 1, g1), PROB_TINY);
  // Far tail: a small category keeps its value.
  item(3, 2, 3);
  fix(3, slot_a(1), -1);
  put(3, slot_b(1), -4.0);
  put(3, slot_b(2), -8.0);
  const double e1 = std::exp(4.0), e2 = std::exp(8.0), S = 1.0 + e1 + e2;
  EXPECT_NEAR(PFUNC(3, X, 0, g1), 1.0 / S, 1e-18);
  EXPECT_NEAR(PFUNC(3, X, 1, g1), e1 / S, 1e-15);
  EXPECT_NEAR(PFUNC(3, X, 2, g1), e2 / S, 1e-15);
  // Rating scale ignores its slope slots.
  item(4, 3, 3);
  put(4, slot_b(1), -0.5);
  put(4, slot_b(2), 0.5);
  put(4, slot_s(1), 0.2);
  const int32_t a = put(4, slot_a(1), 1.0);
  const double before = PFUNC(4, X, 2, g1);
  X[std::size_t(a - 1)] = 3.0;
  EXPECT_EQ(PFUNC(4, X, 2, g1), before);
}

TEST_F(PfuncTest, ReadsNodesAsTheyStandAndTheRowsOfEachGroup) {
  install_ref(kRefItems[test::kGR]);
  const double at_half = PFUNC(1, X, 1, g1);
  QUADGR.QNODE[0] = 0.5 * 1.2 + 0.3;  // rescaled for another group
  EXPECT_NE(PFUNC(1, X, 1, g1), at_half);
  // Row 2 of a one-item, two-group model is item 1 of group 2.
  QUADGR.QNODE[0] = 0.5;
  GRPCOM.NGRP = 2;
  put(2, kB1, -1.0);
  put(2, kB2, 1.0);
  put(2, kA1, 1.0);
  EXPECT_EQ(PFUNC(2, X, 1, g1), at_half);
}

TEST_F(PfuncTest, SlotValuesFollowTheCodeRule) {
  install_ref(kRefItems[test::kDich]);
  const double want = PFUNC(1, X, 1, g1);
  // b_1 fixed through FXCE(4) (code -5); slope through a renumbered entry.
  PARVAL.FXCE[3] = 0.5;
  fix(1, kB1, -5);
  X.push_back(1.3);
  PARMAP.renumber[3] = int32_t(X.size());  // free parameter 4 (the slope) read from the new entry
  X[3] = 99.0;
  EXPECT_EQ(PFUNC(1, X, 1, g1), want);
  // A free code whose entry lies outside the vector gives NaN, not a read past it.
  PARMAP.renumber[3] = int32_t(X.size()) + 1;
  EXPECT_TRUE(std::isnan(PFUNC(1, X, 1, g1)));
}

TEST_F(PfuncTest, ExponentialsThatWouldOverflowStayFinite) {
  layout(5, 1, 2);
  QUADGR.QNODE[0] = 4.0;
  item(1, 2, 5);  // partial credit, slope 400: k z up to 6400
  put(1, slot_a(1), 400.0);
  for (int32_t k = 1; k <= 4; ++k) put(1, slot_b(k), 0.0);
  item(2, 5, 5);  // nominal, category slopes of order 1e3
  for (int32_t k = 1; k <= 4; ++k) {
    put(2, slot_b(k), 0.0);
    put(2, slot_s(k), 300.0 * k);
  }
  for (int32_t row : {1, 2}) {
    for (int32_t cat = 0; cat < 4; ++cat) EXPECT_EQ(PFUNC(row, X, cat, g1), PROB_TINY) << row;
    EXPECT_EQ(PFUNC(row, X, 4, g1), 1.0) << row;
  }
  QUADGR.QNODE[0] = -4.0;  // and the other way
  EXPECT_EQ(PFUNC(1, X, 0, g1), 1.0);
  EXPECT_EQ(PFUNC(2, X, 0, g1), 1.0);
}

TEST_F(PfuncTest, ItemsBeyondTheTablesHaveNoFamily) {
  layout(3, 1, 1);
  QUADGR.QNODE[0] = 0.0;
  item(1, 2, 40);  // more categories than a row has slots
  EXPECT_EQ(PFUNC(1, X, 0, g1), PROB_TINY);
  EXPECT_EQ(PFUNC(1, X, 39, g1), PROB_TINY);
  item(1, 2, 3);  // a category outside 0..K-1
  fix(1, slot_a(1), -1);
  EXPECT_EQ(PFUNC(1, X, 3, g1), PROB_TINY);
  EXPECT_EQ(PFUNC(1, X, -1, g1), PROB_TINY);
  EXPECT_EQ(PFUNC(601, X, 0, g1), PROB_TINY);  // a row outside the PATTERN MATRIX
  DATDES.IVB = 0;
  EXPECT_EQ(PFUNC(1, X, 0, g1), PROB_TINY);
}

// A dichotomous item's slot derivatives formed together give, bit for bit,
// item_slot_grad and item_slot_hess of category 1 and the negatives of
// category 0's: with and without a lower asymptote, on one to three
// traits, far into both tails, the slot no role reads (2) included.
TEST(DichotomousSlotDerivatives, EqualThoseOfEachSlot) {
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  const int32_t M = 3;
  for (int32_t D = 1; D <= 3; ++D)
    for (const double c : {0.0, 0.2})
      for (int trial = 0; trial < 20; ++trial) {
        ItemTerms it;
        it.family = 1;
        it.K = 2;
        it.D = D;
        it.M = M;
        it.c = c;
        it.b[1] = 2.0 * U(rng);
        for (int32_t d = 0; d < D; ++d) it.a[std::size_t(d)] = 1.5 + U(rng);
        double theta[3];
        const double reach = trial < 10 ? 4.0 : 30.0;  // (the tails)
        for (int32_t d = 0; d < D; ++d) theta[d] = reach * U(rng);
        std::vector<int32_t> S = {1, 2, 3};
        for (int32_t d = 1; d <= D; ++d) S.push_back(M + 2 + d);
        const std::size_t n = S.size();
        std::vector<double> G(n), H(n * n), G_only(n);
        dichotomous_slot_derivatives(it, theta, S.data(), n, G.data(), H.data());
        dichotomous_slot_derivatives(it, theta, S.data(), n, G_only.data(), nullptr);
        for (std::size_t i = 0; i < n; ++i) {
          EXPECT_EQ(G[i], item_slot_grad(it, theta, S[i], 1)) << "slot " << S[i];
          EXPECT_EQ(-G[i], item_slot_grad(it, theta, S[i], 0)) << "slot " << S[i];
          EXPECT_EQ(G_only[i], G[i]);
          for (std::size_t i2 = 0; i2 < n; ++i2) {
            EXPECT_EQ(H[i * n + i2], item_slot_hess(it, theta, S[i], S[i2], 1))
                << "slots " << S[i] << ", " << S[i2];
            EXPECT_EQ(-H[i * n + i2], item_slot_hess(it, theta, S[i], S[i2], 0))
                << "slots " << S[i] << ", " << S[i2];
          }
        }
      }
}

// The all-categories form gives bit for bit PFUNC's values, over a random
// table of families, dimensions and grid points.
TEST_F(PfuncTest, AllCategoriesAtOnceEqualsPfunc) {
  std::mt19937_64 rng(20240611);
  for (int32_t q = 1; q <= 15; ++q)
    QUADGR.QNODE[std::size_t(q - 1)] = -4.0 + (q - 1) * (8.0 / 14.0);
  RUNOPT.NQUAD = 15;
  for (int32_t D = 1; D <= 3; ++D) {
    SetUp();
    for (int32_t q = 1; q <= 15; ++q)
      QUADGR.QNODE[std::size_t(q - 1)] = -4.0 + (q - 1) * (8.0 / 14.0);
    const int32_t types[] = {1, 2, 3, 4, 5, 13, 7};
    layout(5, D, int32_t(std::size(types)));
    for (std::size_t j = 1; j <= std::size(types); ++j) {
      const test::RandomItem r = test::random_item(rng, types[j - 1], 5, D);
      item(int32_t(j), r.type, r.type == 7 ? 4 : r.K);
      for (std::size_t s = 1; s <= r.slots.size(); ++s)
        put(int32_t(j), int32_t(s), 3.0 * r.slots[s - 1]);
    }
    std::uniform_int_distribution<int32_t> node(1, 15);
    for (int trial = 0; trial < 50; ++trial) {
      int32_t g[3] = {node(rng), node(rng), node(rng)};
      double theta[3];
      node_traits(g, D, theta);
      for (int32_t row = 1; row <= DATDES.IVB; ++row) {
        ItemTerms it;
        resolve_item(row, X, it);
        double P[MAX_CATEGORIES];
        item_probs(it, theta, P);
        for (int32_t cat = 0; cat < it.K; ++cat)
          EXPECT_EQ(P[cat], PFUNC(row, X, cat, g)) << row << " " << cat;
      }
    }
  }
}

// Every slot's derivatives of every category formed together give, bit
// for bit (the sign of a zero included), item_slot_grad's, and the
// probabilities formed with them item_probs': over a random
// table of families, dimensions and grid points, every slot of the row
// (those no role reads among them) asked; in one dimension, those
// of every grid node at once those of each node; and for families 2, 3
// and 5 the second derivatives of every pair formed together
// item_slot_hess's.
TEST_F(PfuncTest, SlotDerivativesAtOnceEqualThoseOfEachSlot) {
  std::mt19937_64 rng(20261218);
  const auto same_bits = [](double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (int32_t D = 1; D <= 3; ++D) {
    SetUp();
    RUNOPT.NQUAD = 15;
    for (int32_t q = 1; q <= 15; ++q)
      QUADGR.QNODE[std::size_t(q - 1)] = -4.0 + (q - 1) * (8.0 / 14.0);
    const int32_t types[] = {1, 2, 3, 4, 5, 13, 7};
    layout(5, D, int32_t(std::size(types)));
    for (std::size_t j = 1; j <= std::size(types); ++j) {
      const test::RandomItem r = test::random_item(rng, types[j - 1], 5, D);
      item(int32_t(j), r.type, r.type == 7 ? 4 : r.K);
      for (std::size_t s = 1; s <= r.slots.size(); ++s)
        put(int32_t(j), int32_t(s), 3.0 * r.slots[s - 1]);
    }
    std::uniform_int_distribution<int32_t> node(1, 15);
    std::vector<int32_t> S;
    for (int32_t s = 1; s <= PatternMatrixRecord::SLOTS; ++s) S.push_back(s);
    for (int trial = 0; trial < 20; ++trial) {
      int32_t g[3] = {node(rng), node(rng), node(rng)};
      double theta[3];
      node_traits(g, D, theta);
      for (int32_t row = 1; row <= DATDES.IVB; ++row) {
        ItemTerms it;
        resolve_item(row, X, it);
        std::vector<double> G(S.size() * std::size_t(std::max(it.K, 0)));
        std::vector<double> probs(std::size_t(std::max(it.K, 0))), want_probs(probs.size());
        item_slot_grads(it, theta, S.data(), S.size(), G.data(), probs);
        item_probs(it, theta, want_probs);
        for (std::size_t k = 0; k < probs.size(); ++k)
          EXPECT_TRUE(same_bits(probs[k], want_probs[k])) << "row " << row << " category " << k;
        if (D == 1) {
          // At every node at once: each node's item_slot_grads.
          const std::span<const double> nodes(QUADGR.QNODE.data(), 15);
          const std::size_t K = std::size_t(std::max(it.K, 0)), per = S.size() * K;
          std::vector<double> GQ(15 * per), PQ(15 * K), G1(per), P1(K);
          item_slot_grads_at_nodes(it, nodes, S.data(), S.size(), GQ.data(), PQ.data());
          for (std::size_t q = 0; q < 15; ++q) {
            item_slot_grads(it, &nodes[q], S.data(), S.size(), G1.data(), P1);
            for (std::size_t v = 0; v < per; ++v)
              EXPECT_TRUE(same_bits(GQ[q * per + v], G1[v])) << "row " << row << " node " << q;
            for (std::size_t k = 0; k < K; ++k)
              EXPECT_TRUE(same_bits(PQ[q * K + k], P1[k])) << "row " << row << " node " << q;
          }
        }
        for (std::size_t i = 0; i < S.size(); ++i)
          for (int32_t cat = 0; cat < it.K; ++cat) {
            const double want = item_slot_grad(it, theta, S[i], cat);
            EXPECT_TRUE(same_bits(G[i * std::size_t(it.K) + std::size_t(cat)], want))
                << "row " << row << " slot " << S[i] << " category " << cat << ": "
                << G[i * std::size_t(it.K) + std::size_t(cat)] << " against " << want;
          }
        if (it.family != 2 && it.family != 3 && it.family != 5) continue;
        // Families 2, 3 and 5: every pair's second derivatives too, the
        // slots in either order.
        for (const bool reversed : {false, true}) {
          std::vector<int32_t> T = S;
          if (reversed) std::reverse(T.begin(), T.end());
          const std::size_t n = T.size(), K = std::size_t(it.K);
          std::vector<double> GP(n * K), HP(n * n * K);
          polytomous_slot_derivatives(it, theta, T.data(), n, GP.data(), HP.data());
          for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < K; ++k) {
              EXPECT_TRUE(same_bits(GP[i * K + k], item_slot_grad(it, theta, T[i], int32_t(k))))
                  << "row " << row << " slot " << T[i] << " category " << k;
              for (std::size_t i2 = 0; i2 < n; ++i2)
                EXPECT_TRUE(same_bits(HP[(i * n + i2) * K + k],
                                      item_slot_hess(it, theta, T[i], T[i2], int32_t(k))))
                    << "row " << row << " slots " << T[i] << ", " << T[i2] << " category " << k;
            }
        }
      }
    }
  }
}

}  // namespace
}  // namespace pellam
