// model_test_support.h: fixture and helpers shared by the response-function
// tests: fresh records, a hand-filled PATTERN MATRIX with free codes into a
// parameter vector, and a table of random items for derivative checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "model/item_terms.h"

namespace pellam::test {

// Relative tolerance of derivative checks against finite differences, with an
// absolute floor for derivatives that vanish.
inline constexpr double kRel = 1e-6;
inline constexpr double kAbs = 1e-9;
// Six-decimal reference values.
inline constexpr double kSixDecimals = 5.1e-7;

inline bool close_rel(double got, double want) {
  return std::fabs(got - want) <= kRel * std::fabs(want) + kAbs;
}

struct RefItem;

class ModelTest : public ::testing::Test {
 protected:
  std::vector<double> X;  // parameter vector; free code n is X[n-1]

  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    X.clear();
  }
  void TearDown() override {
    reset_option_blocks();
    reset_model_records();
  }

  // Layout of the model: MAXCAT, FACTORS, IVB and groups.
  void layout(int32_t M, int32_t D, int32_t ivb, int32_t ngrp = 1) {
    RUNOPT.MAXCAT = M;
    FACINF.FACTORS = D;
    DATDES.IVB = ivb;
    GRPCOM.NGRP = ngrp;
  }
  // Item j's categories and model code.
  void item(int32_t j, int32_t type, int32_t K) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = K;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = type;
    // A rating-scale item here is on every trait, as though its factor
    // lists named them all.
    ITEM_CATEGORY_TABLE.rating_traits[std::size_t(j - 1)] = type == 3 ? ~uint32_t(0) : 0;
  }
  // Slot S of ROW takes a new free parameter of value V.
  int32_t put(int32_t row, int32_t s, double v) {
    X.push_back(v);
    const int32_t code = int32_t(X.size());
    PATTERN_MATRIX.at(row, s) = code;
    return code;
  }
  // Slot S of ROW gets a fixed code (0, -1, or below -1 for FXCE).
  void fix(int32_t row, int32_t s, int32_t code) { PATTERN_MATRIX.at(row, s) = code; }

  // The reference items below as item 1, row 1, with MAXCAT 3 and one
  // dimension: slots c 1, b_1 3, b_2 4, a_1 6, s_1 8, s_2 9, every one free;
  // the trait is node 1.
  void install_ref(const RefItem& r);

  int32_t M() const { return RUNOPT.MAXCAT; }
  int32_t D() const { return FACINF.FACTORS; }
  int32_t slot_b(int32_t k) const { return k + 2; }
  int32_t slot_a(int32_t d) const { return M() + 2 + d; }
  int32_t slot_s(int32_t k) const { return M() + D() + 3 + k; }
  int32_t last_slot() const { return 2 * M() + D() + 3; }
};

// The one-dimensional reference items of the five families.
struct RefItem {
  const char* name;
  int32_t type;
  int32_t K;
  double c, b1, b2, a1, s1, s2, theta;
};
inline constexpr RefItem kRefItems[] = {
    {"dichotomous", 1, 2, 0.2, 0.5, 0.0, 1.3, 0.0, 0.0, 1.0},
    {"partial credit", 2, 3, 0.0, -0.5, 0.5, 1.0, 0.0, 0.0, 1.0},
    {"rating scale", 3, 3, 0.0, -0.5, 0.5, 0.0, 0.2, 0.0, 1.0},
    {"graded", 4, 3, 0.0, -1.0, 1.0, 1.0, 0.0, 0.0, 0.5},
    {"nominal", 5, 3, 0.0, 0.2, -0.3, 0.0, 0.5, 1.5, 1.0},
};
enum RefFamily { kDich, kPC, kRS, kGR, kNR };
inline constexpr int32_t kC = 1, kB1 = 3, kB2 = 4, kA1 = 6, kS1 = 8, kS2 = 9;

inline void ModelTest::install_ref(const RefItem& r) {
  layout(3, 1, 1);
  item(1, r.type, r.K);
  put(1, kC, r.c);
  put(1, kB1, r.b1);
  put(1, kB2, r.b2);
  put(1, kA1, r.a1);
  put(1, kS1, r.s1);
  put(1, kS2, r.s2);
  QUADGR.QNODE[0] = r.theta;
}

