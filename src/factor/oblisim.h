// oblisim.h: the two oblique rotations that improve a transformation matrix
// T (columns of unit length; the rotated factors are A T) by gradient ascent
// with an adaptive step, each column moved within the unit sphere by
// solving its largest element from the others.
//
// OBLISIM maximises det(K) / prod_k K(k,k), K = B2' B2 with B2 the squared
// elements of B = A T. The listing on UNIT (when positive) shows a heading
// and per iteration its number, the step size and the criterion; K is
// inverted by INVSYM, whose messages name the matrix FACTRCOR. It stops
// when the step falls to 0.0001 or after 200 iterations.
//   A  N x M loadings (in); B N x M (out: A T of the last evaluation);
//   T  M x M (in: start, out: result); G, K M x M scratch; D M doubles;
//   IW M integers; P M(M+1)/2 doubles, scratch.
//
// PPFPL, the primary product function-plane rotation, maximises
// sum_k log sum_i exp(-(400/9) P(i,k)^2) over the pattern P that FTPCD
// makes of A T, with the same stops. S (M x M, scratch) holds T^-1 (INVSQM);
// G M x M, V M doubles and IW M integers are scratch. Returns 0, or 1 when T
// became singular: the iteration then stopped with the last T that inverted.
//
// Both keep a step that would leave a column without a real largest element
// (the others summing to 1 or more in squares) from doing so by halving it.
//
// OBLX1, OBLX2, PPFX1 and PPFX2 are their kernels: B = A T with the upper
// triangle of K += v v' per row (v the squared row of B); G(t,k) += B(i,k)
// (v' M)(k) A(i,t) per row; G(t,k) += E A(i,t); G(t,j) += E S(k,t), then
// G(t,k) += H S(j,t).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void OBLISIM(int32_t N, int32_t M, std::span<const double> A, std::span<double> B,
             std::span<double> T, std::span<double> G, std::span<double> K, std::span<double> D,
             std::span<int32_t> IW, std::span<double> P, int32_t UNIT);
void OBLX1(std::span<const double> A, std::span<const double> T, std::span<double> B,
           std::span<double> V, std::span<double> K, int32_t N, int32_t M);
void OBLX2(std::span<const double> A, std::span<const double> B, std::span<double> G,
           std::span<double> V, std::span<const double> MM, int32_t N, int32_t M);

int32_t PPFPL(int32_t N, int32_t M, std::span<const double> A, std::span<double> T,
              std::span<double> S, std::span<double> G, std::span<double> V, std::span<int32_t> IW,
              int32_t UNIT);
// The criterion F of PPFPL at T and its gradient G (M x M) with respect to
// T, with S = T^-1 (INVSQM); V and IW scratch. Returns INVSQM's status (F and
// G undefined when it is 1).
int32_t ppfpl_criterion(int32_t N, int32_t M, std::span<const double> A, std::span<const double> T,
                        std::span<double> S, std::span<double> G, std::span<double> V,
                        std::span<int32_t> IW, double& F);
void PPFX1(std::span<double> G, std::span<const double> A, double E, int32_t K, int32_t I,
           int32_t N, int32_t M);
void PPFX2(std::span<double> G, std::span<const double> S, double E, double H, int32_t J, int32_t K,
           int32_t M);

}  // namespace pellam
