/*
 * Improves an oblique transformation T by gradient ascent under two different criteria. OBLISIM
 * and PPFPL share one cycle: scale the columns of T to unit length once, then repeatedly evaluate
 * the criterion and its gradient, project the gradient, adapt the step and move T. OBLISIM gets
 * its gradient from OBLX1, an inversion and OBLX2, while PPFPL gets it from ppfpl_criterion with
 * PPFX1 and PPFX2. project must run before move, because it leaves in IW the pivot rows whose
 * elements move recomputes from the unit length. The matrices are caller-owned storage, read
 * column by column with indices from 1.
 */
#include "factor/oblisim.h"

#include <cmath>
#include <vector>

#include "numerics/invsqm.h"
#include "numerics/invsym.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

void unit_columns(rt::Mat1<double> t, int32_t M) {
  for (int32_t k = 1; k <= M; ++k) {
    double q = 0.0;
    for (int32_t r = 1; r <= M; ++r) q += t(r, k) * t(r, k);
    q = std::sqrt(q);
    // A zero column stays zero, since it has no direction to scale. A column (3, 4) becomes (0.6,
    // 0.8).
    if (q > 0.0)
      for (int32_t r = 1; r <= M; ++r) t(r, k) /= q;
  }
}

// Projects G onto the unit-column constraint at T; IW receives the pivot
// rows. Returns the sum of squares of the projected off-pivot cells.
double project(rt::Mat1<double> t, rt::Mat1<double> g, rt::View1<int32_t> iw, int32_t M) {
  double sum = 0.0;
  for (int32_t u = 1; u <= M; ++u) {
    int32_t rs = 1;
    // The strict comparison keeps the lowest row on a tie. In a unit column the largest element is
    // at least 1/sqrt(M) in size, so the division by it below stays bounded.
    for (int32_t r = 2; r <= M; ++r)
      if (std::fabs(t(r, u)) > std::fabs(t(rs, u))) rs = r;
    iw(u) = rs;
    // Unit length ties the pivot to the other cells, with d t(rs) / d t(r) = -t(r) / t(rs), so
    // each free cell takes a share of the pivot's gradient. For t = (0.8, 0.6) and g = (1, 2), x
    // is -1.25 and the free cell becomes 2 - 1.25 * 0.6 = 1.25. The pivot's own g is left as it
    // was, and move does not read it.
    const double x = t(rs, u) != 0.0 ? -g(rs, u) / t(rs, u) : 0.0;
    for (int32_t r = 1; r <= M; ++r) {
      if (r == rs) continue;
      g(r, u) += x * t(r, u);
      sum += g(r, u) * g(r, u);
    }
  }
  return sum;
}

// T += h G off the pivots, each pivot solved from its column; h is halved
// while some column's other elements would sum to 1 or more in squares.
void move(rt::Mat1<double> t, rt::Mat1<const double> g, rt::View1<const int32_t> iw, int32_t M,
          double h) {
  // All columns are tested before any is changed, so one h serves the whole matrix and a rejected
  // trial leaves T untouched. If 60 halvings do not suffice, T is returned unmoved.
  for (int32_t halvings = 0; halvings < 60; ++halvings, h /= 2.0) {
    bool fits = true;
    for (int32_t u = 1; u <= M && fits; ++u) {
      double s = 0.0;
      for (int32_t r = 1; r <= M; ++r)
        if (r != iw(u)) s += std::pow(t(r, u) + h * g(r, u), 2);
      // Written as a negation so that a NaN sum also counts as not fitting.
      if (!(s < 1.0)) fits = false;
    }
    if (!fits) continue;
    for (int32_t u = 1; u <= M; ++u) {
      double s = 0.0;
      for (int32_t r = 1; r <= M; ++r)
        if (r != iw(u)) {
          t(r, u) += h * g(r, u);
          s += t(r, u) * t(r, u);
        }
      // The root restores unit length, and copysign keeps the pivot on its old side of zero. With
      // the free cell moved from 0.6 to 0.7, a pivot of 0.8 becomes sqrt(1 - 0.49), about 0.714.
      t(iw(u), u) = std::copysign(std::sqrt(1.0 - s), t(iw(u), u));
    }
    return;
  }
}

}  // namespace

// B and V are overwritten but K is added to, so the caller must clear K first. Cells of K below
// the diagonal are not touched.
void OBLX1(std::span<const double> A, std::span<const double> T, std::span<double> B,
           std::span<double> V, std::span<double> K, int32_t N, int32_t M) {
  rt::Mat1<const double> a(A, N), t(T, M);
  rt::Mat1<double> b(B, N), k(K, M);
  rt::View1<double> v(V);
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t c = 1; c <= M; ++c) {
      double s = 0.0;
      for (int32_t l = 1; l <= M; ++l) s += a(i, l) * t(l, c);
      b(i, c) = s;
      v(c) = s * s;
    }
    for (int32_t c = 1; c <= M; ++c)
      for (int32_t j = 1; j <= c; ++j) k(j, c) += v(j) * v(c);
  }
}

