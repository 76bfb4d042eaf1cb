// invsqm.cpp: Gauss-Jordan inverse with partial pivoting.
#include "numerics/invsqm.h"

#include <cmath>

#include "core/units.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

// Each pass moves the largest remaining entry of column j to the diagonal, scales its row and
// eliminates the column from the other rows, then stores a column of the inverse in the place
// freed, so no second matrix is needed. EPS is an absolute threshold and must not be negative, or
// a zero pivot would pass.
void INVSQM(std::span<double> A, int32_t N, double EPS, int32_t& IER,
            std::span<int32_t> IPIV, int32_t ITER) {
  rt::Mat1<double> a(A, N > 0 ? N : 1);
  rt::View1<int32_t> ipiv(IPIV);
  for (int32_t j = 1; j <= N; ++j) {
    for (int32_t k = j; k <= N; ++k) ipiv(k) = 0;
    int32_t r = j;
    double big = 0.0;
    for (int32_t k = j; k <= N; ++k) {
      if (std::fabs(a(k, j)) > big) {
        big = std::fabs(a(k, j));
        r = k;
      }
    }
    const double PV = a(r, j);
    // Negated so that a NaN pivot is refused too.
    if (!(std::fabs(PV) > EPS)) {
      IER = 1;
      if (ITER >= 0)
        rt::write(UNIT_LISTING,
                  "(/2X,'IN ITERATION #',I3,' BETA(',I3,',',I3,') MAY BE A','SINGULAR MATRIX.')",
                  {ITER, N, N});
      return;
    }
    ipiv(j) = r;
    for (int32_t k = 1; k <= N; ++k) {
      const double t = a(r, k) / PV;
      a(r, k) = a(j, k);
      a(j, k) = t;
    }
    for (int32_t i = 1; i <= N; ++i) {
      if (i == j) continue;
      const double f = a(i, j);
      // Column j is skipped because it still holds the multipliers needed below.
      for (int32_t k = 1; k <= N; ++k)
        if (k != j) a(i, k) = a(i, k) - a(j, k) * f;
    }
    // This also changes a(j, j), so the reciprocal must be stored after it.
    for (int32_t i = 1; i <= N; ++i) a(i, j) = -a(i, j) / PV;
    a(j, j) = 1.0 / PV;
  }
  // Row exchanges in A are column exchanges in the inverse, undone last first.
  for (int32_t k = N; k >= 1; --k) {
    const int32_t r = ipiv(k);
    if (r != k)
      for (int32_t i = 1; i <= N; ++i) {
        const double t = a(i, k);
        a(i, k) = a(i, r);
        a(i, r) = t;
      }
  }
  IER = 0;
}

}  // namespace pellam
