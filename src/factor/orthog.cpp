/*
 * Rotates loadings by turning two columns at a time through an angle found in closed form,
 * sweeping over the pairs until little changes. ORTHOG does this for the orthomax family, keeping
 * the column sums of squares up to date as it goes. ORTOB is a separate routine that may first
 * scale columns and rows. For each pair it takes sums from MXSP, derives one angle and applies it
 * with MXAR to both the loadings and T, which keeps the two in step.
 */
#include "factor/orthog.h"

#include <cmath>

#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

void ORTHOG(std::span<double> L, int32_t N, int32_t M, double GAMMA, float EPS, int32_t MAXIT,
            int32_t NORM, std::span<double> H, std::span<double> VP, std::span<double> W,
            std::span<double> HN, int32_t UNIT) {
  rt::Mat1<double> l(L, N);
  rt::View1<double> h(H), vp(VP), w(W), hn(HN);
  if (UNIT > 0)
    rt::write(UNIT,
              "(/' ORTHOGONAL ROTATION, GAMMA = ',F10.4//' ITERATION   SIMPLICITY'/13X,"
              "'CRITERION')",
              {GAMMA});
  const double g = GAMMA / N;
  if (NORM == 1) {
    for (int32_t i = 1; i <= N; ++i) {
      double s = 0.0;
      for (int32_t k = 1; k <= M; ++k) s += l(i, k) * l(i, k);
      hn(i) = std::sqrt(s);
      // A zero row gets length 1, which avoids 0/0 and leaves the row zero.
      if (hn(i) == 0.0) hn(i) = 1.0;
      for (int32_t k = 1; k <= M; ++k) l(i, k) /= hn(i);
    }
  }
  double S = 0.0;
  for (int32_t k = 1; k <= M; ++k) {
    double s = 0.0;
    for (int32_t i = 1; i <= N; ++i) s += l(i, k) * l(i, k);
    vp(k) = s;
    // S is computed once, because planar rotations preserve each row's sum of squares and hence
    // the total. Only its split between the columns in vp changes.
    S += s;
  }
  double previous = double(1.0E20f);
  float tol = 0.0f;
  for (int32_t it = 1; it <= MAXIT + 1; ++it) {
    for (int32_t k = 1; k <= M; ++k) w(k) = 0.0;
    double Q = 0.0;
    for (int32_t i = 1; i <= N; ++i) {
      double r = 0.0;
      for (int32_t k = 1; k <= M; ++k) {
        const double x = l(i, k) * l(i, k);
        r += x;
        w(k) += x * x;
      }
      h(i) = r;
      Q += r * r;
    }
    double f = Q - g * S * S;
    // Q - g S^2 covers all pairs of columns, so the terms pairing a column with itself are removed
    // here. For one row with squares 0.64 and 0.36, 1 - 0.4096 - 0.1296 = 0.4608, which is 2 *
    // 0.64 * 0.36.
    for (int32_t k = 1; k <= M; ++k) f -= w(k) - g * vp(k) * vp(k);
    if (UNIT > 0) rt::write(UNIT, "(I6,F16.6)", {it - 1, f});
    // The tolerance is fixed by the first evaluation. The starting value 1E20 of previous keeps
    // that pass from stopping the loop.
    if (it == 1) tol = float(std::fabs(f * double(EPS)));
    if (std::fabs(f - previous) <= double(tol)) break;
    previous = f;
    for (int32_t k = 2; k <= M; ++k)
      for (int32_t j = 1; j <= k - 1; ++j) {
        double Sv = 0.0, Svv = 0.0, Suv = 0.0, Suu = 0.0;
        for (int32_t i = 1; i <= N; ++i) {
          const double u = (l(i, j) + l(i, k)) * (l(i, j) - l(i, k));
          const double v = l(i, k) * l(i, j);
          Sv += v;
          Svv += v * v;
          Suv += v * u;
          Suu += u * u;
        }
        const double d = vp(j) - vp(k);
        const double X = (Svv - g * Sv * Sv) - (Suu - g * d * d) / 4.0;
        const double Y = Suv - g * Sv * d;
        double kappa = 1.0, sigma = 0.0;
        if (X != 0.0 || Y != 0.0) {
          // Up to a constant, the pair's part of the criterion varies as X cos(4 phi) + Y sin(4
          // phi). It is smallest where (cos, sin) points opposite to (X, Y), hence both minus
          // signs; without them the angle would give the maximum. When X and Y are both zero every
          // angle is equally good, and the defaults stand.
          const double phi = std::atan2(-Y, -X) / 4.0;
          sigma = std::sin(phi);
          kappa = std::cos(phi);
        }
        for (int32_t i = 1; i <= N; ++i) {
          const double lk = l(i, k), lj = l(i, j);
          l(i, k) = kappa * lk + sigma * lj;
          l(i, j) = sigma * lk - kappa * lj;
        }
        // The new column sums follow from the old ones and Sv without another pass over the rows.
        // What c adds to one column it takes from the other, so their total stays the same.
        const double c = 2.0 * sigma * kappa * Sv;
        const double vk = vp(k), vj = vp(j);
        vp(k) = kappa * kappa * vk + sigma * sigma * vj + c;
        vp(j) = sigma * sigma * vk + kappa * kappa * vj - c;
      }
  }
  if (NORM > 0)
    for (int32_t i = 1; i <= N; ++i)
      for (int32_t k = 1; k <= M; ++k) l(i, k) *= hn(i);
}

