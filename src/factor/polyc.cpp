// polyc.cpp: partition estimation of polychoric correlations.
#include "factor/polyc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/mulnor.h"
#include "numerics/invsym.h"
#include "numerics/normal.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Ridge doublings tried on a singular information matrix before the pair
// gives up; the ridge starts at no less than kRidgeMin, so a tolerance of 0
// still makes progress.
constexpr int32_t kRidgeDoublings = 60;
constexpr double kRidgeMin = 1.0e-10;

// A small gradient alone does not place the estimate: where the likelihood
// is flat in the correlation (a rare category), an RMS gradient below the
// tolerance still leaves the correlation a few thousandths from its maximum.
// Once the gradient is small, scoring goes on until a step moves no
// parameter by more than kStepTol, at most kPolishSteps steps more; a polish
// step that does not raise the likelihood ends the pair at the values
// before it.
constexpr double kStepTol = 1.0e-6;
constexpr int32_t kPolishSteps = 25;
// A step is accepted when it raises the mean log likelihood or leaves it
// equal to its rounding: at the maximum itself a step of the size of the
// rounding may move it by an ulp either way.
constexpr double kRoundF = 8.0 * 2.220446049250313e-16;

// The cause of a failed pair, as the listing gives it.
std::string failure_cause(PolycWork::Failure f, int32_t ITMAX) {
  switch (f) {
    case PolycWork::Failure::iteration_limit:
      return "THE GRADIENT IS NOT SMALL AFTER " + std::to_string(ITMAX) + " ITERATIONS";
    case PolycWork::Failure::singular_information:
      return "ITS INFORMATION MATRIX IS SINGULAR";
    case PolycWork::Failure::unusable_step:
      return "ITS SCORING STEP IS NOT FINITE";
    case PolycWork::Failure::no_descent:
      return "NO STEP IMPROVES ITS LIKELIHOOD";
    case PolycWork::Failure::none:
      break;
  }
  return "IT DID NOT CONVERGE";
}

}  // namespace

int64_t polyc_doubles(int32_t MC, int32_t NHIST) {
  const int64_t mc = MC, m1 = MC + 1, kp = 2 * int64_t(MC) - 1, kpp = kp * (kp + 1) / 2;
  return mc * mc               // TABLE
         + 2 * m1              // TAU
         + mc * mc             // PCELL
         + m1 * m1             // CUMP
         + mc * mc * kp        // DPCELL
         + kp                  // GRAD
         + kpp                 // XINF
         + 2 * int64_t(NHIST)  // HIST
         + kp                  // SE
         + 4 * m1              // TAUOLD, DTAU
         + kp * kp             // XSQ
         + kpp                 // XCOPY
         + 2 * kp              // W1, W2
         + m1                  // ROW
         + 4 + 3               // R2, RPACK
         + 2 + 3               // XM, XS
         + 2 + 7 + 1;          // SUPPER, SLOWER, SSIGMA
}

int64_t polyc_ints(int32_t MC) { return 7 + (2 * int64_t(MC) - 1); }

PolycWork polyc_carve(std::span<double> D, std::span<int32_t> I, int32_t MC, int32_t NHIST) {
  const std::size_t mc = MC, m1 = MC + 1, kp = 2 * std::size_t(MC) - 1, kpp = kp * (kp + 1) / 2;
  std::size_t at = 0;
  auto take = [&](std::size_t n) {
    auto s = D.subspan(at, n);
    at += n;
    return s;
  };
  PolycWork w;
  w.TABLE = take(mc * mc);
  w.TAU = take(2 * m1);
  w.PCELL = take(mc * mc);
  w.CUMP = take(m1 * m1);
  w.DPCELL = take(mc * mc * kp);
  w.GRAD = take(kp);
  w.XINF = take(kpp);
  w.HIST = take(2 * std::size_t(NHIST));
  w.SE = take(kp);
  w.TAUOLD = take(2 * m1);
  w.DTAU = take(2 * m1);
  w.XSQ = take(kp * kp);
  w.XCOPY = take(kpp);
  w.W1 = take(kp);
  w.W2 = take(kp);
  w.ROW = take(m1);
  w.R2 = take(4);
  w.RPACK = take(3);
  w.XM = take(2);
  w.XS = take(3);
  w.SUPPER = take(2);
  w.SLOWER = take(7);
  w.SSIGMA = take(1);
  w.SINF = I.subspan(0, 7);
  w.IP = I.subspan(7, kp);
  return w;
}

