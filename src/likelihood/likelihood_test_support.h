// likelihood_test_support.h: a small model and pattern table for the
// likelihood and gradient tests: fresh records, a grid of normal weights,
// items with free slots, a response-pattern table built row by row, and
// central differences in the parameters.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/prob_arrays.h"
#include "model/model_test_support.h"

namespace pellam::test {

// The integral of like(t) over a standard normal trait by 41 points on
// -5..5, for expected pattern frequencies.
template <class Like>
double marginal(Like like) {
  double L = 0.0;
  for (int32_t q = 0; q < 41; ++q) {
    const double t = -5.0 + 0.25 * q;
    L += std::exp(-t * t / 2) * 0.25 / 2.5066282749176025 * like(t);
  }
  return L;
}

class LikelihoodTest : public ModelTest {
 protected:
  std::vector<std::vector<int32_t>> rows;  // responses then frequency
  std::vector<int32_t> IY;

  void SetUp() override {
    ModelTest::SetUp();
    reset_case_words();
    PARMAP = Parmap{};
  }
  void TearDown() override {
    ModelTest::TearDown();
    reset_case_words();
  }

  // Q nodes equally spaced on -RANGE..RANGE, weights the normal density
  // times the spacing.
  void grid(int32_t Q, double range) {
    RUNOPT.NQUAD = Q;
    const double h = 2.0 * range / (Q - 1);
    for (int32_t q = 1; q <= Q; ++q) {
      const double x = -range + (q - 1) * h;
      QUADGR.QNODE[std::size_t(q - 1)] = x;
      QUADGR.QWGT[std::size_t(q - 1)] = std::exp(-x * x / 2.0) / 2.5066282749176025 * h;
    }
  }
  // Finishes the model: NFRCE, every item row in use, and the pattern table
  // (one group unless NPATG is given).
  void finish(std::vector<int32_t> npatg = {}) {
    PARVAL.NFRCE = int32_t(X.size());
    for (auto& u : PARMAP.IUSE) u = 1;
    const int32_t n = int32_t(rows.size());
    const int32_t w = DATDES.IVB + 1;
    DATDES.NNN = n;
    IY.assign(std::size_t(n) * std::size_t(w), 0);
    for (int32_t p = 0; p < n; ++p)
      for (int32_t k = 0; k < w; ++k)
        IY[std::size_t(k) * std::size_t(n) + std::size_t(p)] = rows[std::size_t(p)][std::size_t(k)];
    if (npatg.empty()) npatg = {n};
    GRPCOM.NGRP = int32_t(npatg.size());
    for (std::size_t g = 0; g < npatg.size(); ++g) GRPCOM.NPATG[g] = npatg[g];
  }
  // Central difference of f() (a likelihood of X) in entry i of X.
  template <class Fn>
  double difference(Fn f, std::size_t i, double h = 1e-5) {
    const double x0 = X[i];
    X[i] = x0 + h;
    const double fp = f();
    X[i] = x0 - h;
    const double fm = f();
    X[i] = x0;
    return (fp - fm) / (2 * h);
  }
  // farray and garray sized for the run.
  void size_arrays(ProbArray& fa, ProbArray& ga) {
    const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
    const int64_t NR = int64_t(DATDES.IVB) * GRPCOM.NGRP;
    ASSERT_TRUE(size_prob_array(fa, 0, NR, 0, RUNOPT.MAXCAT, NG));
    ASSERT_TRUE(size_prob_array(ga, 1, NR, regular_slots(), RUNOPT.MAXCAT, NG));
  }
};

}  // namespace pellam::test
