/*
 * Maintains a Hessian approximation in the lower triangle of A, either as the matrix itself or as
 * its Cholesky factor L. CHLHSN factors a symmetric matrix, shifted where needed, and leaves the
 * matrix it factored in the strict upper triangle and HDIAG, from which SECUNF rebuilds it before
 * a BFGS update. SECFAC updates L directly: it passes a rank-one change of L' to QRUPDT, which
 * restores the triangular form by row swaps and rotations. NOUPDT must persist between calls,
 * since it records that the initial scaling is still due.
 */
#include "optim/uncmin_secant.h"

#include <algorithm>
#include <cmath>

#include "optim/uncmin_kernels.h"
#include "runtime/array1.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

void HSNINT(int32_t NR, int32_t N, std::span<double> A, std::span<const double> SX,
            int32_t METHOD) {
  Mat1<double> a(A, NR);
  View1<const double> sx(SX);
  for (int32_t j = 1; j <= N; ++j) {
    // METHOD 3 stores the matrix diag(SX**2) itself; the other methods store its Cholesky factor,
    // diag(SX).
    a(j, j) = METHOD == 3 ? sx(j) * sx(j) : sx(j);
    for (int32_t i = j + 1; i <= N; ++i) a(i, j) = 0.0;
  }
}

// Cholesky factorisation in place, column by column, that raises a pivot below DIAGMX*TOLPD
// instead of failing. ADDMAX returns the largest amount added to a pivot, and 0 means that A was
// factored unchanged.
void CHOLDC(int32_t NR, int32_t N, std::span<double> A, double DIAGMX, double TOLPD,
            double& ADDMAX) {
  Mat1<double> a(A, NR);
  ADDMAX = 0.0;
  double AMINL = std::sqrt(DIAGMX * TOLPD);
  double AMNLSQ = AMINL * AMINL;
  for (int32_t j = 1; j <= N; ++j) {
    double SUM = 0.0;
    for (int32_t k = 1; k <= j - 1; ++k) SUM += a(j, k) * a(j, k);
    double TMP = a(j, j) - SUM;
    if (TMP >= AMNLSQ) {
      a(j, j) = std::sqrt(TMP);
    } else {
      // The replacement pivot is at least the largest element below it in the column, which limits
      // the growth of L when the column is divided by its root.
      double OFFMAX = 0.0;
      for (int32_t i = j + 1; i <= N; ++i) OFFMAX = std::max(OFFMAX, std::abs(a(i, j)));
      if (OFFMAX <= AMNLSQ) OFFMAX = AMNLSQ;
      a(j, j) = std::sqrt(OFFMAX);
      ADDMAX = std::max(ADDMAX, OFFMAX - TMP);
    }
    for (int32_t i = j + 1; i <= N; ++i) {
      double S = 0.0;
      for (int32_t k = 1; k <= j - 1; ++k) S += a(i, k) * a(j, k);
      a(i, j) = (a(i, j) - S) / a(j, j);
    }
  }
}