// Adds to G, which the caller must clear. MM is read in full, not as a triangle, so OBLISIM
// unpacks the inverse with SYM before this call. The factor 4 that comes from differentiating
// products of squares is left out, so G is a quarter of the gradient.
void OBLX2(std::span<const double> A, std::span<const double> B, std::span<double> G,
           std::span<double> V, std::span<const double> MM, int32_t N, int32_t M) {
  rt::Mat1<const double> a(A, N), b(B, N), mm(MM, M);
  rt::Mat1<double> g(G, M);
  rt::View1<double> v(V);
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t c = 1; c <= M; ++c) v(c) = b(i, c) * b(i, c);
    for (int32_t c = 1; c <= M; ++c) {
      double s = 0.0;
      for (int32_t l = 1; l <= M; ++l) s += v(l) * mm(l, c);
      const double q = b(i, c) * s;
      for (int32_t t = 1; t <= M; ++t) g(t, c) += q * a(i, t);
    }
  }
}

void OBLISIM(int32_t N, int32_t M, std::span<const double> A, std::span<double> B,
             std::span<double> T, std::span<double> G, std::span<double> K, std::span<double> D,
             std::span<int32_t> IW, std::span<double> P, int32_t UNIT) {
  rt::Mat1<double> t(T, M), g(G, M), k(K, M);
  rt::View1<double> d(D), p(P);
  rt::View1<int32_t> iw(IW);
  unit_columns(t, M);
  // The huge negative prev_f makes the first comparison succeed, so the first step used is 0.01 *
  // 1.189207.
  double step = 0.01, prev_step = 0.01, prev_f = -1.0E20, prev_gn = 1.0;
  if (UNIT > 0)
    rt::write(UNIT,
              "(/' OBLISIM ROTATION'//' ITERATION   STEP   SIMPLICITY'/13X,'SIZE    CRITERION')");
  std::vector<double> w1(static_cast<std::size_t>(M)), w2(w1);
  const int32_t np = M * (M + 1) / 2;
  for (int32_t it = 1;; ++it) {
    std::fill(K.begin(), K.begin() + std::size_t(M) * std::size_t(M), 0.0);
    OBLX1(A, T, B, D, K, N, M);
    double pi = 1.0;
    for (int32_t c = 1; c <= M; ++c) {
      // The diagonal is saved now because K is about to be overwritten by its inverse. P takes the
      // upper triangle packed by columns: row 2 of column 3 goes to 3 * 2 / 2 + 2 = 5.
      d(c) = k(c, c);
      pi *= k(c, c);
      for (int32_t r = 1; r <= c; ++r) p(c * (c - 1) / 2 + r) = k(r, c);
    }
    double logdet = 0.0, det = 0.0;
    int32_t ier = 0;
    INVSYM(M, P, IW, w1, w2, 1.0E-15f, it, "FACTRCOR", logdet, det, ier);
    SYM(P, K, M, np);
    // K now holds K^-1 - diag(1 / K(k,k)), the derivative of log det K - sum log K(k,k) with
    // respect to K, which is what OBLX2 expects as MM.
    for (int32_t c = 1; c <= M; ++c) k(c, c) -= 1.0 / d(c);
    const double f = det / pi;
    std::fill(G.begin(), G.begin() + std::size_t(M) * std::size_t(M), 0.0);
    OBLX2(A, B, G, D, K, N, M);
    const double gn = 4.0 * std::sqrt(project(t, g, iw, M));
    // The step grows only when the gain exceeds a twentieth of what the last step and gradient
    // length predict. Four growths about double it, and one failure divides it by 2.5. With a zero
    // gradient and no gain the strict test fails, so the step shrinks until the loop ends.
    if (0.05 * prev_step * prev_gn < f - prev_f)
      step *= 1.189207;
    else
      step /= 2.5;
    // The 4 and the 4 inside gn cancel, so before any halving the free cells move a total distance
    // of step. The move comes before the stopping test, so the returned T is one move past the B
    // and f last evaluated.
    move(t, rt::Mat1<const double>(G, M), rt::View1<const int32_t>(IW), M,
         gn > 0.0 ? 4.0 * step / gn : 0.0);
    if (UNIT > 0) rt::write(UNIT, "(I6,2F13.6)", {it, step, f});
    prev_f = f;
    prev_gn = gn;
    prev_step = step;
    if (step <= 0.0001 || it >= 200) break;
  }
}

void PPFX1(std::span<double> G, std::span<const double> A, double E, int32_t K, int32_t I,
           int32_t N, int32_t M) {
  rt::Mat1<double> g(G, M);
  rt::Mat1<const double> a(A, N);
  for (int32_t t = 1; t <= M; ++t) g(t, K) += E * a(I, t);
}

