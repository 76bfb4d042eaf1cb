// fdhess.h: finite-difference Hessian of an objective at a point from
// function values only (Dennis and Schnabel, A5.6.2), for the standard
// errors after a minimisation.
//
// FDHESS(N, X, FVAL, FCN, HESS, NFD, HSTEP, FNBR, NDIGIT, TYPX)
//   FVAL must be FCN at X. The step of x(i) is (10**-NDIGIT)**(1/3) times
//   max(X(i), TYPX(i)) (signed, negated when TYPX(i) < 0), taken as the
//   difference actually representable in X(i) + step. HESS (NFD, N) gets the
//   diagonal and the strict upper triangle, HESS(i, j) for i <= j; its strict
//   lower triangle is left as it was. HSTEP and FNBR (N) are scratch; X is
//   perturbed in place and restored exactly. N + N(N+1)/2 calls of FCN.
//   A step that vanishes (max(X(i), TYPX(i)) = 0, or too small to change
//   X(i)) would divide by zero: it is replaced by the relative step times
//   max(|X(i)|, 1).
#pragma once

#include <cstdint>
#include <span>

#include "optim/uncmin_kernels.h"

namespace pellam {

void FDHESS(int32_t N, std::span<double> X, double FVAL, UncFcn FCN, std::span<double> HESS,
            int32_t NFD, std::span<double> HSTEP, std::span<double> FNBR, int32_t NDIGIT,
            std::span<const double> TYPX);

}  // namespace pellam
