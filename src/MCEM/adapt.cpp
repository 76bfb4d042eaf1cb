// adapt.cpp: Genz-Malik adaptive cubature.
#include "MCEM/adapt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pellam {

namespace {

// One application of the degree-7 / degree-5 pair to the box CENTRE +- WIDTH:
// the estimate, its error and the direction of the largest fourth difference.
void apply_rule(int32_t n, const double* centre, const double* width, AdaptFunction F,
                std::span<const double> P1, std::span<const double> P2, std::span<const double> P3,
                std::span<const double> P4, std::vector<double>& z, std::vector<double>& dif,
                double& estimate, double& error, int32_t& direction) {
  // z is scratch shared with ADAPT: each block below moves a few coordinates off the centre,
  // evaluates, and puts them back. The sums f0, s2, s3 and s4 feed both rules, so the degree-5
  // estimate costs no further evaluations.
  const double dn = n;
  const double lam2 = std::sqrt(9.0 / 70.0), lam4 = std::sqrt(9.0 / 10.0),
               lam5 = std::sqrt(9.0 / 19.0);
  // The weights are relative to the box volume and sum to 1 over all points. For n = 2, in units
  // of 1/19683: -3816 + 4*2940 + 4*1020 + 4*200 + 6859 = 19683. w5 is divided by 2^n because s5
  // adds up that many corners.
  const double w1 = (12824.0 - 9120.0 * dn + 400.0 * dn * dn) / 19683.0, w2 = 980.0 / 6561.0,
               w3 = (1820.0 - 400.0 * dn) / 19683.0, w4 = 200.0 / 19683.0,
               w5 = 6859.0 / 19683.0 / std::ldexp(1.0, n);
  const double v1 = (729.0 - 950.0 * dn + 50.0 * dn * dn) / 729.0, v2 = 245.0 / 486.0,
               v3 = (265.0 - 100.0 * dn) / 1458.0, v4 = 25.0 / 729.0;
  // The ratio is (9/70)/(9/10) = 1/7. Scaling the outer second difference by it cancels the
  // quadratic part of the integrand, so dif keeps only fourth-order and higher behaviour along the
  // axis.
  const double ratio = (lam2 * lam2) / (lam4 * lam4);
  auto f = [&]() { return F(n, z, P1, P2, P3, P4); };
  std::copy(centre, centre + n, z.begin());
  const double f0 = f();
  double s2 = 0, s3 = 0;
  for (int32_t i = 0; i < n; ++i) {
    z[i] = centre[i] - lam2 * width[i];
    const double a2 = f();
    z[i] = centre[i] + lam2 * width[i];
    const double b2 = f();
    z[i] = centre[i] - lam4 * width[i];
    const double a3 = f();
    z[i] = centre[i] + lam4 * width[i];
    const double b3 = f();
    z[i] = centre[i];
    s2 += a2 + b2;
    s3 += a3 + b3;
    dif[i] = std::fabs(a2 + b2 - 2.0 * f0 - ratio * (a3 + b3 - 2.0 * f0));
  }
  double s4 = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      for (int sa = -1; sa <= 1; sa += 2)
        for (int sb = -1; sb <= 1; sb += 2) {
          z[i] = centre[i] + sa * lam4 * width[i];
          z[j] = centre[j] + sb * lam4 * width[j];
          s4 += f();
          z[i] = centre[i];
          z[j] = centre[j];
        }
  // the 2^n corners at lam5, in Gray-code order
  double s5 = 0;
  for (int32_t i = 0; i < n; ++i) z[i] = centre[i] - lam5 * width[i];
  const int64_t corners = int64_t(1) << n;
  for (int64_t k = 0; k < corners; ++k) {
    if (k > 0) {
      // The lowest set bit of k names the one coordinate to reflect through the centre. For n = 2,
      // k = 1, 2, 3 flips coordinates 0, 1, 0, which visits all four corners once.
      int32_t bit = 0;
      while (((k >> bit) & 1) == 0) ++bit;
      z[bit] = 2.0 * centre[bit] - z[bit];
    }
    s5 += f();
  }
  double volume = 1.0;
  for (int32_t i = 0; i < n; ++i) volume *= 2.0 * width[i];
  const double r7 = w1 * f0 + w2 * s2 + w3 * s3 + w4 * s4 + w5 * s5;
  const double r5 = v1 * f0 + v2 * s2 + v3 * s3 + v4 * s4;
  estimate = volume * r7;
  error = std::fabs(volume * (r7 - r5));
  // the coordinate of the largest fourth difference; when all are
  // negligible against the estimate, the caller cycles the coordinates
  direction = 0;
  for (int32_t i = 1; i < n; ++i)
    if (dif[i] > dif[direction]) direction = i;
  if (dif[direction] * volume <= 1e-14 * std::fabs(estimate)) direction = -1;
}

}  // namespace

int64_t adapt_rule_points(int32_t NDIM) {
  // The cap at 62 keeps the shift within int64_t for large NDIM. For NDIM = 3 the count is 8 + 18
  // + 6 + 1 = 33.
  return (int64_t(1) << std::min(NDIM, 62)) + 2 * int64_t(NDIM) * NDIM + 2 * int64_t(NDIM) + 1;
}

