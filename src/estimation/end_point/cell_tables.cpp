// cell_tables.cpp: the cell tables of the Hessian products (see products.h):
// the classes' points at a parameter vector, each block's probabilities and
// analytic rho there, the differenced cells and weights, and the blocks'
// second derivatives.
#include "estimation/end_point/products.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "estimation/end_point/setup.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "model/pfuncsc.h"
#include "model/qmultiiter.h"

namespace pellam {

// The model as the products see it (setup.h).
using namespace hessian_model;

namespace {

// The steps of the differences: of the log-probabilities (rho) and of rho
// (the blocks), times max(1, |x|).
constexpr double STEP1 = 1.0e-5;
constexpr double STEP2 = 1.0e-4;

// The level of a group-covariate value as the covariate kernel reads it:
// truncated toward zero, below 1 (and NaN) 0, 11 and more 11 (no effect).
int32_t covariate_level(double v) {
  if (!(v >= 1.0)) return 0;
  if (v >= 11.0) return 11;
  return int32_t(v);
}

// A multilevel scale code: above 0 X(code), below -1 FXCE(-code-1), 0 or
// -1 give 1.0.
double scale_value(std::span<const double> X, int32_t code) {
  return code > 0 || code < -1 ? population_value(X, code) : 1.0;
}

}  // namespace

namespace hessian_model {

// The points at X: false where the weights are not finite or the latent
// correlations form no positive definite matrix.
bool points_at(const Setup& S, std::span<const double> X, Points& P) {
  const int32_t Q = RUNOPT.NQUAD;
  const std::array<double, 150> saved = QUADGR.QNODE;
  const std::array<double, MAX_DIMS> scales = NODE_SCALE;
  const std::size_t np = std::size_t(S.NP);
  P.theta.assign(std::size_t(S.tables) * np * std::size_t(S.D), 0.0);
  P.w.assign(np, 0.0);
  std::array<int32_t, MAX_DIMS + 1> idx{};
  bool ok = true;
  if (S.mode == 2) {
    // The multilevel latent value T = B1 + sum_{d>=2} Bd x_(d-1) + D1 e,
    // Bd = c_d + A(d) u_d, c_d = sum_{t>=2} G(d,t) w_(t-1) + G(d,1), and the
    // weights prod QWGT x MNDFML of the random parts, scaled to the sum of
    // the products.
    P.NB = std::clamp(MLRCOM.MLSIZE1, int32_t(1), kCoefficients);
    P.NGT = std::clamp(MLRCOM.MLSIZE2, int32_t(0), PatternMatrixRecord::SLOTS);
    P.D1 = scale_value(X, D1CODE);
    for (int32_t d = 1; d <= P.NB; ++d) {
      P.A[std::size_t(d - 1)] = random_part_scale(X, d);
      for (int32_t t = 1; t <= std::max(P.NGT, int32_t(1)); ++t)
        P.Gt[std::size_t(d - 1)][std::size_t(t - 1)] =
            population_value(X, PATTERN_MATRIX.at(500 + d, t));
    }
    fill_invert_corrm(X, P.NB, true);
    const std::span<int32_t> k(idx.data(), std::size_t(S.DIMS));
    double product_sum = 0.0, have = 0.0;
    for (int64_t l = 0; l < S.NP; ++l) {
      QMLMULTIITER(int32_t(l + 1), k);
      double w = 1.0;
      for (int32_t d = 0; d < S.DIMS; ++d) w *= QUADGR.QWGT[std::size_t(k[std::size_t(d)] - 1)];
      product_sum += w;
      P.w[std::size_t(l)] = w * MNDFML(std::span<const int32_t>(k.data(), std::size_t(S.DIMS)));
      have += P.w[std::size_t(l)];
    }
    scale_to_sum(P.w, product_sum, have);
    for (std::size_t c = 0; c < S.class_cov.size(); ++c) {
      const std::vector<double>& cv = *S.class_cov[c];
      const auto at = [&](int32_t i) {
        return i >= 1 && std::size_t(i) <= cv.size() ? cv[std::size_t(i - 1)] : std::nan("");
      };
      std::array<double, kCoefficients> cd{}, xd{};
      for (int32_t d = 1; d <= P.NB; ++d) {
        double b = 0.0;
        for (int32_t t = 2; t <= P.NGT; ++t)
          b += P.Gt[std::size_t(d - 1)][std::size_t(t - 1)] * at(P.NB + t - 2);
        b += P.Gt[std::size_t(d - 1)][0];
        cd[std::size_t(d - 1)] = b;
        xd[std::size_t(d - 1)] = d >= 2 ? at(d - 1) : 0.0;
      }
      double* T = P.theta.data() + std::size_t(S.table_of_class[c]) * np;
      for (int64_t l = 0; l < S.NP; ++l) {
        QMLMULTIITER(int32_t(l + 1), k);
        double t = 0.0, b1 = 0.0;
        for (int32_t d = 1; d <= P.NB; ++d) {
          const double b = cd[std::size_t(d - 1)] +
                           QUADGR.QNODE[std::size_t(k[std::size_t(d - 1)] - 1)] *
                               P.A[std::size_t(d - 1)];
          if (d == 1)
            b1 = b;
          else
            t += b * xd[std::size_t(d - 1)];
        }
        T[std::size_t(l)] = t + b1 + QUADGR.QNODE[std::size_t(k[std::size_t(P.NB)] - 1)] * P.D1;
      }
    }
  } else {
    const std::span<int32_t> k(idx.data(), std::size_t(S.DIMS));
    for (int32_t g = 1; g <= S.NGRP; ++g) {
      if (S.mode == 0) {
        group_nodes(X, g, saved);
      } else {
        // The covariate likelihood moves every group's nodes by its mean
        // and SD.
        double mean = 0.0, sd = 1.0;
        GETMEANSD(X, g, mean, sd);
        for (int32_t q = 0; q < std::min(Q, 150); ++q)
          QUADGR.QNODE[std::size_t(q)] = sd * saved[std::size_t(q)] + mean;
      }
      double* T = P.theta.data() + std::size_t(g - 1) * np * std::size_t(S.D);
      for (int64_t l = 0; l < S.NP; ++l) {
        QMULTIITER(int32_t(l + 1), k);
        node_traits(k, S.D, T + std::size_t(l) * std::size_t(S.D));
      }
      QUADGR.QNODE = saved;
      NODE_SCALE = scales;
    }
    for (int64_t l = 0; l < S.NP; ++l) {
      QMULTIITER(int32_t(l + 1), k);
      double w = 1.0;
      for (int32_t d = 0; d < S.DIMS; ++d) w *= QUADGR.QWGT[std::size_t(k[std::size_t(d)] - 1)];
      P.w[std::size_t(l)] = w;
    }
    if (S.mode == 0) ok = density_weights(X, P.w);
  }
  QUADGR.QNODE = saved;
  NODE_SCALE = scales;
  return ok && finite_all(P.w) && finite_all(P.theta);
}

}  // namespace hessian_model

namespace {

// The item terms of item row ROW for a class at X: with covariates, the
// class's covariate terms applied as the covariate kernel applies them,
// SC_SHIFT added to its subject-covariate term; SCALE the factor of the
// trait (the rating scale family with subject covariates).
void class_item_terms(int32_t mode, int32_t row, std::span<const double> X,
                      const std::vector<double>& cv, ItemTerms& it, double& scale,
                      double sc_shift = 0.0) {
  resolve_item(row, X, it);
  scale = 1.0;
  if (mode != 1 || it.family == 0) return;
  const auto at = [&](int32_t i) {
    return i >= 1 && std::size_t(i) <= cv.size() ? cv[std::size_t(i - 1)] : std::nan("");
  };
  int32_t j = row % DATDES.IVB;
  if (j == 0) j = DATDES.IVB;
  const int32_t ni = std::clamp(COVCOM.NICOVT, int32_t(0), int32_t(10));
  const int32_t ns = std::clamp(COVCOM.NSCOVT, int32_t(0), int32_t(10));
  const int32_t ng = std::max(COVCOM.NGCOVT, int32_t(0));
  double IC = 0.0;
  for (int32_t r = 1; r <= ni; ++r) IC += code_value(ITEM_CATEGORY_TABLE.at(j, 2 + r), X) * at(r);
  double SC = ns > 0 ? hessian_model::subject_term(X, cv) : 0.0;
  if (sc_shift != 0.0) SC += sc_shift;
  double GC = 0.0;
  for (int32_t n = 1; n <= ng; ++n) {
    const int32_t l = covariate_level(at(ni + ns + n));
    if (l >= 1 && l <= 10)
      GC += code_value(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)], X);
  }
  add_covariate_terms(it, IC, GC, ns > 0, SC, covariate_slopes(row));
  if (ns > 0 && it.family == 3) scale = 1.0 + SC;
}

}  // namespace

