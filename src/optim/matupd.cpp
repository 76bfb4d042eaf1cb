// matupd.cpp: the limited-memory BFGS matrices of the bound-constrained solver.
#include "optim/matupd.h"

#include <cmath>

#include "numerics/dpofa.h"
#include "optim/dtrsl.h"
#include "optim/fblas.h"
#include "runtime/array1.h"

namespace pellam {

using fblas::DCOPY;
using fblas::DDOT;

void MATUPD(int32_t N, int32_t M, std::span<double> SMAT, std::span<double> YMAT,
            std::span<double> SYMAT, std::span<double> SSMAT, std::span<const double> S,
            std::span<const double> Y, int32_t& TAIL, int32_t NUPDATE, int32_t& NPAIR,
            int32_t& HEAD, double& THETA, double RHO, double DELTA, double STP, double DIRSQ) {
  rt::Mat1<double> ws(SMAT, N), wy(YMAT, N), sy(SYMAT, M), ss(SSMAT, M);

  // Where the new pair goes.
  if (NUPDATE <= M) {
    NPAIR = NUPDATE;
    TAIL = (HEAD + NUPDATE - 2) % M + 1;
  } else {
    TAIL = TAIL % M + 1;
    HEAD = HEAD % M + 1;
  }
  DCOPY(N, S.data(), 1, &ws(1, TAIL), 1);
  DCOPY(N, Y.data(), 1, &wy(1, TAIL), 1);

  THETA = RHO / DELTA;

  // With a full memory the oldest pair drops out of S'S and S'Y: move the
  // remaining entries up by one pair.
  if (NUPDATE > M) {
    for (int32_t j = 1; j <= NPAIR - 1; ++j) {
      DCOPY(j, &ss(2, j + 1), 1, &ss(1, j), 1);
      DCOPY(NPAIR - j, &sy(j + 1, j + 1), 1, &sy(j, j), 1);
    }
  }

  // Last row of S'Y and last column of S'S.
  int32_t pointr = HEAD;
  for (int32_t j = 1; j <= NPAIR - 1; ++j) {
    sy(NPAIR, j) = DDOT(N, S.data(), 1, &wy(1, pointr), 1);
    ss(j, NPAIR) = DDOT(N, &ws(1, pointr), 1, S.data(), 1);
    pointr = pointr % M + 1;
  }
  ss(NPAIR, NPAIR) = STP == 1.0 ? DIRSQ : STP * STP * DIRSQ;
  sy(NPAIR, NPAIR) = DELTA;
}

void FORMT(int32_t M, std::span<double> TMAT, std::span<const double> SYMAT,
           std::span<const double> SSMAT, int32_t NPAIR, double THETA, int32_t& INFO) {
  rt::Mat1<double> wt(TMAT, M);
  rt::Mat1<const double> sy(SYMAT, M), ss(SSMAT, M);

  // Upper triangle of T = THETA*S'S + L*inv(D)*L'.
  for (int32_t j = 1; j <= NPAIR; ++j) wt(1, j) = THETA * ss(1, j);
  for (int32_t i = 2; i <= NPAIR; ++i) {
    for (int32_t j = i; j <= NPAIR; ++j) {
      double ddum = 0.0;
      for (int32_t k = 1; k <= i - 1; ++k) ddum += sy(i, k) * sy(j, k) / sy(k, k);
      wt(i, j) = ddum + THETA * ss(i, j);
    }
  }
  DPOFA(TMAT, M, NPAIR, INFO);
  if (INFO != 0) INFO = -3;
}

void BMV(int32_t M, std::span<const double> SYMAT, std::span<const double> TMAT, int32_t NPAIR,
         std::span<const double> V, std::span<double> P, int32_t& INFO) {
  const int32_t k = NPAIR;
  INFO = 0;
  if (k == 0) return;
  rt::Mat1<const double> sy(SYMAT, M);
  rt::View1<const double> v(V);
  rt::View1<double> p(P);
  std::span<double> p2 = P.subspan(k);

  // Solve [[D^(1/2), 0], [-L*D^(-1/2), J]] * [p1; p2] = [v1; v2].
  p(k + 1) = v(k + 1);
  for (int32_t i = 2; i <= k; ++i) {
    double sum = 0.0;
    for (int32_t j = 1; j <= i - 1; ++j) sum += sy(i, j) * v(j) / sy(j, j);
    p(k + i) = v(k + i) + sum;
  }
  DTRSL(TMAT, M, k, p2, 11, INFO);
  if (INFO != 0) return;
  for (int32_t i = 1; i <= k; ++i) p(i) = v(i) / std::sqrt(sy(i, i));

  // Solve [[-D^(1/2), D^(-1/2)*L'], [0, J']] * [p1; p2] = [p1; p2].
  DTRSL(TMAT, M, k, p2, 1, INFO);
  if (INFO != 0) return;
  for (int32_t i = 1; i <= k; ++i) p(i) = -p(i) / std::sqrt(sy(i, i));
  for (int32_t i = 1; i <= k; ++i) {
    double sum = 0.0;
    for (int32_t j = i + 1; j <= k; ++j) sum += sy(j, i) * p(k + j) / sy(i, i);
    p(i) += sum;
  }
}

}  // namespace pellam
