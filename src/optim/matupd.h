// matupd.h: the limited-memory BFGS matrices of the bound-constrained solver
// in their compact form (R. H. Byrd, J. Nocedal, R. B. Schnabel,
// Representations of quasi-Newton matrices and their use in limited memory
// methods, Math. Programming 63 (1994) 129-156):
//
//   B = THETA*I - W*Mmid*W',  W = [Y, THETA*S],
//   inv(Mmid) = [[-D, L'], [L, THETA*S'S]],
//
// with S, Y the NPAIR stored steps and gradient changes (oldest first), D
// the diagonal of S'Y and L its strict lower triangle.
//
// Storage. SMAT and YMAT (N x M, by columns) hold the pairs in columns used
// cyclically: the oldest in column HEAD, the newest in column TAIL, the
// column after q being mod(q, M) + 1. SYMAT (M x M): (i,j) = s_i'y_j for
// i >= j; SSMAT (M x M): (i,j) = s_i's_j for i <= j; TMAT (M x M): upper
// triangle R with R'R = T = THETA*S'S + L*inv(D)*L'. All indexed by pair
// number, not by column.
//
// MATUPD(N, M, SMAT, YMAT, SYMAT, SSMAT, S, Y, TAIL, NUPDATE, NPAIR, HEAD,
//        THETA, RHO, DELTA, STP, DIRSQ)
//   Stores the pair S (the step STP*DIR), Y; RHO = y'y, DELTA = y's, DIRSQ
//   the squared norm of the unscaled direction. Updates TAIL, HEAD, NPAIR,
//   THETA = RHO/DELTA, SYMAT and SSMAT; when the memory is full the oldest
//   pair is dropped.
// FORMT(M, TMAT, SYMAT, SSMAT, NPAIR, THETA, INFO)
//   Forms T and factors it (DPOFA). INFO 0, or -3 when T is not positive
//   definite.
// BMV(M, SYMAT, TMAT, NPAIR, V, P, INFO)
//   P = Mmid*V, both of length 2*NPAIR. INFO 0, or k > 0 when TMAT has a zero
//   diagonal element k. With NPAIR 0, P is untouched.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void MATUPD(int32_t N, int32_t M, std::span<double> SMAT, std::span<double> YMAT,
            std::span<double> SYMAT, std::span<double> SSMAT, std::span<const double> S,
            std::span<const double> Y, int32_t& TAIL, int32_t NUPDATE, int32_t& NPAIR,
            int32_t& HEAD, double& THETA, double RHO, double DELTA, double STP, double DIRSQ);

void FORMT(int32_t M, std::span<double> TMAT, std::span<const double> SYMAT,
           std::span<const double> SSMAT, int32_t NPAIR, double THETA, int32_t& INFO);

void BMV(int32_t M, std::span<const double> SYMAT, std::span<const double> TMAT, int32_t NPAIR,
         std::span<const double> V, std::span<double> P, int32_t& INFO);

}  // namespace pellam
