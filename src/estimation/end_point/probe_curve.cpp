// probe_curve.cpp: the probe of a Ramsay curve that runs off (see
// probes.h).
#include "estimation/end_point/probes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "estimation/end_point/probe_steps.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"

namespace pellam {

namespace {

// The part of the log weight of grid point Q (of QN, at X) that the
// curve's density leaves: log(QWGT(q) 2.5066282749176025 / exp(-x^2 / 2)),
// -infinity at the ends (where the density is 0) and where QWGT is 0.
double curve_point_base(std::size_t q, std::size_t QN, double x) {
  if (q == 0 || q + 1 >= QN || !(QUADGR.QWGT[q] > 0.0)) return -HUGE_VAL;
  return std::log(QUADGR.QWGT[q] * 2.5066282749176025 / std::exp(-0.5 * x * x));
}

// The Ramsay curve with the items held: F(b) = -sum_p f_p log sum_q
// L(p, q) w_q(b) over the pattern rows p (frequency f_p) and the grid
// points q, L(p, q) the product of the row's item probabilities at q as
// the walk takes them (prob_guard), w the curve's weights. The log of the
// curve's density at q is the trapezoid integral of its spline, linear in
// the coefficients b: sum_k D(q, k) b_k; the weights are the density
// times QWGT(q) 2.5066282749176025 / exp(-x_q^2 / 2) over the interior
// points (the density is 0 at the ends), scaled to QWGT's sum, so that
//   log w_q = base_q + (D b)_q - log sum_r exp(base_r + (D b)_r),
// an exponential family in b: d log w_q / db = D_q - Dbar, Dbar the
// weights' mean row, and
//   dF/db = -sum_q (n_q - N w_q) D_q,
//   d2F/db2 = N Cov_w(D) - sum_q n_q D_q D_q' + sum_p f_p m_p m_p',
// n_q = sum_p f_p post(p, q) the rows' expected counts at q, N their sum,
// m_p = sum_q post(p, q) D_q. Each row's L is held divided by its largest
// point (its log apart), so that no row underflows.
class HeldItemsCurve {
 public:
  bool build(std::span<const double> X, std::span<const int32_t> IY, const ProbArray& FARRAY);
  std::size_t coefficients() const { return K; }
  // The log weights at b (every point; -infinity at the ends and at the
  // point OFF, when given).
  void log_weights(std::span<const double> b, std::span<double> lw,
                   std::size_t OFF = std::size_t(-1)) const;
  double value(std::span<const double> b) const;
  // F at b with the weight taken off the point OFF (the others scaled to
  // the whole).
  double value_without(std::span<const double> b, std::size_t OFF) const;
  // F at b, its gradient G and Hessian H (K x K).
  double derivatives(std::span<const double> b, std::span<double> G, std::span<double> H) const;
  std::vector<double> b0;     // X's coefficients
  std::vector<int32_t> code;  // their parameter numbers (1-based)
  std::vector<double> D;      // Q x K, D(q, k) at q K + k

