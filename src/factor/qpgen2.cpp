// qpgen2.cpp: Goldfarb-Idnani dual method for dense strictly convex
// quadratic programmes, with the LINPACK triangular routines it uses.
#include "factor/qpgen2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "numerics/blas1.h"
#include "numerics/dpofa.h"
#include "runtime/array1.h"

namespace pellam {

namespace {

// Limits on constraints added and dropped in one call.
constexpr int32_t kMaxAdd = 100;
constexpr int32_t kMaxDrop = 100;

}  // namespace

int64_t qpgen2_work_size(int32_t N, int32_t Q) {
  const int64_t k = std::min(N, Q);
  return 2 * int64_t{N} + (k * (k + 5)) / 2 + 2 * int64_t{Q} + 1;
}

void DPOSL(std::span<const double> A, int32_t LDA, int32_t N, std::span<double> B) {
  rt::Mat1<const double> a(A, LDA);
  rt::View1<double> b(B);
  // R'y = b
  for (int32_t k = 1; k <= N; ++k) {
    const double t = blas::ddot(k - 1, &a(1, k), &b(1));
    b(k) = (b(k) - t) / a(k, k);
  }
  // R x = y
  for (int32_t kb = 1; kb <= N; ++kb) {
    const int32_t k = N + 1 - kb;
    b(k) = b(k) / a(k, k);
    blas::daxpy(k - 1, -b(k), &a(1, k), &b(1));
  }
}

void DPORI(std::span<double> A, int32_t LDA, int32_t N) {
  rt::Mat1<double> a(A, LDA);
  for (int32_t k = 1; k <= N; ++k) {
    a(k, k) = 1.0 / a(k, k);
    blas::dscal(k - 1, -a(k, k), &a(1, k));
    for (int32_t j = k + 1; j <= N; ++j) {
      const double t = a(k, j);
      a(k, j) = 0.0;
      blas::daxpy(k, t, &a(1, k), &a(1, j));
    }
  }
}

void QPGEN2(std::span<double> DMAT, std::span<double> DVEC, int32_t FDDMAT, int32_t N,
            std::span<double> SOL, double& CRVAL, std::span<double> AMAT, std::span<double> BVEC,
            int32_t FDAMAT, int32_t Q, int32_t MEQ, std::span<int32_t> IACT, int32_t& NACT,
            std::span<int32_t> ITER, std::span<double> WORK, int32_t& IERR) {
  rt::Mat1<double> dmat(DMAT, FDDMAT), amat(AMAT, FDAMAT);
  rt::View1<double> dvec(DVEC), sol(SOL), bvec(BVEC), work(WORK);
  rt::View1<int32_t> iact(IACT), iter(ITER);

  const int32_t r = std::min(N, Q);
  const int64_t l = qpgen2_work_size(N, Q);
  NACT = 0;
  iter(1) = 0;
  iter(2) = 0;
  // Refused rather than written past: a work vector shorter than the need.
  if (static_cast<int64_t>(WORK.size()) < l) {
    IERR = 2;
    return;
  }

  // d is kept in WORK(1..N) for the objective value at the unconstrained
  // minimum.
  for (int32_t i = 1; i <= N; ++i) work(i) = dvec(i);
  for (int64_t i = N + 1; i <= l; ++i) work(i) = 0.0;
  for (int32_t i = 1; i <= Q; ++i) iact(i) = 0;

  if (IERR == 0) {
    int32_t info = 0;
    DPOFA(DMAT, FDDMAT, N, info);
    if (info != 0) {
      IERR = 2;
      return;
    }
    DPOSL(DMAT, FDDMAT, N, DVEC);
    DPORI(DMAT, FDDMAT, N);
  } else {
    // DMAT holds R^-1: D^-1 d = R^-1 R^-T d
    for (int32_t j = 1; j <= N; ++j) {
      sol(j) = 0.0;
      for (int32_t i = 1; i <= j; ++i) sol(j) += dmat(i, j) * dvec(i);
    }
    for (int32_t j = 1; j <= N; ++j) {
      dvec(j) = 0.0;
      for (int32_t i = j; i <= N; ++i) dvec(j) += dmat(j, i) * sol(i);
    }
  }

  // J starts as R^-1: clear its strict lower triangle. The unconstrained
  // minimum and its value start the search.
  CRVAL = 0.0;
  for (int32_t j = 1; j <= N; ++j) {
    sol(j) = dvec(j);
    CRVAL += work(j) * sol(j);
    work(j) = 0.0;
    for (int32_t i = j + 1; i <= N; ++i) dmat(i, j) = 0.0;
  }
  CRVAL = -CRVAL / 2.0;
  IERR = 0;

  // Work layout: d = J'n+ (1..N), z (iwzv+1..), r (iwrv+1..), multipliers u
  // (iwuv+1..iwuv+r+1), R packed by columns (iwrm+1..), slacks (iwsv+1..),
  // column norms (iwnbv+1..).
  const int64_t iwzv = N;
  const int64_t iwrv = iwzv + N;
  const int64_t iwuv = iwrv + r;
  const int64_t iwrm = iwuv + r + 1;
  const int64_t iwsv = iwrm + (int64_t{r} * (r + 1)) / 2;
  const int64_t iwnbv = iwsv + Q;

  for (int32_t i = 1; i <= Q; ++i) {
    double sum = 0.0;
    for (int32_t j = 1; j <= N; ++j) sum += amat(j, i) * amat(j, i);
    work(iwnbv + i) = std::sqrt(sum);
  }

  // The slack of constraint i at SOL; a violated equality is turned round
  // so that its residual is negative.
  auto slack = [&](int32_t i) {
    double sum = -bvec(i);
    for (int32_t j = 1; j <= N; ++j) sum += amat(j, i) * sol(j);
    if (i > MEQ) {
      work(iwsv + i) = sum;
    } else {
      work(iwsv + i) = -std::fabs(sum);
      if (sum > 0.0) {
        for (int32_t j = 1; j <= N; ++j) amat(j, i) = -amat(j, i);
        bvec(i) = -bvec(i);
      }
    }
  };

  // Drops active constraint it1: the columns behind it move one place
  // forward, R and J kept triangular by Givens reflections on rows it1,
  // it1+1. Returns false when the drop limit is passed.
  auto drop = [&](int32_t it1) {
    iter(2) = iter(2) + 1;
    if (iter(2) > kMaxDrop) {
      IERR = 2;
      return false;
    }
    while (it1 < NACT) {
      int64_t pos = iwrm + (int64_t{it1} * (it1 + 1)) / 2 + 1;  // R(1, it1+1)
      int64_t l1 = pos + it1;                                   // R(it1+1, it1+1)
      if (work(l1) != 0.0) {
        double gc = std::max(std::fabs(work(l1 - 1)), std::fabs(work(l1)));
        double gs = std::min(std::fabs(work(l1 - 1)), std::fabs(work(l1)));
        const double temp =
            std::copysign(gc * std::sqrt(1.0 + (gs / gc) * (gs / gc)), work(l1 - 1));
        gc = work(l1 - 1) / temp;
        gs = work(l1) / temp;
        if (gc != 1.0) {
          if (gc == 0.0) {
            for (int32_t i = it1 + 1; i <= NACT; ++i) {
              std::swap(work(l1 - 1), work(l1));
              l1 += i;
            }
            for (int32_t i = 1; i <= N; ++i) std::swap(dmat(i, it1), dmat(i, it1 + 1));
          } else {
            const double nu = gs / (1.0 + gc);
            for (int32_t i = it1 + 1; i <= NACT; ++i) {
              const double t = gc * work(l1 - 1) + gs * work(l1);
              work(l1) = nu * (work(l1 - 1) + t) - work(l1);
              work(l1 - 1) = t;
              l1 += i;
            }
            for (int32_t i = 1; i <= N; ++i) {
              const double t = gc * dmat(i, it1) + gs * dmat(i, it1 + 1);
              dmat(i, it1 + 1) = nu * (dmat(i, it1) + t) - dmat(i, it1 + 1);
              dmat(i, it1) = t;
            }
          }
        }
      }
      // column it1+1 of R (rows 1..it1) becomes column it1
      int64_t dst = pos - it1;
      for (int32_t i = 1; i <= it1; ++i) work(dst++) = work(pos++);
      work(iwuv + it1) = work(iwuv + it1 + 1);
      iact(it1) = iact(it1 + 1);
      ++it1;
    }
    work(iwuv + NACT) = work(iwuv + NACT + 1);
    work(iwuv + NACT + 1) = 0.0;
    iact(NACT) = 0;
    NACT = NACT - 1;
    return true;
  };

  for (;;) {
    // A main iteration: choose the constraint to add.
    iter(1) = iter(1) + 1;
    if (iter(1) > kMaxAdd) {
      IERR = 2;
      return;
    }
    for (int32_t i = 1; i <= Q; ++i) slack(i);
    for (int32_t i = 1; i <= NACT; ++i) work(iwsv + iact(i)) = 0.0;
    int32_t nvl = 0;
    double tmin = 0.0;
    for (int32_t i = 1; i <= Q; ++i) {
      if (work(iwsv + i) < tmin * work(iwnbv + i)) {
        nvl = i;
        // a zero column with a negative slack is the most violated of all
        tmin = work(iwnbv + i) != 0.0 ? work(iwsv + i) / work(iwnbv + i)
                                      : -std::numeric_limits<double>::infinity();
      }
    }
    if (nvl == 0) return;

    for (;;) {
      // d = J'n+, the step z = J2 d2 in the primal space and r = R^-1 d1
      // in the dual space.
      for (int32_t i = 1; i <= N; ++i) {
        double sum = 0.0;
        for (int32_t j = 1; j <= N; ++j) sum += dmat(j, i) * amat(j, nvl);
        work(i) = sum;
      }
      for (int32_t i = 1; i <= N; ++i) work(iwzv + i) = 0.0;
      for (int32_t j = NACT + 1; j <= N; ++j)
        for (int32_t i = 1; i <= N; ++i) work(iwzv + i) += dmat(i, j) * work(j);

      bool t1inf = true;
      int32_t it1 = 0;
      for (int32_t i = NACT; i >= 1; --i) {
        double sum = work(i);
        int64_t pos = iwrm + (int64_t{i} * (i + 3)) / 2;  // R(i, i+1)
        const int64_t diag = pos - i;                     // R(i, i)
        for (int32_t j = i + 1; j <= NACT; ++j) {
          sum -= work(pos) * work(iwrv + j);
          pos += j;
        }
        sum /= work(diag);
        work(iwrv + i) = sum;
        if (iact(i) <= MEQ) continue;
        if (sum <= 0.0) continue;
        t1inf = false;
        it1 = i;
      }

      // Partial step t1: the largest step in the dual space that keeps the
      // multipliers of the active inequalities non-negative.
      double t1 = 0.0;
      if (!t1inf) {
        t1 = work(iwuv + it1) / work(iwrv + it1);
        for (int32_t i = 1; i <= NACT; ++i) {
          if (iact(i) <= MEQ) continue;
          if (work(iwrv + i) <= 0.0) continue;
          const double temp = work(iwuv + i) / work(iwrv + i);
          if (temp < t1) {
            t1 = temp;
            it1 = i;
          }
        }
      }

      double zz = 0.0;
      for (int32_t i = 1; i <= N; ++i) zz += work(iwzv + i) * work(iwzv + i);
      const double big = 1000.0;
      if (zz + big == big) {
        // No step in the primal space.
        if (t1inf) {
          IERR = 1;
          return;
        }
        for (int32_t i = 1; i <= NACT; ++i) work(iwuv + i) -= t1 * work(iwrv + i);
        work(iwuv + NACT + 1) += t1;
        if (!drop(it1)) return;
        continue;
      }

      // Full step t2 to satisfy constraint nvl; take the smaller of t1, t2.
      double sum = 0.0;
      for (int32_t i = 1; i <= N; ++i) sum += work(iwzv + i) * amat(i, nvl);
      double tt = -work(iwsv + nvl) / sum;
      bool t2min = true;
      if (!t1inf && t1 < tt) {
        tt = t1;
        t2min = false;
      }
      for (int32_t i = 1; i <= N; ++i) sol(i) += tt * work(iwzv + i);
      CRVAL += tt * sum * (tt / 2.0 + work(iwuv + NACT + 1));
      for (int32_t i = 1; i <= NACT; ++i) work(iwuv + i) -= tt * work(iwrv + i);
      work(iwuv + NACT + 1) += tt;

      if (!t2min) {
        // Partial step: drop a constraint and try nvl again.
        slack(nvl);
        if (!drop(it1)) return;
        continue;
      }

      // Full step: nvl joins the active set. The new column of R is d with
      // its tail rotated into its last element; J turns with it.
      NACT = NACT + 1;
      iact(NACT) = nvl;
      int64_t pos = iwrm + (int64_t{NACT - 1} * NACT) / 2 + 1;
      for (int32_t i = 1; i <= NACT - 1; ++i) work(pos++) = work(i);
      if (NACT == N) {
        work(pos) = work(N);
      } else {
        for (int32_t i = N; i >= NACT + 1; --i) {
          if (work(i) == 0.0) continue;
          double gc = std::max(std::fabs(work(i - 1)), std::fabs(work(i)));
          double gs = std::min(std::fabs(work(i - 1)), std::fabs(work(i)));
          const double temp =
              std::copysign(gc * std::sqrt(1.0 + (gs / gc) * (gs / gc)), work(i - 1));
          gc = work(i - 1) / temp;
          gs = work(i) / temp;
          if (gc == 1.0) continue;
          if (gc == 0.0) {
            work(i - 1) = gs * temp;
            for (int32_t j = 1; j <= N; ++j) std::swap(dmat(j, i - 1), dmat(j, i));
          } else {
            work(i - 1) = temp;
            const double nu = gs / (1.0 + gc);
            for (int32_t j = 1; j <= N; ++j) {
              const double t = gc * dmat(j, i - 1) + gs * dmat(j, i);
              dmat(j, i) = nu * (dmat(j, i - 1) + t) - dmat(j, i);
              dmat(j, i - 1) = t;
            }
          }
        }
        work(pos) = work(NACT);
      }
      break;
    }
  }
}

}  // namespace pellam
