// eigsym.cpp: EISPACK RSP path for packed symmetric matrices.
#include "numerics/eigsym.h"

#include <algorithm>
#include <cmath>

#include "runtime/array1.h"

namespace pellam {

// The rounded 4/3 falls short by a third of a unit roundoff. Subtracting 1 is exact and tripling
// magnifies the error, so c is 1 - 2^-52 in double and eps comes out as 2^-52, about 2.22e-16.
double EPSLON(double X) {
  // volatile keeps the computation of the roundoff at run time, as written
  volatile double a = 4.0 / 3.0;
  double eps = 0.0;
  do {
    const double b = a - 1.0;
    const double c = b + b + b;
    eps = std::fabs(c - 1.0);
  } while (eps == 0.0);
  return eps * std::fabs(X);
}

// Moler-Morrison iteration: p starts at the larger magnitude and grows, while r, the squared ratio
// of the rest to p, shrinks so that p*p*(1 + r) stays A^2 + B^2. Only ratios are squared. For 3
// and 4, p goes from 4 to 4.9863 after one pass and r from 0.5625 to 0.0055.
double PYTHAG(double A, double B) {
  double p = std::max(std::fabs(A), std::fabs(B));
  // Both arguments are zero; returning here avoids 0/0 in the ratio below.
  if (p == 0.0) return p;
  double r = std::min(std::fabs(A), std::fabs(B)) / p;
  r = r * r;
  for (;;) {
    const double t = 4.0 + r;
    // r no longer changes 4 in floating point, so another pass could not change p either.
    if (t == 4.0) break;
    const double s = r / t;
    const double u = 1.0 + 2.0 * s;
    p = u * p;
    const double q = s / u;
    r = q * q * r;
  }
  return p;
}

void TRED3(int32_t N, int32_t /*NV*/, std::span<double> A, std::span<double> D,
           std::span<double> E, std::span<double> E2) {
  rt::View1<double> a(A), d(D), e(E), e2(E2);
  for (int32_t ii = 1; ii <= N; ++ii) {
    // Rows are eliminated from the last one up. Row i starts after offset i(i-1)/2, so row 3
    // occupies a(4..6). After the k loop iz points at element (i, i-1) and iz + 1 at the diagonal.
    const int32_t i = N + 1 - ii;
    const int32_t l = i - 1;
    int32_t iz = (i * l) / 2;
    double h = 0.0;
    double scale = 0.0;
    for (int32_t k = 1; k <= l; ++k) {
      iz = iz + 1;
      d(k) = a(iz);
      scale = scale + std::fabs(d(k));
    }
    // Nothing to eliminate left of the diagonal, as with row 1, where l is 0. h stays 0, so a zero
    // is stored on the diagonal below, and TRBAK3 takes it as the sign to skip this row.
    if (scale == 0.0) {
      e(i) = 0.0;
      e2(i) = 0.0;
    } else {
      for (int32_t k = 1; k <= l; ++k) {
        d(k) = d(k) / scale;
        h = h + d(k) * d(k);
      }
      e2(i) = scale * scale * h;
      double f = d(l);
      // g takes the sign opposite to f, so that f - g adds magnitudes and loses no digits.
      double g = -std::copysign(std::sqrt(h), f);
      e(i) = scale * g;
      // h is now half the squared length of the Householder vector u held in d(1..l), so the
      // reflection is I - u u'/h.
      h = h - f * g;
      d(l) = f - g;
      // The other elements of row i already equal scale times u, so changing this one leaves the
      // whole scaled vector in A.
      a(iz) = scale * d(l);
      // For l = 1 the reflection is only a change of sign, which leaves the remaining 1 x 1 block
      // as it is.
      if (l != 1) {
        int32_t jk = 1;
        for (int32_t j = 1; j <= l; ++j) {
          f = d(j);
          g = 0.0;
          for (int32_t k = 1; k <= j - 1; ++k) {
            g = g + a(jk) * d(k);
            // Only the lower triangle is stored, so each off-diagonal element also serves its
            // mirror image. e(j) is assigned at pass j and added to only by later passes, hence E
            // needs no clearing.
            e(k) = e(k) + a(jk) * f;
            jk = jk + 1;
          }
          e(j) = g + a(jk) * f;
          jk = jk + 1;
        }
        // p in E
        f = 0.0;
        for (int32_t j = 1; j <= l; ++j) {
          e(j) = e(j) / h;
          f = f + e(j) * d(j);
        }
        const double hh = f / (h + h);
        // q in E
        for (int32_t j = 1; j <= l; ++j) e(j) = e(j) - hh * d(j);
        // reduced A
        jk = 1;
        for (int32_t j = 1; j <= l; ++j) {
          f = d(j);
          g = e(j);
          for (int32_t k = 1; k <= j; ++k) {
            a(jk) = a(jk) - f * e(k) - g * d(k);
            jk = jk + 1;
          }
        }
      }
    }
    // The diagonal already carries the updates from the rows below. It must be saved in D before
    // the next line reuses its place for scale*sqrt(h), which TRBAK3 divides by twice.
    d(i) = a(iz + 1);
    a(iz + 1) = scale * std::sqrt(h);
  }
}

void TQLRAT(int32_t N, std::span<double> D, std::span<double> E2, int32_t& IERR) {
  rt::View1<double> d(D), e2(E2);
  IERR = 0;
  if (N <= 1) return;
  // After the shift e2(i) couples d(i) and d(i+1), and the zero put in e2(N) guarantees that the
  // search for m ends within the array.
  for (int32_t i = 2; i <= N; ++i) e2(i - 1) = e2(i);
  double f = 0.0, t = 0.0, b = 0.0, c = 0.0;
  e2(N) = 0.0;
  for (int32_t l = 1; l <= N; ++l) {
    int32_t j = 0;
    double h = std::fabs(d(l)) + std::sqrt(e2(l));
    // t only grows with l. c is the square of the roundoff at that size, because it is compared
    // with squared elements.
    if (t <= h) {
      t = h;
      b = EPSLON(t);
      c = b * b;
    }
    // small squared sub-diagonal element (E2(N) is always zero)
    int32_t m = l;
    for (; m <= N; ++m)
      if (e2(m) <= c) break;
    if (m != l) {
      for (;;) {
        if (j == 30) {
          IERR = l;
          return;
        }
        j = j + 1;
        // shift
        const int32_t l1 = l + 1;
        double s = std::sqrt(e2(l));
        double g = d(l);
        double p = (d(l1) - g) / (2.0 * s);
        double r = PYTHAG(p, 1.0);
        // Giving r the sign of p keeps the denominator from cancelling. The shift h is taken off
        // the rest of the diagonal and added up in f, to be restored once d(l) has converged.
        d(l) = s / (p + std::copysign(r, p));
        h = g - d(l);
        for (int32_t i = l1; i <= N; ++i) d(i) = d(i) - h;
        f = f + h;
        // rational QL transformation
        g = d(m);
        // g is a divisor in the sweep, so an exact zero is replaced by the tiny b.
        if (g == 0.0) g = b;
        h = g;
        s = 0.0;
        for (int32_t ii = 1; ii <= m - l; ++ii) {
          const int32_t i = m - ii;
          p = g * h;
          r = p + e2(i);
          e2(i + 1) = s * r;
          s = e2(i) / r;
          d(i + 1) = h + s * (h + d(i));
          g = d(i) - e2(i) / g;
          if (g == 0.0) g = b;
          h = g * p / r;
        }
        e2(l) = s * g;
        d(l) = h;
        // guard against underflow in the convergence test
        if (h == 0.0) break;
        // e2(l) still lacks the factor h here, so dividing c by h gives the same test as before;
        // the next line puts the factor back.
        if (std::fabs(e2(l)) <= std::fabs(c / h)) break;
        e2(l) = h * e2(l);
        if (e2(l) == 0.0) break;
      }
    }
    const double p = d(l) + f;
    // insert among the values found so far, after equal ones
    int32_t i = 1;
    bool placed = false;
    for (int32_t ii = 2; ii <= l; ++ii) {
      // Larger values move up one place until p fits. With 1 and 4 found and p = 2, the 4 goes to
      // d(3) and p to d(2).
      i = l + 2 - ii;
      if (p >= d(i - 1)) {
        placed = true;
        break;
      }
      d(i) = d(i - 1);
    }
    // A full pass without a match leaves i at 2, yet p is the smallest value and belongs first.
    if (!placed) i = 1;
    d(i) = p;
  }
}

void TQL2(int32_t NM, int32_t N, std::span<double> D, std::span<double> E,
          std::span<double> Z, int32_t& IERR) {
  rt::View1<double> d(D), e(E);
  rt::Mat1<double> z(Z, NM);
  IERR = 0;
  if (N <= 1) return;
  for (int32_t i = 2; i <= N; ++i) e(i - 1) = e(i);
  double f = 0.0, tst1 = 0.0;
  e(N) = 0.0;
  for (int32_t l = 1; l <= N; ++l) {
    int32_t j = 0;
    double h = std::fabs(d(l)) + std::fabs(e(l));
    if (tst1 < h) tst1 = h;
    // small sub-diagonal element (E(N) is always zero)
    int32_t m = l;
    for (; m <= N; ++m)
      if (tst1 + std::fabs(e(m)) == tst1) break;
    if (m != l) {
      double tst2 = 0.0;
      do {
        if (j == 30) {
          IERR = l;
          return;
        }
        j = j + 1;
        // shift
        const int32_t l1 = l + 1;
        const int32_t l2 = l1 + 1;
        double g = d(l);
        double p = (d(l1) - g) / (2.0 * e(l));
        double r = PYTHAG(p, 1.0);
        d(l) = e(l) / (p + std::copysign(r, p));
        d(l1) = e(l) * (p + std::copysign(r, p));
        const double dl1 = d(l1);
        h = g - d(l);
        for (int32_t i = l2; i <= N; ++i) d(i) = d(i) - h;
        f = f + h;
        // QL transformation
        p = d(m);
        double c = 1.0, c2 = c, c3 = c;
        // The sweep overwrites e(l+1) and d(l+1), so their earlier values are kept in el1 and dl1
        // for the closing formula.
        const double el1 = e(l1);
        double s = 0.0, s2 = 0.0;
        for (int32_t ii = 1; ii <= m - l; ++ii) {
          c3 = c2;
          c2 = c;
          s2 = s;
          const int32_t i = m - ii;
          g = c * e(i);
          h = c * p;
          r = PYTHAG(p, e(i));
          e(i + 1) = s * r;
          s = e(i) / r;
          c = p / r;
          p = c * d(i) - s * g;
          d(i + 1) = h + s * (c * g + s * d(i));
          // The same rotation acts on columns i and i+1 of Z, which thus gathers the product of
          // all rotations. h keeps the old z(k, i+1), still needed for column i.
          for (int32_t k = 1; k <= N; ++k) {
            h = z(k, i + 1);
            z(k, i + 1) = s * z(k, i) + c * h;
            z(k, i) = c * z(k, i) - s * h;
          }
        }
        p = -s * s2 * c3 * el1 * e(l) / dl1;
        e(l) = s * p;
        d(l) = c * p;
        tst2 = tst1 + std::fabs(e(l));
      } while (tst2 > tst1);
    }
    d(l) = d(l) + f;
  }
  // ascending order of the values and their vectors
  for (int32_t ii = 2; ii <= N; ++ii) {
    // Selection sort: each position costs at most one exchange of columns, and equal values cause
    // none.
    const int32_t i = ii - 1;
    int32_t k = i;
    double p = d(i);
    for (int32_t j = ii; j <= N; ++j) {
      if (d(j) >= p) continue;
      k = j;
      p = d(j);
    }
    if (k != i) {
      d(k) = d(i);
      d(i) = p;
      for (int32_t jj = 1; jj <= N; ++jj) std::swap(z(jj, i), z(jj, k));
    }
  }
}

void TRBAK3(int32_t NM, int32_t N, int32_t /*NV*/, std::span<const double> A, int32_t M,
            std::span<double> Z) {
  if (M == 0 || N == 1) return;
  rt::View1<const double> a(A);
  rt::Mat1<double> z(Z, NM);
  // TRED3 worked from row N down, so its reflections are undone from row 2 up.
  for (int32_t i = 2; i <= N; ++i) {
    const int32_t l = i - 1;
    const int32_t iz = (i * l) / 2;
    const double h = a(iz + i);
    if (h == 0.0) continue;
    for (int32_t j = 1; j <= M; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= l; ++k) s = s + a(iz + k) * z(k, j);
      // divided twice by h rather than once by h*h, to avoid underflow
      s = (s / h) / h;
      for (int32_t k = 1; k <= l; ++k) z(k, j) = z(k, j) - s * a(iz + k);
    }
  }
}