void ADAPT(int32_t NDIM, std::span<const double> A, std::span<const double> B, int32_t& MINPTS,
           int32_t MAXPTS, AdaptFunction FUNCTN, double EPS, double /*spare*/,
           std::span<const double> P1, std::span<const double> P2, std::span<const double> P3,
           std::span<const double> P4, double& RELERR, int32_t LENWRK, std::span<double> WRKSTR,
           double& FINEST, int32_t& IFAIL) {
  // These are the results of a refused call, so the early returns below need set nothing more;
  // FINEST stays as the caller left it. MINPTS is both input and output and must be saved before
  // it is cleared.
  IFAIL = 3;
  RELERR = 1.0;
  const int32_t minpts_in = MINPTS;
  MINPTS = 0;
  if (NDIM < 2 || NDIM > 100 || MAXPTS < minpts_in) return;
  // NDIM above 30 is refused by the point count: 2^NDIM passes any MAXPTS
  const int64_t rulcls = adapt_rule_points(NDIM);
  if (NDIM > 30 || int64_t(MAXPTS) < rulcls) return;
  const int32_t n = NDIM;
  const int64_t lenrec = 2 * int64_t(n) + 3;
  const int64_t room = std::min<int64_t>(LENWRK, int64_t(WRKSTR.size()));
  // Word 0 holds the subregion count, the rest whole records. With n = 3 a record has 9 words, so
  // 28 words give room for 3 subregions.
  const int64_t maxsub = room >= 1 ? (room - 1) / lenrec : 0;
  std::vector<double> z(static_cast<std::size_t>(n)), dif(static_cast<std::size_t>(n));
  auto rec = [&](int64_t r) { return WRKSTR.data() + 1 + r * lenrec; };
  int64_t funcls = 0, sbrgns = 0;
  int32_t cycle = 0;
  auto evaluate = [&](int64_t r) {
    double* p = rec(r);
    int32_t dir = 0;
    apply_rule(n, p, p + n, FUNCTN, P1, P2, P3, P4, z, dif, p[2 * n], p[2 * n + 1], dir);
    // No direction stood out, so successive boxes of this kind take coordinates 0, 1, 2 and so on
    // in turn, and none is left unhalved for good.
    if (dir < 0) dir = cycle++ % n;
    p[2 * n + 2] = dir;
    funcls += rulcls;
  };
  const int64_t least = std::abs(int64_t(minpts_in));
  if (minpts_in >= 0) {
    if (maxsub < 1) {
      IFAIL = 2;
      return;
    }
    double* p = rec(0);
    for (int32_t i = 0; i < n; ++i) {
      p[i] = (A[i] + B[i]) / 2.0;
      // Half widths are kept positive even when B < A; the orientation is applied to the total in
      // the loop below.
      p[n + i] = std::fabs(B[i] - A[i]) / 2.0;
    }
    sbrgns = 1;
    evaluate(0);
  } else {
    // A continuing call relies on the records left in WRKSTR, so it needs the same NDIM, which
    // fixes the record length. Its evaluation count starts again from 0.
    sbrgns = int64_t(WRKSTR[0]);
  }
  auto sums = [&](double& est, double& err) {
    est = 0;
    err = 0;
    for (int64_t r = 0; r < sbrgns; ++r) {
      est += rec(r)[2 * n];
      err += rec(r)[2 * n + 1];
    }
  };
  double est = 0, err = 0;
  for (;;) {
    sums(est, err);
    // the sign of a reversed rectangle
    double sign = 1.0;
    for (int32_t i = 0; i < n; ++i)
      if (B[i] < A[i]) sign = -sign;
    FINEST = sign * est;
    // A zero estimate cannot be divided by: it counts as exact if the summed error is zero too,
    // otherwise as fully uncertain. The test below is strict, so EPS = 0 is never met.
    RELERR = est != 0.0 ? std::min(err / std::fabs(est), 1.0) : (err == 0.0 ? 0.0 : 1.0);
    if (funcls >= least && RELERR < EPS) {
      IFAIL = 0;
      break;
    }
    // A halving costs two rules. Testing the budget before spending keeps funcls within MAXPTS.
    if (funcls + 2 * rulcls > MAXPTS) {
      IFAIL = 1;
      break;
    }
    if (sbrgns + 1 > maxsub) {
      IFAIL = 2;
      break;
    }
    // halve the subregion of the largest error along its direction
    int64_t worst = 0;
    for (int64_t r = 1; r < sbrgns; ++r)
      if (rec(r)[2 * n + 1] > rec(worst)[2 * n + 1]) worst = r;
    double* p = rec(worst);
    double* q = rec(sbrgns);
    const int32_t dir = int32_t(p[2 * n + 2]);
    // The width is halved before the copy so that both children inherit it, and the centres then
    // move apart by the new half width. Centre 0.5 with half width 0.5 becomes centres 0.25 and
    // 0.75 with half width 0.25. The first child overwrites the parent's record.
    p[n + dir] /= 2.0;
    std::copy(p, p + 2 * n, q);
    p[dir] -= p[n + dir];
    q[dir] += q[n + dir];
    ++sbrgns;
    evaluate(worst);
    evaluate(sbrgns - 1);
  }
  // The count goes back to word 0, where a later call with negative MINPTS picks it up.
  WRKSTR[0] = double(sbrgns);
  MINPTS = int32_t(funcls);
}

}  // namespace pellam
