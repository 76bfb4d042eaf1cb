// dsolv.cpp: natural-order sweep and in-place Cholesky on packed storage.
#include "numerics/dsolv.h"

#include <cmath>

#include "numerics/packsym.h"
#include "runtime/array1.h"

namespace pellam {

void DSOLV(std::span<double> A, std::span<double> D, std::span<double> W, float TOL,
           int32_t MODE, int32_t& IER, int32_t N) {
  rt::View1<double> a(A), d(D), w(W);
  for (int32_t i = 1; i <= N; ++i) d(i) = std::fabs(a(i * (i + 1) / 2));
  const int32_t M = MODE == 2 ? N + 1 : N;
  for (int32_t i = 1; i <= N; ++i) {
    const int32_t ii = i * (i + 1) / 2;
    if (MODE != 3) {
      if (!(a(ii) > double(TOL) * d(i))) {
        IER = 1;
        return;
      }
      for (int32_t r = 1; r <= M; ++r) {
        const int32_t p = IDSYMM(r, i);
        w(r) = a(p);
        a(p) = 0.0;
      }
      const double PIV = w(i);
      w(i) = -1.0;
      for (int32_t r = 1; r <= M; ++r) {
        const double f = w(r) / PIV;
        const int32_t kr = r * (r - 1) / 2;
        for (int32_t c = 1; c <= r; ++c) a(kr + c) = a(kr + c) - w(c) * f;
      }
    } else {
      for (int32_t r = 1; r <= N; ++r) w(r) = a(IDSYMM(r, i));
      const double PIV = w(i);
      // a pivot that is not positive has no real square root: report it
      // rather than hand back a factor full of NaN
      if (!(PIV > 0.0)) {
        IER = 1;
        return;
      }
      a(ii) = std::sqrt(PIV);
      for (int32_t r = i + 1; r <= N; ++r) {
        const int32_t kr = r * (r - 1) / 2;
        a(kr + i) = a(kr + i) / a(ii);
        for (int32_t c = i + 1; c <= r; ++c) a(kr + c) = a(kr + c) - w(c) * w(r) / PIV;
      }
    }
  }
  IER = 0;
}

}  // namespace pellam
