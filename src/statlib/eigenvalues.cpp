/*
 * Finds the eigenvalues of a symmetric matrix in two stages that work in arrays supplied by the
 * caller. The first strips rows from the last to the first with Householder reflections, leaving a
 * diagonal and a subdiagonal. The second runs shifted QL sweeps on copies of those two until the
 * subdiagonal entries are negligible. The squared subdiagonal links the stages: a zero in it tells
 * the second that the matrix splits there. The combined routine runs both and flips the ascending
 * result to descending.
 */
#include "eigenvalues.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tabulon {

namespace {

// 1-based views of the routines' vectors and of the packed matrix, as the
// published algorithms index them.
struct Vec1 {
  double* p;
  double& operator()(std::ptrdiff_t i) const { return p[i - 1]; }
};
struct IVec1 {
  int32_t* p;
  int32_t& operator()(int i) const { return p[i - 1]; }
};

}  // namespace

// Rows go from n down to 1 because removing row i changes only the block above it, so d(i), e(i)
// and e2(i) are final once their pass ends. Until then d(1..l) and e(1..l) are scratch for the
// reflection.
void tridiagonalizePacked(int nv, std::span<double> matrix, std::span<double> D,
                          std::span<double> E, std::span<double> E2) {
  const int n = nv;
  if (n < 1 || matrix.size() < std::size_t(n) * std::size_t(n + 1) / 2 ||
      D.size() < std::size_t(n) || E.size() < std::size_t(n) || E2.size() < std::size_t(n))
    return;
  const Vec1 a{matrix.data()}, d{D.data()}, e{E.data()}, e2{E2.data()};
  for (int ii = 1; ii <= n; ++ii) {
    const int i = n + 1 - ii;
    const int l = i - 1;
    std::ptrdiff_t iz = std::ptrdiff_t(i) * l / 2;  // a(iz + k) is element (i, k)
    double h = 0.0;
    double scale = 0.0;
    if (l >= 1) {
      for (int k = 1; k <= l; ++k) {
        ++iz;
        d(k) = a(iz);
        scale += std::fabs(d(k));
      }
    }
    // A row that is already zero left of its diagonal needs no reflection, and dividing by its
    // scale would give 0/0.
    if (l < 1 || scale == 0.0) {
      e(i) = 0.0;
      e2(i) = 0.0;
    } else {
      for (int k = 1; k <= l; ++k) {
        d(k) /= scale;
        h += d(k) * d(k);
      }
      e2(i) = scale * scale * h;
      double f = d(l);
      // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling. Row (3, 4)
      // has scale 7, h = 25/49 and g = -5/7, so e(i) = -5 and e2(i) = 25; h then becomes 45/49,
      // half the squared length of the vector (3/7, 9/7).
      double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
      e(i) = scale * g;
      h -= f * g;
      d(l) = f - g;
      a(iz) = scale * d(l);
      if (l != 1) {
        // p = A d / h into e(1..l), built from the stored lower triangle.
        std::ptrdiff_t jk = 1;
        for (int j = 1; j <= l; ++j) {
          f = d(j);
          g = 0.0;
          for (int k = 1; k <= j - 1; ++k) {
            g += a(jk) * d(k);
            e(k) += a(jk) * f;
            ++jk;
          }
          // Assigned, not added: the additions to e(k) come from later rows j, so each slot is set
          // here first and needs no clearing.
          e(j) = g + a(jk) * f;
          ++jk;
        }
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          e(j) /= h;
          f += e(j) * d(j);
        }
        // Taking hh times the vector off p lets the two-sided reflection be applied as one
        // symmetric rank-two update of the stored triangle.
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) e(j) -= hh * d(j);
        jk = 1;
        for (int j = 1; j <= l; ++j) {
          f = d(j);
          g = e(j);
          for (int k = 1; k <= j; ++k) {
            a(jk) = a(jk) - f * e(k) - g * d(k);
            ++jk;
          }
        }
      }
    }
    // iz stopped at element (i, l), so iz + 1 is the diagonal, already updated by the passes for
    // larger i.
    d(i) = a(iz + 1);
    a(iz + 1) = scale * std::sqrt(h);
  }
}

