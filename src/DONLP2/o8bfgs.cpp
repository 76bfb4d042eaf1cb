// o8bfgs.cpp: restart, Lagrangian gradient and update of the quasi-Newton
// factor; scalar-product kernels.
#include "DONLP2/o8bfgs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DONLP2/o8fin.h"

namespace pellam {

// Keeps the upper triangular factor R in QNMAT in step with the curvature seen along each step.
// O8EGPH forms a Lagrangian gradient; O8BFGS takes the difference of an old and a new one from the
// shared record, together with the step, and turns them into vectors a and b for O8UPD. A factor
// judged too badly conditioned, before or after that change, is thrown away through O8INIM. Row
// ITERNO of ITERINFO records the outcome, so ITERNO must be set first.
void O8INIM() {
  O8Storage& o = O8;
  for (int32_t j = 1; j <= o.N; ++j) {
    for (int32_t i = 1; i <= o.N; ++i) o.QNMAT(i, j) = 0.0;
    // QNSCALE is the diagonal of R, not of B: 2.5 here gives B = 6.25 I.
    o.QNMAT(j, j) = o.QNSCALE;
  }
  o.ITERINFO(o.ITERNO, 27) = -1.0;
  o.ITERINFO(o.ITERNO, 14) = 1.0;
  if (!o.SILENT) O8INFO(20);
}

void O8EGPH(Vec1 G) {
  O8Storage& o = O8;
  for (int32_t i = 1; i <= o.N; ++i) {
    double g = o.SCF * o.GRADF[i];
    for (int32_t j = 1; j <= o.NH; ++j) g -= o.U[j] * o.GRADRES(i, j);
    // Starting at position NH + 1 relies on ACTLIST holding the equalities in its first NH places.
    for (int32_t l = o.NH + 1; l <= o.ACTLIST[0]; ++l) {
      const int32_t k = o.ACTLIST[l];
      if (o.U[k] > 0.0) g -= o.U[k] * o.GRADRES(i, k);
    }
    G(i) = g;
  }
}

void O8BFGS() {
  O8Storage& o = O8;
  const int32_t N = o.N;
  if (N <= 0) return;
  O8Mat& R = o.QNMAT;
  const int32_t nact = o.ACTLIST[0];
  std::vector<double> rsv(N + 1), bsv(N + 1), yv(N + 1), yhv(N + 1), av(N + 1), bv(N + 1),
      vv(nact + 1);
  Vec1 s = one1(o.STEPX), Rs = one1(rsv), Bs = one1(bsv), y = one1(yv), yhat = one1(yhv),
       a = one1(av), b = one1(bv), v = one1(vv);

  // 1. Rs and the difference of the Lagrangian gradients.
  for (int32_t i = 1; i <= N; ++i) {
    // Row i of R begins at its diagonal, so the sum starts at i and the lower triangle is not
    // read.
    Rs(i) = O8SC2(i, N, i, R, s);
    y(i) = o.GRADLAGNEW[i] - o.GRADLAGOLD[i];
  }
  const double ynorm = O8VECN(1, N, y);
  if (ynorm == 0.0) {
    o.ITERINFO(o.ITERNO, 27) = 0.0;
    o.ITERINFO(o.ITERNO, 28) = 0.0;
    o.ITERINFO(o.ITERNO, 29) = 0.0;
    if (!o.SILENT) O8MSG(21);
    return;
  }

  // 2. Bs and the scaled slopes of the active gradients along s.
  for (int32_t i = 1; i <= N; ++i) Bs(i) = O8SC3(1, i, i, R, Rs);
  for (int32_t j = 1; j <= nact; ++j) {
    const int32_t k = o.ACTLIST[j];
    // Divided by GRADRESN here and again in the sum below, so each gradient acts as if scaled
    // twice by its norm word.
    v(j) = O8SC3(1, N, k, o.GRADRES, s) / o.GRADRESN[k];
  }

  // 3. Size of the step, Frobenius norm and condition estimate of R.
  const double TK = O8VECN(1, N, s);
  const double tau = std::min(0.5, o.DNORM * o.DNORM);
  double F = 0.0, dmin = std::fabs(R(1, 1));
  for (int32_t j = 1; j <= N; ++j) {
    for (int32_t i = 1; i <= j; ++i) F += R(i, j) * R(i, j);
    dmin = std::min(dmin, std::fabs(R(j, j)));
  }
  // A zero diagonal gets a huge estimate, which forces the restart without dividing by zero.
  const double condest = dmin == 0.0 ? 1.0e292 : F / (dmin * dmin);
  const double sBs = O8SC1(1, N, Rs, Rs);
  double yts = O8SC1(1, N, y, s);

  // 4. Restart when B is nearly singular along s or badly conditioned.
  if (sBs <= o.RHO1 * F * TK * TK || condest >= 1.0 / o.RHO1) {
    // A zero step also lands here, as both sides of the first test are 0; below, sBs is positive
    // and can divide.
    O8INIM();
    return;
  }

  // Powell's damping of y toward Bs.
  auto damp = [&](double& theta) {
    theta = 1.0;
    if (yts < 0.2 * sBs) {
      // Lifts y's to 0.2 s'Bs: with sBs = 1 and yts = 0.1, theta = 0.889 and the new yts is 0.2,
      // so its root exists even when yts was negative.
      theta = 0.8 * sBs / (sBs - yts);
      for (int32_t i = 1; i <= N; ++i) y(i) = theta * y(i) + (1.0 - theta) * Bs(i);
      yts = O8SC1(1, N, y, s);
    }
  };
  const double rsbs = std::sqrt(sBs);
  // With this scaling b b^T s = Bs, and a a^T s is the chosen difference, so the new B maps s onto
  // that difference.
  for (int32_t i = 1; i <= N; ++i) b(i) = Bs(i) / rsbs;

  if (o.NRESTR == 0) {
    double theta = 1.0;
    damp(theta);
    const double ryts = std::sqrt(yts);
    for (int32_t i = 1; i <= N; ++i) a(i) = y(i) / ryts;
    o.ITERINFO(o.ITERNO, 28) = yts / sBs;
    o.ITERINFO(o.ITERNO, 29) = theta;
    o.ITERINFO(o.ITERNO, 27) = theta != 1.0 ? 3.0 : 2.0;
  } else {
    // 6. The difference modified along s and the active gradients.
    const double w = O8VECN(1, nact, v);
    double xi = 0.0;
    if (yts < o.RHO1 * ynorm * ynorm || ynorm < 1.51657508881031e-8 * TK) {
      const double T = tau * TK * TK + w * w;
      // The added term contributes xi T to y's. With tau TK^2 = 0.09, w^2 = 0.01 and yts = -0.05,
      // T = 0.1 and xi = 2.4, giving yhts = 0.19.
      xi = yts < o.RHO1 * ynorm * ynorm ? (tau * TK * TK + std::fabs(yts)) / T + 1.0 : 1.0;
      for (int32_t i = 1; i <= N; ++i) {
        double sum = 0.0;
        for (int32_t j = 1; j <= nact; ++j) {
          const int32_t k = o.ACTLIST[j];
          sum += o.GRADRES(i, k) * v(j) / o.GRADRESN[k];
        }
        yhat(i) = y(i) + xi * (tau * s(i) + sum);
      }
    } else {
      for (int32_t i = 1; i <= N; ++i) yhat(i) = y(i);
    }
    const double yhts = O8SC1(1, N, yhat, s);
    // Leaves R and the ITERINFO row as they were.
    if (yhts <= 0.0) return;
    const double ryh = std::sqrt(yhts);
    for (int32_t i = 1; i <= N; ++i) yhat(i) /= ryh;

    // 7. The damped alternative; the modified vector unless it is tiny
    // beside it.
    double theta = 1.0;
    // Must follow the forming of yhat, because damp overwrites y and yts.
    damp(theta);
    const double ryts = std::sqrt(yts);
    for (int32_t i = 1; i <= N; ++i) y(i) /= ryts;
    // Lengths 1 and 500 keep the modified vector; 1 and 2000 switch to the damped one.
    if (O8VECN(1, N, y) > 0.001 * O8VECN(1, N, yhat)) {
      for (int32_t i = 1; i <= N; ++i) a(i) = yhat(i);
      o.ITERINFO(o.ITERNO, 27) = 1.0;
      o.ITERINFO(o.ITERNO, 28) = tau;
      o.ITERINFO(o.ITERNO, 29) = xi;
    } else {
      for (int32_t i = 1; i <= N; ++i) a(i) = y(i);
      o.ITERINFO(o.ITERNO, 28) = yts / sBs;
      o.ITERINFO(o.ITERNO, 29) = theta;
      o.ITERINFO(o.ITERNO, 27) = theta != 1.0 ? 3.0 : 2.0;
    }
  }

  // 8. R^T R + a a^T - b b^T; 9. the update stands only while R stays well
  // conditioned.
  bool fail = false;
  O8UPD(R, a, b, N, fail);
  double dmx = 0.0, dmn = std::fabs(R(1, 1));
  for (int32_t i = 1; i <= N; ++i) {
    dmx = std::max(dmx, std::fabs(R(i, i)));
    dmn = std::min(dmn, std::fabs(R(i, i)));
  }
  // With RHO1 = 1e-10 the smallest diagonal must exceed 1e-5 of the largest; the strict test also
  // restarts an all-zero diagonal.
  if (fail || !(dmn * dmn > o.RHO1 * dmx * dmx)) O8INIM();
}

double O8SC1(int32_t I, int32_t J, Vec1 A, Vec1 B) {
  double s = 0.0;
  for (int32_t k = I; k <= J; ++k) s += A(k) * B(k);
  return s;
}

double O8SC2(int32_t N1, int32_t M, int32_t J, const O8Mat& A, Vec1 B) {
  double s = 0.0;
  for (int32_t k = N1; k <= M; ++k) s += A(J, k) * B(k);
  return s;
}

double O8SC3(int32_t N1, int32_t M, int32_t J, const O8Mat& A, Vec1 B) {
  double s = 0.0;
  for (int32_t k = N1; k <= M; ++k) s += A(k, J) * B(k);
  return s;
}

}  // namespace pellam
