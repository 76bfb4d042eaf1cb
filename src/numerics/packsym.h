// packsym.h: packed symmetric storage and the small matrix helpers used
// beside it.
//
// A packed symmetric matrix of order N holds the lower triangle by rows in
// N(N+1)/2 doubles: (1,1), (2,1), (2,2), (3,1), ... Element (i,j), i >= j, is
// at i(i-1)/2 + j (1-based), and (j,i) is the same element. This is the
// layout of the upper triangle stored by columns, so the packed LINPACK
// routines read and write these vectors directly. Full matrices are stored by
// columns with the leading dimension given. Nothing here checks dimensions,
// allocates or keeps state between calls.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Position of element (I,J) in packed storage, either order of I and J.
int32_t IDSYMM(int32_t I, int32_t J);
// KD(i) = i(i-1)/2, so that (i,j), i >= j, sits at KD(i) + j.
void INITKD(std::span<int32_t> KD, int32_t N);
// A becomes the unit matrix of order N.
void IDENTY(std::span<double> A, int32_t N);
// F (full N x N, leading dimension N) receives the packed matrix P; NP, the
// declared length of P, is not used.
void SYM(std::span<const double> P, std::span<double> F, int32_t N, int32_t NP);
// x'Ax with A packed: rows i = 1..N and j = 1..i, off-diagonal terms doubled.
double QFORM(std::span<const double> X, std::span<const double> A, int32_t N);
// C (packed, order N) = A diag(D) A', A full N x M with leading dimension N.
void ADAT(std::span<const double> A, std::span<const double> D, std::span<double> C,
          int32_t N, int32_t M);
// C (packed, order N) = A B A', A full N x M (leading dimension N), B packed
// of order M. NC and NB, the declared lengths of C and B, are not used.
void ABAT(std::span<const double> A, std::span<const double> B, std::span<double> C,
          int32_t N, int32_t M, int32_t NC, int32_t NB);
// C (L x N, leading dimension IC) = A (L x M, IA) times B (M x N, IB), one
// column at a time. JA, JB and JC are not used.
void MTXP(int32_t L, int32_t M, int32_t N, std::span<const double> A,
          std::span<const double> B, std::span<double> C, int32_t IA, int32_t JA,
          int32_t IB, int32_t JB, int32_t IC, int32_t JC);
// Frobenius norm of the full M x N matrix A (leading dimension M).
double FNORM(int32_t M, int32_t N, std::span<const double> A);
// Scales A (packed) by the square roots of the diagonal of S: off-diagonal
// (i,k) becomes A(i,k)/(s_i s_k), with s_i = sqrt(S(i,i)), or -sqrt(-S(i,i))
// for a negative diagonal. A zero diagonal leaves its row and column as they
// are. S may be A itself. KD is filled by INITKD.
void STAND(std::span<double> A, int32_t N, std::span<int32_t> KD, std::span<const double> S);
// R (packed) = the correlation matrix of the packed covariance matrix C,
// which is not changed.
void COVCOR(std::span<double> R, int32_t N, std::span<int32_t> KD, std::span<const double> C);
// S (packed, order N) = A A' for the single-precision full matrix A
// (N x M, leading dimension N), the products summed in double.
void SYMPRO(std::span<double> S, std::span<const float> A, int32_t N, int32_t M);

}  // namespace pellam