// One random item of a table: family, categories, and a value for every slot
// of the row (each slot free, so that a derivative by a slot value is the
// derivative by one entry of the parameter vector).
struct RandomItem {
  int32_t type;
  int32_t K;
  std::vector<double> slots;  // slots[s-1], s = 1 .. 2M+D+3
};

inline RandomItem random_item(std::mt19937_64& rng, int32_t type, int32_t M, int32_t D) {
  std::uniform_real_distribution<double> U(0.0, 1.0);
  RandomItem r;
  r.type = type;
  r.K = type == 1 || type >= 11 ? 2 : 2 + int32_t(U(rng) * double(M - 1));
  r.K = std::min(r.K, M);
  r.slots.assign(std::size_t(2 * M + D + 3), 0.0);
  r.slots[0] = 0.3 * U(rng);                                                           // c
  for (int32_t k = 1; k <= M; ++k) r.slots[std::size_t(k + 1)] = -1.5 + 3.0 * U(rng);  // b_k
  if (type == 4) std::sort(r.slots.begin() + 2, r.slots.begin() + 1 + r.K);  // ordered boundaries
  for (int32_t d = 1; d <= D; ++d) r.slots[std::size_t(M + 1 + d)] = 0.5 + U(rng);  // a_d
  for (int32_t k = 0; k <= M; ++k)
    r.slots[std::size_t(M + D + 2 + k)] = -1.0 + 3.0 * U(rng);  // s_k
  return r;
}

// Five-point central difference of F by the variable V (restored afterwards).
template <class F>
double central_difference(F f, double& v, double h = 1e-3) {
  const double v0 = v;
  v = v0 + 2 * h;
  const double f2 = f();
  v = v0 + h;
  const double f1 = f();
  v = v0 - h;
  const double m1 = f();
  v = v0 - 2 * h;
  const double m2 = f();
  v = v0;
  return (-f2 + 8.0 * f1 - 8.0 * m1 + m2) / (12.0 * h);
}

// Unguarded probability of ROW's category CAT at THETA.
inline double raw_prob(int32_t row, const std::vector<double>& X, int32_t cat,
                       const double* theta) {
  ItemTerms it;
  resolve_item(row, X, it);
  return item_prob_raw(it, theta, cat);
}

// A model of random items, one per listed model code, with every slot free,
// MAXCAT 5 and D dimensions on a grid of 15 nodes on -4 .. 4.
class RandomModelTest : public ModelTest {
 protected:
  std::mt19937_64 rng{987654321};
  std::vector<int32_t> codes_of_row;  // first free code of each row's slots

  void build(int32_t D, std::initializer_list<int32_t> types) {
    SetUp();
    RUNOPT.NQUAD = 15;
    for (int32_t q = 1; q <= 15; ++q)
      QUADGR.QNODE[std::size_t(q - 1)] = -4.0 + (q - 1) * (8.0 / 14.0);
    layout(5, D, int32_t(types.size()));
    int32_t j = 0;
    for (int32_t t : types) {
      ++j;
      const RandomItem r = random_item(rng, t, 5, D);
      item(j, r.type, r.K);
      for (std::size_t s = 1; s <= r.slots.size(); ++s) put(j, int32_t(s), r.slots[s - 1]);
    }
  }
  // Index in X of slot S of ROW.
  std::size_t x_of(int32_t row, int32_t s) const {
    return std::size_t(PATTERN_MATRIX.at(row, s) - 1);
  }
  int32_t categories(int32_t row) const { return ITEM_CATEGORY_TABLE.JITEMC[std::size_t(row - 1)]; }
  std::vector<int32_t> random_nodes() {
    std::uniform_int_distribution<int32_t> node(1, 15);
    std::vector<int32_t> g(static_cast<std::size_t>(D()));
    for (auto& q : g) q = node(rng);
    return g;
  }
};

}  // namespace pellam::test