void CHLHSN(int32_t NR, int32_t N, std::span<double> A, double EPSM, std::span<const double> SX,
            std::span<double> HDIAG) {
  Mat1<double> a(A, NR);
  View1<const double> sx(SX);
  View1<double> hdiag(HDIAG);
  for (int32_t j = 1; j <= N; ++j)
    for (int32_t i = j; i <= N; ++i) a(i, j) = a(i, j) / (sx(i) * sx(j));
  // TOLPD sets the smallest accepted ratio of diagonal elements in the scaled matrix.
  double TOLPD = std::sqrt(EPSM);
  double DIAGMX = a(1, 1), DIAGMN = a(1, 1);
  for (int32_t i = 2; i <= N; ++i) {
    DIAGMX = std::max(DIAGMX, a(i, i));
    DIAGMN = std::min(DIAGMN, a(i, i));
  }
  double POSMAX = std::max(DIAGMX, 0.0);
  if (DIAGMN <= POSMAX * TOLPD) {
    // Diagonal elements 1 and -3 give AMU = 3 + 4*TOLPD and become 4 + 4*TOLPD and 4*TOLPD.
    double AMU = TOLPD * (POSMAX - DIAGMN) - DIAGMN;
    // An all-zero diagonal gives no shift, so the size of the off-diagonal elements decides it, or
    // 1 for a zero matrix.
    if (AMU == 0.0) {
      double OFFMAX = 0.0;
      for (int32_t j = 1; j <= N; ++j)
        for (int32_t i = j + 1; i <= N; ++i) OFFMAX = std::max(OFFMAX, std::abs(a(i, j)));
      AMU = OFFMAX == 0.0 ? 1.0 : OFFMAX * (1.0 + TOLPD);
    }
    for (int32_t i = 1; i <= N; ++i) a(i, i) += AMU;
    DIAGMX += AMU;
  }
  // CHOLDC overwrites the lower triangle, so the matrix is kept in HDIAG and the strict upper
  // triangle for a second attempt and for SECUNF.
  for (int32_t j = 1; j <= N; ++j) {
    hdiag(j) = a(j, j);
    for (int32_t i = j + 1; i <= N; ++i) a(j, i) = a(i, j);
  }
  double ADDMAX = 0.0;
  CHOLDC(NR, N, A, DIAGMX, TOLPD, ADDMAX);
  if (ADDMAX > 0.0) {
    for (int32_t j = 1; j <= N; ++j) {
      a(j, j) = hdiag(j);
      for (int32_t i = j + 1; i <= N; ++i) a(i, j) = a(j, i);
    }
    // Gershgorin bounds: the eigenvalues lie within the off-diagonal row sums of the diagonal
    // elements. EVMIN starts at 0, so it is never positive.
    double EVMIN = 0.0, EVMAX = a(1, 1);
    for (int32_t i = 1; i <= N; ++i) {
      double OFFROW = 0.0;
      for (int32_t j = 1; j <= i - 1; ++j) OFFROW += std::abs(a(i, j));
      for (int32_t j = i + 1; j <= N; ++j) OFFROW += std::abs(a(j, i));
      EVMIN = std::min(EVMIN, a(i, i) - OFFROW);
      EVMAX = std::max(EVMAX, a(i, i) + OFFROW);
    }
    // For diagonal 1, 1 and off-diagonal 2, the bounds are -1 and 3 and SDD = 1 + 4*TOLPD. CHOLDC
    // reported about 3, so the smaller SDD is used and the eigenvalues become 4*TOLPD and 4 +
    // 4*TOLPD.
    double SDD = TOLPD * (EVMAX - EVMIN) - EVMIN;
    double AMU = std::min(SDD, ADDMAX);
    for (int32_t i = 1; i <= N; ++i) {
      a(i, i) += AMU;
      hdiag(i) = a(i, i);
    }
    CHOLDC(NR, N, A, 0.0, TOLPD, ADDMAX);
  }
  // Undoes the scaling: L takes one factor SX(i) per row, while the saved matrix takes
  // SX(i)*SX(j).
  for (int32_t j = 1; j <= N; ++j) {
    for (int32_t i = j; i <= N; ++i) a(i, j) = sx(i) * a(i, j);
    for (int32_t i = 1; i <= j - 1; ++i) a(i, j) = sx(i) * sx(j) * a(i, j);
    hdiag(j) = hdiag(j) * sx(j) * sx(j);
  }
}

