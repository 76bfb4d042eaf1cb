// dzror.h: DCDFLIB's bracketing zero finder (Brown, Lovato and Russell),
// Bus and Dekker's algorithm R ("Two efficient algorithms with guaranteed
// convergence for finding a zero of a function", ACM TOMS 1, 1975): secant
// steps, then interpolation through the last three points, inside a bracket
// that always holds a sign change, with a bisection once more than three
// steps in a row have left the far end of the bracket in place. The
// function is evaluated by the caller (reverse communication). No phase of
// the program calls it.
//
// Use: DSTZR(XLO, XHI, ABSTOL, RELTOL); STATUS = 0; then call DZROR while
// it returns STATUS = 1, each time setting FX = f(X) for the X it gives.
//   STATUS  1 evaluate f at X and call again
//           0 done: XLO is the approximation to the zero and XHI the other
//             end of the final bracket (on either side of XLO), with
//             |XHI - XLO|/2 <= 0.5 max(ABSTOL, RELTOL |XLO|)
//          -1 f(XLO) and f(XHI) of DSTZR have the same strict sign (QLEFT:
//             f is nearer zero at the left end; QHI: f is positive there),
//             or the final bracket holds no sign change (a discontinuity)
// A call with STATUS <= 0, or with STATUS 1 when no value is awaited,
// starts a new search.
#pragma once

#include <cstdint>

namespace pellam {

// The search interval and tolerances of DSTZR, and DZROR's state between
// calls: b the current approximation, c the contrapoint (f(b), f(c) of
// opposite signs), a the previous b and d the one before.
struct DzrorSaved {
  double xxlo = 0.0, xxhi = 0.0, abstol = 0.0, reltol = 0.0;
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  double fa = 0.0, fb = 0.0, fc = 0.0, fd = 0.0;
  double mb = 0.0, w = 0.0;
  int32_t ext = 0;      // steps since the bracket last halved
  bool first = true;    // no d yet: secant rather than quadratic step
  int32_t awaited = 0;  // which value the next call brings (0: none)
};
extern DzrorSaved DZROR_SAVED;

void reset_dzror();

// Sets the interval [ZXLO, ZXHI] and the tolerances for the next search.
void DSTZR(double ZXLO, double ZXHI, double ZABSTL, double ZRELTL);
// One step of the search (see above).
void DZROR(int32_t& STATUS, double& X, double FX, double& XLO, double& XHI, bool& QLEFT, bool& QHI);

}  // namespace pellam
