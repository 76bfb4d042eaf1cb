// doblim.h: direct oblimin rotation by pairwise oblique planar
// transformations (Jennrich and Sampson's direct method), each step the root
// of a cubic.
//
// DOBLIM minimises the simplicity criterion
//   f = sum_i sum_{k != l} L(i,k)^2 L(i,l)^2 - (GAMMA/N) sum_{k != l} c_k c_l,
// c_k the column sums of squares (GAMMA 0: direct quartimin), over the
// pattern L with factor correlations PHI, optionally on Kaiser-normalised
// rows. It stops when the criterion changes by at most |f EPS| or after
// MAXIT sweeps, and also when the solution degenerates (the criterion or a
// loading no longer finite, or a factor correlation of magnitude 1 - 1e-6 or
// more, or a criterion of magnitude 1e8 or more, as the criterion can fall
// without bound for GAMMA near 1): the pattern and PHI of the last sound
// sweep are kept. Listing on UNIT when
// positive: a heading, then one line per iteration with its number (from 0)
// and criterion.
//   L    N x M (leading dimension N): in the loadings, out the pattern
//   PHI  M x M, out: factor correlations (unit diagonal)
//   W    N doubles, scratch (row sums of squares)
//   H    N doubles, out: the row lengths of the normalisation
// Returns 0, or 1 when the solution degenerated.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

int32_t DOBLIM(std::span<double> L, int32_t N, int32_t M, double GAMMA, float EPS, int32_t MAXIT,
               int32_t NORM, std::span<double> PHI, std::span<double> W, std::span<double> H,
               int32_t UNIT);

}  // namespace pellam