void SECUNF(int32_t NR, int32_t N, std::span<const double> X, std::span<const double> G,
            std::span<double> A, std::span<const double> HDIAG, std::span<const double> XPLS,
            std::span<const double> GPLS, double EPSM, int32_t ITNCNT, double RNF,
            int32_t IAGFLG, bool& NOUPDT, std::span<double> SVEC, std::span<double> YVEC,
            std::span<double> TVEC) {
  Mat1<double> a(A, NR);
  View1<const double> x(X), g(G), hdiag(HDIAG), xpls(XPLS), gpls(GPLS);
  View1<double> svec(SVEC), yvec(YVEC), tvec(TVEC);
  // Done before any return, so the lower triangle holds the matrix instead of L even when the
  // update is skipped.
  for (int32_t j = 1; j <= N; ++j) {
    a(j, j) = hdiag(j);
    for (int32_t i = j + 1; i <= N; ++i) a(i, j) = a(j, i);
  }
  if (ITNCNT == 1) NOUPDT = true;
  for (int32_t i = 1; i <= N; ++i) {
    svec(i) = xpls(i) - x(i);
    yvec(i) = gpls(i) - g(i);
  }
  double DEN1 = R8VEC_DOT(N, SVEC, YVEC);
  double SNORM2 = R8VEC_NORM_L2(N, SVEC);
  double YNRM2 = R8VEC_NORM_L2(N, YVEC);
  // BFGS stays positive definite only for s'y > 0, so a step with too little curvature is skipped.
  // NOUPDT is then left set and the scaling waits for a later call.
  if (DEN1 < std::sqrt(EPSM) * SNORM2 * YNRM2) return;
  MVMLTS(NR, N, A, SVEC, TVEC);
  double DEN2 = R8VEC_DOT(N, SVEC, TVEC);
  if (NOUPDT) {
    // Scales H to the curvature seen along s: s'y = 6 and s'Hs = 2 multiply it by 3. TVEC = Hs and
    // DEN2 = s'Hs must be scaled along with it.
    double GAMSCL = DEN1 / DEN2;
    DEN2 = GAMSCL * DEN2;
    for (int32_t j = 1; j <= N; ++j) {
      tvec(j) = GAMSCL * tvec(j);
      for (int32_t i = j; i <= N; ++i) a(i, j) = GAMSCL * a(i, j);
    }
    NOUPDT = false;
  }
  bool SKPUPD = true;
  for (int32_t i = 1; i <= N; ++i) {
    double TOL = RNF * std::max(std::abs(g(i)), std::abs(gpls(i)));
    // Dividing by sqrt(RNF) leaves sqrt(RNF) as the relative tolerance, so RNF = 1e-12 gives 1e-6.
    // The update is skipped only if y - Hs is below the tolerance in every component.
    if (IAGFLG == 0) TOL = TOL / std::sqrt(RNF);
    if (std::abs(yvec(i) - tvec(i)) >= TOL) {
      SKPUPD = false;
      break;
    }
  }
  if (SKPUPD) return;
  for (int32_t j = 1; j <= N; ++j)
    for (int32_t i = j; i <= N; ++i)
      a(i, j) = a(i, j) + yvec(i) * yvec(j) / DEN1 - tvec(i) * tvec(j) / DEN2;
}

void SECFAC(int32_t NR, int32_t N, std::span<const double> X, std::span<const double> G,
            std::span<double> A, std::span<const double> XPLS, std::span<const double> GPLS,
            double EPSM, int32_t ITNCNT, double RNF, int32_t IAGFLG, bool& NOUPDT,
            std::span<double> SVEC, std::span<double> YVEC, std::span<double> UVEC,
            std::span<double> WVEC) {
  Mat1<double> a(A, NR);
  View1<const double> x(X), g(G), xpls(XPLS), gpls(GPLS);
  View1<double> svec(SVEC), yvec(YVEC), uvec(UVEC), wvec(WVEC);
  if (ITNCNT == 1) NOUPDT = true;
  for (int32_t i = 1; i <= N; ++i) {
    svec(i) = xpls(i) - x(i);
    yvec(i) = gpls(i) - g(i);
  }
  double DEN1 = R8VEC_DOT(N, SVEC, YVEC);
  double SNORM2 = R8VEC_NORM_L2(N, SVEC);
  double YNRM2 = R8VEC_NORM_L2(N, YVEC);
  if (DEN1 < std::sqrt(EPSM) * SNORM2 * YNRM2) return;
  MVMLTU(NR, N, A, SVEC, UVEC);
  double DEN2 = R8VEC_DOT(N, UVEC, UVEC);
  // With v = ALP*L's, v'v equals s'y, so L + (y - Lv)v'/(s'y) maps v to y and its product with its
  // transpose satisfies the secant condition.
  double ALP = std::sqrt(DEN1 / DEN2);
  if (NOUPDT) {
    for (int32_t j = 1; j <= N; ++j) {
      uvec(j) = ALP * uvec(j);
      for (int32_t i = j; i <= N; ++i) a(i, j) = ALP * a(i, j);
    }
    NOUPDT = false;
    DEN2 = DEN1;
    ALP = 1.0;
  }
  // UVEC is L's, so WVEC becomes LL's, the product Hs that the noise test compares with y.
  MVMLTL(NR, N, A, UVEC, WVEC);
  double RELTOL = IAGFLG == 0 ? std::sqrt(RNF) : RNF;
  bool SKPUPD = true;
  for (int32_t i = 1; i <= N; ++i) {
    if (std::abs(yvec(i) - wvec(i)) >= RELTOL * std::max(std::abs(g(i)), std::abs(gpls(i)))) {
      SKPUPD = false;
      break;
    }
  }
  if (SKPUPD) return;
  for (int32_t i = 1; i <= N; ++i) wvec(i) = yvec(i) - ALP * wvec(i);
  ALP = ALP / DEN1;
  for (int32_t i = 1; i <= N; ++i) uvec(i) = ALP * uvec(i);
  // QRUPDT works on an upper triangle, so L is moved to L'. The lower part must be zero because
  // the rotations fill and then clear the subdiagonal.
  for (int32_t i = 2; i <= N; ++i)
    for (int32_t j = 1; j <= i - 1; ++j) {
      a(j, i) = a(i, j);
      a(i, j) = 0.0;
    }
  QRUPDT(NR, N, A, UVEC, WVEC);
  for (int32_t i = 2; i <= N; ++i)
    for (int32_t j = 1; j <= i - 1; ++j) a(i, j) = a(j, i);
}

