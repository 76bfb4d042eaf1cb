// latent_weights.cpp: correlated-normal and Ramsay-curve grid weights and
// the kernel tables of the one-group variants (see latent_weights.h).
#include "likelihood/latent_weights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/pattern_walk.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The packed arrays of CORCOM hold 100 entries: 13 dimensions at most.
constexpr int32_t kMaxCorrDims = 13;

// Sizes table A for the extents given, growing its storage only when it
// holds less; entries keep whatever they held.
bool grow(ProbArray& A, int64_t rows, int64_t slots, int64_t cats, int64_t points) {
  // A slot count of 0 still counts as one layer, so a table without slots gets storage. The
  // extents are written only after the limit check: a refused size leaves A as it was.
  const int64_t n = rows * std::max<int64_t>(slots, 1) * cats * points;
  if (rows < 1 || cats < 1 || points < 1 || n > GRID_ELEMENT_LIMIT) return false;
  A.rows = rows;
  A.slots = slots;
  A.cats = cats;
  A.points = points;
  if (A.v.size() < std::size_t(n)) A.v.resize(std::size_t(n));
  return true;
}

// Ends the run, so code after a failed grow needs no path of its own. The point count is capped at
// INT32_MAX because it is listed as a 32-bit integer.
[[noreturn]] void table_refused(const char* what, int64_t points) {
  rt::write_list(rt::CONSOLE,
                 {std::string_view(what), int32_t(std::min<int64_t>(points, INT32_MAX))});
  rt::stop(1, what);
}

}  // namespace

// Forms the matrix for this X in CORCOM and returns 0 when its inverse can be used. Status 3 means
// a dimension count outside 1 to 13, and 1 a variance or SD that cannot be used; otherwise it is
// the status DPINV gave. The same status stays in CORCOM.IER, which correlation_entries tests
// before it reads the inverse.
int32_t fill_corrm(std::span<const double> X) {
  Corcom& C = CORCOM;
  const int32_t D = FACINF.FACTORS;
  if (D < 1 || D > kMaxCorrDims) {
    C.IER = 3;
    C.determinant = std::numeric_limits<double>::quiet_NaN();
    return C.IER;
  }
  if (latent_variance_scales()) {
    // The variance of the one dimension scales its nodes (GETMEANSD): the
    // density factor is 1, and a variance that is not positive has no
    // density.
    const double V = population_value(X, PATTERN_MATRIX.RPATMX[0]);
    C.CORRM[0] = C.inverse[0] = C.determinant = 1.0;
    // A code past X or FXCE makes V NaN, which fails V > 0.0 and so is reported like a variance
    // that is not positive.
    C.IER = V > 0.0 && std::isfinite(V) ? 0 : 1;
    return C.IER;
  }
  // Traits with variances of their own are read at sqrt(V_d) times the
  // nodes (TraitScales): the weights carry their correlations, each
  // covariance divided by the two SDs.
  const bool scaled = trait_variances_scale();
  std::array<double, kMaxCorrDims> sd{};
  if (scaled && !trait_sds(X, std::span<double>(sd.data(), std::size_t(D)))) {
    C.IER = 1;
    C.determinant = std::numeric_limits<double>::quiet_NaN();
    return C.IER;
  }
  for (int32_t i = 1; i <= D; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const std::size_t k = std::size_t(i * (i - 1) / 2 + j - 1);
      const double value = population_value(X, PATTERN_MATRIX.RPATMX[k]);
      // A covariance of 3 between traits with SDs 2 and 3 becomes the correlation 3 / 6 = 0.5. The
      // scaled diagonal is set to exactly 1 instead of being divided, so rounding cannot move it.
      C.CORRM[k] = !scaled  ? value
                   : i == j ? 1.0
                            : value / (sd[std::size_t(i - 1)] * sd[std::size_t(j - 1)]);
      C.inverse[k] = C.CORRM[k];
    }
  std::array<double, kMaxCorrDims> work{};
  int32_t IER = 0;
  DPINV(D, std::span<double>(C.inverse.data(), C.inverse.size()),
        std::span<double>(work.data(), work.size()), 0.0, C.determinant, IER, 0, "CORRM");
  C.IER = IER;
  return IER;
}

