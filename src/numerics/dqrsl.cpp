// dqrsl.cpp: LINPACK DQRSL.
#include "numerics/dqrsl.h"

#include <algorithm>

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

namespace {

// Applies the Householder transformation of column j (leading element
// QRAUX(j)) to the vector v from element j on.
void apply(rt::Mat1<double> x, int32_t N, int32_t j, double qrauxj, double* v) {
  const double temp = x(j, j);
  x(j, j) = qrauxj;
  // Dividing by the leading element alone is enough: with the scaling of DQRDC the squared length
  // of the vector is twice that element.
  const double t = -blas::ddot(N - j + 1, &x(j, j), v) / x(j, j);
  blas::daxpy(N - j + 1, t, &x(j, j), v);
  x(j, j) = temp;
}

}  // namespace

// Applies the stored reflections to y, from the last to the first for Q y and from the first to
// the last for Q'y. The other results all start from Q'y: its first K entries give B by back
// substitution, and the same entries padded with zeros and multiplied by Q give XB. The remaining
// entries, padded and multiplied likewise, give RSD.
void DQRSL(std::span<double> X, int32_t LDX, int32_t N, int32_t K,
           std::span<const double> QRAUX, std::span<const double> Y, std::span<double> QY,
           std::span<double> QTY, std::span<double> B, std::span<double> RSD,
           std::span<double> XB, int32_t JOB, int32_t& INFO) {
  rt::Mat1<double> x(X, LDX);
  rt::View1<const double> qraux(QRAUX), y(Y);
  rt::View1<double> qy(QY), qty(QTY), b(B), rsd(RSD), xb(XB);
  INFO = 0;
  const bool cqy = JOB / 10000 != 0;
  const bool cqty = JOB % 10000 != 0;
  const bool cb = (JOB % 1000) / 100 != 0;
  const bool cr = (JOB % 100) / 10 != 0;
  const bool cxb = JOB % 10 != 0;
  // The last row has nothing below it to eliminate, so there are at most N - 1 reflections; with N
  // = 1 there is none and Q is the identity.
  const int32_t ju = std::min(K, N - 1);

  if (ju == 0) {
    if (cqy) qy(1) = y(1);
    if (cqty) qty(1) = y(1);
    if (cxb) xb(1) = y(1);
    if (cb) {
      if (x(1, 1) == 0.0)
        INFO = 1;
      else
        b(1) = y(1) / x(1, 1);
    }
    if (cr) rsd(1) = 0.0;
    return;
  }

  if (cqy) blas::dcopy(N, &y(1), &qy(1));
  if (cqty) blas::dcopy(N, &y(1), &qty(1));
  if (cqy)
    for (int32_t jj = 1; jj <= ju; ++jj) {
      const int32_t j = ju - jj + 1;
      // A zero in QRAUX marks a step that made no reflection, and applying it would divide by
      // zero.
      if (qraux(j) != 0.0) apply(x, N, j, qraux(j), &qy(j));
    }
  if (cqty)
    for (int32_t j = 1; j <= ju; ++j)
      if (qraux(j) != 0.0) apply(x, N, j, qraux(j), &qty(j));

  if (cb) blas::dcopy(K, &qty(1), &b(1));
  const int32_t kp1 = K + 1;
  if (cxb) blas::dcopy(K, &qty(1), &xb(1));
  if (cr && K < N) blas::dcopy(N - K, &qty(kp1), &rsd(kp1));
  if (cxb)
    for (int32_t i = kp1; i <= N; ++i) xb(i) = 0.0;
  if (cr)
    for (int32_t i = 1; i <= K; ++i) rsd(i) = 0.0;
  if (cb) {
    // back substitution R b = Q'y
    for (int32_t jj = 1; jj <= K; ++jj) {
      const int32_t j = K - jj + 1;
      // Stopping here affects B alone, since RSD and XB are formed from Q'y.
      if (x(j, j) == 0.0) {
        INFO = j;
        break;
      }
      b(j) = b(j) / x(j, j);
      if (j != 1) blas::daxpy(j - 1, -b(j), &x(1, j), &b(1));
    }
  }
  if (cr || cxb)
    for (int32_t jj = 1; jj <= ju; ++jj) {
      const int32_t j = ju - jj + 1;
      if (qraux(j) == 0.0) continue;
      if (cr) apply(x, N, j, qraux(j), &rsd(j));
      if (cxb) apply(x, N, j, qraux(j), &xb(j));
    }
}

}  // namespace pellam
