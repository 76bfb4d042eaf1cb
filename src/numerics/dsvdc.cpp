// dsvdc.cpp: LINPACK DSVDC.
#include "numerics/dsvdc.h"

#include <algorithm>
#include <cmath>

#include "numerics/blas1.h"
#include "runtime/array1.h"

namespace pellam {

// Alternates column and row Householder transformations to bring X to bidiagonal form, then drives
// the super-diagonal to zero with plane rotations. The transformation vectors are stored in U and
// V as they arise and multiplied out there before the iteration starts, so that the rotations can
// be applied to them directly. The iteration works on the leading block of order m: a pass looks
// for negligible elements and then deflates, splits, does a QR step or accepts s(m), which lowers
// m by one.
void DSVDC(std::span<double> X, int32_t LDX, int32_t N, int32_t P, std::span<double> S,
           std::span<double> E, std::span<double> U, int32_t LDU, std::span<double> V,
           int32_t LDV, std::span<double> WORK, int32_t JOB, int32_t& INFO) {
  rt::Mat1<double> x(X, LDX), u(U, LDU), v(V, LDV);
  rt::View1<double> s(S), e(E), work(WORK);
  constexpr int32_t maxit = 30;

  const int32_t jobu = (JOB % 100) / 10;
  int32_t ncu = N;
  if (jobu > 1) ncu = std::min(N, P);
  const bool wantu = jobu != 0;
  const bool wantv = JOB % 10 != 0;

  // reduce X to bidiagonal form, the diagonal in S and the super-diagonal in E
  INFO = 0;
  const int32_t nct = std::min(N - 1, P);
  const int32_t nrt = std::max(0, std::min(P - 2, N));
  const int32_t lu = std::max(nct, nrt);
  for (int32_t l = 1; l <= lu; ++l) {
    const int32_t lp1 = l + 1;
    if (l <= nct) {
      // transformation for column l, diagonal element in S(l)
      s(l) = blas::dnrm2(N - l + 1, &x(l, l));
      if (s(l) != 0.0) {
        // With the sign of x(l,l) the scaled element is non-negative and adding 1 cannot cancel. A
        // column (3, 4) gives s(l) = 5, the vector (1.6, 0.8) and, after the negation, the
        // diagonal -5.
        if (x(l, l) != 0.0) s(l) = std::copysign(s(l), x(l, l));
        blas::dscal(N - l + 1, 1.0 / s(l), &x(l, l));
        x(l, l) = 1.0 + x(l, l);
      }
      s(l) = -s(l);
    }
    for (int32_t j = lp1; j <= P; ++j) {
      if (l <= nct && s(l) != 0.0) {
        const double t = -blas::ddot(N - l + 1, &x(l, l), &x(l, j)) / x(l, l);
        blas::daxpy(N - l + 1, t, &x(l, l), &x(l, j));
      }
      // row l goes to E for the row transformation
      e(j) = x(l, j);
    }
    if (wantu && l <= nct)
      for (int32_t i = l; i <= N; ++i) u(i, l) = x(i, l);
    if (l <= nrt) {
      // transformation for row l, super-diagonal element in E(l)
      e(l) = blas::dnrm2(P - l, &e(lp1));
      if (e(l) != 0.0) {
        if (e(lp1) != 0.0) e(l) = std::copysign(e(l), e(lp1));
        blas::dscal(P - l, 1.0 / e(l), &e(lp1));
        e(lp1) = 1.0 + e(lp1);
      }
      e(l) = -e(l);
      if (lp1 <= N && e(l) != 0.0) {
        for (int32_t i = lp1; i <= N; ++i) work(i) = 0.0;
        for (int32_t j = lp1; j <= P; ++j) blas::daxpy(N - l, e(j), &x(lp1, j), &work(lp1));
        for (int32_t j = lp1; j <= P; ++j)
          blas::daxpy(N - l, -e(j) / e(lp1), &work(lp1), &x(lp1, j));
      }
      if (wantv)
        for (int32_t i = lp1; i <= P; ++i) v(i, l) = e(i);
    }
  }

  // the final bidiagonal matrix of order m
  int32_t m = std::min(P, N + 1);
  const int32_t nctp1 = nct + 1;
  const int32_t nrtp1 = nrt + 1;
  // Elements that no transformation produced are still in X. For a 6 x 3 matrix nct is 3 and nrt
  // is 1, so only e(2) is fetched, from x(2,3).
  if (nct < P) s(nctp1) = x(nctp1, nctp1);
  if (N < m) s(m) = 0.0;
  if (nrtp1 < m) e(nrtp1) = x(nrtp1, m);
  e(m) = 0.0;

  if (wantu) {
    for (int32_t j = nctp1; j <= ncu; ++j) {
      for (int32_t i = 1; i <= N; ++i) u(i, j) = 0.0;
      u(j, j) = 1.0;
    }
    for (int32_t ll = 1; ll <= nct; ++ll) {
      // Going backwards, vector l is still in its column while it is applied to the finished
      // columns on its right; only then is it overwritten by column l of U.
      const int32_t l = nct - ll + 1;
      if (s(l) != 0.0) {
        for (int32_t j = l + 1; j <= ncu; ++j) {
          const double t = -blas::ddot(N - l + 1, &u(l, l), &u(l, j)) / u(l, l);
          blas::daxpy(N - l + 1, t, &u(l, l), &u(l, j));
        }
        blas::dscal(N - l + 1, -1.0, &u(l, l));
        u(l, l) = 1.0 + u(l, l);
        for (int32_t i = 1; i <= l - 1; ++i) u(i, l) = 0.0;
      } else {
        for (int32_t i = 1; i <= N; ++i) u(i, l) = 0.0;
        u(l, l) = 1.0;
      }
    }
  }

  if (wantv) {
    for (int32_t ll = 1; ll <= P; ++ll) {
      const int32_t l = P - ll + 1;
      const int32_t lp1 = l + 1;
      if (l <= nrt && e(l) != 0.0) {
        for (int32_t j = lp1; j <= P; ++j) {
          const double t = -blas::ddot(P - l, &v(lp1, l), &v(lp1, j)) / v(lp1, l);
          blas::daxpy(P - l, t, &v(lp1, l), &v(lp1, j));
        }
      }
      // Vector l starts at row l + 1 and so leaves column l a unit vector; the vectors of smaller
      // l fill it in later.
      for (int32_t i = 1; i <= P; ++i) v(i, l) = 0.0;
      v(l, l) = 1.0;
    }
  }

  // main iteration loop for the singular values
  const int32_t mm = m;
  int32_t iter = 0;
  while (m > 0) {
    if (iter >= maxit) {
      INFO = m;
      return;
    }
    // kase 1: s(m) and e(l-1) negligible, l < m
    // kase 2: s(l) negligible, l < m
    // kase 3: e(l-1) negligible, l < m, s(l)..s(m) not negligible (QR step)
    // kase 4: e(m-1) negligible (convergence)
    int32_t l = 0;
    for (int32_t ll = 1; ll <= m; ++ll) {
      l = m - ll;
      if (l == 0) break;
      const double test = std::fabs(s(l)) + std::fabs(s(l + 1));
      const double ztest = test + std::fabs(e(l));
      // Negligible means too small to change the sum of its neighbours in double arithmetic, as
      // 1e-17 is beside 2.
      if (ztest == test) {
        e(l) = 0.0;
        break;
      }
    }
    int32_t kase = 0;
    if (l == m - 1) {
      kase = 4;
    } else {
      const int32_t lp1 = l + 1;
      const int32_t mp1 = m + 1;
      int32_t ls = l;
      for (int32_t lls = lp1; lls <= mp1; ++lls) {
        ls = m - lls + lp1;
        if (ls == l) break;
        double test = 0.0;
        if (ls != m) test = test + std::fabs(e(ls));
        if (ls != l + 1) test = test + std::fabs(e(ls - 1));
        const double ztest = test + std::fabs(s(ls));
        if (ztest == test) {
          s(ls) = 0.0;
          break;
        }
      }
      if (ls == l) {
        kase = 3;
      } else if (ls == m) {
        kase = 1;
      } else {
        kase = 2;
        l = ls;
      }
    }
    // l is now the first index of the block to work on: one past the zeroed element in case 2, and
    // m itself in case 4.
    l = l + 1;

    switch (kase) {
      case 1: {  // deflate negligible s(m)
        const int32_t mm1 = m - 1;
        // With s(m) zero, e(m-1) is rotated into s(m-1), and the element this creates moves up
        // column m until it leaves at row l. Columns are combined, so V follows.
        double f = e(m - 1);
        e(m - 1) = 0.0;
        for (int32_t kk = l; kk <= mm1; ++kk) {
          const int32_t k = mm1 - kk + l;
          double t1 = s(k), cs = 0.0, sn = 0.0;
          blas::drotg(t1, f, cs, sn);
          s(k) = t1;
          if (k != l) {
            f = -sn * e(k - 1);
            e(k - 1) = cs * e(k - 1);
          }
          if (wantv) blas::drot(P, &v(1, k), &v(1, m), cs, sn);
        }
        break;
      }
      case 2: {  // split at negligible s(l)
        // The element beside the zeroed diagonal is pushed right along its row until it vanishes
        // at column m, where e(m) is 0. Rows are combined, so U follows.
        double f = e(l - 1);
        e(l - 1) = 0.0;
        for (int32_t k = l; k <= m; ++k) {
          double t1 = s(k), cs = 0.0, sn = 0.0;
          blas::drotg(t1, f, cs, sn);
          s(k) = t1;
          f = -sn * e(k);
          e(k) = cs * e(k);
          if (wantu) blas::drot(N, &u(1, k), &u(1, l - 1), cs, sn);
        }
        break;
      }
      case 3: {  // one QR step
        const double scale =
            std::max({std::fabs(s(m)), std::fabs(s(m - 1)), std::fabs(e(m - 1)),
                      std::fabs(s(l)), std::fabs(e(l))});
        const double sm = s(m) / scale;
        const double smm1 = s(m - 1) / scale;
        const double emm1 = e(m - 1) / scale;
        const double sl = s(l) / scale;
        const double el = e(l) / scale;
        const double b = ((smm1 + sm) * (smm1 - sm) + emm1 * emm1) * 0.5;
        const double c = (sm * emm1) * (sm * emm1);
        double shift = 0.0;
        // The shift is the amount by which the eigenvalue of the trailing 2 x 2 block nearer
        // s(m)**2 lies below it. Giving the root the sign of b avoids cancellation: b = 1.5 and c
        // = 4 give the root 2.5 and the shift 4 / 4 = 1. With both zero the quotient would be 0 /
        // 0.
        if (b != 0.0 || c != 0.0) {
          shift = std::sqrt(b * b + c);
          if (b < 0.0) shift = -shift;
          shift = c / (b + shift);
        }
        double f = (sl + sm) * (sl - sm) + shift;
        double g = sl * el;
        // chase zeros
        const int32_t mm1 = m - 1;
        // In each turn the first rotation combines columns and leaves an element below the
        // diagonal; the second combines rows to remove it and creates the g for the next turn.
        for (int32_t k = l; k <= mm1; ++k) {
          double cs = 0.0, sn = 0.0;
          blas::drotg(f, g, cs, sn);
          if (k != l) e(k - 1) = f;
          f = cs * s(k) + sn * e(k);
          e(k) = cs * e(k) - sn * s(k);
          g = sn * s(k + 1);
          s(k + 1) = cs * s(k + 1);
          if (wantv) blas::drot(P, &v(1, k), &v(1, k + 1), cs, sn);
          blas::drotg(f, g, cs, sn);
          s(k) = f;
          f = cs * e(k) + sn * s(k + 1);
          s(k + 1) = -sn * e(k) + cs * s(k + 1);
          g = sn * e(k + 1);
          e(k + 1) = cs * e(k + 1);
          // When m is N + 1 the last turn has k = N, and U has no column N + 1.
          if (wantu && k < N) blas::drot(N, &u(1, k), &u(1, k + 1), cs, sn);
        }
        e(m - 1) = f;
        iter = iter + 1;
        break;
      }
      default: {  // convergence
        if (s(l) < 0.0) {
          s(l) = -s(l);
          if (wantv) blas::dscal(P, -1.0, &v(1, l));
        }
        // order the singular values
        while (l != mm) {
          // Values after position m are already in descending order, so the new one moves down
          // until it fits, taking its vectors along.
          if (s(l) >= s(l + 1)) break;
          std::swap(s(l), s(l + 1));
          if (wantv && l < P) blas::dswap(P, &v(1, l), &v(1, l + 1));
          if (wantu && l < N) blas::dswap(N, &u(1, l), &u(1, l + 1));
          l = l + 1;
        }
        iter = 0;
        m = m - 1;
        break;
      }
    }
  }
}

}  // namespace pellam