// Multiplies W so that a sum of HAVE becomes WANT: 1 wanted and 0.8 held gives a factor of 1.25. A
// sum that is zero, negative, NaN or infinite leaves W alone, so weights that are all 0 stay 0.
void scale_to_sum(std::span<double> W, double want, double have) {
  if (!(have > 0.0) || !std::isfinite(have) || have == want) return;
  const double c = want / have;
  for (double& w : W) w *= c;
}

// Multiplies each grid weight by the density factor at its point, then restores the sum the
// weights had on entry. W must hold the uncorrelated weights each time, since a second call on the
// same W would apply the factor twice. fill_corrm has to succeed first for the X in use.
void correlated_weights(std::span<double> W) {
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(D));
  double before = 0.0, after = 0.0;
  for (std::size_t l = 1; l <= W.size(); ++l) {
    // Turns the 1-based linear point number into node indices, so W is read here by point number
    // and not in walk order.
    QMULTIITER(int32_t(l), k);
    before += W[l - 1];
    W[l - 1] *= MNDF(k);
    after += W[l - 1];
  }
  scale_to_sum(W, before, after);
}

// One dimension has no off-diagonal entry to differentiate, and with BSP set density_weights takes
// the Ramsay curve and forms no matrix.
bool correlated_traits() {
  return FACINF.FACTORS > 1 && FACINF.VARFORM != 0 && MLRCOM.MLFLAG == 0 && MLRCOM.BSP == 0;
}

// Spreads the packed triangle of CORCOM's inverse into a full symmetric matrix with a stride of D.
// A D out of range or a RINV that is too short returns without writing and without a signal, so
// the caller has to check both.
void correlation_inverse(int32_t D, std::span<double> RINV) {
  if (D < 1 || D > kMaxCorrDims) return;
  const std::size_t n = std::size_t(D);
  if (RINV.size() < n * n) return;
  for (std::size_t k = 1; k <= n; ++k)
    for (std::size_t m = 1; m <= k; ++m) {
      const double v = CORCOM.inverse[k * (k - 1) / 2 + m - 1];
      // With D = 3, packed entry (2, 1) goes to RINV[1] and RINV[3].
      RINV[(m - 1) * n + (k - 1)] = v;
      RINV[(k - 1) * n + (m - 1)] = v;
    }
}

// Collects the free codes that act on the likelihood through off-diagonal entries alone, so that
// the derivative of the weights is their whole derivative. A model outside the conditions gives an
// empty list, which correlation_entries then refuses.
CorrelationCodes analytic_correlation_codes(std::size_t NG) {
  CorrelationCodes C;
  const int32_t D = FACINF.FACTORS;
  if (!correlated_traits() || GRPCOM.NGRP != 1 || D > kMaxCorrDims) return C;
  const auto diagonal = [&](int32_t m) {
    for (int32_t i = 1; i <= D; ++i)
      if (PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)] == m) return true;
    return false;
  };
  // Item patterns hold numbers that pass through PARMAP.renumber, while RPATMX codes index X
  // directly, so the comparison has to use the renumbered value.
  const auto in_items = [&](int32_t m) {
    for (int32_t r = 1; r <= std::min(DATDES.IVB, PatternMatrixRecord::ROWS); ++r)
      for (int32_t s = 1; s <= PatternMatrixRecord::SLOTS; ++s) {
        const int32_t m0 = PATTERN_MATRIX.at(r, s);
        if (m0 >= 1 && m0 <= Parmap::PARAMS && PARMAP.renumber[std::size_t(m0 - 1)] == m)
          return true;
      }
    return false;
  };
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t j = 1; j < i; ++j) {
      const int32_t m = PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + j - 1)];
      // Codes 0, -1 and below are constants with no gradient entry; a code past NG or NFRCE is
      // left out too.
      if (m < 1 || std::size_t(m) > NG || std::size_t(m) > std::size_t(std::max(PARVAL.NFRCE, 0)))
        continue;
      const auto end = C.code.begin() + C.n;
      // A code shared by several correlations is listed once, and entry_terms adds up the terms of
      // all its entries. Codes that are also a variance or an item parameter are dropped, because
      // their derivative has parts that the off-diagonal terms do not cover.
      if (std::find(C.code.begin(), end, m) != end || diagonal(m) || in_items(m)) continue;
      C.code[std::size_t(C.n++)] = m;
    }
  return C;
}

