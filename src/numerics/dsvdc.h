// dsvdc.h: LINPACK DSVDC, singular value decomposition X = U S V' of the
// N x P matrix X (by columns, leading dimension LDX; destroyed) by
// Householder bidiagonalisation and implicit-shift QR sweeps.
//   S     min(N+1, P) entries: the singular values, descending, >= 0
//   E     P entries: zero on success; else with S the bidiagonal U'XV
//   U     JOB tens digit 0: not referenced; 1: all N left vectors
//         (N x N, leading dimension LDU); 2 or more: the first min(N, P)
//   V     JOB units digit non-zero: the P right vectors (P x P, LDV)
//   WORK  N doubles
//   INFO  0, or the index m of the singular value whose 30 sweeps ran out;
//         S(m+1)..S(min(N,P)) and their vectors are then correct
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DSVDC(std::span<double> X, int32_t LDX, int32_t N, int32_t P, std::span<double> S,
           std::span<double> E, std::span<double> U, int32_t LDU, std::span<double> V,
           int32_t LDV, std::span<double> WORK, int32_t JOB, int32_t& INFO);

}  // namespace pellam
