// other_factor.cpp: the items' residual factor and the start from it (see
// other_factor.h).
#include "estimation/other_factor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "model/item_terms.h"
#include "numerics/eigsym.h"

namespace pellam {

namespace {

constexpr int32_t MISSING_CODE = 998;  // responses from here on are missing
constexpr double LOADING_LIMIT = 0.9;
constexpr std::size_t SCORE_PRODUCTS = 500000;  // products of the observed covariances
// The patterns taken at least (all where there are fewer): with 200 items
// SCORE_PRODUCTS alone took every 403rd pattern of 10^4, 25 cases, whose
// correlations of 200 items are noise of eigenvalue 14 (rank 25), and the
// run estimated again from it for nothing (twice the run's instructions).
constexpr std::size_t SCORE_PATTERNS = 1000;
constexpr double LOGISTIC = 1.702;              // the normal ogive's scale in the logistic metric

bool one_trait_model() {
  return FACINF.FACTORS == 1 && FACINF.VARFORM == 0 && GRPCOM.NGRP <= 1 && NCOVT == 0 &&
         MLRCOM.MLFLAG == 0 && MLRCOM.BSP == 0;
}

int32_t slope_slot() { return RUNOPT.MAXCAT + 3; }

}  // namespace

bool residual_factor(std::span<const double> X, std::span<const int32_t> IY, int32_t NPAT,
                     int32_t NITEM, double level, double worth, ResidualFactor& F) {
  F = ResidualFactor{};
  const int32_t Q = RUNOPT.NQUAD;
  if (!one_trait_model() || NITEM < 3 || NITEM > ItemCategoryTable::ITEMS || NPAT < 1 || Q < 2 ||
      Q > int32_t(QUADGR.QNODE.size()))
    return false;
  const std::size_t J = std::size_t(NITEM), np = std::size_t(NPAT);
  if (IY.size() < (J + 1) * np) return false;

  // The expected score of each item at each node, and its mean over the
  // grid's weights.
  std::vector<double> w(static_cast<std::size_t>(Q));
  double wsum = 0.0;
  for (int32_t q = 0; q < Q; ++q) wsum += w[std::size_t(q)] = QUADGR.QWGT[std::size_t(q)];
  if (!(wsum > 0.0)) return false;
  for (double& v : w) v /= wsum;
  std::vector<double> E(J * std::size_t(Q), 0.0), mu(J, 0.0), trait(J, 0.0);
  std::array<double, MAX_CATEGORIES> P{};
  ItemTerms it;
  for (std::size_t j = 0; j < J; ++j) {
    resolve_item(int32_t(j + 1), X, it);
    const int32_t K = std::clamp(it.K, 1, MAX_CATEGORIES);
    const double a = it.family == 3 ? 1.0 : it.family == 5 ? 0.0 : it.a[0];
    trait[j] = std::isfinite(a) ? a / std::sqrt(a * a + LOGISTIC * LOGISTIC) : 0.0;
    for (int32_t q = 0; q < Q; ++q) {
      const double theta = QUADGR.QNODE[std::size_t(q)];
      item_probs(it, &theta, std::span<double>(P).first(std::size_t(K)));
      double e = 0.0;
      for (int32_t k = 1; k < K; ++k) e += double(k) * P[std::size_t(k)];
      E[j * std::size_t(Q) + std::size_t(q)] = e;
      mu[j] += w[std::size_t(q)] * e;
    }
  }

  // The observed means and covariances of the scores (a missing response
  // at the item's mean), packed lower triangle by rows: over every pattern
  // where that costs at most about SCORE_PRODUCTS products f d_j d_k in all
  // (on 10^4 cases of 30 items every pattern had cost 8 % of an L-BFGS-B
  // run; a factor that may hold a maximum of its own stands far above the
  // noise of a thousand cases), else over every stride-th case in the
  // patterns' order, each pattern weighted by its cases taken. (Every
  // stride-th pattern, weighted by its frequency, let a few frequent
  // patterns carry the covariances: on 10^6 cases of 30 items one pattern
  // of 1414 cases held half the weight of 1075 patterns taken, the noise
  // of some four cases, which the residuals' eigenvalue 0.86 passed as a
  // factor, and the run estimated again from it for nothing, 46 % of its
  // instructions.)
  const std::size_t pairs = J * (J + 1) / 2;
  const std::size_t budget = std::max(SCORE_PRODUCTS, SCORE_PATTERNS * pairs);
  const int32_t* freq = IY.data() + J * np;
  std::vector<std::pair<std::size_t, double>> taken;  // (pattern, cases taken)
  if (np * pairs <= budget) {
    taken.reserve(np);
    for (std::size_t p = 0; p < np; ++p)
      if (freq[p] > 0) taken.emplace_back(p, double(freq[p]));
  } else {
    double cases = 0.0;
    for (std::size_t p = 0; p < np; ++p) cases += std::max(freq[p], 0);
    const double stride = std::max(1.0, std::ceil(cases * double(pairs) / double(budget)));
    // The cases at stride/2, 3 stride/2, ... of the patterns' running count.
    double next = std::floor(stride / 2.0), before = 0.0;
    for (std::size_t p = 0; p < np; ++p) {
      const double f = std::max(freq[p], 0);
      before += f;
      double n = 0.0;
      while (next < before) {
        n += 1.0;
        next += stride;
      }
      if (n > 0.0) taken.emplace_back(p, n);
    }
  }
  std::vector<double> m(J, 0.0), n(J, 0.0);
  double W = 0.0;
  for (const auto& [p, f] : taken) {
    W += f;
    for (std::size_t j = 0; j < J; ++j) {
      const int32_t y = IY[j * np + p];
      if (y >= 0 && y < MISSING_CODE) {
        m[j] += f * y;
        n[j] += f;
      }
    }
  }
  if (!(W > 0.0)) return false;
  for (std::size_t j = 0; j < J; ++j) m[j] = n[j] > 0.0 ? m[j] / n[j] : 0.0;
  const std::size_t packed = J * (J + 1) / 2;
  std::vector<double> C(packed, 0.0), d(J, 0.0);
  for (const auto& [p, f] : taken) {
    for (std::size_t j = 0; j < J; ++j) {
      const int32_t y = IY[j * np + p];
      d[j] = y >= 0 && y < MISSING_CODE ? double(y) - m[j] : 0.0;
    }
    // Row j of the lower triangle takes f d_j d_k, k <= j: a contiguous
    // run that the compiler vectorises.
    const double* dk = d.data();
    for (std::size_t j = 0; j < J; ++j) {
      const double wj = f * dk[j];
      double* row = C.data() + j * (j + 1) / 2;
      for (std::size_t k = 0; k <= j; ++k) row[k] += wj * dk[k];
    }
  }
  // R, standardised by the observed SDs: the residual correlations.
  std::vector<double> sd(J, 0.0);
  for (std::size_t j = 0; j < J; ++j) sd[j] = std::sqrt(C[j * (j + 1) / 2 + j] / W);
  std::vector<double> A(packed, 0.0);
  for (std::size_t j = 0, at = 0; j < J; ++j)
    for (std::size_t k = 0; k <= j; ++k, ++at) {
      if (k == j || !(sd[j] > 0.0) || !(sd[k] > 0.0)) continue;
      double model = -mu[j] * mu[k];
      for (int32_t q = 0; q < Q; ++q)
        model += w[std::size_t(q)] * E[j * std::size_t(Q) + std::size_t(q)] *
                 E[k * std::size_t(Q) + std::size_t(q)];
      A[at] = (C[at] / W - model) / (sd[j] * sd[k]);
      if (!std::isfinite(A[at])) return false;
    }

  // The part of R beside the trait the end point has (P R P, P the
  // projection off the unit vector u of the trait's loadings
  // a / sqrt(a^2 + 1.702^2)): a model that misfits every item alike (a
  // curve of another shape) leaves residuals along the trait itself, which
  // no other maximum follows.
  double norm = 0.0;
  for (const double l : trait) norm += l * l;
  if (norm > 0.0) {
    norm = std::sqrt(norm);
    for (double& l : trait) l /= norm;
    const auto at = [](std::size_t j, std::size_t k) {
      return j >= k ? j * (j + 1) / 2 + k : k * (k + 1) / 2 + j;
    };
    std::vector<double> Ru(J, 0.0);
    for (std::size_t j = 0; j < J; ++j)
      for (std::size_t k = 0; k < J; ++k) Ru[j] += A[at(j, k)] * trait[k];
    double uRu = 0.0;
    for (std::size_t j = 0; j < J; ++j) uRu += trait[j] * Ru[j];
    for (std::size_t j = 0; j < J; ++j)
      for (std::size_t k = 0; k <= j; ++k)
        A[at(j, k)] += -trait[j] * Ru[k] - Ru[j] * trait[k] + trait[j] * trait[k] * uRu;
  }

  // Its largest eigenvalue; its eigenvector only where the eigenvalue
  // stands above the noise by WORTH (the vectors cost some six times the
  // values: 128 M instructions of 200 items).
  std::vector<double> values(J), Z(J * J), fv1(J), fv2(J), R = A;
  int32_t ierr = 0;
  EIGSYM(NITEM, NITEM, int32_t(packed), R, values, 0, Z, fv1, fv2, ierr);
  if (ierr != 0 || !std::isfinite(values[0])) return false;
  F.value = values[0];
  F.noise = 2.0 * std::sqrt(double(J) / W) + double(J) / W;
  if (!(F.value > level && F.value > worth * F.noise)) return false;
  EIGSYM(NITEM, NITEM, int32_t(packed), A, values, 1, Z, fv1, fv2, ierr);
  if (ierr != 0 || !std::isfinite(values[0])) return false;
  // The sign that makes most of the weight positive (the trait's direction
  // is the user's choice; a reflected factor is the same maximum).
  double sum = 0.0;
  for (std::size_t j = 0; j < J; ++j) sum += Z[j];
  const double root = std::sqrt(std::max(F.value, 0.0)) * (sum < 0.0 ? -1.0 : 1.0);
  F.loadings.resize(J);
  for (std::size_t j = 0; j < J; ++j)
    F.loadings[j] = std::clamp(Z[j] * root, -LOADING_LIMIT, LOADING_LIMIT);
  return true;
}

int32_t other_factor_start(std::span<const double> X, const ResidualFactor& F,
                           std::vector<double>& Y) {
  Y.assign(X.begin(), X.end());
  const int32_t N = std::min<int32_t>(PARVAL.NFRCE, int32_t(X.size()));
  const auto free_code = [&](int32_t u) { return u >= 1 && u <= N; };
  std::vector<char> moved(std::size_t(std::max(N, 0)), 0);
  const int32_t J = std::min<int32_t>(int32_t(F.loadings.size()), DATDES.IVB);
  int32_t slopes = 0;
  for (int32_t j = 1; j <= J; ++j) {
    const int32_t u = PATTERN_MATRIX.at(j, slope_slot());
    if (!free_code(u) || moved[std::size_t(u - 1)]) continue;
    const int32_t family = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    if (family == 3 || family == 5 || K < 2) continue;  // no slope of the trait's own
    const double l = F.loadings[std::size_t(j - 1)];
    const double a_old = X[std::size_t(u - 1)];
    const double a_new = LOGISTIC * l / std::sqrt(1.0 - l * l);
    Y[std::size_t(u - 1)] = a_new;
    moved[std::size_t(u - 1)] = 1;
    ++slopes;
    const double scale = std::sqrt(LOGISTIC * LOGISTIC + a_new * a_new) /
                         std::sqrt(LOGISTIC * LOGISTIC + a_old * a_old);
    for (int32_t k = 1; k < K && k + 2 < slope_slot(); ++k) {
      const int32_t b = PATTERN_MATRIX.at(j, k + 2);
      if (!free_code(b) || moved[std::size_t(b - 1)]) continue;
      Y[std::size_t(b - 1)] = X[std::size_t(b - 1)] * scale;
      moved[std::size_t(b - 1)] = 1;
    }
  }
  return slopes;
}

}  // namespace pellam