 private:
  std::size_t Q = 0, K = 0, P = 0;
  std::vector<double> base;  // per point; -infinity at the ends
  std::vector<double> L;     // P x Q, each row over its largest
  std::vector<double> logtop, freq;
  mutable std::vector<double> lw, w, post, m;
  double mass = 0.0;  // QWGT's sum, the weights' sum
  double rows_value(std::span<const double> b, bool posterior,
                    std::size_t off = std::size_t(-1)) const;
};

bool HeldItemsCurve::build(std::span<const double> X, std::span<const int32_t> IY,
                           const ProbArray& FARRAY) {
  const int32_t N = PARVAL.NFRCE, NPAT = DATDES.NNN, IVB = DATDES.IVB;
  if (MLRCOM.BSP == 0 || FACINF.FACTORS != 1 || std::max(GRPCOM.NGRP, 1) != 1 || NCOVT != 0 ||
      MLRCOM.MLFLAG != 0 || RUNOPT.NQUAD < 3 || NPAT < 1 || IVB < 1 || FARRAY.points < RUNOPT.NQUAD)
    return false;
  Q = std::size_t(std::min(RUNOPT.NQUAD, int32_t(QUADGR.QNODE.size())));
  K = std::size_t(std::clamp(MLRCOM.KNOTS, 0, int32_t(MLRCOM.IKNOTS.size())));
  if (K < 1) return false;
  code.resize(K);
  b0.resize(K);
  for (std::size_t k = 0; k < K; ++k) {
    code[k] = MLRCOM.IKNOTS[k];
    if (code[k] < 1 || code[k] > N || std::size_t(code[k]) > X.size()) return false;
    b0[k] = X[std::size_t(code[k] - 1)];
  }
  // D: the spline of each unit coefficient, integrated by trapezoids.
  const std::span<const double> nodes(QUADGR.QNODE.data(), Q);
  std::vector<double> unit(X.begin(), X.end()), s(Q);
  for (const int32_t c : code) unit[std::size_t(c - 1)] = 0.0;
  D.assign(Q * K, 0.0);
  for (std::size_t k = 0; k < K; ++k) {
    unit[std::size_t(code[k] - 1)] = 1.0;
    if (!rcurve_spline(unit, int32_t(Q), nodes, s)) return false;
    unit[std::size_t(code[k] - 1)] = 0.0;
    for (std::size_t q = 1; q < Q; ++q)
      D[q * K + k] = D[(q - 1) * K + k] + (s[q] + s[q - 1]) / 2.0 * (nodes[q] - nodes[q - 1]);
  }
  mass = 0.0;
  base.assign(Q, -HUGE_VAL);
  for (std::size_t q = 0; q < Q; ++q) {
    mass += QUADGR.QWGT[q];
    base[q] = curve_point_base(q, Q, nodes[q]);
  }
  if (!(mass > 0.0)) return false;
  // The rows' likelihoods at the points.
  P = std::size_t(NPAT);
  L.assign(P * Q, 0.0);
  logtop.assign(P, 0.0);
  freq.assign(P, 0.0);
  std::vector<double> logL(Q);
  for (std::size_t p = 0; p < P; ++p) {
    freq[p] = std::max(IY[std::size_t(IVB) * P + p], 0);
    std::fill(logL.begin(), logL.end(), 0.0);
    for (int32_t j = 1; j <= IVB; ++j) {
      if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
      const int32_t y = IY[std::size_t(j - 1) * P + p];
      if (y < 0 || y >= ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] || y >= FARRAY.cats)
        continue;
      for (std::size_t q = 0; q < Q; ++q)
        logL[q] += std::log(prob_guard(FARRAY.f(j, y + 1, int64_t(q) + 1)));
    }
    double top = -HUGE_VAL;
    for (std::size_t q = 0; q < Q; ++q) top = std::max(top, logL[q]);
    if (!std::isfinite(top)) return false;
    logtop[p] = top;
    for (std::size_t q = 0; q < Q; ++q) L[p * Q + q] = std::exp(logL[q] - top);
  }
  lw.resize(Q);
  w.resize(Q);
  post.resize(P * Q);
  m.resize(K);
  return true;
}

void HeldItemsCurve::log_weights(std::span<const double> b, std::span<double> out,
                                 std::size_t OFF) const {
  double top = -HUGE_VAL;
  for (std::size_t q = 0; q < Q; ++q) {
    double y = q == OFF ? -HUGE_VAL : base[q];
    if (std::isfinite(y))
      for (std::size_t k = 0; k < K; ++k) y += D[q * K + k] * b[k];
    out[q] = y;
    top = std::max(top, y);
  }
  double sum = 0.0;
  for (std::size_t q = 0; q < Q; ++q) sum += std::exp(out[q] - top);
  const double shift = top + std::log(sum) - std::log(mass);
  for (std::size_t q = 0; q < Q; ++q) out[q] -= shift;
}

double HeldItemsCurve::rows_value(std::span<const double> b, bool posterior,
                                  std::size_t off) const {
  log_weights(b, lw, off);
  for (std::size_t q = 0; q < Q; ++q) w[q] = std::exp(lw[q]);
  double F = 0.0;
  for (std::size_t p = 0; p < P; ++p) {
    if (!(freq[p] > 0.0)) continue;
    const double* row = L.data() + p * Q;
    double sum = 0.0;
    for (std::size_t q = 0; q < Q; ++q) sum += row[q] * w[q];
    if (!(sum > 0.0)) return HUGE_VAL;
    F -= freq[p] * (logtop[p] + std::log(sum));
    if (posterior)
      for (std::size_t q = 0; q < Q; ++q) post[p * Q + q] = row[q] * w[q] / sum;
  }
  return F;
}

double HeldItemsCurve::value(std::span<const double> b) const { return rows_value(b, false); }

double HeldItemsCurve::value_without(std::span<const double> b, std::size_t OFF) const {
  return rows_value(b, false, OFF);
}

double HeldItemsCurve::derivatives(std::span<const double> b, std::span<double> G,
                                   std::span<double> H) const {
  const double F = rows_value(b, true);
  std::vector<double> n(Q, 0.0), bar(K, 0.0);
  double total = 0.0;
  std::fill(H.begin(), H.begin() + std::ptrdiff_t(K * K), 0.0);
  for (std::size_t p = 0; p < P; ++p) {
    if (!(freq[p] > 0.0)) continue;
    std::fill(m.begin(), m.end(), 0.0);
    for (std::size_t q = 0; q < Q; ++q) {
      const double pq = post[p * Q + q];
      n[q] += freq[p] * pq;
      for (std::size_t k = 0; k < K; ++k) m[k] += pq * D[q * K + k];
    }
    for (std::size_t a = 0; a < K; ++a)
      for (std::size_t c = 0; c < K; ++c) H[a * K + c] += freq[p] * m[a] * m[c];
    total += freq[p];
  }
  const double share = total / mass;  // N w_q = share times the weight
  for (std::size_t q = 0; q < Q; ++q)
    for (std::size_t k = 0; k < K; ++k) bar[k] += w[q] / mass * D[q * K + k];
  for (std::size_t k = 0; k < K; ++k) G[k] = 0.0;
  for (std::size_t q = 0; q < Q; ++q) {
    const double nw = share * w[q];
    for (std::size_t k = 0; k < K; ++k) G[k] -= (n[q] - nw) * D[q * K + k];
    for (std::size_t a = 0; a < K; ++a)
      for (std::size_t c = 0; c < K; ++c) H[a * K + c] += (nw - n[q]) * D[q * K + a] * D[q * K + c];
  }
  for (std::size_t a = 0; a < K; ++a)
    for (std::size_t c = 0; c < K; ++c) H[a * K + c] -= total * bar[a] * bar[c];
  return F;
}

// Newton steps on F(b) within the plane c'b = c'b1 through B (on entry a
// point of it, on return the lowest point found), the Hessian's
// curvatures taken at their size; the value there.
double plane_minimum(const HeldItemsCurve& curve, std::span<const double> c, std::vector<double>& B,
                     double rounding) {
  const std::size_t K = curve.coefficients();
  // Z: an orthonormal basis of the plane's directions, the last K - 1
  // columns of the Householder reflection that takes c to the first axis.
  double cc = 0.0;
  for (std::size_t k = 0; k < K; ++k) cc += c[k] * c[k];
  const double cn = std::sqrt(cc);
  std::vector<double> v(c.begin(), c.begin() + std::ptrdiff_t(K));
  v[0] += v[0] >= 0.0 ? cn : -cn;
  double vv = 0.0;
  for (const double e : v) vv += e * e;
  const std::size_t M = K - 1;
  std::vector<double> Z(K * M, 0.0);  // column j at j K
  for (std::size_t j = 0; j < M; ++j)
    for (std::size_t k = 0; k < K; ++k)
      Z[j * K + k] = (k == j + 1 ? 1.0 : 0.0) - (vv > 0.0 ? 2.0 * v[k] * v[j + 1] / vv : 0.0);
  std::vector<double> G(K), H(K * K), gz(M), hz(M * M), eval, V, d(K), trial(K);
  double F = curve.derivatives(B, G, H);
  for (int32_t it = 0; it < 60 && M > 0 && std::isfinite(F); ++it) {
    for (std::size_t a = 0; a < M; ++a) {
      double s = 0.0;
      for (std::size_t k = 0; k < K; ++k) s += Z[a * K + k] * G[k];
      gz[a] = s;
    }
    for (std::size_t a = 0; a < M; ++a)
      for (std::size_t e = 0; e < M; ++e) {
        double s = 0.0;
        for (std::size_t k = 0; k < K; ++k)
          for (std::size_t l = 0; l < K; ++l) s += Z[a * K + k] * H[k * K + l] * Z[e * K + l];
        hz[e * M + a] = s;
      }
    symmetric_eigen(int32_t(M), hz, eval, V);
    double top = 0.0;
    for (const double e : eval) top = std::max(top, std::abs(e));
    const double floor = 1.0e-10 * top + 1.0e-300;
    std::fill(d.begin(), d.end(), 0.0);
    double slope = 0.0;
    for (std::size_t e = 0; e < M; ++e) {
      double vg = 0.0;
      for (std::size_t a = 0; a < M; ++a) vg += V[e * M + a] * gz[a];
      const double t = -vg / std::max(std::abs(eval[e]), floor);
      slope += vg * t;
      for (std::size_t a = 0; a < M; ++a)
        for (std::size_t k = 0; k < K; ++k) d[k] += t * V[e * M + a] * Z[a * K + k];
    }
    if (!(slope < 0.0)) break;
    double f = HUGE_VAL;
    for (double t = 1.0; t > 1.0e-9; t *= 0.5) {
      for (std::size_t k = 0; k < K; ++k) trial[k] = B[k] + t * d[k];
      f = curve.value(trial);
      if (f < F + 1.0e-4 * t * slope) break;
    }
    if (!(f < F)) break;
    const double gain = F - f;
    B = trial;
    F = curve.derivatives(B, G, H);
    if (gain < 1.0e-3 * rounding) break;
  }
  return F;
}

}  // namespace