// Defined after the anonymous helpers: the tabulation of one block.
namespace hessian_model {

double subject_term(std::span<const double> X, const std::vector<double>& cv) {
  const int32_t ni = std::clamp(COVCOM.NICOVT, int32_t(0), int32_t(10));
  const int32_t ns = std::clamp(COVCOM.NSCOVT, int32_t(0), int32_t(10));
  double SC = 0.0;
  for (int32_t q = 1; q <= ns; ++q) {
    const int32_t i = ni + q;
    const double v = i >= 1 && std::size_t(i) <= cv.size() ? cv[std::size_t(i - 1)] : std::nan("");
    SC += code_value(COVCOM.SCCODE[std::size_t(q - 1)], X) * v;
  }
  return SC;
}

// The probabilities P(k, l) of a block (K x NP, row stride NPP) at the
// points of its class, and with RHO (K x m x NPP) the analytic rho of its
// slot parameters; false where a probability is not finite.
bool block_table(int32_t mode, int32_t row, int32_t K, int32_t D, int64_t NP, int64_t NPP,
                 std::span<const double> X, const std::vector<double>& cv, const double* theta,
                 const std::vector<std::pair<int32_t, int32_t>>* slots, int32_t m, double* P,
                 double* RHO, double SC_SHIFT) {
  ItemTerms it;
  double scale = 1.0;
  class_item_terms(mode, row, X, cv, it, scale, SC_SHIFT);
  std::array<double, MAX_CATEGORIES> p{};
  std::array<double, MAX_DIMS> th{};
  const std::size_t npp = std::size_t(NPP);
  // A dichotomous item's slot derivatives at a point, of category 1 (those
  // of category 0 their negatives), formed once for both.
  constexpr std::size_t SLOTS = PatternMatrixRecord::SLOTS;
  const bool dichotomous =
      RHO != nullptr && slots != nullptr && it.family == 1 && K == 2 && slots->size() <= SLOTS;
  // Families 2, 3 and 5 likewise, every category's.
  const bool polytomous = RHO != nullptr && slots != nullptr &&
                          (it.family == 2 || it.family == 3 || it.family == 5) &&
                          K == it.K && slots->size() <= SLOTS;
  std::array<int32_t, SLOTS> slot_numbers{};
  std::array<double, SLOTS> g1{};
  std::array<double, SLOTS * MAX_CATEGORIES> gp;  // (written before it is read)
  if (dichotomous || polytomous)
    for (std::size_t i = 0; i < slots->size(); ++i) slot_numbers[i] = (*slots)[i].first;
  for (int64_t l = 0; l < NP; ++l) {
    const double* t = theta + std::size_t(l) * std::size_t(D);
    if (scale != 1.0) {
      for (int32_t d = 0; d < D; ++d) th[std::size_t(d)] = scale * t[d];
      t = th.data();
    }
    item_probs(it, t, std::span<double>(p.data(), std::size_t(K)));
    bool formed = false;
    for (int32_t k = 0; k < K; ++k) {
      const double pk = p[std::size_t(k)];
      if (!std::isfinite(pk)) return false;
      P[std::size_t(k) * npp + std::size_t(l)] = pk;
      if (RHO == nullptr || held_constant(pk)) continue;
      if (dichotomous && !formed) {
        dichotomous_slot_derivatives(it, t, slot_numbers.data(), slots->size(), g1.data(), nullptr);
        formed = true;
      } else if (polytomous && !formed) {
        polytomous_slot_derivatives(it, t, slot_numbers.data(), slots->size(), gp.data(), nullptr);
        formed = true;
      }
      const double sign = k == 0 ? -1.0 : 1.0;
      for (std::size_t i = 0; i < slots->size(); ++i) {
        const auto& [s, a] = (*slots)[i];
        const double g = dichotomous   ? sign * g1[i]
                         : polytomous ? gp[i * std::size_t(K) + std::size_t(k)]
                                      : item_slot_grad(it, t, s, k);
        RHO[(std::size_t(k) * std::size_t(m) + std::size_t(a)) * npp + std::size_t(l)] += g / pk;
      }
    }
  }
  return true;
}

// The analytic second derivatives of the block's slot parameters, summed
// with the weights W(k, l) (row stride NPP) into B (m x m).
void block_slot_hessian(int32_t mode, int32_t row, int32_t K, int32_t D, int64_t NP, int64_t NPP,
                        std::span<const double> X, const std::vector<double>& cv,
                        const double* theta, const std::vector<std::pair<int32_t, int32_t>>& slots,
                        int32_t m, const double* W, std::vector<double>& B) {
  ItemTerms it;
  double scale = 1.0;
  class_item_terms(mode, row, X, cv, it, scale);
  std::array<double, MAX_CATEGORIES> p{};
  std::array<double, MAX_DIMS> th{};
  constexpr std::size_t SLOTS = PatternMatrixRecord::SLOTS;
  std::array<double, SLOTS> gs{};
  // A dichotomous item's derivatives at a point, of category 1 (those of
  // category 0 their negatives), formed once for both.
  const bool dichotomous = it.family == 1 && K == 2 && slots.size() <= SLOTS;
  std::array<int32_t, SLOTS> slot_numbers{};
  for (std::size_t i = 0; i < slots.size() && i < SLOTS; ++i) slot_numbers[i] = slots[i].first;
  std::array<double, SLOTS> g1{};
  std::vector<double> h1(dichotomous ? slots.size() * slots.size() : 0);
  const std::size_t n = slots.size();
  // Families 2, 3 and 5 likewise: every category's, formed once a point.
  const bool polytomous =
      (it.family == 2 || it.family == 3 || it.family == 5) && n <= SLOTS && K == it.K;
  const std::size_t kc = std::size_t(std::max(it.K, 0));
  std::vector<double> gp(polytomous ? n * kc : 0), hp(polytomous ? n * n * kc : 0);
  for (int64_t l = 0; l < NP; ++l) {
    const double* t = theta + std::size_t(l) * std::size_t(D);
    if (scale != 1.0) {
      for (int32_t d = 0; d < D; ++d) th[std::size_t(d)] = scale * t[d];
      t = th.data();
    }
    item_probs(it, t, std::span<double>(p.data(), std::size_t(K)));
    bool formed = false;
    for (int32_t k = 0; k < K; ++k) {
      const double pk = p[std::size_t(k)];
      const double w = W[std::size_t(k) * std::size_t(NPP) + std::size_t(l)];
      if (held_constant(pk) || w == 0.0) continue;
      if (dichotomous && !formed) {
        dichotomous_slot_derivatives(it, t, slot_numbers.data(), n, g1.data(), h1.data());
        formed = true;
      } else if (polytomous && !formed) {
        polytomous_slot_derivatives(it, t, slot_numbers.data(), n, gp.data(), hp.data());
        formed = true;
      }
      const double sign = k == 0 ? -1.0 : 1.0;
      const std::size_t kk = std::size_t(k);
      for (std::size_t i = 0; i < n; ++i)
        gs[i] = dichotomous   ? sign * g1[i]
                : polytomous ? gp[i * kc + kk]
                             : item_slot_grad(it, t, slots[i].first, k);
      // (item_slot_hess is exactly symmetric in its slots: each pair once.)
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t i2 = i; i2 < n; ++i2) {
          const double hk = dichotomous   ? sign * h1[i * n + i2]
                            : polytomous ? hp[(i * n + i2) * kc + kk]
                                         : item_slot_hess(it, t, slots[i].first, slots[i2].first, k);
          const double d = hk / pk - gs[i] * gs[i2] / (pk * pk);
          const std::size_t a = std::size_t(slots[i].second), b = std::size_t(slots[i2].second);
          B[a * std::size_t(m) + b] += w * d;
          if (i2 != i) B[b * std::size_t(m) + a] += w * d;
        }
    }
  }
}

}  // namespace hessian_model

