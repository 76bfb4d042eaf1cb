// mndf.h: the correction factor of a correlated latent density on the
// product quadrature grid.
//
// The grid weights QWGT are those of independent standard normal dimensions.
// For latent dimensions with correlation matrix R the likelihood and EM
// routines multiply each grid point's product of weights by
//   MNDF(k) = exp(-(x' R^-1 x - x'x) / 2) / sqrt(det R),
// the N(0, R) density at x divided by the product of standard normal
// densities at x_1 .. x_D, with x_d = QNODE(k(d)) and D = FACINF.FACTORS.
// R^-1 is read from CORCOM's packed inverse (lower triangle by rows,
// (i, j), i >= j, at i(i-1)/2 + j, used as the full symmetric matrix) and
// det R from CORCOM's determinant word; the caller fills both through DPINV
// before it walks the grid. With the identity the factor is exactly 1.
//
// MNDFML(k) is the same on the correlated part of the multilevel grid: only
// x_1 .. x_M enter, M = MLRCOM.MLSIZE1 (the multilevel grid's last
// dimension is weighted by its plain QWGT entry by the caller), with the
// leading M-by-M block of the inverse and the same determinant word.
//
// No guard on R: a determinant of 0 gives an infinite factor, a negative one
// a NaN. A dimension count above 13 (the packed inverse holds 100 entries),
// a node-number vector shorter than the dimensions, or a node number outside
// QNODE gives NaN. Reads only; nothing is allocated.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double MNDF(std::span<const int32_t> k);
double MNDFML(std::span<const int32_t> k);

}  // namespace pellam
