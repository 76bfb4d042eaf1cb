// dpinv.cpp: Gauss-Jordan inverse of a packed positive definite matrix.
#include "numerics/dpinv.h"

#include <cmath>
#include <string>

#include "core/units.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

std::string name8(std::string_view s) {
  std::string t(s.substr(0, 8));
  t.resize(8, ' ');
  return t;
}

void report(double P, double U, int32_t& IER, int32_t ITER, std::string_view NAME) {
  const std::string nm = name8(NAME);
  if (std::isnan(P)) {
    IER = 1;
  } else if (-U <= P) {
    rt::write(UNIT_LISTING,
              ITER > 999 ? "(/' IN ITERATION #',I0,',MATRIX ',A8,' MAY BE SINGULAR.'/' VALUE OF P IN "
                           "INVERSE ROUTINE IS ',D16.7,'     U=',D16.7)"
                         : "(/' IN ITERATION #',I3,',MATRIX ',A8,' MAY BE SINGULAR.'/' VALUE OF P IN "
                           "INVERSE ROUTINE IS ',D16.7,'     U=',D16.7)",
              {ITER, std::string_view(nm), P, U});
    IER = 1;
  } else if (ITER > 999) {
    // A count of more than three digits is written in full.
    rt::write(UNIT_LISTING,
              "(/' IN ITERATION #',I0,',MATRIX ',A8,' MAY NOT BE POSITIVE',' DEFINITE'/)",
              {ITER, std::string_view(nm)});
    IER = 2;
  } else {
    rt::write(UNIT_LISTING,
              "(/' IN ITERATION #',I3,',MATRIX ',A8,' MAY NOT BE POSITIVE',' DEFINITE'/)",
              {ITER, std::string_view(nm)});
    IER = 2;
  }
}

}  // namespace

void DPINV(int32_t N, std::span<double> A, std::span<double> W, double U, double& DET,
           int32_t& IER, int32_t ITER, std::string_view NAME) {
  rt::View1<double> a(A), w(W);
  IER = 0;
  if (N == 1) {
    const double P = a(1);
    DET = P;
    // A pivot that is not a number fails here as it does for larger orders:
    // 1/NaN is no inverse.
    if (P > U) {
      a(1) = 1.0 / P;
      return;
    }
    report(P, U, IER, ITER, NAME);
    return;
  }
  if (N < 1) return;
  DET = 1.0;
  int32_t k = N;
  const int32_t kn = N * (N - 1) / 2;  // row N starts after kn
  for (;;) {
    const double P = a(1);
    DET = DET * P;
    if (!(P > U)) {
      report(P, U, IER, ITER, NAME);
      return;
    }
    for (int32_t i = 2; i <= N; ++i) {
      const int32_t ki = i * (i - 1) / 2;      // row i
      const int32_t km = (i - 1) * (i - 2) / 2;  // row i-1
      const double q = a(ki + 1);
      w(i) = i > k ? q / P : -q / P;
      for (int32_t c = 2; c <= i; ++c) a(km + c - 1) = a(ki + c) + q * w(c);
    }
    a(kn + N) = 1.0 / P;
    for (int32_t c = 2; c <= N; ++c) a(kn + c - 1) = w(c);
    k = k - 1;
    if (k == 0) return;
  }
}

}  // namespace pellam