void QRAUX1(int32_t NR, int32_t N, std::span<double> RMAT, int32_t I) {
  Mat1<double> r(RMAT, NR);
  for (int32_t j = I; j <= N; ++j) std::swap(r(I, j), r(I + 1, j));
}

void QRAUX2(int32_t NR, int32_t N, std::span<double> RMAT, int32_t I, double ROTA, double ROTB) {
  Mat1<double> r(RMAT, NR);
  double DEN = std::sqrt(ROTA * ROTA + ROTB * ROTB);
  double C = ROTA / DEN;
  double S = ROTB / DEN;
  for (int32_t j = I; j <= N; ++j) {
    double Y = r(I, j);
    double Z = r(I + 1, j);
    r(I, j) = C * Y - S * Z;
    r(I + 1, j) = S * Y + C * Z;
  }
}

// Turns the upper triangular R in A into the triangular factor of R + u w'. Only the orthogonal
// row operations are applied, not stored, so R'R is the updated product. UVEC is overwritten.
void QRUPDT(int32_t NR, int32_t N, std::span<double> A, std::span<double> UVEC,
            std::span<const double> WVEC) {
  Mat1<double> a(A, NR);
  View1<double> uvec(UVEC);
  View1<const double> wvec(WVEC);
  // Trailing zeros of u need no elimination, so the rows below K stay untouched.
  int32_t K = N;
  while (uvec(K) == 0.0 && K > 1) --K;
  // Folds u into its first element from the bottom up, which leaves one subdiagonal element per
  // step in R. With u = (3, 4) the rotation gives u(1) = 5.
  for (int32_t i = K - 1; i >= 1; --i) {
    if (uvec(i) == 0.0) {
      QRAUX1(NR, N, A, i);
      uvec(i) = uvec(i + 1);
    } else {
      QRAUX2(NR, N, A, i, uvec(i), -uvec(i + 1));
      uvec(i) = std::sqrt(uvec(i) * uvec(i) + uvec(i + 1) * uvec(i + 1));
    }
  }
  // Only u(1) is left, so the rank-one term changes just the first row and R stays upper
  // Hessenberg.
  for (int32_t j = 1; j <= N; ++j) a(1, j) = a(1, j) + uvec(1) * wvec(j);
  // Clears the subdiagonal from the top down; a zero diagonal element needs only a row swap.
  for (int32_t i = 1; i <= K - 1; ++i) {
    if (a(i, i) == 0.0) {
      QRAUX1(NR, N, A, i);
    } else {
      double T1 = a(i, i);
      double T2 = -a(i + 1, i);
      QRAUX2(NR, N, A, i, T1, T2);
    }
  }
}

}  // namespace pellam