namespace {

// What the log-weight derivatives of the codes of C need at every point:
// R^-1, each off-diagonal entry's place among the codes (-1: none of them)
// and the factor of its u_i u_j. False where CORCOM holds no usable
// inverse or the traits' SDs cannot be formed.
struct CorrelationEntries {
  // The arrays of 78 hold the 13 x 12 / 2 off-diagonal entries of 13 dimensions. Entries of code
  // are positions in the CorrelationCodes list, not parameter numbers, and rinv is packed with
  // stride D even when D is below 13.
  int32_t D = 0;
  std::array<double, kMaxCorrDims * kMaxCorrDims> rinv{};
  std::array<int32_t, 78> code{};
  std::array<double, 78> scale{};
};

bool correlation_entries(std::span<const double> X, const CorrelationCodes& C,
                         CorrelationEntries& E) {
  const int32_t D = FACINF.FACTORS;
  // The inverse comes from CORCOM but the SDs are formed again from X, so fill_corrm must last
  // have run for this same X.
  if (C.n == 0 || CORCOM.IER != 0 || D < 2 || D > kMaxCorrDims) return false;
  std::array<double, kMaxCorrDims> sd{};
  // SDs of 1 make every factor 1 when the traits have no variances of their own, so both cases
  // share the formula below.
  sd.fill(1.0);
  if (trait_variances_scale() && !trait_sds(X, std::span<double>(sd.data(), std::size_t(D))))
    return false;
  E.D = D;
  correlation_inverse(D, E.rinv);
  int32_t entries = 0;
  // Numbers the entries (2, 1), (3, 1), (3, 2) and so on as 0, 1, 2. entry_terms and
  // correlation_log_weight_curvature count in the same order, so the three loops must change
  // together.
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t j = 1; j < i; ++j, ++entries) {
      const int32_t m = PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + j - 1)];
      const auto end = C.code.begin() + C.n;
      const auto at = std::find(C.code.begin(), end, m);
      E.code[std::size_t(entries)] = at == end ? -1 : int32_t(at - C.code.begin());
      // This is the derivative of a correlation by its covariance: SDs of 2 and 3 give 1/6.
      E.scale[std::size_t(entries)] = 1.0 / (sd[std::size_t(i - 1)] * sd[std::size_t(j - 1)]);
    }
  return true;
}

// ADD(c, a) for each off-diagonal entry of code c at grid point L (by
// point number), a = u_i u_j times the entry's factor, u = R^-1 x(L).
template <class Add>
void entry_terms(const CorrelationEntries& E, std::size_t L, Add add) {
  // The derivative of -x'R^-1 x / 2 by the correlation of i and j is u_i u_j. The part from the
  // determinant is the same at every point, so it is left out here: it cancels when the callers
  // subtract the weighted mean.
  const int32_t D = E.D;
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(D));
  std::array<double, kMaxCorrDims> x{}, u{};
  QMULTIITER(int32_t(L), k);
  for (int32_t d = 0; d < D; ++d)
    x[std::size_t(d)] = QUADGR.QNODE[std::size_t(k[std::size_t(d)] - 1)];
  for (int32_t d = 0; d < D; ++d) {
    double v = 0.0;
    for (int32_t e = 0; e < D; ++e)
      v += E.rinv[std::size_t(e) * std::size_t(D) + std::size_t(d)] * x[std::size_t(e)];
    u[std::size_t(d)] = v;
  }
  int32_t e = 0;
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t j = 1; j < i; ++j, ++e) {
      const int32_t c = E.code[std::size_t(e)];
      if (c < 0) continue;
      add(c, u[std::size_t(i - 1)] * u[std::size_t(j - 1)] * E.scale[std::size_t(e)]);
    }
}

}  // namespace

