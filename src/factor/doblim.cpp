/*
 * Works on the caller's arrays in place: L is optionally scaled to unit rows, PHI becomes the
 * identity, and sweeps over the ordered column pairs then update both together. Each pass first
 * computes the row sums and the criterion from L, tests whether the state is sound, and saves a
 * copy before it rotates. Within a sweep W carries the row sums from pair to pair, so a pair must
 * put back what it took out before the next one starts. The scaling is undone at the end, also
 * after a degenerate stop.
 */
#include "factor/doblim.h"

#include <cmath>
#include <vector>

#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

int32_t DOBLIM(std::span<double> L, int32_t N, int32_t M, double GAMMA, float EPS, int32_t MAXIT,
               int32_t NORM, std::span<double> PHI, std::span<double> W, std::span<double> H,
               int32_t UNIT) {
  rt::Mat1<double> l(L, N), phi(PHI, M);
  rt::View1<double> w(W), h(H);
  if (UNIT > 0)
    rt::write(UNIT,
              "(/' DIRECT ',A5,'IMIN ROTATION, GAMMA = ',F10.4//' ITERATION   SIMPLICITY'/13X,"
              "'CRITERION')",
              {std::string_view(GAMMA == 0.0 ? "QUART" : "  OBL"), GAMMA});
  const double g = GAMMA / N;
  if (NORM != 0)
    for (int32_t i = 1; i <= N; ++i) {
      double s = 0.0;
      for (int32_t k = 1; k <= M; ++k) s += l(i, k) * l(i, k);
      h(i) = std::sqrt(s);
      // A zero row is left unscaled with h = 0; the final multiplication by h then keeps it at
      // zero.
      if (h(i) != 0.0)
        for (int32_t k = 1; k <= M; ++k) l(i, k) /= h(i);
    }
  for (int32_t q = 1; q <= M; ++q)
    for (int32_t p = 1; p <= M; ++p) phi(p, q) = p == q ? 1.0 : 0.0;

  // The state before the last sweep, restored when that sweep degenerated.
  const std::size_t nm = std::size_t(N) * std::size_t(M), mm = std::size_t(M) * std::size_t(M);
  // Copied after the normalisation, so a restored pattern is still on scaled rows and the closing
  // step applies to it as well.
  std::vector<double> keepL(L.begin(), L.begin() + nm), keepPhi(PHI.begin(), PHI.begin() + mm);
  int32_t degenerate = 0;
  double previous = 1.0E30;
  const double tol_root = double(1.0E-5f), start = double(0.001f);
  // The extra pass only evaluates: MAXIT sweeps need MAXIT + 1 criterion values, and the last pass
  // leaves before it rotates.
  for (int32_t it = 1; it <= MAXIT + 1; ++it) {
    double f = 0.0, sum_c = 0.0, sum_c2 = 0.0;
    bool sound = true;
    for (int32_t i = 1; i <= N; ++i) {
      double r = 0.0, r4 = 0.0;
      for (int32_t k = 1; k <= M; ++k) {
        const double x = l(i, k) * l(i, k);
        r += x;
        r4 += x * x;
        if (!std::isfinite(l(i, k))) sound = false;
      }
      w(i) = r;
      // Square of the sum less the sum of squares leaves the cross products of different columns.
      // Squared loadings 0.36 and 0.25 give 0.61^2 - 0.1921 = 0.18, which is 2 * 0.36 * 0.25.
      f += r * r - r4;
    }
    for (int32_t k = 1; k <= M; ++k) {
      double c = 0.0;
      for (int32_t i = 1; i <= N; ++i) c += l(i, k) * l(i, k);
      sum_c += c;
      sum_c2 += c * c;
      for (int32_t j = 1; j <= M; ++j)
        if (j != k && !(std::fabs(phi(j, k)) < 1.0 - 1.0e-6)) sound = false;
    }
    f -= g * (sum_c * sum_c - sum_c2);
    // On normalised rows a sound criterion is of the order of N; one beyond
    // 1e8 has run away (and would not fit its listing field).
    if (!(std::fabs(f) < 1.0e8)) sound = false;
    if (!sound) {
      std::copy(keepL.begin(), keepL.end(), L.begin());
      std::copy(keepPhi.begin(), keepPhi.end(), PHI.begin());
      degenerate = 1;
      break;
    }
    if (UNIT > 0) rt::write(UNIT, "(I6,F16.6)", {it - 1, f});
    if (std::fabs(f - previous) <= std::fabs(f * double(EPS)) || it == MAXIT + 1) break;
    previous = f;
    std::copy(L.begin(), L.begin() + nm, keepL.begin());
    std::copy(PHI.begin(), PHI.begin() + mm, keepPhi.begin());
    for (int32_t q = 1; q <= M; ++q)
      for (int32_t p = 1; p <= M; ++p) {
        if (p == q) continue;
        double sxz = 0, sxy = 0, sxx = 0, sxw = 0, szw = 0, Sx = 0, Sy = 0, Sz = 0, Sw = 0;
        for (int32_t i = 1; i <= N; ++i) {
          const double x = l(i, p) * l(i, p), y = l(i, q) * l(i, q), z = l(i, p) * l(i, q);
          // From here w(i) is the row sum over the columns outside the pair; both exits of the
          // pair restore it to the full sum.
          w(i) = w(i) - x - y;
          sxz += x * z;
          sxy += x * y;
          sxx += x * x;
          sxw += x * w(i);
          szw += z * w(i);
          if (g != 0.0) {
            Sx += x;
            Sy += y;
            Sz += z;
            Sw += w(i);
          }
        }
        const double B1 = sxz - g * Sx * Sz, B2 = sxy - g * Sx * Sy, B3 = sxx - g * Sx * Sx,
                     B4 = sxw - g * Sx * Sw, B5 = szw - g * Sz * Sw;
        const double ph = phi(p, q);
        double c2 = 0, c1 = 0, c0 = 0;
        if (B3 != 0.0) {
          c2 = 1.5 * (ph - B1 / B3);
          c1 = 0.5 * ((B2 + 2.0 * B4 - 4.0 * ph * B1) / B3 + 1.0);
          c0 = 0.5 * (ph * (B2 + B4) - B1 - B5) / B3;
        }
        const double t = std::fabs(c2) + std::fabs(c1) + std::fabs(c0);
        if (B3 == 0.0 || t == 0.0) {
          // The pair is left alone: the row sums get their terms back.
          for (int32_t i = 1; i <= N; ++i) w(i) += l(i, p) * l(i, p) + l(i, q) * l(i, q);
          continue;
        }
        auto cubic = [&](double d) { return ((d + c2) * d + c1) * d + c0; };
        const double tol = (t + 1.0) * tol_root;
        double d = start;
        // The derivative 3d^2 + 2 c2 d + c1 has two real zeros exactly when disc is positive.
        // Otherwise the cubic is monotone and the fixed start serves.
        const double disc = c2 * c2 - 3.0 * c1;
        if (disc > 0.0) {
          const double r = std::copysign(std::sqrt(disc), c2);
          // Taking the root with the sign of c2 avoids cancellation; the other zero follows from
          // their product c1/3.
          const double e1 = -(c2 + r) / 3.0, e2 = c1 / (3.0 * e1);
          const double lo = std::min(e1, e2), hi = std::max(e1, e2);
          // Starts beyond the extremum where the cubic is larger in magnitude, as an outer root
          // lies on that side. For d^3 - 3d + 1 the extrema are 3 at -1 and -1 at 1, so d starts
          // at -2, near the root -1.879.
          d = std::fabs(cubic(lo)) <= std::fabs(cubic(hi)) ? hi + 1.0 : lo - 1.0;
        }
        // Newton steps; the count is bounded so that a flat cubic cannot
        // hold the sweep.
        for (int32_t step = 0; step < 1000; ++step) {
          const double F = cubic(d), dF = (3.0 * d + 2.0 * c2) * d + c1;
          d -= F / dF;
          if (!(std::fabs(F) > tol)) break;
        }
        // Factor p becomes (p + d q)/s, and s is the length that gives it unit variance.
        const double s = std::sqrt((2.0 * ph + d) * d + 1.0);
        for (int32_t i = 1; i <= N; ++i) {
          // Column q must change first, since it needs column p before the scaling by s.
          l(i, q) = l(i, q) - d * l(i, p);
          l(i, p) = s * l(i, p);
          w(i) += l(i, p) * l(i, p) + l(i, q) * l(i, q);
        }
        for (int32_t k = 1; k <= M; ++k) {
          phi(k, p) = (phi(k, p) + d * phi(k, q)) / s;
          phi(p, k) = phi(k, p);
        }
        // The loop above also passes through k = p and overwrites the diagonal, so it is set back
        // to one.
        phi(p, p) = 1.0;
      }
  }
  if (NORM != 0)
    for (int32_t i = 1; i <= N; ++i)
      for (int32_t k = 1; k <= M; ++k) l(i, k) *= h(i);
  return degenerate;
}

}  // namespace pellam
