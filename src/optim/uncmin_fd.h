// uncmin_fd.h: finite-difference derivatives of the unconstrained minimiser
// UNCMIN (Dennis and Schnabel, Numerical Methods for Unconstrained
// Optimization and Nonlinear Equations, Prentice-Hall 1983, A5.6.3, A5.6.4
// and A5.6.2). Steps follow the relative noise RNF of the function and the
// scaling SX: sqrt(RNF)*max(|x|, 1/SX) for forward differences of a gradient
// or objective, RNF**(1/3)*max(|x|, 1/SX) for central differences and for
// the Hessian from function values. The point is perturbed in place, one
// component at a time, and restored exactly from a saved copy.
//
// FSTOFD(NR, NVAL, N, XPLS, FCN, FPLS, A, SX, RNF, FHAT, ICASE)
//   Column j of A (NVAL rows, leading dimension NR) gets the forward
//   quotient of the NVAL-valued FCN in x(j); FPLS holds FCN at XPLS, FHAT is
//   scratch (NVAL). ICASE = 3: the lower triangle becomes the symmetric part
//   (A(i,j)+A(j,i))/2, the strict upper triangle keeps the raw quotients.
//   As a gradient: NR = NVAL = 1 with the objective wrapped as a one-valued
//   routine; as a Hessian: NVAL = N with the gradient routine and ICASE 3.
// FSTOCD(N, X, FCN, SX, RNF, G): central-difference gradient into G.
// SNDOFD(NR, N, XPLS, FCN, FPLS, A, SX, RNF, STEPSZ, ANBR): Hessian from
//   2N + N(N-1)/2 objective values into the lower triangle of A; FPLS is the
//   objective at XPLS; STEPSZ and ANBR (N) are scratch.
#pragma once

#include <cstdint>
#include <span>

#include "optim/uncmin_kernels.h"

namespace pellam {

void FSTOFD(int32_t NR, int32_t NVAL, int32_t N, std::span<double> XPLS, UncGrd FCN,
            std::span<const double> FPLS, std::span<double> A, std::span<const double> SX,
            double RNF, std::span<double> FHAT, int32_t ICASE);
void FSTOCD(int32_t N, std::span<double> X, UncFcn FCN, std::span<const double> SX, double RNF,
            std::span<double> G);
void SNDOFD(int32_t NR, int32_t N, std::span<double> XPLS, UncFcn FCN, double FPLS,
            std::span<double> A, std::span<const double> SX, double RNF,
            std::span<double> STEPSZ, std::span<double> ANBR);

}  // namespace pellam