// Writes minus the sum over the points of POST times the derivative of log W. As the weights are
// held to a fixed sum, that derivative is a(l) less the mean of a under W, so W must be the
// weights after correlated_weights. If the entries or the sum of W cannot be used, G is left
// unchanged.
void correlation_gradient(std::span<const double> X, std::span<const double> W,
                          std::span<const double> POST, const CorrelationCodes& C,
                          std::span<double> G) {
  CorrelationEntries E;
  if (!correlation_entries(X, C, E)) return;
  std::array<double, 78> wa{}, pa{};
  double sw = 0.0, sp = 0.0;
  const std::size_t points = std::min(W.size(), POST.size());
  for (std::size_t l = 1; l <= points; ++l) {
    const double w = W[l - 1], p = POST[l - 1];
    sw += w;
    sp += p;
    entry_terms(E, l, [&](int32_t c, double a) {
      wa[std::size_t(c)] += w * a;
      pa[std::size_t(c)] += p * a;
    });
  }
  if (!(sw > 0.0) || !std::isfinite(sw)) return;
  // With pa = 50, sp = 200, wa = 0.1 and sw = 1 the entry is -50 + 200 x 0.1 = -30. It is
  // assigned, not added, which is sound only because analytic_correlation_codes leaves out codes
  // that items use.
  for (int32_t c = 0; c < C.n; ++c)
    G[std::size_t(C.code[std::size_t(c)] - 1)] =
        -pa[std::size_t(c)] + sp * (wa[std::size_t(c)] / sw);
}

// Fills RHO with one run of points per code, code c at point l (0-based) being RHO[c * points +
// l]. The mean is known only after all points are summed, so a second pass subtracts it. A false
// return for the weight sum leaves uncentred terms in RHO, so its contents count only on true.
bool correlation_log_weight_derivatives(std::span<const double> X, std::span<const double> W,
                                        const CorrelationCodes& C, std::span<double> RHO) {
  CorrelationEntries E;
  const std::size_t points = W.size();
  if (RHO.size() < std::size_t(C.n) * points || !correlation_entries(X, C, E)) return false;
  std::array<double, 78> wa{};
  double sw = 0.0;
  // Clearing is needed because entries that share a code add into the same place.
  std::fill(RHO.begin(), RHO.begin() + std::ptrdiff_t(std::size_t(C.n) * points), 0.0);
  for (std::size_t l = 1; l <= points; ++l) {
    const double w = W[l - 1];
    sw += w;
    entry_terms(E, l, [&](int32_t c, double a) {
      wa[std::size_t(c)] += w * a;
      RHO[std::size_t(c) * points + l - 1] += a;
    });
  }
  if (!(sw > 0.0) || !std::isfinite(sw)) return false;
  for (int32_t c = 0; c < C.n; ++c) {
    const double abar = wa[std::size_t(c)] / sw;
    for (std::size_t l = 0; l < points; ++l) RHO[std::size_t(c) * points + l] -= abar;
  }
  return true;
}

