/*
 * Approximates gradients and Hessians by differences of function values. The three routines do not
 * call one another but share one scheme: they shift one or two components of the caller's own
 * array, call FCN on that array, and write the saved value back before moving on.
 */
#include "optim/uncmin_fd.h"

#include <algorithm>
#include <cmath>

#include "runtime/array1.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

void FSTOFD(int32_t NR, int32_t NVAL, int32_t N, std::span<double> XPLS, UncGrd FCN,
            std::span<const double> FPLS, std::span<double> A, std::span<const double> SX,
            double RNF, std::span<double> FHAT, int32_t ICASE) {
  View1<double> xpls(XPLS), fhat(FHAT);
  View1<const double> fpls(FPLS), sx(SX);
  Mat1<double> a(A, NR);
  for (int32_t j = 1; j <= N; ++j) {
    // 1/SX(j) keeps the step from vanishing at x = 0: with RNF = 1e-16 and SX = 1 the step is 1e-8
    // at x = 0 and 1e-6 at x = 100.
    double STEPSZ = std::sqrt(RNF) * std::max(std::abs(xpls(j)), 1.0 / sx(j));
    double XTMPJ = xpls(j);
    xpls(j) = XTMPJ + STEPSZ;
    FCN(N, XPLS, FHAT);
    xpls(j) = XTMPJ;
    for (int32_t i = 1; i <= NVAL; ++i) a(i, j) = (fhat(i) - fpls(i)) / STEPSZ;
  }
  if (ICASE != 3 || N == 1) return;
  // A(j,i) is read for i up to NVAL, so ICASE 3 needs NVAL no larger than N.
  for (int32_t j = 1; j <= N - 1; ++j)
    for (int32_t i = j + 1; i <= NVAL; ++i) a(i, j) = (a(i, j) + a(j, i)) * 0.5;
}

void FSTOCD(int32_t N, std::span<double> X, UncFcn FCN, std::span<const double> SX, double RNF,
            std::span<double> G) {
  View1<double> x(X), g(G);
  View1<const double> sx(SX);
  for (int32_t i = 1; i <= N; ++i) {
    double STEPI = std::pow(RNF, 1.0 / 3.0) * std::max(std::abs(x(i)), 1.0 / sx(i));
    double XTEMPI = x(i);
    double FPLUS = 0.0, FMINUS = 0.0;
    x(i) = XTEMPI + STEPI;
    FCN(N, X, FPLUS);
    x(i) = XTEMPI - STEPI;
    FCN(N, X, FMINUS);
    x(i) = XTEMPI;
    // The second-order term cancels: x**2 at 1 with step 0.1 gives (1.21 - 0.81)/0.2 = 2, where a
    // forward quotient gives 2.1.
    g(i) = (FPLUS - FMINUS) / (STEPI + STEPI);
  }
}

void SNDOFD(int32_t NR, int32_t N, std::span<double> XPLS, UncFcn FCN, double FPLS,
            std::span<double> A, std::span<const double> SX, double RNF,
            std::span<double> STEPSZ, std::span<double> ANBR) {
  View1<double> xpls(XPLS), stepsz(STEPSZ), anbr(ANBR);
  View1<const double> sx(SX);
  Mat1<double> a(A, NR);
  double OV3 = 1.0 / 3.0;
  // This pass must finish first: the mixed differences below need the step and one-step value of
  // later variables too.
  for (int32_t i = 1; i <= N; ++i) {
    double XTMPI = xpls(i);
    stepsz(i) = std::pow(RNF, OV3) * std::max(std::abs(XTMPI), 1.0 / sx(i));
    xpls(i) = XTMPI + stepsz(i);
    FCN(N, XPLS, anbr(i));
    xpls(i) = XTMPI;
  }
  for (int32_t i = 1; i <= N; ++i) {
    double XTMPI = xpls(i);
    double FHAT = 0.0;
    xpls(i) = XTMPI + 2.0 * stepsz(i);
    FCN(N, XPLS, FHAT);
    // With x**2 at 0 and step 0.1 this is ((0 - 0.01) + (0.04 - 0.01))/0.01 = 2.
    a(i, i) = ((FPLS - anbr(i)) + (FHAT - anbr(i))) / (stepsz(i) * stepsz(i));
    if (i < N) {
      xpls(i) = XTMPI + stepsz(i);
      for (int32_t j = i + 1; j <= N; ++j) {
        double XTMPJ = xpls(j);
        xpls(j) = XTMPJ + stepsz(j);
        FCN(N, XPLS, FHAT);
        a(j, i) = ((FPLS - anbr(i)) + (FHAT - anbr(j))) / (stepsz(i) * stepsz(j));
        xpls(j) = XTMPJ;
      }
    }
    xpls(i) = XTMPI;
  }
}

}  // namespace pellam
