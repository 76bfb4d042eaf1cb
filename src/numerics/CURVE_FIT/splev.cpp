// splev.cpp: see splev.h.
#include "numerics/CURVE_FIT/splev.h"

#include "numerics/CURVE_FIT/curfit.h"
#include "runtime/array1.h"

namespace pellam {

void SPLEV(std::span<const float> T, int32_t N, std::span<const float> C, int32_t K,
           std::span<const float> X, std::span<float> Y, int32_t M, int32_t& IER) {
  rt::View1<const float> t(T), c(C), x(X);
  rt::View1<float> y(Y);
  IER = 10;
  if (M < 1) return;
  for (int32_t i = 2; i <= M; ++i) {
    if (x(i) < x(i - 1)) return;
  }
  IER = 0;
  float h[20];
  const int32_t k1 = K + 1;
  const int32_t nk1 = N - k1;
  const float tb = t(k1);
  const float te = t(nk1 + 1);
  // The interval index carries over between points and only moves right, which is why X may not
  // decrease. Stopping at nk1 keeps arg = te in the last interval.
  int32_t l = k1;
  int32_t l1 = l + 1;
  for (int32_t i = 1; i <= M; ++i) {
    float arg = x(i);
    if (arg < tb) arg = tb;
    if (arg > te) arg = te;
    // Knot interval t(l) <= arg < t(l+1).
    while (!(arg < t(l1) || l == nk1)) {
      l = l1;
      l1 = l + 1;
    }
    FPBSPL(T, N, K, arg, l, h);
    float sp = 0.0f;
    // Only B-splines l-K to l can be nonzero at arg. With K = 3 and l = 5, ll starts at 1 and the
    // sum takes c(2) to c(5).
    int32_t ll = l - k1;
    for (int32_t j = 1; j <= k1; ++j) {
      ll = ll + 1;
      sp = sp + c(ll) * h[j - 1];
    }
    y(i) = sp;
  }
}

}  // namespace pellam
