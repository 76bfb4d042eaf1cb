// cauchy.h: generalized Cauchy point of the bound-constrained solver
// (R. H. Byrd, P. Lu, J. Nocedal, C. Zhu, A limited memory algorithm for
// bound constrained optimization, SIAM J. Sci. Comput. 16 (1995) 1190-1208,
// section 4): the first local minimiser of the quadratic model along the
// projected steepest-descent path x(tau) = P(X - tau*G), found by walking
// the breakpoints in increasing order.
//
// CAUCHY(N, X, L, U, NBD, G, CHGIDX, VARSTAT, T, D, XCAND, M, YMAT, SMAT,
//        SYMAT, TMAT, THETA, NPAIR, HEAD, P, CW, WBP, V, NSEG, RES1, RES2,
//        PRTLEV, PGNORM, INFO, EPSMCH)
//   XCAND receives the Cauchy point, VARSTAT the status of each variable
//   there (codes of setulb.h), CW = W'(XCAND - X) (length 2*NPAIR), NSEG the
//   number of segments explored. T (N) holds the breakpoints and CHGIDX (N)
//   their variables (breakpoints from the front, variables that move without
//   limit from the back); D (N) is the Cauchy direction. P, CW, WBP, V are
//   work vectors of length 2*M; RES1 and RES2 are reserved and not touched.
//   INFO 0, or the code of BMV when TMAT has a zero diagonal element (XCAND
//   and CW are then partly computed).
//   Window lines at PRTLEV >= 0 (zero projected gradient), >= 99, >= 100
//   and > 100.
//
// HPSOLB(N, T, ORDER, FLAG)
//   One step of a heap sort on T(1..N) with ORDER moved alongside. FLAG 0
//   first builds a min-heap of T(1..N); otherwise T(1..N-1) is taken to be a
//   heap already. The least element is moved to T(N) and T(1..N-1) is left a
//   heap again.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void CAUCHY(int32_t N, std::span<const double> X, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, std::span<const double> G,
            std::span<int32_t> CHGIDX, std::span<int32_t> VARSTAT, std::span<double> T,
            std::span<double> D, std::span<double> XCAND, int32_t M, std::span<const double> YMAT,
            std::span<const double> SMAT, std::span<const double> SYMAT,
            std::span<const double> TMAT, double THETA, int32_t NPAIR, int32_t HEAD,
            std::span<double> P, std::span<double> CW, std::span<double> WBP, std::span<double> V,
            int32_t& NSEG, std::span<double> RES1, std::span<double> RES2, int32_t PRTLEV,
            double PGNORM, int32_t& INFO, double EPSMCH);

void HPSOLB(int32_t N, std::span<double> T, std::span<int32_t> ORDER, int32_t FLAG);

}  // namespace pellam
