// random_start.h: rotations searched from random orthogonal starts.
//
// The random starts: RANDFIL turns uniforms of the program's generator
// (RANDU) into standard normals by Box-Muller, QRANDM takes the orthogonal
// factor of the Householder QR decomposition of an n x m matrix of them.
//
// The gradient-projection rotations minimise a criterion f(L) of the rotated
// loadings with gradient Gq = df/dL, by projected-gradient steps with step
// halving, from up to 100 starts; the start with the lowest final f wins
// (an equal value keeps the earlier start).
//   GPFOBLQ  oblique, L = A inv(T)', T with unit columns, PHI = T'T:
//            code 8 bconcave, 9 geomin (100 random starts), 10 oblique
//            bifactor (a start from the identity and the 100 random ones,
//            no summary line)
//   GPFTRGT  the oblique target rotation toward H over the cells W marks
//   GPFORTH  orthogonal bifactor, L = A T with T orthogonal
// A trial transformation that cannot be inverted, or whose criterion is not
// finite, is a rejected trial; when all eleven trials of a step fail and
// the last of them is such a one, T stays. A start whose matrix cannot be
// inverted is skipped, so no NaN reaches the comparison of starts.
//
// The criteria (BCONCAV, GEOMIN, BIQRTMO, BIQRTMN, TARGET) return f and Gq
// for the p x m loadings L; matrices by columns, leading dimension = rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

// x(1..count) standard normals from count uniforms u (count + 1 when count
// is odd: the last cosine takes one further uniform).
void RANDFIL(int32_t count, std::span<double> x, std::span<double> u);

// Q (n x m, m <= n): orthonormal columns from the QR factor of n x m normals
// drawn by RANDFIL (Q serves as its uniform scratch). X (n x m), QRAUX (m)
// and E (n) are work.
void QRANDM(int32_t n, int32_t m, std::span<double> Q, std::span<double> X,
            std::span<double> QRAUX, std::span<double> E);

// Bconcave: f = sum(1 - exp(-r)), r = sqrt(l^2 + 0.01); Gq = l exp(-r)/r.
void BCONCAV(int32_t p, int32_t m, std::span<const double> L, std::span<double> R, double& f,
             std::span<double> Gq);
// Geomin: f = sum over rows of the geometric mean of l^2 + 0.01.
void GEOMIN(int32_t p, int32_t m, std::span<const double> L, std::span<double> Q, double& f,
            std::span<double> Gq, std::span<double> PRO);
// Bi-quartimin of the group factors 2..m (column 1 is the general factor):
// f = sum_i sum_{j != l} l_ij^2 l_il^2, Gq = 4 l L2N, Gq(.,1) = 0. L2 and L2N
// are p x (m-1) work, N packed (m-1) x (m-1) work.
void BIQRTMO(int32_t p, int32_t m, std::span<const double> L, std::span<double> L2,
             std::span<double> L2N, std::span<double> N, double& f, std::span<double> Gq);
// One quarter of BIQRTMO (f and Gq), the criterion of the orthogonal form.
void BIQRTMN(int32_t p, int32_t m, std::span<const double> L, std::span<double> L2,
             std::span<double> L2N, std::span<double> N, double& f, std::span<double> Gq);
// Weighted target: Gq = 2 (L - H) W, f = sum W^2 (L - H)^2.
void TARGET(int32_t p, int32_t m, std::span<const double> L, std::span<const double> H,
            std::span<const double> W, double& f, std::span<double> Gq);

// B (n x m) = A diag(d); B may be A.
void MLPDIAG(int32_t n, int32_t m, std::span<const double> A, std::span<const double> d,
             std::span<double> B);

// TINV = T^-1 (m x m, k = m) by INVSQM with pivot tolerance 1E-15, whose
// singularity message goes to the listing. W5..W9 are not used. INFO 0, or
// 1 when T is singular (TINV is then undefined).
void PSEUDO(int32_t m, int32_t k, std::span<const double> T, std::span<double> TINV,
            std::span<double> W5, std::span<double> W6, std::span<double> W7, std::span<double> W8,
            std::span<double> W9, int32_t& INFO);

// The criterion of a search: a rotation code (8, 9, 10, 11) or 0 for the
// target criterion toward H with weights W.
struct GpCriterion {
  int32_t code = 0;
  std::span<const double> H, W;
};

