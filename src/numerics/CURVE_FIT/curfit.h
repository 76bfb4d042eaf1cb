// curfit.h: smoothing-spline fitting after P. Dierckx's FITPACK ("Curve and
// Surface Fitting with Splines", Oxford 1993): curfit and the routines it
// calls. All reals are single precision, arrays 1-based as published.
//
// CURFIT fits a spline of degree K on [XB, XE] to M points: the smoothest
// spline whose weighted residual sum of squares FP is within S, knots being
// added where the residuals are largest (IOPT 0 starts afresh, 1 continues
// from the knots of the previous call, -1 fits least squares on the knots
// given in T). Before anything else CURFIT sets X(i) = i and W(i) = 1.0, so
// the data are fitted against their index with unit weights.
//
// IER   0  |FP - S| <= 0.001 S
//      -1  the spline interpolates (S = 0, or the knot count reached M+K+1)
//      -2  the least-squares polynomial of degree K already has FP <= S
//       1  NEST is too small for the knots needed
//       2  the smoothing-parameter iteration left its theoretical bounds
//       3  the 20 iterations allowed were used up
//      10  invalid input (K outside 1..5, IOPT outside -1..1, M < K+1,
//          NEST < 2K+2, LWRK < M(K+1) + NEST(7+3K), XB > X(1) or XE < X(M),
//          W(i) <= 0 or X not increasing; for IOPT -1 N outside 2K+2..NEST
//          or knots that FPCHEC refuses; for IOPT >= 0 S < 0, or S = 0
//          with NEST < M+K+1); T, C, N and FP are then untouched.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void CURFIT(int32_t IOPT, int32_t M, std::span<float> X, std::span<const float> Y,
            std::span<float> W, float XB, float XE, int32_t K, float S, int32_t NEST, int32_t& N,
            std::span<float> T, std::span<float> C, float& FP, std::span<float> WRK, int32_t LWRK,
            std::span<int32_t> IWRK, int32_t& IER);

// The fit behind CURFIT; the work arrays FPINT, Z (NEST), A (NEST x K1),
// B, G (NEST x K2), Q (M x K1) and NRDATA (NEST) carry what IOPT 1 needs.
void FPCURF(int32_t IOPT, std::span<const float> X, std::span<const float> Y,
            std::span<const float> W, int32_t M, float XB, float XE, int32_t K, float S,
            int32_t NEST, float TOL, int32_t MAXIT, int32_t K1, int32_t K2, int32_t& N,
            std::span<float> T, std::span<float> C, float& FP, std::span<float> FPINT,
            std::span<float> Z, std::span<float> A, std::span<float> B, std::span<float> G,
            std::span<float> Q, std::span<int32_t> NRDATA, int32_t& IER);
// IER 0 when the knots T(1..N) suit a spline of degree K through the M
// abscissae X (Schoenberg-Whitney conditions), else 10.
void FPCHEC(std::span<const float> X, int32_t M, std::span<const float> T, int32_t N, int32_t K,
            int32_t& IER);
// H(1..K+1): the non-zero B-splines of degree K at X, T(L) <= X < T(L+1).
void FPBSPL(std::span<const float> T, int32_t N, int32_t K, float X, int32_t L, std::span<float> H);
// Givens rotation that zeroes PIV against WW; WW becomes the new diagonal.
void FPGIVS(float PIV, float& WW, float& COS, float& SIN);
// Applies a Givens rotation to (A, B).
void FPROTA(float COS, float SIN, float& A, float& B);
// C = inverse of the N x N upper triangular band matrix A (bandwidth K,
// NEST rows) times Z. Z and C may be the same array.
void FPBACK(std::span<const float> A, std::span<const float> Z, int32_t N, int32_t K,
            std::span<float> C, int32_t NEST);
// B: the discontinuity jumps of the K-th derivative of the B-splines at the
// interior knots, scaled.
void FPDISC(std::span<const float> T, int32_t N, int32_t K2, std::span<float> B, int32_t NEST);
// Adds one knot at the middle data point of the knot interval with the
// largest residual sum among those that hold data points.
void FPKNOT(std::span<const float> X, int32_t M, std::span<float> T, int32_t& N,
            std::span<float> FPINT, std::span<int32_t> NRDATA, int32_t& NRINT, int32_t NEST,
            int32_t ISTART);
// Next smoothing parameter by rational interpolation through (P1,F1),
// (P2,F2), (P3,F3) (P3 < 0 standing for infinity); updates the bracket.
float FPRATI(float& P1, float& F1, float P2, float F2, float& P3, float& F3);

}  // namespace pellam