bool HessianProducts::differenced_cells(const Setup& S, std::span<const double> X,
                                        const std::vector<char>& is_slot, Differenced& d) {
  // The parameters no slot carries: which blocks and whether the weights
  // they move, and their rho there, by central differences.
  const int32_t IVB = DATDES.IVB;
  const std::size_t npp = std::size_t(NPP);
  std::vector<int32_t> latent;
  for (int32_t i = 0; i < N; ++i)
    if (!is_slot[std::size_t(i)]) latent.push_back(i);
  // Covariate effects belong to their items.
  std::vector<std::vector<int32_t>> effect_items(static_cast<std::size_t>(N));
  if (mode == 1) {
    const int32_t ni = std::clamp(COVCOM.NICOVT, int32_t(0), int32_t(10));
    for (int32_t j = 1; j <= IVB; ++j) {
      for (int32_t r = 1; r <= ni; ++r)
        if (const int32_t m = entry_of(ITEM_CATEGORY_TABLE.at(j, 2 + r), N); m >= 0)
          effect_items[std::size_t(m)].push_back(j);
      if (j <= 200)
        for (int32_t l = 1; l <= 10; ++l)
          if (const int32_t m = entry_of(
                  COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)], N);
              m >= 0)
            effect_items[std::size_t(m)].push_back(j);
    }
  }
  // The latent correlations of one group whose likelihood entries come
  // from the posterior counts (correlation_gradient): their rho exactly,
  // as the estimators' gradient takes it. A difference of log W erred
  // near r = +-1 on fine grids by far more than the gradient's tolerance.
  const CorrelationCodes codes =
      mode == 0 && S.NGRP == 1 ? analytic_correlation_codes(std::size_t(N)) : CorrelationCodes{};
  std::vector<double> code_rho;
  if (codes.n > 0) {
    Points P0;
    if (!hessian_model::points_at(S, X, P0)) return false;
    code_rho.resize(std::size_t(codes.n) * std::size_t(NP));
    if (!correlation_log_weight_derivatives(X, P0.w, codes, code_rho)) return false;
  }
  const auto analytic = [&](int32_t i) -> const double* {
    for (int32_t c = 0; c < codes.n; ++c)
      if (codes.code[std::size_t(c)] == i + 1)
        return code_rho.data() + std::size_t(c) * std::size_t(NP);
    return nullptr;
  };
  // The subject-covariate effects that may move the items through the
  // classes' term alone (each is taken so where its steps leave the
  // points as they are).
  in_term.assign(std::size_t(N), 0);
  std::vector<char> subject_effect(std::size_t(N), 0);
  const int32_t ns = mode == 1 ? std::clamp(COVCOM.NSCOVT, int32_t(0), int32_t(10)) : 0;
  bool any_term = false;
  for (int32_t q = 1; q <= ns; ++q)
    if (const int32_t m = entry_of(COVCOM.SCCODE[std::size_t(q - 1)], N);
        m >= 0 && !is_slot[std::size_t(m)] && effect_items[std::size_t(m)].empty()) {
      subject_effect[std::size_t(m)] = 1;
      any_term = true;
    }
  Points Px;
  if (any_term && !hessian_model::points_at(S, X, Px)) return false;
  // Per block its rho in the term (K x NPP; empty where not yet formed),
  // and whether the term moves it at all.
  std::vector<std::vector<double>> term_rho(blocks.size());
  std::vector<char> term_moves(blocks.size(), 0);
  std::vector<double> x(X.begin(), X.begin() + N);
  std::vector<double> Pp, Pm;
  // The block's probabilities at XP and XM (their points' trait values
  // THP and THM, the class's term moved by SP and SM) into Pp and Pm;
  // false where they cannot be formed.
  const auto moved_pair = [&](const Block& B, const std::vector<double>& xp,
                              const std::vector<double>& xm, const double* thp, const double* thm,
                              double sp, double sm) {
    const std::vector<double>& cv = cls[std::size_t(B.c)].cov;
    Pp.assign(std::size_t(B.K) * npp, 1.0);
    Pm.assign(std::size_t(B.K) * npp, 1.0);
    const bool a = hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, xp, cv, thp, nullptr,
                                              0, Pp.data(), nullptr, sp);
    const bool bb = hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, xm, cv, thm, nullptr,
                                               0, Pm.data(), nullptr, sm);
    return a && bb;
  };
  // rho (K x NPP) from Pp and Pm, steps +-H apart.
  const auto differenced_rho = [&](std::size_t K, double h) {
    std::vector<double> rho(K * npp, 0.0);
    for (std::size_t e = 0; e < Pp.size(); ++e)
      if (std::size_t(e % npp) < std::size_t(NP)) {
        const double pp = Pp[e], pm = Pm[e];
        rho[e] = held_constant(pp) && held_constant(pm)
                     ? 0.0
                     : (std::log(prob_guard(pp)) - std::log(prob_guard(pm))) / (2.0 * h);
      }
    return rho;
  };
  Points Ppl, Pmi;
  for (const int32_t i : latent) {
    const double h = STEP1 * std::max(1.0, std::abs(X[std::size_t(i)]));
    x[std::size_t(i)] = X[std::size_t(i)] + h;
    const bool okp = hessian_model::points_at(S, x, Ppl);
    x[std::size_t(i)] = X[std::size_t(i)] - h;
    const bool okm = hessian_model::points_at(S, x, Pmi);
    x[std::size_t(i)] = X[std::size_t(i)];
    if (!okp || !okm) return false;
    if (subject_effect[std::size_t(i)] && Ppl.w == Px.w && Pmi.w == Px.w &&
        Ppl.theta == Px.theta && Pmi.theta == Px.theta) {
      in_term[std::size_t(i)] = 1;
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Block& B = blocks[b];
        const std::vector<double>& cv = cls[std::size_t(B.c)].cov;
        const double c = term_coefficient(i, cv);
        if (c == 0.0) continue;
        if (term_rho[b].empty()) {
          const double ht =
              STEP1 * std::max(1.0, std::abs(hessian_model::subject_term(X, cv)));
          const double* theta = theta_of(S, Px, B.c);
          if (!moved_pair(B, x, x, theta, theta, ht, -ht)) return false;
          term_moves[b] = Pp != Pm;
          term_rho[b] = differenced_rho(std::size_t(B.K), ht);
        }
        if (!term_moves[b]) continue;
        Moved mv{int32_t(b), i, term_rho[b]};
        for (double& r : mv.rho) r *= c;
        d.moved.push_back(std::move(mv));
      }
      continue;
    }
    if (const double* exact = analytic(i)) {
      d.wpar.push_back(i);
      for (int64_t l = 0; l < NPP; ++l) d.wrho.push_back(l < NP ? exact[l] : 0.0);
    } else if (Ppl.w != Pmi.w) {
      // A weight of 0 (the end nodes of a Ramsay-curve density) has no
      // logarithm: no row's term holds it.
      d.wpar.push_back(i);
      for (int64_t l = 0; l < NPP; ++l) {
        const double r = l < NP ? (std::log(Ppl.w[std::size_t(l)]) - std::log(Pmi.w[std::size_t(l)])) /
                                      (2.0 * h)
                                : 0.0;
        d.wrho.push_back(std::isfinite(r) ? r : 0.0);
      }
    }
    const std::vector<int32_t>& items_of = effect_items[std::size_t(i)];
    std::vector<double> xp = x, xm = x;
    xp[std::size_t(i)] = X[std::size_t(i)] + h;
    xm[std::size_t(i)] = X[std::size_t(i)] - h;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const Block& B = blocks[b];
      if (!items_of.empty() && std::find(items_of.begin(), items_of.end(), B.j) == items_of.end())
        continue;
      if (!moved_pair(B, xp, xm, theta_of(S, Ppl, B.c), theta_of(S, Pmi, B.c), 0.0, 0.0))
        return false;
      if (Pp == Pm) continue;
      d.moved.push_back(Moved{int32_t(b), i, differenced_rho(std::size_t(B.K), h)});
    }
  }
  for (const Moved& mv : d.moved) blocks[std::size_t(mv.block)].par.push_back(mv.param);
  n_slot_params = 0;
  for (int32_t i = 0; i < N; ++i) n_slot_params += is_slot[std::size_t(i)];
  std::vector<char> used(std::size_t(N), 0);
  for (const Moved& mv : d.moved) used[std::size_t(mv.param)] = 1;
  for (const int32_t i : d.wpar) used[std::size_t(i)] = 1;
  n_latent_params = 0;
  for (const char u : used) n_latent_params += u;
  return true;
}

