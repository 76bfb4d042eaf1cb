// orthog.h: rotations of a loading matrix by sequences of planar (two-
// factor) rotations.
//
// ORTHOG is the orthomax family: the simplicity criterion
//   f = sum over ordered pairs k != l of
//       [sum_i L(i,k)^2 L(i,l)^2 - (GAMMA/N) VP(k) VP(l)]
// is minimised pair by pair in closed form (GAMMA 1 varimax, 0 quartimax,
// M/2 equamax), optionally on Kaiser-normalised rows. It stops when the
// criterion changes by at most |f0 EPS| (f0 the criterion before the first
// sweep, held in single precision) or after MAXIT + 1 sweeps. Listing on
// UNIT when positive: a heading, then one line per iteration with its
// number (from 0) and criterion. Column j of each pair changes sign at
// every sweep; the criterion does not depend on signs.
//   L   N x M loadings (leading dimension N), in/out
//   H   N doubles, scratch (row sums of squares)
//   VP  M doubles, out: the column sums of squares (of the normalised rows)
//   W   M doubles, scratch
//   HN  N doubles, out: the row lengths used for the normalisation (1 for
//       a zero row)
//
// ORTOB is a preliminary varimax-type rotation of the column-normalised
// loadings (column power PC below 0.9999: column k is scaled by
// q^(PC/2 - 1/2), q its sum of squares; row power PR likewise for rows) by at
// most 200 sweeps of planar rotations, ending after the first sweep with no
// angle above 0.0001. T (M x M) receives the accumulated transformation, so
// that the returned A is the input A times T when no row scaling is asked.
//
// MXSP and MXAR are its kernels: the four sums of a pair of columns, and
// the planar rotation x <- c x + s y, y <- -s x + c y.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void ORTHOG(std::span<double> L, int32_t N, int32_t M, double GAMMA, float EPS, int32_t MAXIT,
            int32_t NORM, std::span<double> H, std::span<double> VP, std::span<double> W,
            std::span<double> HN, int32_t UNIT);

void ORTOB(int32_t N, int32_t M, std::span<double> A, std::span<double> T, double PR, double PC);

// With u = (x + y)(x - y) and v = 2xy: SA = sum u, SB = sum v,
// SC = sum (u + v)(u - v), SD = sum 2uv.
void MXSP(std::span<const double> X, std::span<const double> Y, double& SA, double& SB, double& SC,
          double& SD, int32_t N);

void MXAR(std::span<double> X, std::span<double> Y, double C, double S, int32_t N);

}  // namespace pellam
