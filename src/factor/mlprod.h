// mlprod.h: the small matrix products of the factor code, and a quartimin
// criterion with its gradient in the form of the gradient-projection
// criteria. Matrices by columns, 1-based indices in the descriptions; the
// output never aliases an input. Packed symmetric storage: lower triangle
// by rows, (i,j), i >= j, at i(i-1)/2 + j.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// X (M x K, leading dimension M) = A B': A is M x L (leading dimension M),
// B is K x L (leading dimension K). With A = B it forms A A'.
void MLFFTR(std::span<const double> A, std::span<const double> B, std::span<double> X, int32_t L,
            int32_t M, int32_t K);

// X (M x K, leading dimension M) = A' B: A is N x M, B is N x K (both
// leading dimension N).
void MLTRFF(std::span<const double> A, std::span<const double> B, std::span<double> X, int32_t N,
            int32_t M, int32_t K);

// B = A P: A and B are N x K (leading dimension N), P is K x K symmetric,
// packed.
void MLPFLS(int32_t N, int32_t K, std::span<const double> A, std::span<const double> P,
            std::span<double> B);

// Quartimin criterion F = 1/4 sum_i sum_{k != l} L(i,k)^2 L(i,l)^2 of the
// N x M loadings L and its gradient G (N x M) with respect to L. Z (N x M)
// and P (packed M x M) are scratch.
void QUARTMN(int32_t N, int32_t M, std::span<const double> L, std::span<double> Z,
             std::span<double> P, double& F, std::span<double> G);

}  // namespace pellam