// Clears the sums itself. A single row x = 2, y = 1 gives u = 3 and v = 4, so SC = 9 - 16 = -7 and
// SD = 24.
void MXSP(std::span<const double> X, std::span<const double> Y, double& SA, double& SB, double& SC,
          double& SD, int32_t N) {
  SA = SB = SC = SD = 0.0;
  for (int32_t i = 0; i < N; ++i) {
    const double x = X[std::size_t(i)], y = Y[std::size_t(i)];
    const double u = (x + y) * (x - y), v = 2.0 * x * y;
    SA += u;
    SB += v;
    SC += (u + v) * (u - v);
    SD += 2.0 * u * v;
  }
}

void MXAR(std::span<double> X, std::span<double> Y, double C, double S, int32_t N) {
  for (int32_t i = 0; i < N; ++i) {
    // Both old values are read first, because the second assignment still needs the original x.
    const double x = X[std::size_t(i)], y = Y[std::size_t(i)];
    X[std::size_t(i)] = C * x + S * y;
    Y[std::size_t(i)] = -S * x + C * y;
  }
}

void ORTOB(int32_t N, int32_t M, std::span<double> A, std::span<double> T, double PR, double PC) {
  rt::Mat1<double> a(A, N), t(T, M);
  for (int32_t j = 1; j <= M; ++j)
    for (int32_t i = 1; i <= M; ++i) t(i, j) = i == j ? 1.0 : 0.0;
  if (PC < 0.9999) {
    for (int32_t k = 1; k <= M; ++k) {
      double q = 0.0;
      for (int32_t i = 1; i <= N; ++i) q += a(i, k) * a(i, k);
      if (q > 0.0) {
        // The scaled column has sum of squares q^PC, so PC = 0 gives unit length and PC = 1 would
        // change nothing. With q = 4 and PC = 0 the multiplier is 0.5.
        q = std::pow(q, PC / 2.0 - 0.5);
        for (int32_t i = 1; i <= N; ++i) a(i, k) *= q;
      }
      // T records the column scaling, so that it is part of the accumulated transformation. A zero
      // column gets 0 on the diagonal.
      t(k, k) = q;
    }
  }
  if (PR < 0.9999) {
    for (int32_t i = 1; i <= N; ++i) {
      double q = 0.0;
      for (int32_t k = 1; k <= M; ++k) q += a(i, k) * a(i, k);
      // These sums use the columns as already scaled. A row scaling cannot be expressed through T,
      // so it is not recorded there.
      if (q > 0.0) {
        q = std::pow(q, PR / 2.0 - 0.5);
        for (int32_t k = 1; k <= M; ++k) a(i, k) *= q;
      }
    }
  }
  const std::size_t n = std::size_t(N), m = std::size_t(M);
  auto acol = [&](int32_t k) { return A.subspan(std::size_t(k - 1) * n, n); };
  auto tcol = [&](int32_t k) { return T.subspan(std::size_t(k - 1) * m, m); };
  for (int32_t sweep = 1; sweep <= 200; ++sweep) {
    bool converged = true;
    for (int32_t j = 1; j <= M - 1; ++j)
      for (int32_t k = j + 1; k <= M; ++k) {
        double SA, SB, SC, SD;
        MXSP(acol(j), acol(k), SA, SB, SC, SD, N);
        const double U = SD - 2.0 * SA * SB / N;
        const double V = SC - (SA * SA - SB * SB) / N;
        // For the rows (1, 1) and (1, -1), SA, SB and SD are 0 and SC is -8, so theta is pi/4. The
        // rows become (sqrt 2, 0) and (0, -sqrt 2), each loading on one factor.
        const double theta = std::atan2(U, V) / 4.0;
        // One larger angle anywhere keeps the sweeps going. Small angles are still applied.
        if (std::fabs(theta) > 0.0001) converged = false;
        const double c = std::cos(theta), s = std::sin(theta);
        MXAR(acol(j), acol(k), c, s, N);
        MXAR(tcol(j), tcol(k), c, s, M);
      }
    if (converged) break;
  }
}

}  // namespace pellam
