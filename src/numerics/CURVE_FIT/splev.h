// splev.h: spline evaluation after P. Dierckx's FITPACK (splev, single
// precision).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Y(i) = value at X(i), i = 1..M, of the spline of degree K with knots
// T(1..N) and B-spline coefficients C. A point outside [T(K+1), T(N-K)]
// takes the value at the nearer end.
//   IER 0 evaluated; 10 M < 1 or X decreasing somewhere (Y untouched).
void SPLEV(std::span<const float> T, int32_t N, std::span<const float> C, int32_t K,
           std::span<const float> X, std::span<float> Y, int32_t M, int32_t& IER);

}  // namespace pellam