// Fills the n x n matrix B with the sum over the points of N times the second derivatives of log
// W. The sign is not turned, unlike in correlation_gradient. B is written only once the sums prove
// usable.
bool correlation_log_weight_curvature(std::span<const double> X, std::span<const double> W,
                                      std::span<const double> N, const CorrelationCodes& C,
                                      std::span<double> B) {
  CorrelationEntries E;
  const std::size_t n = std::size_t(C.n), points = std::min(W.size(), N.size());
  if (B.size() < n * n || !correlation_entries(X, C, E)) return false;
  const std::size_t D = std::size_t(E.D);
  // Per point: E_c u for each code (the entries' s (u_j e_i + u_i e_j)),
  // a_c = u'E_c u / 2 and c(c, c2) = -(E_c u)' R^-1 (E_c2 u).
  std::vector<double> Eu(n * D), a(n), wa(n, 0.0), waa(n * n, 0.0), wc(n * n, 0.0), nc(n * n, 0.0),
      RinvEu(D);
  double sw = 0.0, sn = 0.0;
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), D);
  std::array<double, kMaxCorrDims> x{}, u{};
  for (std::size_t l = 1; l <= points; ++l) {
    QMULTIITER(int32_t(l), k);
    for (std::size_t d = 0; d < D; ++d) x[d] = QUADGR.QNODE[std::size_t(k[d] - 1)];
    for (std::size_t d = 0; d < D; ++d) {
      double v = 0.0;
      for (std::size_t e = 0; e < D; ++e) v += E.rinv[e * D + d] * x[e];
      u[d] = v;
    }
    std::fill(Eu.begin(), Eu.end(), 0.0);
    std::fill(a.begin(), a.end(), 0.0);
    // Counts in the order in which correlation_entries filled E.code and E.scale.
    std::size_t e = 0;
    for (std::size_t i = 1; i < D; ++i)
      for (std::size_t j = 0; j < i; ++j, ++e) {
        const int32_t c = E.code[e];
        if (c < 0) continue;
        const double sc = E.scale[e];
        // Each entry acts on both of its traits. With u = (0.5, 2), entry (2, 1) and factor 1, E_c
        // u is (2, 0.5) and a is 1, which equals u'E_c u / 2.
        Eu[std::size_t(c) * D + i] += sc * u[j];
        Eu[std::size_t(c) * D + j] += sc * u[i];
        a[std::size_t(c)] += sc * u[i] * u[j];
      }
    const double w = W[l - 1], m = N[l - 1];
    sw += w;
    sn += m;
    for (std::size_t c = 0; c < n; ++c) {
      wa[c] += w * a[c];
      for (std::size_t d = 0; d < D; ++d) {
        double v = 0.0;
        // R^-1 E_c u is formed once per code and used for every c2.
        for (std::size_t f = 0; f < D; ++f) v += E.rinv[f * D + d] * Eu[c * D + f];
        RinvEu[d] = v;
      }
      for (std::size_t c2 = 0; c2 < n; ++c2) {
        double q = 0.0;
        for (std::size_t d = 0; d < D; ++d) q += Eu[c2 * D + d] * RinvEu[d];
        waa[c * n + c2] += w * a[c] * a[c2];
        wc[c * n + c2] -= w * q;
        nc[c * n + c2] -= m * q;
      }
    }
  }
  if (!(sw > 0.0) || !std::isfinite(sw)) return false;
  // d2 log W(l) = c(l) - (the mean of c + the covariance of a and a2 under W / sum W).
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t c2 = 0; c2 < n; ++c2) {
      // For one code with sw = 1, wc = -2, waa = 0.5 and wa = 0.5 the mean is -2 + 0.5 - 0.25 =
      // -1.75; with sn = 100 and nc = -180, B is -180 + 175 = -5.
      const double mean = wc[c * n + c2] / sw + waa[c * n + c2] / sw - (wa[c] / sw) * (wa[c2] / sw);
      B[c * n + c2] = nc[c * n + c2] - sn * mean;
    }
  return true;
}

