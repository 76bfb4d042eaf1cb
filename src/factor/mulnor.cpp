// mulnor.cpp: multivariate normal rectangle probabilities (AS 195) and the
// bivariate normal upper orthant (ACM 462).
#include "factor/mulnor.h"

#include <array>
#include <cmath>

#include "core/option_blocks.h"
#include "numerics/invert.h"
#include "numerics/normal.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"

namespace pellam {

namespace {

constexpr int kMaxN = 7;
constexpr int kMaxSub = 35;  // subintervals one integration level may use

// Owen's T function T(h, a) = (1/2pi) int_0^a exp(-h^2 (1+x^2)/2)/(1+x^2) dx.
// For |a| < 1 the series (atan a - sum_j c_j a^(2j+1)) / 2pi with
// c_j = (-1)^j (1 - exp(-h^2/2) sum_{i<=j} (h^2/2)^i / i!) / (2j+1), whose
// terms fall in magnitude and alternate, so it stops at the first term of
// magnitude pi |a| 1E-8 or less (or below the machine epsilon). |a| > 1 is
// reflected onto 1/|a|, a = +-1 is the closed form +-Q(1-Q)/2.
double owen_t(double h, double a) {
  const double two_pi = MATHCN.two_pi;
  h = std::fabs(h);
  if (a == 0.0) return 0.0;
  if (a < 0.0) return -owen_t(h, -a);
  if (h == 0.0) return std::atan(a) / two_pi;
  if (std::isinf(a)) return 0.5 * ALNORM(h, true);
  if (a == 1.0) {
    const double q = ALNORM(h, true);
    return 0.5 * q * (1.0 - q);
  }
  if (a > 1.0) {
    const double ah = a * h;
    const double qh = ALNORM(h, true), qah = ALNORM(ah, true);
    return 0.5 * (qh + qah) - qh * qah - owen_t(ah, 1.0 / a);
  }
  const double x = 0.5 * h * h;
  if (x >= MATHCN.EXPLIM) return 0.0;  // the series then sums to atan a
  const double stop = MATHCN.two_pi * 0.5 * a * 1.0e-8;
  double p = std::exp(-x);  // Poisson(x) probability of i, i = 0
  double g = p;             // Poisson(x) probability of at most j
  double pw = a;            // a^(2j+1)
  double sum = 0.0;
  for (int j = 0; j < 5000; ++j) {
    const double term = pw * (1.0 - g) / (2.0 * j + 1.0);
    sum += (j % 2 == 0) ? term : -term;
    if (std::fabs(term) <= stop || std::fabs(term) < MATHCN.machine_epsilon) break;
    pw *= a * a;
    p *= x / (j + 1.0);
    g += p;
  }
  return (std::atan(a) - sum) / two_pi;
}

// One variable of the integration: limits and code.
struct MvnState {
  int32_t n = 0;
  double c[kMaxN + 1][kMaxN + 1]{};  // C upper triangular, Sigma = C C'
  double lo[kMaxN + 1]{}, hi[kMaxN + 1]{};
  int32_t inf[kMaxN + 1]{};
  double zval[kMaxN + 1]{};                  // the standardised values of the outer variables
  double zt = 0.0;                           // truncation point
  double budget = 0.0;                       // error budget of one level
  bool seven = false;                        // 5- and 7-point rules in place of 3 and 5
  double rho12 = 0.0, sd1 = 1.0, sd2 = 1.0;  // variables 1 and 2 given the rest
  bool fault = false;
};

// The bivariate rectangle of variables 1 and 2 given the outer values, the
// one-sided cases as a single orthant.
double inner_pair(const MvnState& m) {
  double mu1 = 0.0, mu2 = 0.0;
  for (int32_t j = 3; j <= m.n; ++j) {
    mu1 += m.c[1][j] * m.zval[j];
    mu2 += m.c[2][j] * m.zval[j];
  }
  const double l1 = (m.lo[1] - mu1) / m.sd1, u1 = (m.hi[1] - mu1) / m.sd1;
  const double l2 = (m.lo[2] - mu2) / m.sd2, u2 = (m.hi[2] - mu2) / m.sd2;
  const double r = m.rho12;
  if (m.inf[1] == 1 && m.inf[2] == 1) return BIVNOR(-u1, -u2, r);
  if (m.inf[1] == 0 && m.inf[2] == 0) return BIVNOR(l1, l2, r);
  return BIVNOR(-u1, -u2, r) - BIVNOR(-l1, -u2, r) - BIVNOR(-u1, -l2, r) + BIVNOR(-l1, -l2, r);
}

void level(MvnState& m, int32_t k, double& val, double& err);

// phi(z) times the inner probability at z_k = z, and phi(z) times its error.
void integrand(MvnState& m, int32_t k, double z, double& f, double& fe) {
  m.zval[k] = z;
  double g = 0.0, ge = 0.0;
  if (k == 3)
    g = inner_pair(m);
  else
    level(m, k - 1, g, ge);
  const double d = SDNOR(z);
  f = d * g;
  fe = d * ge;
}

// Gauss-Legendre nodes (positive half, centre first) and weights on [-1, 1].
constexpr double kX3[] = {0.0, 0.7745966692414834};
constexpr double kW3[] = {0.8888888888888888, 0.5555555555555556};
constexpr double kX5[] = {0.0, 0.5384693101056831, 0.9061798459386640};
constexpr double kW5[] = {0.5688888888888889, 0.4786286704993665, 0.2369268850561891};
constexpr double kX7[] = {0.0, 0.4058451513773972, 0.7415311855993945, 0.9491079123427585};
constexpr double kW7[] = {0.4179591836734694, 0.3818300505051189, 0.2797053914892766,
                          0.1294849661688697};

// The pair of rules on [a, b]: V the finer rule, E |finer - coarser|, W the
// finer rule applied to the inner errors.
void rule(MvnState& m, int32_t k, double a, double b, double& V, double& E, double& W) {
  const double c = 0.5 * (a + b), h = 0.5 * (b - a);
  double f0 = 0.0, e0 = 0.0;
  integrand(m, k, c, f0, e0);
  if (m.fault) return;
  const double* xc = m.seven ? kX5 : kX3;
  const double* wc = m.seven ? kW5 : kW3;
  const double* xf = m.seven ? kX7 : kX5;
  const double* wf = m.seven ? kW7 : kW5;
  const int nc = m.seven ? 3 : 2, nf = m.seven ? 4 : 3;
  double coarse = wc[0] * f0, fine = wf[0] * f0, finerr = wf[0] * e0;
  for (int i = 1; i < nc; ++i) {
    double fp = 0, ep = 0, fm = 0, em = 0;
    integrand(m, k, c + h * xc[i], fp, ep);
    integrand(m, k, c - h * xc[i], fm, em);
    if (m.fault) return;
    coarse += wc[i] * (fp + fm);
  }
  for (int i = 1; i < nf; ++i) {
    double fp = 0, ep = 0, fm = 0, em = 0;
    integrand(m, k, c + h * xf[i], fp, ep);
    integrand(m, k, c - h * xf[i], fm, em);
    if (m.fault) return;
    fine += wf[i] * (fp + fm);
    finerr += wf[i] * (ep + em);
  }
  V = h * fine;
  E = h * std::fabs(fine - coarse);
  W = h * finerr;
}

// Integrates variable k (k >= 3) over its conditional interval, in the
// standardised variable z_k = (x_k - mean) / sd: the interval is cut to
// [-zt, zt], which loses at most 2 Q(zt) (reserved in the budget), and the
// subinterval with the largest error estimate is halved until the estimates
// add up to the level's budget.
void level(MvnState& m, int32_t k, double& val, double& err) {
  val = 0.0;
  err = 0.0;
  double mu = 0.0;
  for (int32_t j = k + 1; j <= m.n; ++j) mu += m.c[k][j] * m.zval[j];
  const double a = std::max((m.lo[k] - mu) / m.c[k][k], -m.zt);
  const double b = std::min((m.hi[k] - mu) / m.c[k][k], m.zt);
  if (!(b > a)) return;
  std::array<double, kMaxSub> A{}, B{}, V{}, E{}, W{};
  int32_t count = 1;
  A[0] = a;
  B[0] = b;
  rule(m, k, a, b, V[0], E[0], W[0]);
  if (m.fault) return;
  for (;;) {
    double esum = 0.0;
    int32_t worst = 0;
    for (int32_t s = 0; s < count; ++s) {
      esum += E[s];
      if (E[s] > E[worst]) worst = s;
    }
    if (esum <= m.budget) break;
    if (count >= kMaxSub) {
      m.fault = true;
      return;
    }
    const double mid = 0.5 * (A[worst] + B[worst]);
    A[count] = mid;
    B[count] = B[worst];
    B[worst] = mid;
    rule(m, k, A[worst], B[worst], V[worst], E[worst], W[worst]);
    if (m.fault) return;
    rule(m, k, A[count], B[count], V[count], E[count], W[count]);
    if (m.fault) return;
    ++count;
  }
  for (int32_t s = 0; s < count; ++s) {
    val += V[s];
    err += E[s] + W[s];
  }
}

}  // namespace

double BIVNOR(double H, double K, double R) {
  double p;
  if (R == 0.0) {
    p = ALNORM(H, true) * ALNORM(K, true);
  } else if (R == 1.0) {
    p = ALNORM(std::max(H, K), true);
  } else if (R == -1.0) {
    p = H + K < 0.0 ? ALNORM(H, true) + ALNORM(K, true) - 1.0 : 0.0;
  } else if (std::fabs(R) > 1.0 || std::isnan(R)) {
    p = 0.0;
  } else if (H == 0.0 && K == 0.0) {
    p = 0.25 + std::atan(R / std::sqrt(1.0 - R * R)) / MATHCN.two_pi;
  } else {
    const double s = std::sqrt(1.0 - R * R);
    // T(h, (k - R h)/(h s)); at h = 0 the second argument is +-infinity.
    auto term = [&](double h, double k) {
      if (h == 0.0) return k > 0.0 ? 0.25 : -0.25;
      return owen_t(h, (k - R * h) / (h * s));
    };
    const double beta = (H * K < 0.0 || (H * K == 0.0 && H + K < 0.0)) ? 0.5 : 0.0;
    p = 0.5 * (ALNORM(H, true) + ALNORM(K, true)) - term(H, K) - term(K, H) - beta;
  }
  return std::min(1.0, std::max(0.0, p));
}

void MULNOR(std::span<const double> UPPER, std::span<const double> LOWER,
            std::span<const double> SIGMA, double EPS, int32_t N, std::span<const int32_t> INF,
            double& PROB, double& BOUND, int32_t& IFAULT) {
  IFAULT = 0;
  if (EPS <= 1.0e-8) IFAULT = 2;
  if (N < 1 || N > kMaxN) IFAULT = 3;
  if (IFAULT != 0) return;
  rt::View1<const double> upper(UPPER), lower(LOWER), sigma(SIGMA);
  rt::View1<const int32_t> inf(INF);
  for (int32_t i = 1; i <= N; ++i)
    if (inf(i) == 2 && upper(i) < lower(i)) IFAULT = 100 + i;
  if (IFAULT != 0) return;

  BOUND = EPS;
  double z = -GAUINV(0.15 * EPS / N);
  if (std::fabs(z) > 12.5) {
    IFAULT = 1;
    return;
  }
  z += 1.0e-8;
  const double t = ALNORM(z, true);

  // packed correlation matrix with unit diagonal
  std::array<double, 28> a{}, ainv{};
  std::array<double, 75> cterm{};
  for (int32_t i = 1; i <= N; ++i) {
    a[IDSYMM(i, i) - 1] = 1.0;
    for (int32_t j = 1; j < i; ++j) a[IDSYMM(i, j) - 1] = sigma((i - 1) * (i - 2) / 2 + j);
  }

  MvnState m;
  m.n = N;
  if (N == 2 && !(std::fabs(a[1]) <= 1.0)) {
    IFAULT = 4;
    return;
  }
  if (N >= 3) {
    double det = 0.0;
    INVERT(a, ainv, cterm, N, det, IFAULT);
    if (IFAULT != 0) return;
    m.seven = det < 0.05 || EPS <= 6.0e-5;
    PROB = 0.0;
    const double a11 = ainv[0], a21 = ainv[1], a22 = ainv[2];
    const double r12 = -a21 / std::sqrt(a11 * a22);
    if (!(std::fabs(r12) <= 1.0)) {
      IFAULT = 4;
      return;
    }
    // variables 1 and 2 given 3..N: the inverse of the 2 x 2 block of the
    // inverse
    const double d = a11 * a22 - a21 * a21;
    m.rho12 = r12;
    m.sd1 = std::sqrt(a22 / d);
    m.sd2 = std::sqrt(a11 / d);
    // Sigma = C C' with C upper triangular, formed from the last variable up
    for (int32_t k = N; k >= 1; --k) {
      double s = a[IDSYMM(k, k) - 1];
      for (int32_t q = k + 1; q <= N; ++q) s -= m.c[k][q] * m.c[k][q];
      m.c[k][k] = std::sqrt(std::max(s, 0.0));
      for (int32_t i = 1; i < k; ++i) {
        double v = a[IDSYMM(i, k) - 1];
        for (int32_t q = k + 1; q <= N; ++q) v -= m.c[i][q] * m.c[k][q];
        m.c[i][k] = v / m.c[k][k];
      }
    }
  }

  // clip every side at +-z; E collects the probability the clipping loses
  double E = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    m.inf[i] = inf(i);
    double lo = -z, hi = z;
    if (inf(i) != 1) {
      if (lower(i) > -z)
        lo = lower(i);
      else
        E += t;
    } else {
      E += t;
    }
    if (inf(i) != 0) {
      if (upper(i) < z)
        hi = upper(i);
      else
        E += t;
    } else {
      E += t;
    }
    m.lo[i] = lo;
    m.hi[i] = hi;
  }
  for (int32_t i = 1; i <= N; ++i)
    if (m.hi[i] <= m.lo[i]) {
      PROB = 0.0;
      return;
    }

  if (N == 1) {
    PROB = ALNORM(m.hi[1], false) - ALNORM(m.lo[1], false);
    return;
  }
  // both first variables open on the same side: that side needs no clipping
  if ((inf(1) == 1 && inf(2) == 1) || (inf(1) == 0 && inf(2) == 0)) E -= 2.0 * t;

  if (N == 2) {
    m.rho12 = a[1];
    m.sd1 = m.sd2 = 1.0;
    PROB = inner_pair(m);
    return;
  }

  IFAULT = 5;
  E += 2.0 * t * (N - 2);  // the cut of each integrated variable at +-z
  m.zt = z;
  m.budget = (EPS - E) / (N - 2);
  double val = 0.0, err = 0.0;
  level(m, N, val, err);
  if (m.fault) return;
  IFAULT = 0;
  PROB = val;
  BOUND = err + E;
}

}  // namespace pellam