void PPFX2(std::span<double> G, std::span<const double> S, double E, double H, int32_t J, int32_t K,
           int32_t M) {
  rt::Mat1<double> g(G, M);
  rt::Mat1<const double> s(S, M);
  for (int32_t t = 1; t <= M; ++t) g(t, J) += E * s(K, t);
  for (int32_t t = 1; t <= M; ++t) g(t, K) += H * s(J, t);
}

int32_t ppfpl_criterion(int32_t N, int32_t M, std::span<const double> A, std::span<const double> T,
                        std::span<double> S, std::span<double> G, std::span<double> V,
                        std::span<int32_t> IW, double& F) {
  rt::Mat1<const double> t(T, M), a(A, N);
  rt::Mat1<double> s(S, M), g(G, M);
  rt::View1<double> v(V);
  const double kappa = -400.0 / 9.0, lambda = 800.0 / 9.0;
  const std::size_t mm = std::size_t(M) * std::size_t(M);
  double f = 0.0;
  std::fill(G.begin(), G.begin() + mm, 0.0);
  // INVSQM inverts in place, so it works on a copy and T keeps its values.
  std::copy(T.begin(), T.begin() + mm, S.begin());
  int32_t ier = 0;
  INVSQM(S, M, 1.0E-15, ier, IW, -1);
  if (ier != 0) return ier;
  for (int32_t k = 1; k <= M; ++k) {
    double w = 0.0;
    for (int32_t c = 1; c <= M; ++c) w += s(k, c) * s(k, c);
    const double q = kappa * w;
    double s0 = 0.0, s1 = 0.0;
    for (int32_t i = 1; i <= N; ++i) {
      double y = 0.0;
      for (int32_t c = 1; c <= M; ++c) y += a(i, c) * t(c, k);
      const double z = q * y * y;
      // Terms below exp(-25), about 1.4e-11, are taken as zero.
      const double e = z > -25.0 ? std::exp(z) : 0.0;
      s0 += e;
      s1 += y * y * e;
      PPFX1(G, A, e * y, k, i, N, M);
    }
    // lambda is -2 kappa, so s1 carries the factor that comes from differentiating w through the
    // inverse of T.
    s1 = lambda * s1 / s0;
    f += std::log(s0);
    // The scaling must precede the PPFX2 calls for column k, which add finished terms. Those calls
    // reach only columns up to k, all scaled by then.
    for (int32_t c = 1; c <= M; ++c) g(c, k) = g(c, k) * (2.0 * q / s0) + s(k, c) * s1 * w;
    v(k) = s1;
    // Each pair is handled once, at its larger index, because only then are both v(j) and s1
    // known. The one call updates both columns.
    for (int32_t j = 1; j < k; ++j) {
      double delta = 0.0;
      for (int32_t c = 1; c <= M; ++c) delta += s(j, c) * s(k, c);
      PPFX2(G, S, delta * s1, delta * v(j), j, k, M);
    }
  }
  F = f;
  return 0;
}

int32_t PPFPL(int32_t N, int32_t M, std::span<const double> A, std::span<double> T,
              std::span<double> S, std::span<double> G, std::span<double> V, std::span<int32_t> IW,
              int32_t UNIT) {
  rt::Mat1<double> t(T, M), g(G, M);
  rt::View1<int32_t> iw(IW);
  unit_columns(t, M);
  double step = 0.01, prev_step = 0.01, prev_f = -1.0E20, prev_gn = 1.0;
  if (UNIT > 0)
    rt::write(UNIT,
              "(/' PRIMARY PRODUCT FUNCTIONPLANE ROTATION'//' ITERATION   STEP   SIMPLICITY'/13X,"
              "'SIZE    CRITERION')");
  const std::size_t mm = std::size_t(M) * std::size_t(M);
  std::vector<double> last(T.begin(), T.begin() + mm);  // the last T that inverted
  for (int32_t it = 1;; ++it) {
    double f = 0.0;
    if (ppfpl_criterion(N, M, A, T, S, G, V, IW, f) != 0) {
      std::copy(last.begin(), last.end(), T.begin());
      return 1;
    }
    std::copy(T.begin(), T.begin() + mm, last.begin());
    const double gn = std::sqrt(project(t, g, iw, M));
    // Unlike OBLISIM, equality counts as success here. With a zero gradient and an unchanged f the
    // step keeps growing, and the limit of 200 iterations ends the loop.
    if (0.4 * prev_gn * prev_step <= f - prev_f)
      step *= 1.189207;
    else
      step /= 2.5;
    move(t, rt::Mat1<const double>(G, M), rt::View1<const int32_t>(IW), M,
         gn > 0.0 ? step / gn : 0.0);
    prev_f = f;
    prev_gn = gn;
    prev_step = step;
    if (UNIT > 0) rt::write(UNIT, "(I6,2F13.6)", {it, step, f});
    if (step <= 0.0001 || it >= 200) break;
  }
  return 0;
}

}  // namespace pellam
