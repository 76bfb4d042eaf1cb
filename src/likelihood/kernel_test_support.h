// kernel_test_support.h: random models for the tests of the covariate and
// multilevel likelihoods, their gradients and the gradient entry, with the
// central differences that the gradients are checked against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "data/casewords.h"
#include "likelihood/girtfcn.h"
#include "likelihood/likelihood_test_support.h"
#include "likelihood/makefarray.h"
#include "model/pfuncsc.h"
#include "model/qmultiiter.h"

namespace pellam::test {

inline constexpr double kGradTol = 2e-6;  // relative, against central differences

class KernelTest : public LikelihoodTest {
 protected:
  std::mt19937_64 rng{20261213};
  std::uniform_real_distribution<double> U{0.0, 1.0};
  std::vector<double> COV;  // NROW rows by columns
  ProbArray fa, ga;

  // Every group on the standard scale (mean code 0, SD code -1) unless a
  // test frees it.
  void SetUp() override {
    LikelihoodTest::SetUp();
    for (auto& c : GRPCOM.SDCD) c = -1;
  }

  // Items of the given model codes (MAXCAT 3, D dimensions) in every group,
  // each group's rows with their own free codes, the slots the family reads
  // free (the lower asymptote of code 13 only).
  void items(int32_t D, std::initializer_list<int32_t> types, int32_t groups = 1) {
    items(D, std::vector<int32_t>(types), groups);
  }
  void items(int32_t D, const std::vector<int32_t>& types, int32_t groups = 1) {
    layout(3, D, int32_t(types.size()), groups);
    for (int32_t g = 1; g <= groups; ++g) {
      int32_t j = 0;
      for (const int32_t t : types) {
        ++j;
        RandomItem r = random_item(rng, t, 3, D);
        if (t == 4) {
          r.K = 3;
          std::sort(r.slots.begin() + 2, r.slots.begin() + 4);
        }
        item(j, r.type, r.K);
        const int32_t row = (g - 1) * DATDES.IVB + j;
        for (int32_t s = 2; s <= 2 * 3 + D + 3; ++s) put(row, s, r.slots[std::size_t(s - 1)]);
        if (t == 13) put(row, 1, r.slots[0]);
      }
    }
  }
  // NROWS random rows (about one response in eight missing, frequencies 1..4)
  // and NC covariate columns of values drawn by COL(c).
  void random_rows(int32_t nrows, int32_t nc = 0, std::function<double(int32_t)> col = nullptr) {
    for (int32_t p = 0; p < nrows; ++p) {
      std::vector<int32_t> row;
      for (int32_t j = 1; j <= DATDES.IVB; ++j) {
        const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
        row.push_back(U(rng) < 0.125 ? 999 : int32_t(U(rng) * K));
      }
      row.push_back(1 + int32_t(U(rng) * 4));
      rows.push_back(row);
    }
    COV.assign(std::size_t(nrows) * std::size_t(nc), 0.0);
    for (int32_t c = 1; c <= nc; ++c)
      for (int32_t p = 0; p < nrows; ++p)
        COV[std::size_t(c - 1) * std::size_t(nrows) + std::size_t(p)] = col(c);
  }
  // A new free parameter of value V; its code.
  int32_t param(double v) {
    X.push_back(v);
    return int32_t(X.size());
  }
  // farray and garray sized and built at X (models without covariates).
  void tables() {
    size_arrays(fa, ga);
    MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
    MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  }
  // The likelihood entry at X, farray rebuilt first where it is read.
  double entry_F() {
    double F = 0.0;
    if (!fa.v.empty()) MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
    GIRTFCNALL(PARVAL.NFRCE, X, F, IY, COV, fa);
    return F;
  }
  // The lowest category probability of any item row at any point of its
  // group's grid for any row's covariates (no covariates: the first row's
  // empty set): gradients are exact only above the floor 0.001.
  double lowest_probability() {
    const int32_t D = FACINF.FACTORS;
    const int64_t NP = grid_points(RUNOPT.NQUAD, D);
    double lo = 1.0;
    for_each_row([&](int32_t g, int32_t, const std::vector<double>& cv) {
      for (int32_t j = 1; j <= DATDES.IVB; ++j)
        for (int32_t k = 0; k < ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; ++k)
          for (int64_t l = 1; l <= NP; ++l) {
            std::vector<int32_t> idx(static_cast<std::size_t>(D), 1);
            QMULTIITER(int32_t(l), idx);
            lo = std::min(lo, PFUNCSC((g - 1) * DATDES.IVB + j, X, k, cv, idx));
          }
    });
    return lo;
  }
  // Calls VISIT(g, p, cv) for every pattern row p (from 0) of every group g,
  // cv the row's covariate values, with the group's nodes rescaled by its
  // mean and SD at X in QUADGR.QNODE; the nodes are restored afterwards.
  void for_each_row(
      const std::function<void(int32_t, int32_t, const std::vector<double>&)>& visit) {
    const std::vector<double> node0(QUADGR.QNODE.begin(), QUADGR.QNODE.end());
    const int32_t nrow = DATDES.NNN;
    int32_t first = 0;
    for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
      double mean = 0.0, sd = 1.0;
      GETMEANSD(X, g, mean, sd);
      for (int32_t q = 0; q < RUNOPT.NQUAD; ++q)
        QUADGR.QNODE[std::size_t(q)] = sd * node0[std::size_t(q)] + mean;
      for (int32_t p = first; p < first + GRPCOM.NPATG[std::size_t(g - 1)]; ++p) {
        std::vector<double> cv;
        for (int32_t c = 0; c < NCOVT; ++c)
          cv.push_back(COV[std::size_t(c) * std::size_t(nrow) + std::size_t(p)]);
        visit(g, p, cv);
      }
      first += GRPCOM.NPATG[std::size_t(g - 1)];
    }
    std::copy(node0.begin(), node0.end(), QUADGR.QNODE.begin());
  }
  void expect_gradient(const std::vector<double>& G, const std::function<double()>& f,
                       double tol = kGradTol, std::vector<std::size_t> skip = {}) {
    for (std::size_t i = 0; i < X.size(); ++i) {
      if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
      const double want = difference(f, i);
      EXPECT_NEAR(G[i], want, tol * std::max(1.0, std::fabs(want))) << "entry " << i + 1;
    }
  }
};

}  // namespace pellam::test
