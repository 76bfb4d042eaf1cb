// orthsim.h: the orthosim rotation.
//
// ORTHSIM rotates the n x m loadings A orthogonally to r <= m factors so as
// to maximise log det(K'K) - sum_j log (K'K)_jj, K the squared rotated
// loadings: from each of 100 random orthogonal starts (QRANDM), up to 50
// steps move T to the orthogonal matrix nearest to the gradient A'(K (K'K)^-1
// o B), B = A T. The start with the greatest criterion gives the result
// (an equal criterion keeps the earlier start). Every start writes one
// window line "(' NRANDM, LP, F =',2I4,F9.5)" with the start, the iteration
// at which its loop ended (51 when all 50 ran) and the criterion, whatever
// the print unit.
//
// A start stops at iteration it > 1 when the change of the criterion and
// the change before it are both below 1E-4 (single precision). The previous
// criterion and change carry over from one start to the next and from one
// call to the next (ORTHSIM_SAVED, reset with the records), so the first
// iteration of a start is measured against the end of the one before.
// When K'K cannot be inverted (INVSYM, "ORTHSIM2", message on the listing)
// the criterion of that iteration is 1 and the previous one is set to 2,
// which forces the next iteration.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

struct OrthsimSaved {
  double prev_f = 0.0;      // the criterion of the last iteration that went on
  double prev_delta = 0.0;  // its change
};
inline OrthsimSaved ORTHSIM_SAVED;
void reset_orthsim_saved();

// P (packed, order r) = K'K for K (n x r, leading dimension n).
void MLPTRN(std::span<double> P, std::span<const double> K, int32_t n, int32_t r);

// Arguments: N rows, M factors of A, R factors of the result (R <= M);
// A (N x M, not changed); B, K (N x R) and D (N x M) scratch (B at least
// M entries: also the work of the singular value decomposition); T (M x R)
// the current rotation; U, V, E (M x M) scratch; P packed R(R+1)/2 scratch;
// SIGMA (M) scratch; IW (M integers) scratch; OUT (N x M): the rotated
// loadings of the best start (for R < M the first M - R columns complete
// the solution from the complement of T). UNIT is not used.
void ORTHSIM(int32_t N, int32_t M, int32_t R, std::span<const double> A, std::span<double> B,
             std::span<double> K, std::span<double> D, std::span<double> T, std::span<double> U,
             std::span<double> V, std::span<double> P, std::span<double> SIGMA, std::span<double> E,
             std::span<int32_t> IW, std::span<double> OUT, int32_t UNIT);

// The ascent from one start T (M x R, orthonormal columns; in, and out the
// final T), with ORTHSIM's scratch; ORTHSIM_SAVED is read and carried on.
// Returns the final criterion; LP the iteration at which the loop ended.
double orthsim_start(int32_t N, int32_t M, int32_t R, std::span<const double> A,
                     std::span<double> B, std::span<double> K, std::span<double> D,
                     std::span<double> T, std::span<double> U, std::span<double> V,
                     std::span<double> P, std::span<double> SIGMA, std::span<int32_t> IW,
                     int32_t& LP);

// The work layout of ORTH in words (two per double, one per integer): the
// start of each segment and the words needed, for N rows and M factors.
struct OrthLayout {
  int64_t b, k, d, t, u, v, p, sigma, e, iw, out, words;
};
OrthLayout orth_layout(int32_t N, int32_t M);

// ORTHSIM with R = M on A (N x M), its arrays laid out one after another in
// the work W of at least orth_layout(N, M).words / 2 doubles (rounded up);
// the integer segment is held as an integer array of its own. The result
// stands at W[orth_layout(N, M).out / 2] (N x M). Returns 0, or the number
// of doubles W lacks (then nothing is done).
int64_t ORTH(std::span<const double> A, std::span<double> W, int32_t N, int32_t M);

}  // namespace pellam