std::vector<double> curve_log_shares(std::span<const double> X) {
  if (MLRCOM.BSP == 0 || RUNOPT.NQUAD < 3) return {};
  const std::size_t Q = std::size_t(std::min(RUNOPT.NQUAD, int32_t(QUADGR.QNODE.size())));
  const std::span<const double> nodes(QUADGR.QNODE.data(), Q);
  std::vector<double> s(Q), out(Q, -HUGE_VAL);
  if (!rcurve_spline(X, int32_t(Q), nodes, s)) return {};
  // log w_q = W_q + log(QWGT_q 2.5066282749176025 / exp(-x_q^2 / 2)) less
  // the log of their sum over the interior points, W the trapezoid
  // integral of the spline.
  double W = 0.0, top = -HUGE_VAL, mass = 0.0;
  for (std::size_t q = 0; q < Q; ++q) {
    if (q > 0) W += (s[q] + s[q - 1]) / 2.0 * (nodes[q] - nodes[q - 1]);
    mass += QUADGR.QWGT[q];
    const double base = curve_point_base(q, Q, nodes[q]);
    if (base > -HUGE_VAL) out[q] = W + base;
    top = std::max(top, out[q]);
  }
  if (!std::isfinite(top) || !(mass > 0.0)) return {};
  double sum = 0.0;
  for (const double v : out) sum += std::exp(v - top);
  const double shift = top + std::log(sum);
  for (double& v : out) v -= shift;
  return out;
}

