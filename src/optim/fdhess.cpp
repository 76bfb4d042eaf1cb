/*
 * Approximates a Hessian by forward differences of function values alone. A first loop picks a
 * step for each variable and stores the function at X shifted by it; a second combines these with
 * FVAL and one further evaluation per element to fill the upper triangle of HESS, leaving the
 * lower one unwritten. X is shifted in place and restored, and FVAL must be the value at the entry
 * X.
 */
#include "optim/fdhess.h"

#include <algorithm>
#include <cmath>

#include "runtime/array1.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

void FDHESS(int32_t N, std::span<double> X, double FVAL, UncFcn FCN, std::span<double> HESS,
            int32_t NFD, std::span<double> HSTEP, std::span<double> FNBR, int32_t NDIGIT,
            std::span<const double> TYPX) {
  View1<double> x(X), hstep(HSTEP), fnbr(FNBR);
  View1<const double> typx(TYPX);
  Mat1<double> hess(HESS, NFD);
  double ETA = 1.0 / std::pow(10.0, NDIGIT);  // 10**-NDIGIT, 10**NDIGIT exact
  // NDIGIT = 15 gives a relative step of about 1e-5.
  double RELSTP = std::cbrt(ETA);
  for (int32_t i = 1; i <= N; ++i) {
    hstep(i) = RELSTP * std::max(x(i), typx(i));
    if (typx(i) < 0.0) hstep(i) = -hstep(i);
    double TEMPI = x(i);
    x(i) = TEMPI + hstep(i);
    // Takes the step as it survived rounding in x(i), so the divisors match the points evaluated.
    hstep(i) = x(i) - TEMPI;
    if (hstep(i) == 0.0) {
      // a vanishing step: fall back to a step relative to |x(i)| or 1
      x(i) = TEMPI + RELSTP * std::max(std::abs(TEMPI), 1.0);
      hstep(i) = x(i) - TEMPI;
    }
    FCN(N, X, fnbr(i));
    x(i) = TEMPI;
  }
  for (int32_t i = 1; i <= N; ++i) {
    double TEMPI = x(i);
    double FII = 0.0;
    x(i) = TEMPI + 2.0 * hstep(i);
    FCN(N, X, FII);
    hess(i, i) = ((FVAL - fnbr(i)) + (FII - fnbr(i))) / (hstep(i) * hstep(i));
    x(i) = TEMPI + hstep(i);
    for (int32_t j = i + 1; j <= N; ++j) {
      double TEMPJ = x(j);
      double FIJ = 0.0;
      x(j) = TEMPJ + hstep(j);
      FCN(N, X, FIJ);
      hess(i, j) = ((FVAL - fnbr(i)) + (FIJ - fnbr(j))) / (hstep(i) * hstep(j));
      x(j) = TEMPJ;
    }
    x(i) = TEMPI;
  }
}

}  // namespace pellam
