// xtoxd.cpp: the optimizer-vector transform (see xtoxd.h).
#include "estimation/xtoxd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {

namespace {

// Model value of a code: XD(u) when free, else the fixed value.
double model_value(std::span<const double> XD, int32_t u) {
  if (u >= 1)
    return std::size_t(u) <= XD.size() ? XD[std::size_t(u - 1)]
                                       : std::numeric_limits<double>::quiet_NaN();
  if (u == 0) return 0.0;
  if (u == -1) return 1.0;
  const std::size_t i = std::size_t(-u - 2);
  return i < PARVAL.FXCE.size() ? PARVAL.FXCE[i] : std::numeric_limits<double>::quiet_NaN();
}

// The correlations of L L' over D dimensions into XD; with VARIANCES, each
// times the square root of the product of its two variances (the model
// values of the diagonal codes, already in XD), which makes it the
// covariance of a positive definite matrix for any L and positive
// variances: |cov(i,k)| < sqrt(V_i V_k).
void correlations(int32_t D, std::span<const double> X, std::span<double> XD, bool VARIANCES) {
  D = std::clamp(D, 0, 30);
  const auto code = [](int32_t i, int32_t k) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
  };
  const auto ok = [&](int32_t u) { return u >= 1 && std::size_t(u) <= X.size(); };
  const auto Lik = [&](int32_t i, int32_t k) {
    const int32_t u = code(i, k);
    return ok(u) ? X[std::size_t(u - 1)] : 0.0;
  };
  std::array<double, 30> d{};
  for (int32_t i = 1; i <= D; ++i) {
    double s = 1.0;
    for (int32_t k = 1; k < i; ++k) s += Lik(i, k) * Lik(i, k);
    d[std::size_t(i - 1)] = s;
    for (int32_t k = 1; k < i; ++k) {
      const int32_t u = code(i, k);
      if (!ok(u)) continue;
      double v = Lik(i, k);
      for (int32_t m = 1; m < k; ++m) v += Lik(i, m) * Lik(k, m);
      XD[std::size_t(u - 1)] = v;
    }
    for (int32_t k = 1; k < i; ++k) {
      const int32_t u = code(i, k);
      if (!ok(u)) continue;
      XD[std::size_t(u - 1)] /= std::sqrt(d[std::size_t(i - 1)] * d[std::size_t(k - 1)]);
      if (VARIANCES) {
        const double scale = model_value(XD, code(i, i)) * model_value(XD, code(k, k));
        if (scale != 1.0) XD[std::size_t(u - 1)] *= std::sqrt(scale);
      }
    }
  }
}

}  // namespace

void XTOXD(std::span<const double> X, std::span<double> XD) {
  const std::size_t n = std::min({X.size(), XD.size(), std::size_t(std::max(PARVAL.NFRCE, 0))});
  std::copy_n(X.begin(), n, XD.begin());
  const int32_t IVB = DATDES.IVB;
  const int32_t M = RUNOPT.MAXCAT;
  for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
    if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4) continue;
    for (int32_t s = 4; s <= std::min(M + 2, PatternMatrixRecord::SLOTS); ++s) {
      for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
        const int32_t r = (g - 1) * IVB + j;
        if (r > PatternMatrixRecord::ROWS) break;
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (u < 1 || std::size_t(u) > n) continue;
        XD[std::size_t(u - 1)] =
            model_value(XD, PATTERN_MATRIX.at(r, s - 1)) + X[std::size_t(u - 1)];
      }
    }
  }
  if (FACINF.VARFORM != 0 && GRPCOM.NGRP == 1)
    correlations(FACINF.FACTORS, X, XD, MLRCOM.MLFLAG == 0);
  if (MLRCOM.MLFLAG >= 1) correlations(MLRCOM.MLSIZE1, X, XD, false);
}

}  // namespace pellam
