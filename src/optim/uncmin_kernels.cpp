/*
 * Dense triangular solves and matrix-vector products over one-based views of column-major storage.
 * The matrix kernels read just the lower triangle and reach L' by swapping the indices, so one
 * stored factor serves both directions. The solves handle their first unknown ahead of the loop
 * and divide by the diagonal, so they need N >= 1 and nonzero diagonal elements.
 */
#include "optim/uncmin_kernels.h"

#include <cmath>

#include "runtime/array1.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

double R8_EPSILON() {
  // volatile keeps the test in double precision whatever the compiler does
  volatile double r = 1.0;
  // The loop ends at r = 2**-52, because 1 + 2**-53 lies halfway between two doubles and rounds to
  // the even one, 1.0.
  volatile double t = 1.0 + r / 2.0;
  while (1.0 < t) {
    r = r / 2.0;
    t = 1.0 + r / 2.0;
  }
  return r;
}

double R8VEC_DOT(int32_t N, std::span<const double> a, std::span<const double> b) {
  View1<const double> av(a), bv(b);
  double s = 0.0;
  for (int32_t i = 1; i <= N; ++i) s += av(i) * bv(i);
  return s;
}

double R8VEC_NORM_L2(int32_t N, std::span<const double> a) {
  View1<const double> av(a);
  double s = 0.0;
  for (int32_t i = 1; i <= N; ++i) s += av(i) * av(i);
  return std::sqrt(s);
}

void SCLMUL(int32_t N, double s, std::span<const double> v, std::span<double> z) {
  View1<const double> vv(v);
  View1<double> zv(z);
  for (int32_t i = 1; i <= N; ++i) zv(i) = s * vv(i);
}

void FORSLV(int32_t NR, int32_t N, std::span<const double> A, std::span<double> x,
            std::span<const double> b) {
  Mat1<const double> a(A, NR);
  View1<double> xv(x);
  View1<const double> bv(b);
  xv(1) = bv(1) / a(1, 1);
  for (int32_t i = 2; i <= N; ++i) {
    double sum = 0.0;
    for (int32_t j = 1; j <= i - 1; ++j) sum += a(i, j) * xv(j);
    // b(i) is read here for the last time, just before x(i) is stored, which is what lets x and b
    // share storage.
    xv(i) = (bv(i) - sum) / a(i, i);
  }
}

void BAKSLV(int32_t NR, int32_t N, std::span<const double> A, std::span<double> x,
            std::span<const double> b) {
  Mat1<const double> a(A, NR);
  View1<double> xv(x);
  View1<const double> bv(b);
  xv(N) = bv(N) / a(N, N);
  // Runs upwards because row i of L' involves x(i+1..N), which must already be solved.
  for (int32_t i = N - 1; i >= 1; --i) {
    double sum = 0.0;
    for (int32_t j = i + 1; j <= N; ++j) sum += a(j, i) * xv(j);
    xv(i) = (bv(i) - sum) / a(i, i);
  }
}

void LLTSLV(int32_t NR, int32_t N, std::span<const double> A, std::span<double> x,
            std::span<const double> b) {
  FORSLV(NR, N, A, x, b);
  BAKSLV(NR, N, A, x, x);
}

// y must not be the array x: y(i) is stored before later rows read x(i).
void MVMLTL(int32_t NR, int32_t N, std::span<const double> A, std::span<const double> x,
            std::span<double> y) {
  Mat1<const double> a(A, NR);
  View1<const double> xv(x);
  View1<double> yv(y);
  for (int32_t i = 1; i <= N; ++i) {
    double sum = 0.0;
    for (int32_t j = 1; j <= i; ++j) sum += a(i, j) * xv(j);
    yv(i) = sum;
  }
}

void MVMLTU(int32_t NR, int32_t N, std::span<const double> A, std::span<const double> x,
            std::span<double> y) {
  Mat1<const double> a(A, NR);
  View1<const double> xv(x);
  View1<double> yv(y);
  for (int32_t i = 1; i <= N; ++i) {
    double sum = 0.0;
    for (int32_t j = i; j <= N; ++j) sum += a(j, i) * xv(j);
    yv(i) = sum;
  }
}

// Row i of H comes from row i of the triangle up to the diagonal and from column i below it. Here
// too y must not be x.
void MVMLTS(int32_t NR, int32_t N, std::span<const double> A, std::span<const double> x,
            std::span<double> y) {
  Mat1<const double> a(A, NR);
  View1<const double> xv(x);
  View1<double> yv(y);
  for (int32_t i = 1; i <= N; ++i) {
    double sum = 0.0;
    for (int32_t j = 1; j <= i; ++j) sum += a(i, j) * xv(j);
    for (int32_t j = i + 1; j <= N; ++j) sum += a(j, i) * xv(j);
    yv(i) = sum;
  }
}

}  // namespace pellam