// Turns the density RCURVE leaves in W into grid weights whose sum is that of QWGT. What W held on
// entry is overwritten for the first Q nodes, and entries past Q are not touched.
void ramsay_weights(std::span<const double> X, std::span<double> W) {
  const int32_t Q = std::clamp(RUNOPT.NQUAD, 0, int32_t(std::min(W.size(), QUADGR.QNODE.size())));
  // Settings RCURVE cannot use leave the density at 0: every pattern then
  // has likelihood 0 and F is +infinity, never a value from stale weights.
  std::fill(W.begin(), W.begin() + Q, 0.0);
  RCURVE(X, Q, std::span<const double>(QUADGR.QNODE.data(), std::size_t(Q)), W.first(std::size_t(Q)));
  double before = 0.0, after = 0.0;
  for (int32_t q = 0; q < Q; ++q) {
    const double x = QUADGR.QNODE[std::size_t(q)];
    // Dividing by exp(-x^2/2) takes the normal shape out of the quadrature weight, so that the
    // curve's density stands in its place. A constant factor common to all nodes cancels in the
    // rescaling below.
    W[std::size_t(q)] =
        W[std::size_t(q)] * QUADGR.QWGT[std::size_t(q)] * 2.5066282749176025 / std::exp(-0.5 * x * x);
    before += QUADGR.QWGT[std::size_t(q)];
    after += W[std::size_t(q)];
  }
  scale_to_sum(W.first(std::size_t(Q)), before, after);
}

// Adjusts W to the latent density of this X. The correlated route multiplies what W holds, so the
// caller must supply fresh base weights. False means the matrix could not be used, and W is then
// unchanged; with VARFORM 0 and no Ramsay curve W is also unchanged, but the result is true.
bool density_weights(std::span<const double> X, std::span<double> W) {
  if (MLRCOM.BSP != 0) {
    if (FACINF.FACTORS != 1) variant_not_available("A RAMSAY-CURVE DENSITY ON SEVERAL DIMENSIONS");
    ramsay_weights(X, W);
    return true;
  }
  if (FACINF.VARFORM == 0) return true;
  // The correlated factor is formed from the matrix of this X whatever the
  // number of dimensions (one dimension included), never from what an
  // earlier evaluation left in CORCOM.
  if (fill_corrm(X) != 0) return false;
  correlated_weights(W);
  return true;
}

void tabulate_kernel(std::span<const double> X, int64_t points, bool SLOTS) {
  KernelTables& T = KERNEL_TABLES;
  const int32_t IVB = DATDES.IVB;
  const int32_t M = std::max(RUNOPT.MAXCAT, 1);
  const int32_t R = regular_slots();
  if (!grow(T.f, IVB, 0, M, points))
    table_refused("error: couldn't allocate memory for farray:", points);
  if (SLOTS && !grow(T.g, IVB, R, M, points))
    table_refused("error: couldn't allocate memory for garray:", points);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(D));
  std::array<double, MAX_DIMS> theta{};
  std::array<double, MAX_CATEGORIES> prob{};
  // The object is not named again, so any effect it has comes from its construction and lifetime:
  // keep it in scope around the loops that call node_traits.
  const TraitScales scales(X);
  ItemTerms it;
  ProbArray& f = T.f;
  ProbArray& g = T.g;
  for (int32_t j = 1; j <= IVB; ++j) {
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
    // The cap keeps c within both the prob buffer and the category extent given to grow.
    const int32_t K = std::min({ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES, M});
    if (K < 1) continue;
    // The item's parameters do not depend on the point, so they are resolved once, outside the
    // point loop.
    resolve_item(j, X, it);
    for (int64_t l = 1; l <= points; ++l) {
      QMULTIITER(int32_t(l), k);
      node_traits(k, D, theta.data());
      item_probs(it, theta.data(), std::span<double>(prob.data(), std::size_t(K)));
      for (int32_t c = 1; c <= K; ++c) f.f(j, c, l) = prob[std::size_t(c - 1)];
      if (!SLOTS) continue;
      for (int32_t s = 1; s <= R; ++s) {
        if (PATTERN_MATRIX.at(j, s) <= 0) continue;
        // Table categories count from 1 but item_slot_grad takes them from 0, hence c - 1.
        for (int32_t c = 1; c <= K; ++c) g.g(j, s, c, l) = item_slot_grad(it, theta.data(), s, c - 1);
      }
    }
  }
}