PolycStore::PolycStore(int32_t MC, int32_t NHIST)
    : d(std::size_t(polyc_doubles(MC, NHIST)), 0.0), i(std::size_t(polyc_ints(MC)), 0) {
  w = polyc_carve(d, i, MC, NHIST);
}

void SPROB(int32_t KI, int32_t KJ, int32_t MC, std::span<const double> TAU, double RHO,
           std::span<double> UPPER, std::span<double> LOWER, std::span<double> SIGMA,
           std::span<int32_t> INF, std::span<double> CUMP, std::span<double> PCELL) {
  rt::Mat1<const double> tau(TAU, 2);
  rt::Mat1<double> cump(CUMP, MC + 1), pcell(PCELL, MC);
  std::fill(LOWER.begin(), LOWER.end(), -5.0);
  std::fill(INF.begin(), INF.end(), 1);
  SIGMA[0] = RHO;
  for (int32_t d = 1; d <= KI + 1; ++d)
    for (int32_t e = 1; e <= KJ + 1; ++e) {
      if (d == 1 || e == 1) {
        cump(d, e) = 0.0;
        continue;
      }
      if (d == KI + 1 && e == KJ + 1) {
        cump(d, e) = 1.0;
        continue;
      }
      // the outermost thresholds stand for plus infinity: a margin
      if (d == KI + 1 || e == KJ + 1) {
        cump(d, e) = ALNORM(d == KI + 1 ? tau(2, e) : tau(1, d), false);
        continue;
      }
      // an inner corner: the exact lower orthant (no clipping of far
      // thresholds), a correlation outside [-1, 1] a fault as MULNOR's
      UPPER[0] = tau(1, d);
      UPPER[1] = tau(2, e);
      double prob = 0.0;
      if (std::fabs(RHO) <= 1.0) {
        prob = BIVNOR(-UPPER[0], -UPPER[1], RHO);
      } else {
        rt::write(UNIT_LISTING, "(///' ERROR IN SUBROUTINE MULNOR IN SPROB WITH IFAULT=',I2)", {4});
      }
      cump(d, e) = prob;
    }
  for (int32_t a = 1; a <= KI; ++a)
    for (int32_t b = 1; b <= KJ; ++b)
      pcell(a, b) = cump(a, b) - cump(a, b + 1) - cump(a + 1, b) + cump(a + 1, b + 1);
}

double SFUN(int32_t KI, int32_t KJ, std::span<const double> TABLE, std::span<const double> PCELL,
            int32_t MC, double DIV) {
  rt::Mat1<const double> table(TABLE, MC), pcell(PCELL, MC);
  double f = 0.0;
  for (int32_t a = 1; a <= KI; ++a)
    for (int32_t b = 1; b <= KJ; ++b) {
      const double p = pcell(a, b);
      if (p > 0.0 || std::isnan(p)) f -= table(a, b) * std::log(p);
    }
  return f / DIV;
}

void SGRAD(int32_t KI, int32_t KJ, std::span<const double> TABLE, int32_t NPAR,
           std::span<const double> PCELL, std::span<const double> DPCELL, std::span<double> GRAD,
           int32_t MC, double DIV) {
  rt::Mat1<const double> table(TABLE, MC), pcell(PCELL, MC);
  rt::View1<const double> dp(DPCELL);
  rt::View1<double> grad(GRAD);
  for (int32_t k = 1; k <= NPAR; ++k) {
    double g = 0.0;
    for (int32_t a = 1; a <= KI; ++a)
      for (int32_t b = 1; b <= KJ; ++b) {
        const double p = pcell(a, b);
        if (p > 0.0) g -= table(a, b) * dp(a + (b - 1) * MC + (k - 1) * MC * MC) / p;
      }
    grad(k) = g / DIV;
  }
}

