// o8bfgs.h: the quasi-Newton matrix of the DONLP2 solver and its scalar-
// product kernels. The Hessian of the Lagrangian is approximated by
// B = R^T R with R upper triangular in QNMAT. O8INIM restarts R as
// QNSCALE * I; O8EGPH forms the gradient of the Lagrangian on the active set;
// O8BFGS makes a damped BFGS update (no restrictions) or one whose gradient
// difference is modified along the active gradients (Powell's damping and the
// modification of Pantoja and Mayne), then changes R by O8UPD.
//
// ITERINFO(ITERNO, .) written: 27 update kind (-1 restart, 0 none, 1
// modified, 2 BFGS, 3 damped BFGS), 28 tau or y's/s'Bs, 29 xi or theta, 14
// = 1 at a restart. Read: N, NRESTR, STEPX, GRADLAGOLD, GRADLAGNEW, GRADRES,
// GRADRESN, ACTLIST, DNORM, RHO1, QNSCALE, SCF, GRADF, U, NH, SILENT.
#pragma once

#include <cstdint>

#include "DONLP2/o8dec.h"

namespace pellam {

void O8INIM();
// G(1..N) = SCF GRADF - sum of U(k) GRADRES(., k) over the equalities and the
// active inequalities with a positive multiplier.
void O8EGPH(Vec1 G);
void O8BFGS();
// Sum of A(k) B(k), k = I..J; 0 when J < I.
double O8SC1(int32_t I, int32_t J, Vec1 A, Vec1 B);
// Row J of A times B over columns N1..M; 0 when M < N1.
double O8SC2(int32_t N1, int32_t M, int32_t J, const O8Mat& A, Vec1 B);
// Column J of A times B over rows N1..M; 0 when M < N1.
double O8SC3(int32_t N1, int32_t M, int32_t J, const O8Mat& A, Vec1 B);

}  // namespace pellam