int32_t tridiagonalEigenvalues(int nv, std::span<const double> D, std::span<const double> E,
                               std::span<double> E2, std::span<double> W,
                               std::span<int32_t> IND, std::span<double> WORK) {
  const int n = nv;
  const std::size_t size = n > 0 ? std::size_t(n) : 0;
  if (n < 1 || D.size() < size || E.size() < size || E2.size() < size || W.size() < size ||
      IND.size() < size || WORK.size() < size)
    return 0;
  constexpr double MACHEP = 2.220446049250313e-16;
  const Vec1 w{W.data()}, e2{E2.data()}, rv1{WORK.data()};
  const IVec1 ind{IND.data()};
  auto d = [&](int i) { return D[std::size_t(i - 1)]; };
  auto e = [&](int i) { return E[std::size_t(i - 1)]; };

  int k = 0;
  int32_t tag = 0;
  for (int i = 1; i <= n; ++i) {
    w(i) = d(i);
    // Shifted down one place, so that rv1(i) couples rows i and i + 1.
    if (i != 1) rv1(i - 1) = e(i);
  }
  e2(1) = 0.0;
  rv1(n) = 0.0;

  for (int l = 1; l <= n; ++l) {
    int j = 0;
    for (;;) {
      // Look for a small subdiagonal element.
      int m = l;
      bool underflowed = false;
      for (; m < n; ++m) {
        if (std::fabs(rv1(m)) <= MACHEP * (std::fabs(w(m)) + std::fabs(w(m + 1)))) break;
        if (e2(m + 1) == 0.0) {
          underflowed = true;
          break;
        }
      }
      // k is the last row of the submatrix being solved. An m beyond it opens a new submatrix with
      // the next tag, and a zero in e2(m + 1) records the split.
      if (underflowed || m > k) {
        if (!underflowed && m != n) e2(m + 1) = 0.0;
        k = m;
        ++tag;
      }
      double p = w(l);
      if (m == l) {
        // Insert the eigenvalue into the ascending list w(1..l).
        int i = l;
        // Equal values stop the shift, so ties keep the order in which they were found; ind moves
        // along with w.
        for (; i >= 2; --i) {
          if (p >= w(i - 1)) break;
          w(i) = w(i - 1);
          ind(i) = ind(i - 1);
        }
        w(i) = p;
        ind(i) = tag;
        break;
      }
      // Tested after the convergence check, so the outcome of the 30th sweep still counts.
      if (j == 30) return l;
      ++j;
      // Form the shift.
      double g = (w(l + 1) - p) / (2.0 * rv1(l));
      double r = std::sqrt(g * g + 1.0);
      g = w(m) - p + rv1(l) / (g + (g >= 0.0 ? r : -r));
      double s = 1.0;
      double c = 1.0;
      p = 0.0;
      for (int i = m - 1; i >= l; --i) {
        const double f = s * rv1(i);
        const double b = c * rv1(i);
        // Dividing by the larger magnitude keeps the ratio within 1, so its square cannot
        // overflow.
        if (std::fabs(f) >= std::fabs(g)) {
          c = g / f;
          r = std::sqrt(c * c + 1.0);
          rv1(i + 1) = f * r;
          s = 1.0 / r;
          c *= s;
        } else {
          s = f / g;
          r = std::sqrt(s * s + 1.0);
          rv1(i + 1) = g * r;
          c = 1.0 / r;
          s *= c;
        }
        g = w(i + 1) - p;
        r = (w(i) - g) * s + 2.0 * c * b;
        p = s * r;
        w(i + 1) = g + p;
        g = c * r - b;
      }
      w(l) -= p;
      rv1(l) = g;
      // The first rotation of the sweep wrote to rv1(m); clearing it decouples the block at m
      // again.
      rv1(m) = 0.0;
    }
  }
  return 0;
}

int32_t symmetricEigenvalues(int nv, std::span<double> matrix, std::span<double> d,
                             std::span<double> e, std::span<double> e2, std::span<double> w,
                             std::span<int32_t> ind, std::span<double> work) {
  tridiagonalizePacked(nv, matrix, d, e, e2);
  const int32_t result = tridiagonalEigenvalues(nv, d, e, e2, w, ind, work);
  // After a failure the order stays ascending, because a reversal would move the finished values
  // away from the front of w.
  if (result == 0 && nv > 0) {
    std::reverse(w.begin(), w.begin() + nv);
    std::reverse(ind.begin(), ind.begin() + nv);
  }
  return result;
}

}  // namespace tabulon