void INFMX(std::span<const double> DPCELL, std::span<const double> PCELL, int32_t KI, int32_t KJ,
           int32_t NPAR, std::span<double> XINF, int32_t MC) {
  rt::Mat1<const double> pcell(PCELL, MC);
  rt::View1<const double> dp(DPCELL);
  rt::View1<double> xinf(XINF);
  auto D = [&](int32_t a, int32_t b, int32_t k) {
    return dp(a + (b - 1) * MC + (k - 1) * MC * MC);
  };
  for (int32_t k = 1; k <= NPAR; ++k)
    for (int32_t l = 1; l <= k; ++l) {
      double s = 0.0;
      for (int32_t a = 1; a <= KI; ++a)
        for (int32_t b = 1; b <= KJ; ++b) {
          const double p = pcell(a, b);
          if (p > 0.0) s += D(a, b, k) * D(a, b, l) / p;
        }
      xinf(k * (k - 1) / 2 + l) = s;
    }
}

void POLYCD(int32_t NHIST, int32_t KI, int32_t KJ, int32_t MC, int32_t NPAR, int32_t ITMAX,
            int32_t NTRIAL, double TOLC, PolycWork& W, int32_t& NFILL, int32_t& IFAIL) {
  const bool dbg = CTLCOM.print_level == 9;
  const int32_t u = UNIT_LISTING;
  rt::Mat1<double> table(W.TABLE, MC), tau(W.TAU, 2), tauold(W.TAUOLD, 2), dtau(W.DTAU, 2);
  rt::Mat1<double> hist(W.HIST, NHIST), xsq(W.XSQ, NPAR);
  rt::View1<double> grad(W.GRAD), se(W.SE), xinf(W.XINF), xcopy(W.XCOPY), row(W.ROW);
  const int32_t K[3] = {0, KI, KJ};
  const int32_t NPP = NPAR * (NPAR + 1) / 2;

  // thresholds of both variables, one record group each
  auto write_tau = [&](rt::Mat1<double>& t) {
    for (int32_t v = 1; v <= 2; ++v) {
      for (int32_t m = 1; m <= K[v] + 1; ++m) row(m) = t(v, m);
      rt::write(u, "(8F10.4)", {std::span<const double>(W.ROW.data(), K[v] + 1)});
    }
  };

  IFAIL = 0;
  W.failure = PolycWork::Failure::none;
  int32_t L = 0;
  double F0 = 1.0e10;

  if (dbg) {
    rt::write(u, "(//' NO. OF OBSERVED FREQUENCY IN EACH CELL:'/)");
    for (int32_t a = 1; a <= KI; ++a)
      for (int32_t b = 1; b <= KJ; ++b)
        rt::write(u, "(' NL(',I2,',',I2,')=',F9.4)", {a, b, table(a, b)});
  }

  // empty-cell correction; the pair's own total is the divisor
  double total = 0.0, A = 0.0;
  for (int32_t a = 1; a <= KI; ++a)
    for (int32_t b = 1; b <= KJ; ++b) {
      total += table(a, b);
      if (!(table(a, b) > 0.0)) {
        table(a, b) += 0.5;
        A += 0.5;
      }
    }
  const double DIV = total + A;
  NFILL = int32_t(2.0 * A);

  // starting thresholds from the cumulative margins
  for (int32_t v = 1; v <= 2; ++v) {
    tau(v, 1) = -5.0;
    tau(v, K[v] + 1) = 5.0;
  }
  double cum = 0.0;
  for (int32_t a = 1; a <= KI - 1; ++a) {
    for (int32_t b = 1; b <= KJ; ++b) cum += table(a, b);
    tau(1, a + 1) = GAUINV(cum / DIV);
  }
  cum = 0.0;
  for (int32_t b = 1; b <= KJ - 1; ++b) {
    for (int32_t a = 1; a <= KI; ++a) cum += table(a, b);
    tau(2, b + 1) = GAUINV(cum / DIV);
  }
  // starting correlation from the moments of the category numbers
  XMCOV2(KI, KJ, W.TABLE, MC, W.XM, W.XS);
  const double sd1 = std::sqrt(W.XS[0]), sd2 = std::sqrt(W.XS[2]);
  double rho = (sd1 != 0.0 && sd2 != 0.0) ? W.XS[1] / (sd1 * sd2) : 0.0;
  if (!(total > 0.0)) rho = 0.0;  // no case answered both: nothing to estimate
  rho = std::min(0.9999, std::max(-0.9999, rho));
  if (std::isnan(rho)) rho = 0.0;
  W.RHO = rho;
  auto set_r2 = [&]() {
    W.R2[0] = W.R2[3] = 1.0;
    W.R2[1] = W.R2[2] = W.RHO;
  };
  set_r2();
  for (int32_t k = 1; k <= NPAR; ++k) se(k) = 0.0;

  if (dbg) {
    rt::write(u, "(/'  STARTING VALUE OF THRESHOLDS:'/)");
    write_tau(tau);
    rt::write(u, "(/' STARTING VALUE OF POLYCHORIC CORRELATION:'/)");
    rt::write(u, "(8F10.4)", {W.RHO});
  }
  if (!(total > 0.0)) return;

  SPROB(KI, KJ, MC, W.TAU, W.RHO, W.SUPPER, W.SLOWER, W.SSIGMA, W.SINF, W.CUMP, W.PCELL);
  double F = SFUN(KI, KJ, W.TABLE, W.PCELL, MC, DIV);
  bool have_inverse = false;
  bool polishing = false;
  int32_t polish = 0;
  double last_step = HUGE_VAL;

  for (;;) {
    F0 = F;
    if (L + 1 <= NHIST) hist(L + 1, 1) = F;
    W.RPACK[0] = 1.0;
    W.RPACK[1] = W.RHO;
    W.RPACK[2] = 1.0;
    SDPAR(W.TAU, MC, KI, KJ, W.RPACK, W.DPCELL, W.SD);
    SGRAD(KI, KJ, W.TABLE, NPAR, W.PCELL, W.DPCELL, W.GRAD, MC, DIV);
    if (dbg) {
      rt::write(u, "(//'======================================================')");
      rt::write(u, "(' LP=',I2/' GRADIENT VECTOR:')", {L});
      rt::write(u, "(8F10.4)", {std::span<const double>(W.GRAD.data(), NPAR)});
      rt::write(u, "(/' MATRIX A')");
      write_tau(tau);
      rt::write(u, "(' VECTOR R:'/8F10.4)", {W.RHO});
      rt::write(u, "(/' FUNCTION VALUE=',F12.6)", {F0});
    }
    double g2 = 0.0;
    for (int32_t k = 1; k <= NPAR; ++k) g2 += grad(k) * grad(k);
    const double GRMS = std::sqrt(g2 / NPAR);
    if (L + 1 <= NHIST) hist(L + 1, 2) = GRMS;
    if (dbg) {
      rt::write(u, "(' ROOT MEAN SQUARE OF GRADIENT=',F12.6)", {GRMS});
      rt::write(u, "('======================================================')");
    }
    if (GRMS < TOLC) {  // a start already at the maximum polishes too
      if (L >= 1 && (!(last_step > kStepTol) || polish >= kPolishSteps)) break;
      polishing = true;
      ++polish;
    } else if (L >= ITMAX) {
      IFAIL = -1;
      W.failure = PolycWork::Failure::iteration_limit;
      break;
    }
    ++L;

    // information matrix, inverted; a singular one gets a growing ridge
    INFMX(W.DPCELL, W.PCELL, KI, KJ, NPAR, W.XINF, MC);
    double ridge = std::max(std::min(0.001, double(TECOPT.TOL)), kRidgeMin);
    int32_t ier = 0, doublings = 0;
    double logdet = 0.0, det = 0.0;
    for (;;) {
      for (int32_t k = 1; k <= NPP; ++k) xcopy(k) = xinf(k);
      INVSYM(NPAR, W.XINF, W.IP, W.W1, W.W2, TECOPT.TOL, -1, "HESSIAN ", logdet, det, ier);
      if (ier != 1 || doublings >= kRidgeDoublings) break;
      for (int32_t k = 1; k <= NPP; ++k) xinf(k) = xcopy(k);
      for (int32_t k = 1; k <= NPAR; ++k) xinf(k * (k + 1) / 2) += ridge;
      ridge *= 2.0;
      ++doublings;
    }
    if (ier == 1) {  // no ridge helped: keep the last accepted values
      if (polishing) break;
      IFAIL = -1;
      W.failure = PolycWork::Failure::singular_information;
      break;
    }
    have_inverse = true;
    if (dbg) rt::write(u, "(//' LP=',I2,'   STEP HALVING SUMMARY:')", {L});

    // scoring step: inverse times gradient
    SYM(W.XINF, W.XSQ, NPAR, NPP);
    for (int32_t v = 1; v <= 2; ++v)
      for (int32_t m = 1; m <= K[v] + 1; ++m) {
        tauold(v, m) = tau(v, m);
        dtau(v, m) = 0.0;
      }
    W.RHOOLD = W.RHO;
    int32_t k = 0;
    for (int32_t v = 1; v <= 2; ++v)
      for (int32_t m = 2; m <= K[v]; ++m) {
        ++k;
        double s = 0.0;
        for (int32_t l = 1; l <= NPAR; ++l) s += xsq(k, l) * grad(l);
        dtau(v, m) = s;
      }
    {
      double s = 0.0;
      for (int32_t l = 1; l <= NPAR; ++l) s += xsq(NPAR, l) * grad(l);
      W.DRHO = s;
    }
    bool finite = std::isfinite(W.DRHO);
    for (int32_t v = 1; v <= 2; ++v)
      for (int32_t m = 2; m <= K[v]; ++m) finite = finite && std::isfinite(dtau(v, m));
    if (!finite) {  // an unusable inverse: keep the last accepted values
      if (polishing) break;
      IFAIL = -1;
      W.failure = PolycWork::Failure::unusable_step;
      break;
    }

    // step halving; the steps are scaled in place, so trial t moves
    // 2^-(t-1) of the step of trial t-1 as the order rule and clamp left it
    double h = 1.0;
    // A full step that would carry the correlation past +-0.9999 is
    // shortened to half the way to that bound: clamped at the bound, the
    // halvings below would leave it there and the pair could not come back
    // to an inner maximum (a rare category with a strong correlation).
    {
      const double r = W.RHOOLD - W.DRHO;
      if (std::abs(W.RHOOLD) < 0.9999 && std::abs(r) > 0.9999 && std::isfinite(r))
        h = 0.5 * ((r > 0.0 ? 0.9999 : -0.9999) - W.RHOOLD) / (r - W.RHOOLD);
    }
    bool accepted = false;
    for (int32_t t = 1;; ++t) {
      for (int32_t v = 1; v <= 2; ++v)
        for (int32_t m = 2; m <= K[v]; ++m) {
          dtau(v, m) *= h;
          tau(v, m) = tauold(v, m) - dtau(v, m);
        }
      W.DRHO *= h;
      W.RHO = W.RHOOLD - W.DRHO;
      // thresholds kept in order from the top, 0.1 apart at least
      for (int32_t v = 1; v <= 2; ++v)
        for (int32_t m = K[v]; m >= 1; --m)
          if (tau(v, m) >= tau(v, m + 1)) {
            tau(v, m) = tau(v, m + 1) - 0.1;
            dtau(v, m) = tauold(v, m) - tau(v, m);
          }
      if (!(W.RHO <= 0.9999)) W.RHO = std::isnan(W.RHO) ? W.RHOOLD : 0.9999;
      if (W.RHO < -0.9999) W.RHO = -0.9999;
      W.DRHO = W.RHOOLD - W.RHO;
      set_r2();
      if (dbg) {
        rt::write(u, "(/' LLL=',I2)", {t});
        rt::write(u, "(/' DA:')");
        write_tau(dtau);
        rt::write(u, "(/' DR:'/8F10.4)", {W.DRHO});
      }
      SPROB(KI, KJ, MC, W.TAU, W.RHO, W.SUPPER, W.SLOWER, W.SSIGMA, W.SINF, W.CUMP, W.PCELL);
      F = SFUN(KI, KJ, W.TABLE, W.PCELL, MC, DIV);
      if (dbg) rt::write(u, "(/' FUNCTION VALUE=',F12.6)", {F});
      if (F <= F0 + kRoundF * std::abs(F0)) {
        accepted = true;
        last_step = std::abs(W.DRHO);
        for (int32_t v = 1; v <= 2; ++v)
          for (int32_t m = 2; m <= K[v]; ++m) last_step = std::max(last_step, std::abs(dtau(v, m)));
        break;
      }
      if (t >= NTRIAL) break;
      h *= 0.5;
    }
    if (!accepted && polishing) {  // at the maximum to the precision of F
      for (int32_t v = 1; v <= 2; ++v)
        for (int32_t m = 1; m <= K[v] + 1; ++m) tau(v, m) = tauold(v, m);
      W.RHO = W.RHOOLD;
      set_r2();
      break;
    }
    if (!accepted) {
      IFAIL = -1;
      W.failure = PolycWork::Failure::no_descent;
      break;
    }
  }

  if (dbg) {
    rt::write(u, "(//' ITERATION SUMMARY')");
    rt::write(u, "('  LP',5X,'F VALUE',5X,'GRMS')");
    for (int32_t l = 0; l <= L && l + 1 <= NHIST; ++l)
      rt::write(u, "(2X,I2,2F12.6)", {l, hist(l + 1, 1), hist(l + 1, 2)});
    rt::write(u, "(//' FINAL VALUE:'/' THRESHOLDS:')");
    write_tau(tau);
    rt::write(u, "(/' POLYCHORIC CORRELATIONS')");
    rt::write(u, "(8F10.4)", {std::span<const double>(W.R2.data(), 2)});
    rt::write(u, "(8F10.4)", {std::span<const double>(W.R2.data() + 2, 2)});
  }
  // standard errors from the last inverse formed
  if (have_inverse)
    for (int32_t k = 1; k <= NPAR; ++k)
      se(k) = xsq(k, k) > 0.0 ? std::sqrt(xsq(k, k) / total) : 0.0;
  if (dbg) {
    rt::write(u, "(' STANDARD ERROR FOR THRESHOLDS:')");
    rt::write(u, "(F10.4)", {std::span<const double>(W.SE.data(), NPAR - 1)});
    rt::write(u, "(' STANDARD ERROR FOR POLYCHORIC CORRELATIONS')");
    rt::write(u, "(8F10.4)", {se(NPAR)});
  }
}

