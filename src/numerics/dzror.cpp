// dzror.cpp: see dzror.h.
#include "numerics/dzror.h"

#include <cmath>

namespace pellam {

DzrorSaved DZROR_SAVED;

void reset_dzror() { DZROR_SAVED = DzrorSaved{}; }

namespace {

// What the next call's FX is the value of.
constexpr int32_t AWAIT_NONE = 0, AWAIT_LO = 1, AWAIT_HI = 2, AWAIT_STEP = 3;

}  // namespace

void DSTZR(double ZXLO, double ZXHI, double ZABSTL, double ZRELTL) {
  DzrorSaved& z = DZROR_SAVED;
  z.xxlo = ZXLO;
  z.xxhi = ZXHI;
  z.abstol = ZABSTL;
  z.reltol = ZRELTL;
  z.awaited = AWAIT_NONE;
}

void DZROR(int32_t& STATUS, double& X, double FX, double& XLO, double& XHI, bool& QLEFT,
           bool& QHI) {
  DzrorSaved& z = DZROR_SAVED;
  auto evaluate_at = [&](double x, int32_t what) {
    X = x;
    z.awaited = what;
    STATUS = 1;
  };

  if (STATUS <= 0 || z.awaited == AWAIT_NONE) {
    // New search: f at the left end first, then at the right end.
    XLO = z.xxlo;
    XHI = z.xxhi;
    z.b = XLO;
    evaluate_at(XLO, AWAIT_LO);
    return;
  }

  bool new_contrapoint = false;
  switch (z.awaited) {
    case AWAIT_LO:
      z.fb = FX;
      z.a = XHI = z.xxhi;
      evaluate_at(z.a, AWAIT_HI);
      return;
    case AWAIT_HI:
      // Both ends on the same side of zero: no bracket.
      if (z.fb < 0.0 && FX < 0.0) {
        z.awaited = AWAIT_NONE;
        STATUS = -1;
        QLEFT = FX < z.fb;
        QHI = false;
        return;
      }
      if (z.fb > 0.0 && FX > 0.0) {
        z.awaited = AWAIT_NONE;
        STATUS = -1;
        QLEFT = FX > z.fb;
        QHI = true;
        return;
      }
      z.fa = FX;
      z.first = true;
      new_contrapoint = true;
      break;
    default:  // AWAIT_STEP
      z.fb = FX;
      if (z.fc * z.fb >= 0.0) {
        // The sign change now lies between a and b.
        new_contrapoint = true;
      } else {
        z.ext = z.w == z.mb ? 0 : z.ext + 1;
      }
      break;
  }
  if (new_contrapoint) {
    z.c = z.a;
    z.fc = z.fa;
    z.ext = 0;
  }
  // b is the end with the smaller |f|.
  if (std::fabs(z.fc) < std::fabs(z.fb)) {
    if (z.c != z.a) {
      z.d = z.a;
      z.fd = z.fa;
    }
    z.a = z.b;
    z.fa = z.fb;
    z.b = z.c;
    z.fb = z.fc;
    z.c = z.a;
    z.fc = z.fa;
  }
  XLO = z.b;
  double tol = 0.5 * std::fmax(z.abstol, z.reltol * std::fabs(z.b));
  const double m = (z.c + z.b) * 0.5;
  z.mb = m - z.b;
  if (!(std::fabs(z.mb) > tol)) {
    // Converged: report whether [b, c] still holds a sign change.
    XHI = z.c;
    const bool qrzero = (z.fc >= 0.0 && z.fb <= 0.0) || (z.fc < 0.0 && z.fb >= 0.0);
    z.awaited = AWAIT_NONE;
    STATUS = qrzero ? 0 : -1;
    return;
  }
  double w;
  if (z.ext > 3) {
    // Three steps without halving the bracket: bisect.
    w = z.mb;
  } else {
    tol = std::copysign(tol, z.mb);
    // Step p/q: secant through a and b, or once d exists, the
    // interpolation through a, b and d of the published method.
    double p = (z.b - z.a) * z.fb;
    double q;
    if (z.first) {
      q = z.fa - z.fb;
      z.first = false;
    } else {
      const double fdb = (z.fd - z.fb) / (z.d - z.b);
      const double fda = (z.fd - z.fa) / (z.d - z.a);
      p = fda * p;
      q = fdb * z.fa - fda * z.fb;
    }
    if (p < 0.0) {
      p = -p;
      q = -q;
    }
    if (z.ext == 3) p = p * 2.0;
    if (p == 0.0 || p <= q * tol) {
      w = tol;  // at least the tolerance towards c
    } else if (p < z.mb * q) {
      w = p / q;
    } else {
      w = z.mb;  // the step would leave [b, m]: bisect
    }
  }
  z.w = w;
  z.d = z.a;
  z.fd = z.fa;
  z.a = z.b;
  z.fa = z.fb;
  z.b = z.b + w;
  XLO = z.b;
  evaluate_at(z.b, AWAIT_STEP);
}

}  // namespace pellam
