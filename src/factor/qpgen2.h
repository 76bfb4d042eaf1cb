// qpgen2.h: the dual active-set method of Goldfarb and Idnani (Mathematical
// Programming 27, 1983) for strictly convex quadratic programmes
//
//   minimise 1/2 x'Dx - d'x  subject to  A'x >= b,
//
// the first MEQ constraints holding as equalities, with dense matrices and
// the constraints given as columns of A. The search starts at the
// unconstrained minimum and adds the most violated constraint (slack
// relative to the column norm) one at a time, dropping active inequalities
// whose multipliers would turn negative. The active set is carried by J (in
// DMAT: the inverse of the Cholesky factor of D times an orthogonal matrix)
// and the triangular factor of J' times the active columns (in WORK), both
// updated by Givens reflections. DPOSL and DPORI are the triangular routines of the
// LINPACK family used for the unconstrained minimum and for R^-1.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Words of WORK that QPGEN2 needs for N variables and Q constraints:
// 2N + K(K+5)/2 + 2Q + 1 with K = min(N, Q).
int64_t qpgen2_work_size(int32_t N, int32_t Q);

// DMAT (N x N, leading dimension FDDMAT): on entry D, or when IERR is not 0
// on entry the inverse R^-1 of the upper Cholesky factor of D (D = R'R, upper
// triangle); overwritten by J. DVEC (N): on entry d, on return the
// unconstrained minimum D^-1 d. SOL (N): the solution; CRVAL its objective
// value. AMAT (N x Q, leading dimension FDAMAT) and BVEC (Q): constraints; an
// equality whose residual A'x - b is positive at a point where the slacks are
// formed has its column and right-hand side negated in place. IACT (Q):
// IACT(1..NACT) the active constraints, the others 0. ITER(1): constraints
// added (main iterations, counting the last one that finds no violated
// constraint), ITER(2): constraints dropped. WORK: qpgen2_work_size words;
// WORK(2N+K+j), K = min(N, Q), is the multiplier of the j-th active
// constraint on return.
//   IERR 0  solved
//        1  the constraints are inconsistent
//        2  D is not positive definite (nothing computed), or a limit of
//           100 additions or 100 drops was passed (the state reached so far
//           stands in SOL and WORK), or WORK is shorter than the need
void QPGEN2(std::span<double> DMAT, std::span<double> DVEC, int32_t FDDMAT, int32_t N,
            std::span<double> SOL, double& CRVAL, std::span<double> AMAT, std::span<double> BVEC,
            int32_t FDAMAT, int32_t Q, int32_t MEQ, std::span<int32_t> IACT, int32_t& NACT,
            std::span<int32_t> ITER, std::span<double> WORK, int32_t& IERR);

// LINPACK DPOSL: solves R'R x = B with the upper triangular R from DPOFA
// (leading dimension LDA); B is replaced by x.
void DPOSL(std::span<const double> A, int32_t LDA, int32_t N, std::span<double> B);

// Replaces the upper triangular R (leading dimension LDA) by R^-1 in place,
// the first step of LINPACK's positive definite inverse; (R'R)^-1 is not
// formed. The strict lower triangle is not referenced.
void DPORI(std::span<double> A, int32_t LDA, int32_t N);

}  // namespace pellam