double HessianProducts::term_coefficient(int32_t i, const std::vector<double>& cv) const {
  const int32_t ni = std::clamp(COVCOM.NICOVT, int32_t(0), int32_t(10));
  const int32_t ns = std::clamp(COVCOM.NSCOVT, int32_t(0), int32_t(10));
  double c = 0.0;
  for (int32_t q = 1; q <= ns; ++q)
    if (entry_of(COVCOM.SCCODE[std::size_t(q - 1)], N) == i) {
      const int32_t r = ni + q;
      c += r >= 1 && std::size_t(r) <= cv.size() ? cv[std::size_t(r - 1)] : std::nan("");
    }
  return c;
}

double HessianProducts::table_doubles(double weights) const {
  const std::size_t npp = std::size_t(NPP);
  std::size_t rho_size = 0;
  for (const Block& B : blocks) rho_size += std::size_t(B.K) * B.par.size() * npp;
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  return double(rho_size) + weights + double(ncells) * double(npp) * 2.0 +
         double(ids) * double(npp) * 2.0 + double(cls.size()) * double(npp) * 2.0;
}

bool HessianProducts::tables_may_fit() const {
  return table_doubles(0.0) <= double(CELL_TABLE_LIMIT);
}

bool HessianProducts::cell_tables(const Setup& S, std::span<const double> X, const Points& P0,
                                  Differenced& d) {
  // The sizes of the tables.
  const std::size_t npp = std::size_t(NPP);
  std::size_t rho_size = 0;
  for (Block& B : blocks) {
    B.rho0 = rho_size;
    rho_size += std::size_t(B.K) * B.par.size() * npp;
  }
  if (table_doubles(double(d.wrho.size())) > double(CELL_TABLE_LIMIT)) return false;

  // The probabilities and analytic rho at X, then the differenced rho.
  rho.assign(rho_size, 0.0);
  prob.assign(std::size_t(ncells) * npp, 1.0);
  for (const Block& B : blocks) {
    if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                    theta_of(S, P0, B.c), &B.slots, int32_t(B.par.size()),
                                    prob.data() + std::size_t(B.cell0) * npp, rho.data() + B.rho0))
      return false;
  }
  for (const Moved& mv : d.moved) {
    const Block& B = blocks[std::size_t(mv.block)];
    const std::size_t m = B.par.size();
    const std::size_t a = std::size_t(std::find(B.par.begin(), B.par.end(), mv.param) - B.par.begin());
    for (int32_t k = 0; k < B.K; ++k)
      std::copy(mv.rho.begin() + std::ptrdiff_t(std::size_t(k) * npp),
                mv.rho.begin() + std::ptrdiff_t(std::size_t(k + 1) * npp),
                rho.begin() + std::ptrdiff_t(B.rho0 + (std::size_t(k) * m + a) * npp));
  }
  if (!finite_all(rho) || !finite_all(d.wrho)) return false;
  rhow = std::move(d.wrho);
  for (Class& C : cls) C.wpar = d.wpar;
  return true;
}

