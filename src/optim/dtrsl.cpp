// dtrsl.cpp: solution of a triangular system.
#include "optim/dtrsl.h"

#include "optim/fblas.h"
#include "runtime/array1.h"

namespace pellam {

using fblas::DAXPY;
using fblas::DDOT;

void DTRSL(std::span<const double> T, int32_t LDT, int32_t N, std::span<double> B, int32_t JOB,
           int32_t& INFO) {
  rt::Mat1<const double> t(T, LDT);
  rt::View1<double> b(B);

  for (INFO = 1; INFO <= N; ++INFO) {
    if (t(INFO, INFO) == 0.0) return;
  }
  INFO = 0;
  if (N < 1) return;

  const bool upper = JOB % 10 != 0;
  const bool trans = (JOB % 100) / 10 != 0;
  if (!upper && !trans) {
    // T*x = b, T lower: forward elimination by columns.
    b(1) = b(1) / t(1, 1);
    for (int32_t j = 2; j <= N; ++j) {
      double temp = -b(j - 1);
      DAXPY(N - j + 1, temp, &t(j, j - 1), 1, &b(j), 1);
      b(j) = b(j) / t(j, j);
    }
  } else if (upper && !trans) {
    // T*x = b, T upper: back substitution by columns.
    b(N) = b(N) / t(N, N);
    for (int32_t jj = 2; jj <= N; ++jj) {
      int32_t j = N - jj + 1;
      double temp = -b(j + 1);
      DAXPY(j, temp, &t(1, j + 1), 1, &b(1), 1);
      b(j) = b(j) / t(j, j);
    }
  } else if (!upper && trans) {
    // T'*x = b, T lower: back substitution by inner products.
    b(N) = b(N) / t(N, N);
    for (int32_t jj = 2; jj <= N; ++jj) {
      int32_t j = N - jj + 1;
      b(j) = b(j) - DDOT(jj - 1, &t(j + 1, j), 1, &b(j + 1), 1);
      b(j) = b(j) / t(j, j);
    }
  } else {
    // T'*x = b, T upper: forward substitution by inner products.
    b(1) = b(1) / t(1, 1);
    for (int32_t j = 2; j <= N; ++j) {
      b(j) = b(j) - DDOT(j - 1, &t(1, j), 1, &b(1), 1);
      b(j) = b(j) / t(j, j);
    }
  }
}

}  // namespace pellam
