// dqrdc.cpp: LINPACK DQRDC.
#include "numerics/dqrdc.h"

#include <algorithm>
#include <cmath>

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

// Moves the marked columns to the two ends, then reduces X column by column with Householder
// reflections, swapping in the free column of largest remaining norm before a step. QRAUX first
// holds the running norms of the free columns and, once step l is done, the leading element of
// vector l. WORK keeps each norm as last computed in full, to judge how far the running one can be
// relied on.
void DQRDC(std::span<double> X, int32_t LDX, int32_t N, int32_t P, std::span<double> QRAUX,
           std::span<int32_t> JPVT, std::span<double> WORK, int32_t JOB) {
  rt::Mat1<double> x(X, LDX);
  rt::View1<double> qraux(QRAUX), work(WORK);
  rt::View1<int32_t> jpvt(JPVT);
  int32_t pl = 1;
  // With JOB 0 the free range 1..0 stays empty, so the norm, pivot and downdating code leaves JPVT
  // and WORK alone.
  int32_t pu = 0;
  if (JOB != 0) {
    // initial columns to the front, final columns to the back
    for (int32_t j = 1; j <= P; ++j) {
      const bool swapj = jpvt(j) > 0;
      const bool negj = jpvt(j) < 0;
      jpvt(j) = j;
      // The minus sign travels with the column through later swaps, until the second pass clears
      // it.
      if (negj) jpvt(j) = -j;
      if (!swapj) continue;
      if (j != pl) blas::dswap(N, &x(1, pl), &x(1, j));
      jpvt(j) = jpvt(pl);
      jpvt(pl) = j;
      pl = pl + 1;
    }
    pu = P;
    for (int32_t jj = 1; jj <= P; ++jj) {
      const int32_t j = P - jj + 1;
      if (jpvt(j) >= 0) continue;
      jpvt(j) = -jpvt(j);
      if (j != pu) {
        blas::dswap(N, &x(1, pu), &x(1, j));
        const int32_t jp = jpvt(pu);
        jpvt(pu) = jpvt(j);
        jpvt(j) = jp;
      }
      pu = pu - 1;
    }
  }
  // norms of the free columns
  for (int32_t j = pl; j <= pu; ++j) {
    qraux(j) = blas::dnrm2(N, &x(1, j));
    work(j) = qraux(j);
  }
  // Householder reduction
  const int32_t lup = std::min(N, P);
  for (int32_t l = 1; l <= lup; ++l) {
    if (l >= pl && l < pu) {
      // bring the free column of largest reduced norm into the pivot position
      double maxnrm = 0.0;
      int32_t maxj = l;
      for (int32_t j = l; j <= pu; ++j) {
        if (qraux(j) > maxnrm) {
          maxnrm = qraux(j);
          maxj = j;
        }
      }
      if (maxj != l) {
        blas::dswap(N, &x(1, l), &x(1, maxj));
        qraux(maxj) = qraux(l);
        work(maxj) = work(l);
        const int32_t jp = jpvt(maxj);
        jpvt(maxj) = jpvt(l);
        jpvt(l) = jp;
      }
    }
    qraux(l) = 0.0;
    if (l == N) continue;
    double nrmxl = blas::dnrm2(N - l + 1, &x(l, l));
    if (nrmxl == 0.0) continue;
    // Taking the sign of x(l,l) makes the scaled element non-negative, so adding 1 below cannot
    // cancel.
    if (x(l, l) != 0.0) nrmxl = std::copysign(nrmxl, x(l, l));
    blas::dscal(N - l + 1, 1.0 / nrmxl, &x(l, l));
    x(l, l) = 1.0 + x(l, l);
    // apply to the remaining columns, downdating the norms
    for (int32_t j = l + 1; j <= P; ++j) {
      double t = -blas::ddot(N - l + 1, &x(l, l), &x(l, j)) / x(l, l);
      blas::daxpy(N - l + 1, t, &x(l, l), &x(l, j));
      if (j < pl || j > pu) continue;
      if (qraux(j) == 0.0) continue;
      const double r = std::fabs(x(l, j)) / qraux(j);
      double tt = 1.0 - r * r;
      tt = std::max(tt, 0.0);
      t = tt;
      const double q = qraux(j) / work(j);
      tt = 1.0 + 0.05 * tt * q * q;
      // A sum of exactly 1 means that downdating has cancelled nearly all digits of the norm, so
      // it is computed afresh from rows l+1..N.
      if (tt != 1.0) {
        qraux(j) = qraux(j) * std::sqrt(t);
      } else {
        qraux(j) = blas::dnrm2(N - l, &x(l + 1, j));
        work(j) = qraux(j);
      }
    }
    // save the transformation
    qraux(l) = x(l, l);
    x(l, l) = -nrmxl;
  }
}

}  // namespace pellam