void EIGSYM(int32_t NM, int32_t N, int32_t NV, std::span<double> A, std::span<double> W,
            int32_t MATZ, std::span<double> Z, std::span<double> FV1, std::span<double> FV2,
            int32_t& IERR) {
  // Both checks come before the first write, so a rejected call leaves the arrays as they were.
  if (N > NM) {
    IERR = 10 * N;
    return;
  }
  if (NV < N * (N + 1) / 2) {
    IERR = 20 * N;
    return;
  }
  rt::View1<double> w(W);
  TRED3(N, NV, A, W, FV1, FV2);
  if (MATZ == 0) {
    TQLRAT(N, W, FV2, IERR);
  } else {
    rt::Mat1<double> z(Z, NM);
    for (int32_t j = 1; j <= N; ++j) {
      for (int32_t i = 1; i <= N; ++i) z(i, j) = 0.0;
      z(j, j) = 1.0;
    }
    TQL2(NM, N, W, FV1, Z, IERR);
    if (IERR == 0) TRBAK3(NM, N, NV, A, N, Z);
    // descending order: reverse the columns
    for (int32_t k = 1; k <= N / 2; ++k)
      for (int32_t i = 1; i <= N; ++i) std::swap(z(i, k), z(i, N + 1 - k));
  }
  // Reversal also runs after a failed iteration, moving the values found in positions 1..l-1 to
  // N-l+2..N. For odd N the middle one stays.
  for (int32_t k = 1; k <= N / 2; ++k) std::swap(w(k), w(N + 1 - k));
}

}  // namespace pellam
