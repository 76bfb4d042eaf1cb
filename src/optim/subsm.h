// subsm.h: subspace minimisation of the bound-constrained solver: the
// Newton step of the limited-memory quadratic model over the variables that
// are free at the generalized Cauchy point, cut back into the box (Byrd, Lu,
// Nocedal, Zhu 1995, section 5, direct primal method).
//
// Storage as in matupd.h. KINNER (2M x 2M) is carried between iterations:
// rows/columns 1..M hold y_i'y_j over the free variables, rows/columns
// M+1..2M s_i's_j over the active variables, and element (M+i, j) of the
// lower-left block s_i'y_j over the active variables for i > j and over the
// free variables for i <= j (lower triangles of the diagonal blocks only).
// KMAT (2M x 2M): upper triangle of the factored 2k-by-2k matrix
//   K = [[D + Y'ZZ'Y/THETA, -La' + Rz'], [-La + Rz, THETA*S'AA'S]]
// (Z the free, A the active variables; La, Rz the strict lower and upper
// triangles of the lower-left block of KINNER).
//
// FREEV(N, NFREEVAR, FREEIDX, NENTER, LEAVEPOS, CHGIDX, VARSTAT, REFORMK,
//       UPDATED, HASBND, PRTLEV, ITER)
//   From the statuses at the Cauchy point: FREEIDX(1..NFREEVAR) the free
//   variables in increasing order, the active ones from the end backwards.
//   When ITER > 0 and HASBND, CHGIDX(1..NENTER) receives the variables that
//   entered the free set and CHGIDX(LEAVEPOS..N) those that left it.
//   REFORMK: K must be formed again.
// FORMK(N, NFREEVAR, FREEIDX, NENTER, LEAVEPOS, CHGIDX, NUPDATE, UPDATED,
//       KMAT, KINNER, M, SMAT, YMAT, SYMAT, THETA, NPAIR, HEAD, INFO)
//   Updates KINNER incrementally and forms and factors K into KMAT.
//   INFO 0; -1 the first block is not positive definite; -2 the second.
// CMPRLB(N, M, X, G, SMAT, YMAT, SYMAT, TMAT, XCAND, R, SCRATCH, FREEIDX,
//        THETA, NPAIR, HEAD, NFREEVAR, HASBND, INFO)
//   R(1..NFREEVAR) = reduced gradient of the model at XCAND over the free
//   variables (all N without bounds). SCRATCH(2M+1..) holds W'(XCAND - X)
//   on entry; SCRATCH(1..2M) receives Mmid times it. INFO 0 or -8 (BMV
//   failed).
// SUBSM(N, M, NFREEVAR, FREEIDX, L, U, NBD, XCAND, D, SMAT, YMAT, THETA,
//       NPAIR, HEAD, SUBEXIT, WV, KMAT, PRTLEV, INFO)
//   D holds the reduced gradient on entry and the subspace step on return;
//   XCAND moves to the subspace minimiser cut back into the box. SUBEXIT 0
//   inside the box, 1 cut back at a bound. WV (2M) is work. INFO 0 or k > 0,
//   a zero diagonal element of KMAT.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void FREEV(int32_t N, int32_t& NFREEVAR, std::span<int32_t> FREEIDX, int32_t& NENTER,
           int32_t& LEAVEPOS, std::span<int32_t> CHGIDX, std::span<const int32_t> VARSTAT,
           bool& REFORMK, bool UPDATED, bool HASBND, int32_t PRTLEV, int32_t ITER);

void FORMK(int32_t N, int32_t NFREEVAR, std::span<const int32_t> FREEIDX, int32_t NENTER,
           int32_t LEAVEPOS, std::span<const int32_t> CHGIDX, int32_t NUPDATE, bool UPDATED,
           std::span<double> KMAT, std::span<double> KINNER, int32_t M,
           std::span<const double> SMAT, std::span<const double> YMAT,
           std::span<const double> SYMAT, double THETA, int32_t NPAIR, int32_t HEAD, int32_t& INFO);

void CMPRLB(int32_t N, int32_t M, std::span<const double> X, std::span<const double> G,
            std::span<const double> SMAT, std::span<const double> YMAT,
            std::span<const double> SYMAT, std::span<const double> TMAT,
            std::span<const double> XCAND, std::span<double> R, std::span<double> SCRATCH,
            std::span<const int32_t> FREEIDX, double THETA, int32_t NPAIR, int32_t HEAD,
            int32_t NFREEVAR, bool HASBND, int32_t& INFO);

void SUBSM(int32_t N, int32_t M, int32_t NFREEVAR, std::span<const int32_t> FREEIDX,
           std::span<const double> L, std::span<const double> U, std::span<const int32_t> NBD,
           std::span<double> XCAND, std::span<double> D, std::span<const double> SMAT,
           std::span<const double> YMAT, double THETA, int32_t NPAIR, int32_t HEAD,
           int32_t& SUBEXIT, std::span<double> WV, std::span<const double> KMAT, int32_t PRTLEV,
           int32_t& INFO);

}  // namespace pellam