bool HessianProducts::slot_second_derivatives(const Setup& S, std::span<const double> X,
                                              const Points& P0, const std::vector<double>& n_cell) {
  // The blocks' slot parameters: their analytic second derivatives.
  const std::size_t npp = std::size_t(NPP);
  for (Block& B : blocks) {
    const std::size_t m = B.par.size();
    B.B.assign(m * m, 0.0);
    if (B.nslot > 0)
      hessian_model::block_slot_hessian(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                        theta_of(S, P0, B.c), B.slots, int32_t(m),
                                        n_cell.data() + std::size_t(B.cell0) * npp, B.B);
  }
  return true;
}

bool HessianProducts::differenced_second_derivatives(const Setup& S, std::span<const double> X,
                                                     const std::vector<double>& n_cell,
                                                     const std::vector<double>& n_w) {
  // The differenced parameters: the slot parameters' rho differenced in
  // them (the points at X + h e_i and X - h e_i shared by every block),
  // and mixed second differences of log P for each pair of them that a
  // block shares (four points per pair).
  const std::size_t npp = std::size_t(NPP);
  const std::vector<int32_t>& wpar = cls[0].wpar;
  std::vector<int32_t> diffed = wpar;
  for (const Block& B : blocks)
    for (std::size_t a = std::size_t(B.nslot); a < B.par.size(); ++a)
      if (std::find(diffed.begin(), diffed.end(), B.par[a]) == diffed.end())
        diffed.push_back(B.par[a]);
  std::vector<double> step(std::size_t(N), 0.0);
  for (const int32_t i : diffed)
    step[std::size_t(i)] = STEP2 * std::max(1.0, std::abs(X[std::size_t(i)]));
  // Per differenced parameter, the blocks that carry it beyond their slot
  // parameters and its column there, in block order.
  std::vector<std::vector<std::pair<std::size_t, int32_t>>> carried(diffed.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const Block& B = blocks[b];
    for (std::size_t a = std::size_t(B.nslot); a < B.par.size(); ++a) {
      const std::size_t d =
          std::size_t(std::find(diffed.begin(), diffed.end(), B.par[a]) - diffed.begin());
      // (A parameter twice in a block: its first column, as a search finds it.)
      if (carried[d].empty() || carried[d].back().first != b) carried[d].push_back({b, int32_t(a)});
    }
  }
  // Each block that carries both D1 and D2, in block order: FN(b, its
  // column of D1, its column of D2).
  const auto each_shared = [&](std::size_t d1, std::size_t d2, auto fn) {
    auto u = carried[d1].begin(), v = carried[d2].begin();
    while (u != carried[d1].end() && v != carried[d2].end()) {
      if (u->first < v->first) {
        ++u;
      } else if (v->first < u->first) {
        ++v;
      } else {
        if (!fn(u->first, u->second, v->second)) return false;
        ++u;
        ++v;
      }
    }
    return true;
  };
  std::vector<double> x(X.begin(), X.begin() + N);
  std::vector<double> rp, rm, pr;
  // The subject-covariate term's differences per block, formed on first
  // need (in_term): the derivatives of the slot parameters' sums of n rho
  // in it (TERM_SLOTS, nslot values), and the second derivative of the
  // sum of n log P in it (TERM_CURVE; the corners +2h, 0, 0, -2h as a
  // parameter's own pair takes them).
  std::vector<std::vector<double>> term_slots(blocks.size());
  std::vector<double> term_curve(blocks.size(), std::nan(""));
  Points Px;  // the trait values at X, which the term leaves as they are
  Px.theta = theta_at;
  const auto term_step = [&](const Block& B) {
    return STEP2 * std::max(1.0, std::abs(hessian_model::subject_term(
                                     X, cls[std::size_t(B.c)].cov)));
  };
  // The sum of n log P of block B at X, its term moved by SHIFT.
  const auto block_log_sum = [&](const Block& B, double shift, double& sum) {
    pr.assign(std::size_t(B.K) * npp, 1.0);
    if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cls[std::size_t(B.c)].cov,
                                    theta_of(S, Px, B.c), nullptr, 0, pr.data(), nullptr, shift))
      return false;
    sum = 0.0;
    for (int32_t k = 0; k < B.K; ++k) {
      const double* nk = n_cell.data() + std::size_t(B.cell0 + k) * npp;
      const double* p = pr.data() + std::size_t(k) * npp;
      for (int64_t l = 0; l < NP; ++l) sum += nk[l] * std::log(prob_guard(p[l]));
    }
    return true;
  };
  // The derivative of slot parameter A's sum of n rho in block B from its
  // rho at steps +-H (rp, rm).
  const auto slot_rho_change = [&](const Block& B, std::size_t a, double h) {
    const std::size_t m = B.par.size();
    double s = 0.0;
    for (int32_t k = 0; k < B.K; ++k) {
      const double* nk = n_cell.data() + std::size_t(B.cell0 + k) * npp;
      const double* p1 = rp.data() + (std::size_t(k) * m + a) * npp;
      const double* p2 = rm.data() + (std::size_t(k) * m + a) * npp;
      for (int64_t l = 0; l < NP; ++l) s += nk[l] * (p1[l] - p2[l]);
    }
    return s / (2.0 * h);
  };
  const auto form_term_slots = [&](std::size_t b) {
    const Block& B = blocks[b];
    if (!term_slots[b].empty()) return true;
    const std::size_t m = B.par.size(), rs = std::size_t(B.K) * m * npp;
    const std::vector<double>& cv = cls[std::size_t(B.c)].cov;
    const double h = term_step(B);
    rp.assign(rs, 0.0);
    rm.assign(rs, 0.0);
    pr.assign(std::size_t(B.K) * npp, 1.0);
    if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Px, B.c),
                                    &B.slots, int32_t(m), pr.data(), rp.data(), h) ||
        !hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Px, B.c),
                                    &B.slots, int32_t(m), pr.data(), rm.data(), -h))
      return false;
    term_slots[b].assign(std::size_t(B.nslot), 0.0);
    for (std::size_t a = 0; a < std::size_t(B.nslot); ++a) term_slots[b][a] = slot_rho_change(B, a, h);
    return true;
  };
  const auto form_term_curve = [&](std::size_t b) {
    if (!std::isnan(term_curve[b])) return true;
    const Block& B = blocks[b];
    const double h = term_step(B);
    double up = 0.0, mid = 0.0, down = 0.0;
    if (!block_log_sum(B, 2.0 * h, up) || !block_log_sum(B, 0.0, mid) ||
        !block_log_sum(B, -2.0 * h, down))
      return false;
    term_curve[b] = ((up - mid) - (mid - down)) / (4.0 * h * h);
    return std::isfinite(term_curve[b]);
  };
  Points Ppl, Pmi;
  for (std::size_t di = 0; di < diffed.size(); ++di) {
    const int32_t i = diffed[di];
    if (in_term[std::size_t(i)]) {
      for (const auto& [b, col] : carried[di]) {
        Block& B = blocks[b];
        if (B.nslot == 0) continue;
        if (!form_term_slots(b)) return false;
        const double c = term_coefficient(i, cls[std::size_t(B.c)].cov);
        const std::size_t m = B.par.size();
        for (std::size_t a = 0; a < std::size_t(B.nslot); ++a)
          B.B[a * m + std::size_t(col)] = B.B[std::size_t(col) * m + a] = c * term_slots[b][a];
      }
      continue;
    }
    const double h = step[std::size_t(i)];
    x[std::size_t(i)] = X[std::size_t(i)] + h;
    const bool okp = hessian_model::points_at(S, x, Ppl);
    x[std::size_t(i)] = X[std::size_t(i)] - h;
    const bool okm = hessian_model::points_at(S, x, Pmi);
    if (!okp || !okm) return false;
    for (const auto& [b, col] : carried[di]) {
      Block& B = blocks[b];
      if (B.nslot == 0) continue;
      const std::size_t m = B.par.size(), rs = std::size_t(B.K) * m * npp;
      const std::vector<double>& cv = cls[std::size_t(B.c)].cov;
      rp.assign(rs, 0.0);
      rm.assign(rs, 0.0);
      pr.assign(std::size_t(B.K) * npp, 1.0);
      x[std::size_t(i)] = X[std::size_t(i)] + h;
      bool ok =
          hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Ppl, B.c),
                                     &B.slots, int32_t(m), pr.data(), rp.data());
      x[std::size_t(i)] = X[std::size_t(i)] - h;
      ok = ok &&
           hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Pmi, B.c),
                                      &B.slots, int32_t(m), pr.data(), rm.data());
      if (!ok) return false;
      for (std::size_t a = 0; a < std::size_t(B.nslot); ++a)
        B.B[a * m + std::size_t(col)] = B.B[std::size_t(col) * m + a] = slot_rho_change(B, a, h);
    }
    x[std::size_t(i)] = X[std::size_t(i)];
  }
  const std::size_t nw = wpar.size();
  std::vector<double>& Bw = cls[0].Bw;
  Bw.assign(nw * nw, 0.0);
  // The correlations whose rho is exact (differenced_cells): their
  // weights' second derivatives too, which the differences' steps, a
  // twentieth of the way to r = 1 at r 0.996, missed by far.
  const CorrelationCodes codes =
      mode == 0 && S.NGRP == 1 ? analytic_correlation_codes(std::size_t(N)) : CorrelationCodes{};
  std::vector<double> code_B(std::size_t(codes.n) * std::size_t(codes.n));
  if (codes.n > 0) {
    Points P0;
    if (!hessian_model::points_at(S, X, P0) ||
        !correlation_log_weight_curvature(X, P0.w, n_w, codes, code_B))
      return false;
  }
  const auto code_index = [&](int32_t i) {
    for (int32_t c = 0; c < codes.n; ++c)
      if (codes.code[std::size_t(c)] == i + 1) return c;
    return int32_t(-1);
  };
  for (std::size_t d1 = 0; d1 < diffed.size(); ++d1)
    for (std::size_t d2 = d1; d2 < diffed.size(); ++d2) {
      const int32_t i = diffed[d1], i2 = diffed[d2];
      const auto wi = std::find(wpar.begin(), wpar.end(), i),
                 wi2 = std::find(wpar.begin(), wpar.end(), i2);
      const bool weights = wi != wpar.end() && wi2 != wpar.end();
      if (const int32_t c1 = code_index(i), c2 = code_index(i2); weights && c1 >= 0 && c2 >= 0) {
        // (No block carries such a correlation: it moves the weights alone.)
        const std::size_t a = std::size_t(wi - wpar.begin()), a2 = std::size_t(wi2 - wpar.begin());
        Bw[a * nw + a2] = Bw[a2 * nw + a] =
            code_B[std::size_t(c1) * std::size_t(codes.n) + std::size_t(c2)];
        continue;
      }
      if (in_term[std::size_t(i)] && in_term[std::size_t(i2)]) {
        // (Neither moves the weights.)
        const bool formed = each_shared(d1, d2, [&](std::size_t b, int32_t c1, int32_t c2) {
          Block& B = blocks[b];
          if (!form_term_curve(b)) return false;
          const std::vector<double>& cv = cls[std::size_t(B.c)].cov;
          const double v = term_coefficient(i, cv) * term_coefficient(i2, cv) * term_curve[b];
          const std::size_t m = B.par.size();
          B.B[std::size_t(c1) * m + std::size_t(c2)] += v;
          if (c1 != c2) B.B[std::size_t(c2) * m + std::size_t(c1)] += v;
          return true;
        });
        if (!formed) return false;
        continue;
      }
      bool shared = false;
      each_shared(d1, d2, [&](std::size_t, int32_t, int32_t) {
        shared = true;
        return false;
      });
      if (!weights && !shared) continue;
      const double h = step[std::size_t(i)], h2 = step[std::size_t(i2)];
      // The four corners X +- h e_i +- h2 e_i2 (X + 2h, X, X, X - 2h when
      // i = i2), each value signed by the product of its signs.
      double sw = 0.0;
      for (const double s1 : {1.0, -1.0})
        for (const double s2 : {1.0, -1.0}) {
          x[std::size_t(i)] = X[std::size_t(i)] + s1 * h;
          x[std::size_t(i2)] = (i2 == i ? x[std::size_t(i)] : X[std::size_t(i2)]) + s2 * h2;
          if (!hessian_model::points_at(S, x, Ppl)) return false;
          const double sg = s1 * s2;
          if (weights)
            for (int64_t l = 0; l < NP; ++l) {
              const double w = Ppl.w[std::size_t(l)];
              if (w > 0.0) sw += sg * n_w[std::size_t(l)] * std::log(w);
            }
          if (!shared) continue;
          const bool formed = each_shared(d1, d2, [&](std::size_t b, int32_t c1, int32_t c2) {
            Block& B = blocks[b];
            pr.assign(std::size_t(B.K) * npp, 1.0);
            if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x,
                                            cls[std::size_t(B.c)].cov, theta_of(S, Ppl, B.c),
                                            nullptr, 0, pr.data(), nullptr))
              return false;
            double s = 0.0;
            for (int32_t k = 0; k < B.K; ++k) {
              const double* nk = n_cell.data() + std::size_t(B.cell0 + k) * npp;
              const double* p = pr.data() + std::size_t(k) * npp;
              for (int64_t l = 0; l < NP; ++l) s += nk[l] * std::log(prob_guard(p[l]));
            }
            const std::size_t m = B.par.size();
            B.B[std::size_t(c1) * m + std::size_t(c2)] += sg * s / (4.0 * h * h2);
            if (c1 != c2) B.B[std::size_t(c2) * m + std::size_t(c1)] += sg * s / (4.0 * h * h2);
            return true;
          });
          if (!formed) return false;
        }
      x[std::size_t(i)] = X[std::size_t(i)];
      x[std::size_t(i2)] = X[std::size_t(i2)];
      if (weights) {
        const std::size_t a = std::size_t(wi - wpar.begin()), a2 = std::size_t(wi2 - wpar.begin());
        Bw[a * nw + a2] = Bw[a2 * nw + a] = sw / (4.0 * h * h2);
      }
    }
  return true;
}

}  // namespace pellam
