// invsym.h: inverse of a packed symmetric matrix by the sweep operator with
// pivot choice and a collinearity tolerance, and its log-determinant.
// Packed storage: lower triangle by rows, (i,j) at i(i-1)/2 + j.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

// Sweeps A on the variables whose status IP(i) is 1, choosing at each step
// the variable with the largest share R = |A(i,i)/D(i)| of its reference
// variance still unexplained (R >= TA, TA = |TOL| in single precision, at
// least 1E-15), and rejecting a choice that would raise the variance
// inflation of an already pivoted variable above 1/TA. With TOL >= 0, D is
// first set to the diagonal of A; with TOL < 0 the caller's D is used.
// On return A holds minus the inverse of the pivoted block, IP(i) = 0 for
// each pivoted variable (rejected ones get their status back),
// NLEFT = pivots not taken (-1 when no status was 1), LOGDET = sum of
// ln|pivot|, NEG = odd number of negative pivots, POSDEF = no negative pivot.
void PVTSYM(int32_t N, std::span<double> A, std::span<int32_t> IP, std::span<double> W,
            std::span<double> D, float TOL, int32_t& NLEFT, double& LOGDET, bool& NEG,
            bool& POSDEF);

// Inverts A in place through PVTSYM on all variables. IP(i) = 0 pivoted,
// 1 left out; LOGDET = sum of ln|pivot|; DET = exp(LOGDET) held within
// exp(+-EXPLIM) (0 below), negative for an odd number of negative pivots.
//   IER 0  inverted
//       1  variables left out by the tolerance (listed with NAME and TOL,
//          and ITER when ITER >= 0)
//       2  all pivoted but a pivot was negative (listed)
void INVSYM(int32_t N, std::span<double> A, std::span<int32_t> IP, std::span<double> W,
            std::span<double> D, float TOL, int32_t ITER, std::string_view NAME,
            double& LOGDET, double& DET, int32_t& IER);

// Stepwise sweep of A in place, a variant of PVTSYM with a double status
// vector STAT: on entry 1 a variable to pivot, 0 one to leave alone, 2 the
// dependent variable (never pivoted, carried along), a negative value a
// variable forced in first (pivoted without the tolerance tests). Returned:
// 0 pivoted, 1 not pivoted (the rejected ones, marked 3 while the routine
// runs, are reset to 1), 2 and other values as given. TOL (single
// precision) = 0 stands for 1E-5; with TOL >= 0, WK receives the starting
// diagonal of A, the reference of the tolerance tests (with TOL < 0 the
// caller's WK is used). After every sweep a diagonal of a variable not yet
// pivoted that changed sign is replaced by +-WK(i)*TOL/2 with its old sign.
// OUT (at least 3 elements and N) receives the pivot column of each sweep;
// at the end OUT(1) = the number of candidates left (-1 when there was
// none), OUT(2) = 1 when a negative pivot showed the matrix not positive
// definite (else 0), OUT(3) = the log-determinant (sum of ln|pivot|).
void DPVTLM(int32_t N, std::span<double> A, std::span<double> STAT, std::span<double> OUT,
            std::span<double> WK, float TOL);

}  // namespace pellam