// The arrays a descent works in: views of its caller's work arrays, p x m
// or m x m as named; nothing is allocated during a search.
//   L, Gq    the loadings and criterion gradient of the current trial
//   c1, c2   criterion work (p x m): bconcave R, geomin Q, bi-quartimin
//            L2 and L2N; c2 is also the orthogonal search's SVD work
//   pro      p: the geomin row products
//   G, Gp    gradient and projected gradient with respect to T
//   X        the trial T - alpha Gp; also the bi-quartimin's packed N
//   Tt       the trial transformation (orthogonal: also the SVD's E)
//   Ti       oblique: the inverse of the trial transformation
//   M        m x m product work
//   S, U, V  orthogonal: symmetric part, singular vectors
//   sv, v    m: singular values; column scales
struct GpWork {
  std::span<double> L, Gq, c1, c2, pro, G, Gp, X, Tt, Ti, M, S, U, V, sv, v;
};

// Arrays for GpWork for p x m loadings, owned (tests and benchmarks; the
// rotations take theirs from the caller).
struct GpStore {
  std::vector<double> L, Gq, c1, c2, pro, G, Gp, X, Tt, Ti, M, S, U, V, sv, v;
  GpStore(int32_t p, int32_t m);
  GpWork work();
};

// Result of the descent from one start.
struct GpStart {
  double f = 0.0;
  int32_t iterations = 0;  // the iteration at which it converged, or 500
  int32_t evaluations = 0; // criterion evaluations
  bool ok = true;          // false: the start matrix could not be inverted
};

// Oblique descent from the start T (m x m, unit columns; in/out) for the
// p x m loadings A. On return W.L holds the rotated loadings of the final T
// and W.Ti its inverse.
GpStart gp_oblique_descent(int32_t p, int32_t m, std::span<const double> A, std::span<double> T,
                           const GpCriterion& C, GpWork& W);
// Orthogonal descent from the orthogonal start T (in/out); W.L = A T.
GpStart gp_orthogonal_descent(int32_t p, int32_t m, std::span<const double> A,
                              std::span<double> T, const GpCriterion& C, GpWork& W);

// Arguments as the rotation dispatcher lays them out; K must equal M. The
// searches work in the work arguments, nothing else. GPFOBLQ: W9 the current
// T, W10 L, W11 criterion work, W12 Gq, W13 m, W14 p, W15 T^-1, W16 G, W17
// Gp, W18 the trial X, W19 the trial T, W20 m x m, W21 p x m criterion work.
// GPFTRGT: W7 the current T, W8 L, W10 Gq, W11 m, W13 T^-1, W14 G, W15 Gp,
// W16 X, W17 the trial T, PHI m x m work; W12 is not used. GPFORTH: W6 the
// current T, W7 L, W8 Gq, W9 the singular values, W10 G, W11 Gp, W12 X,
// W13 the trial T, W14 M, W15 S, W16 U, W17 V, W18 p x m work, LBEST
// criterion work.
void GPFOBLQ(int32_t P, int32_t M, int32_t K, std::span<double> A, int32_t CODE,
             std::span<double> TBEST, std::span<double> PHI, std::span<double> LBEST,
             std::span<double> W9, std::span<double> W10, std::span<double> W11,
             std::span<double> W12, std::span<double> W13, std::span<double> W14,
             std::span<double> W15, std::span<double> W16, std::span<double> W17,
             std::span<double> W18, std::span<double> W19, std::span<double> W20,
             std::span<double> W21, int32_t UNIT);
void GPFTRGT(int32_t P, int32_t M, std::span<double> A, std::span<double> TBEST,
             std::span<double> PHI, std::span<double> LBEST, std::span<double> W7,
             std::span<double> W8, std::span<const double> H, std::span<double> W10,
             std::span<double> W11, std::span<double> W12, std::span<double> W13,
             std::span<double> W14, std::span<double> W15, std::span<double> W16,
             std::span<double> W17, std::span<const double> WT, int32_t UNIT);
void GPFORTH(int32_t P, int32_t M, std::span<double> A, std::span<double> TBEST,
             std::span<double> LBEST, std::span<double> W6, std::span<double> W7,
             std::span<double> W8, std::span<double> W9, std::span<double> W10,
             std::span<double> W11, std::span<double> W12, std::span<double> W13,
             std::span<double> W14, std::span<double> W15, std::span<double> W16,
             std::span<double> W17, std::span<double> W18, int32_t UNIT);

}  // namespace pellam