std::vector<uint8_t> polyc_kept(int32_t N, int32_t NV, std::span<const int32_t> NCAT,
                                std::span<const int32_t> IDATA, int32_t NR) {
  rt::View1<const int32_t> ncat(NCAT);
  rt::Mat1<const int32_t> idata(IDATA, NR);
  const bool weighted = TECOPT.WTVAR > 0;
  std::vector<uint8_t> kept(std::size_t(std::max(NV, 0)), 0);
  for (int32_t v = 1; v <= NV; ++v) {
    const int32_t K = ncat(v), shift = K == 2 ? 1 : 0;
    int32_t first = 0;
    for (int32_t m = 1; m <= N; ++m) {
      const int32_t a = idata(m, v) + shift;
      if (a < 1 || a > K) continue;
      if (weighted && !(double(idata(m, NV + 1)) > 0.0)) continue;
      if (first == 0) {
        first = a;
      } else if (a != first) {
        kept[std::size_t(v - 1)] = 1;
        break;
      }
    }
  }
  return kept;
}

void POLYC(int32_t N, int32_t NV, std::span<const int32_t> NCAT, int32_t MC, int32_t NHIST,
           PolycWork& W, std::span<double> THRAVG, std::span<double> RPOLY,
           std::span<const int32_t> IDATA, int32_t NR, double TOLC, int32_t ITMAX, int32_t NTRIAL,
           std::span<const char> LABELS, std::span<const int32_t> ITEMNO) {
  const int32_t u = UNIT_LISTING;
  rt::View1<const int32_t> ncat(NCAT), itemno(ITEMNO);
  rt::Mat1<const int32_t> idata(IDATA, NR);
  rt::Mat1<double> thravg(THRAVG, NV), table(W.TABLE, MC), tau(W.TAU, 2);
  rt::View1<double> rpoly(RPOLY);
  const bool weighted = TECOPT.WTVAR > 0;

  if (CTLCOM.print_level == 9) {
    // Twenty four-character fields a line; a response that is none of the
    // variable's categories, which the tables below leave out, shows as a
    // dash: a missing or omitted response, whatever code the recoding of
    // the categories moved it to.
    rt::write(u, "('WRITE INPUT DATA')");
    std::string rec;
    for (int32_t m = 1; m <= std::min(N, 30); ++m) {
      for (int32_t v = 1; v <= NV; ++v) {
        const int32_t x = idata(m, v), K = ncat(v);
        const int64_t a = int64_t(x) + (K == 2 ? 1 : 0);
        rec += a < 1 || a > K ? std::string("   -") : rt::format("(I4)", {x});
        if (v % 20 == 0 || v == NV) {
          rt::write(u, "(A)", {std::string_view(rec)});
          rec.clear();
        }
      }
    }
  }
  for (int32_t v = 1; v <= NV; ++v)
    for (int32_t m = 1; m <= MC + 1; ++m) thravg(v, m) = 0.0;

  // the first 8 characters of a variable's label, as two pieces of 4
  auto piece = [&](int32_t v, int32_t p) -> std::string_view {
    const int64_t at = 32 * int64_t(itemno(v) - 1) + 4 * p;
    if (itemno(v) < 1 || at + 4 > int64_t(LABELS.size())) return "    ";
    return std::string_view(LABELS.data() + at, 4);
  };

  const std::vector<uint8_t> kept = polyc_kept(N, NV, NCAT, IDATA, NR);
  int32_t nkept = 0;
  for (int32_t v = 1; v <= NV; ++v) {
    if (kept[std::size_t(v - 1)] != 0) {
      ++nkept;
      continue;
    }
    rt::write(u,
              "(/' NOTE: VARIABLE ',2A4,' HAS FEWER THAN TWO OBSERVED CATEGORIES;'/7X,'IT IS LEFT "
              "OUT OF THE POLYCHORIC CORRELATIONS.')",
              {piece(v, 0), piece(v, 1)});
  }

  bool failed = false;
  int32_t incidents = 0;
  for (int32_t i = 2; i <= NV; ++i)
    for (int32_t j = 1; j <= i - 1; ++j) {
      if (kept[std::size_t(i - 1)] == 0 || kept[std::size_t(j - 1)] == 0) continue;
      const int32_t KI = ncat(i), KJ = ncat(j);
      const int32_t si = KI == 2 ? 1 : 0, sj = KJ == 2 ? 1 : 0;
      for (int32_t b = 1; b <= KJ; ++b)
        for (int32_t a = 1; a <= KI; ++a) table(a, b) = 0.0;
      for (int32_t m = 1; m <= N; ++m) {
        const int32_t a = idata(m, i) + si, b = idata(m, j) + sj;
        if (a < 1 || a > KI || b < 1 || b > KJ) continue;
        const double w = weighted ? double(idata(m, NV + 1)) : 1.0;
        if (w > 0.0) table(a, b) += w;
      }
      if (CTLCOM.print_level == 9)
        rt::write(u,
                  "(///////' #############################################'/' RESULT IN PAR. "
                  "POLYCHORIC MODEL USING THE',2I3,' PAIRS :')",
                  {i, j});
      int32_t NFILL = 0, IFAIL = 0;
      POLYCD(NHIST, KI, KJ, MC, KI + KJ - 1, ITMAX, NTRIAL, TOLC, W, NFILL, IFAIL);
      if (IFAIL == -1) {
        rt::write(u, "(/' *** POLYCHORIC CORRELATION FAILED TO CONVERGE FOR VARIABLES',2(1X,2A4))",
                  {piece(i, 0), piece(i, 1), piece(j, 0), piece(j, 1)});
        const std::string cause = failure_cause(W.failure, ITMAX);
        rt::write(u, "(5X,A,'; THE PAIR KEEPS ITS LAST ESTIMATE,',F7.4,'.')",
                  {std::string_view(cause), W.RHO});
        failed = true;
      }
      if (NFILL > 0) ++incidents;
      for (int32_t m = 1; m <= KI + 1; ++m) thravg(i, m) += tau(1, m);
      for (int32_t m = 1; m <= KJ + 1; ++m) thravg(j, m) += tau(2, m);
      rpoly(i * (i - 1) / 2 + j) = W.RHO;
    }
  if (incidents > 0)
    rt::write(u,
              "(/' IN CALCULATING POLYCHORIC CORRELATIONS, THERE ARE ',I4,' INCIDENTS THAT 0.5 "
              "HAS TO BE ADDED TO EMPTY CELLS.')",
              {incidents});
  if (failed && MC == 2)
    rt::write(u,
              "(/' SINCE ALL CATEGORICAL VARIABLES ARE BINARY, YOU MAY AVOID'/' THESE FAILURES "
              "BY USING BINARY = INSTEAD OF CATEGORICAL = .')");
  if (nkept > 1)
    for (int32_t v = 1; v <= NV; ++v)
      if (kept[std::size_t(v - 1)] != 0)
        for (int32_t m = 1; m <= ncat(v) + 1; ++m) thravg(v, m) /= double(nkept - 1);
}

}  // namespace pellam