namespace {

// The interior points where the log weights LW (their sum's log LOG_MASS)
// leave less than WEIGHT_OFF_SHARE of the whole, lightest first.
std::vector<std::size_t> light_points(std::span<const double> LW, double LOG_MASS) {
  std::vector<std::size_t> light;
  for (std::size_t q = 1; q + 1 < LW.size(); ++q)
    if (std::isfinite(LW[q]) && LW[q] - LOG_MASS < std::log(WEIGHT_OFF_SHARE)) light.push_back(q);
  std::sort(light.begin(), light.end(),
            [&](std::size_t a, std::size_t b) { return LW[a] < LW[b]; });
  return light;
}

// The profile of F as the curve takes the weight off the point whose log
// weight has the derivative C at X: the lowest F in the planes of c'b
// DELTA = 0, 2, 4, 8 below X's (each from the last one's point). True
// where each is no higher than the one before (to ROUNDING); B the last
// plane's point and F_LAST its value.
bool profile_falls(const HeldItemsCurve& curve, std::span<const double> C, double ROUNDING_F,
                   std::vector<double>& B, double& F_LAST) {
  const std::size_t K = curve.coefficients();
  double cc = 0.0;
  for (std::size_t k = 0; k < K; ++k) cc += C[k] * C[k];
  if (!(cc > 0.0)) return false;
  B = curve.b0;
  double before = HUGE_VAL, last = 0.0;
  for (const double delta : {0.0, 2.0, 4.0, 8.0}) {
    for (std::size_t k = 0; k < K; ++k) B[k] -= (delta - last) * C[k] / cc;
    last = delta;
    const double f = plane_minimum(curve, C, B, ROUNDING_F);
    if (!(std::isfinite(f) && f <= before + ROUNDING_F)) return false;
    before = f;
  }
  F_LAST = before;
  return true;
}

}  // namespace