// Adds the item-by-slot sums into the gradient by parameter number. Slots that share a parameter
// add up, so G has to be cleared before the first contribution.
void scatter_one_group(std::span<double> G, std::span<const double> GSUM, int32_t IVB, int32_t R) {
  for (int32_t j = 1; j <= IVB; ++j) {
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
    for (int32_t s = 1; s <= R; ++s) {
      const int32_t m0 = PATTERN_MATRIX.at(j, s);
      if (m0 <= 0 || m0 > Parmap::PARAMS) continue;
      const int32_t m = PARMAP.renumber[std::size_t(m0 - 1)];
      // GSUM is stored by columns of IVB items: with IVB = 10, slot 2 of item 3 is at 10 + 2 = 12.
      if (m >= 1 && std::size_t(m) <= G.size())
        G[std::size_t(m - 1)] += GSUM[std::size_t(s - 1) * std::size_t(IVB) + std::size_t(j - 1)];
    }
  }
}

// Tabulates the probabilities without derivatives, then walks the patterns over the table.
// GRID_SCRATCH.W and GRID_SCRATCH.order must already hold at least POINTS entries for this X, as
// nothing here forms them.
void kernel_likelihood(std::span<const double> X, int64_t points, std::span<const int32_t> IY,
                       double& F) {
  tabulate_kernel(X, points, false);
  const ProbArray& f = KERNEL_TABLES.f;
  const GridScratch& S = GRID_SCRATCH;
  // The data pointer is taken after tabulate_kernel, which may move the storage when it grows the
  // table.
  const WalkTable T{f.v.data(), nullptr, f.rows, 0, f.cats, f.points};
  F = 0.0;
  walk_likelihood(T, std::span<const double>(S.W).first(std::size_t(points)),
                  std::span<const int64_t>(S.order).first(std::size_t(points)), IY, DATDES.NNN,
                  DATDES.IVB, 1, DATDES.NNN, 0, F);
}

// Needs the same prepared GRID_SCRATCH as kernel_likelihood. The walk sums by item and slot into
// S.gsum, and scatter_one_group then adds those sums to G without clearing it. A POST that is not
// null is resized to POINTS and zeroed before the walk receives it.
void kernel_gradient(std::span<const double> X, int64_t points, std::span<const int32_t> IY,
                     std::span<double> G, std::vector<double>* POST) {
  tabulate_kernel(X, points, true);
  const int32_t IVB = DATDES.IVB;
  const int32_t R = regular_slots();
  const ProbArray& f = KERNEL_TABLES.f;
  const ProbArray& g = KERNEL_TABLES.g;
  GridScratch& S = GRID_SCRATCH;
  // The work space is shared between calls, so the sums of an earlier one must be wiped.
  S.gsum.assign(std::size_t(IVB) * std::size_t(R), 0.0);
  const WalkTable T{f.v.data(), g.v.data(), f.rows, g.slots, f.cats, f.points};
  if (POST != nullptr) POST->assign(std::size_t(points), 0.0);
  walk_gradient(T, std::span<const double>(S.W).first(std::size_t(points)),
                std::span<const int64_t>(S.order).first(std::size_t(points)), IY, DATDES.NNN, IVB,
                1, DATDES.NNN, 0, R, S.gsum, IVB, nullptr, POST != nullptr ? POST->data() : nullptr);
  scatter_one_group(G, S.gsum, IVB, R);
}

// Zeroes the first NFRCE entries at most; later entries of G keep their values, and a negative
// NFRCE clears nothing.
void clear_gradient(std::span<double> G) {
  const std::size_t n = std::min(G.size(), std::size_t(std::max(PARVAL.NFRCE, 0)));
  std::fill(G.begin(), G.begin() + std::ptrdiff_t(n), 0.0);
}

}  // namespace pellam