CurveRunOff probe_curve_off(std::span<const double> X, double F0, std::span<const int32_t> IY,
                            const ProbArray& FARRAY) {
  CurveRunOff result;
  HeldItemsCurve curve;
  if (!std::isfinite(F0) || !curve.build(X, IY, FARRAY)) return result;
  const std::size_t K = curve.coefficients(), Q = curve.D.size() / K;
  // The held items' likelihood must be the estimation's at X.
  if (K < 2 || !(std::abs(curve.value(curve.b0) - F0) <= 1.0e-9 * std::abs(F0))) return result;
  const double rounding = ROUNDING * std::abs(F0);
  std::vector<double> lw(Q), lw_to(Q), c(K), B;
  curve.log_weights(curve.b0, lw);
  double mass = 0.0;
  for (std::size_t q = 0; q < Q; ++q) mass += std::isfinite(lw[q]) ? std::exp(lw[q]) : 0.0;
  const double log_mass = std::log(mass);
  for (const std::size_t q : light_points(lw, log_mass)) {
    // A weight that F no longer sees, to its rounding: the curve has
    // taken it off already.
    if (const double f = curve.value_without(curve.b0, q); std::abs(f - F0) <= rounding) {
      result.node = int32_t(q) + 1;
      result.from = lw[q] - log_mass;
      result.to = -HUGE_VAL;
      result.gain = std::max(F0 - f, 0.0);
      return result;
    }
    // c = D_q - Dbar at X, the derivative of the point's log weight.
    for (std::size_t k = 0; k < K; ++k) {
      double bar = 0.0;
      for (std::size_t r = 0; r < Q; ++r)
        if (std::isfinite(lw[r])) bar += std::exp(lw[r] - log_mass) * curve.D[r * K + k];
      c[k] = curve.D[q * K + k] - bar;
    }
    double f = 0.0;
    if (!profile_falls(curve, c, rounding, B, f)) continue;
    curve.log_weights(B, lw_to);
    if (!(lw_to[q] < lw[q])) continue;
    result.node = int32_t(q) + 1;
    result.from = lw[q] - log_mass;
    result.to = lw_to[q] - log_mass;
    result.gain = std::max(F0 - f, 0.0);
    result.point.assign(X.begin(), X.end());
    for (std::size_t k = 0; k < K; ++k) result.point[std::size_t(curve.code[k] - 1)] = B[k];
    return result;
  }
  return result;
}

}  // namespace pellam
