// ipeml.cpp: item logistic fit on grouped number-correct scores (see
// ipeml.h).
#include "diagnostics/ipeml.h"

#include <algorithm>
#include <cmath>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/sort.h"
#include "runtime/rt.h"

namespace pellam {

// Scores each case against the key, spaces a grid of NQUAD boundaries from the spread of those
// scores, and lists every stage. SCORES is filled in case order, gives the mean and SD, and is
// then sorted in place, so DEVIA and the listed lines follow rank and not case. ipeml_fit is
// reached only when the interval width is not positive, and works on the same RR, COUNT and ABIL
// buffers. Its estimates stay in locals here, so the listing is their only outlet; iteration
// limits come from TECOPT.
void IPEML(std::span<const double> RESP, std::span<const double> KEY,
           std::span<const int32_t> INDEX, std::span<double> RR, std::span<double> COUNT,
           std::span<double> ABIL, std::span<int32_t> SCORES, std::span<double> DEVIA,
           std::span<const double>, std::span<const double>) {
  const int32_t rows = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::max(DATDES.IVB, 0);
  const int32_t NQ = RUNOPT.NQUAD;
  const std::size_t n = std::size_t(rows);
  // A span too short, fewer than two intervals or no cases returns before anything is written, and
  // keeps both later divisors, rows and NQ - 1, above zero. KEY is not sized here because each
  // lookup into it is range-checked.
  if (RESP.size() < n * std::size_t(IVB) || INDEX.size() < std::size_t(IVB) ||
      SCORES.size() < n || DEVIA.size() < n || NQ < 2 || RR.size() < std::size_t(NQ) ||
      COUNT.size() < std::size_t(NQ) || ABIL.size() < std::size_t(NQ) || rows < 1)
    return;

  // 1. Number-correct scores, their mean and SD.
  double DTOTAL = 0.0;
  for (std::size_t m = 0; m < n; ++m) {
    int32_t s = 0;
    for (int32_t l = 0; l < IVB; ++l) {
      // INDEX holds 1-based positions in KEY; one outside KEY scores the item as not correct.
      const int32_t k = INDEX[std::size_t(l)];
      if (k >= 1 && std::size_t(k) <= KEY.size() &&
          RESP[std::size_t(l) * n + m] == KEY[std::size_t(k - 1)])
        ++s;
    }
    SCORES[m] = s;
    DTOTAL += s;
  }
  const double mean = DTOTAL / rows;
  double ss = 0.0;
  for (std::size_t m = 0; m < n; ++m) ss += (SCORES[m] - mean) * (SCORES[m] - mean);
  const double SD = std::sqrt(ss / rows);

  // 2. Sorted scores and deviations.
  SORT(rows, SCORES);
  for (std::size_t m = 0; m < n; ++m) {
    DEVIA[m] = SCORES[m] - mean;
    rt::write(UNIT_LISTING, "(' TOTAL(',I3,')=',I4,' DTOTAL=',F13.4)",
              {int32_t(m + 1), SCORES[m], DEVIA[m]});
  }

  // 3. Interval width.
  const double width = SD * RUNOPT.THRANGE * 2.0 / (NQ - 1);
  rt::write(UNIT_LISTING, "(' STANDARD DEVIATION=',F13.4,' INTERVAL=',F12.3)", {SD, width});
  rt::write(UNIT_LISTING, "(' DEVIA=',F12.3,' NQUART=',I4)", {RUNOPT.THRANGE, NQ});

  // 4. Interval boundaries.
  const std::span<double> rr = RR.first(std::size_t(NQ));
  const std::span<double> count = COUNT.first(std::size_t(NQ));
  const std::span<const double> abil = ABIL.first(std::size_t(NQ));
  std::fill(count.begin(), count.end(), 0.0);
  // The start is fixed at -4 SD while the step depends on THRANGE. With THRANGE 4, NQ 15 and SD
  // 1.118 the step is 0.639, and 14 steps lead from -4.472 to 4.472.
  rr[0] = -4.0 * SD;
  rt::write(UNIT_LISTING, "(' rr(i)=',F12.3)", {rr[0]});
  for (int32_t k = 1; k < NQ; ++k) {
    rr[std::size_t(k)] = rr[std::size_t(k - 1)] + width;
    rt::write(UNIT_LISTING, "(' rr(i)=',F12.3)", {rr[std::size_t(k)]});
  }
  rt::write(UNIT_LISTING, "(' # CORRECT=',5F12.2)", {std::span<const double>(rr)});
  rt::write(UNIT_LISTING, "(' GATHER ABILITY SCORES')");
  rt::write(UNIT_LISTING, "(' # CORRECT=',5F12.2)", {std::span<const double>(count)});
  rt::write(UNIT_LISTING, "(' COUNT    =',5F12.2)", {abil});

  // 5. With a positive width there are no gathered intervals to fit.
  if (width > 0.0) return;

  // 6. The fit.
  double A = 0.0, B = 0.0, CHI = 0.0;
  // COUNT was just cleared, so no interval carries weight and the fit stops at its first
  // iteration.
  ipeml_fit(rr, count, abil, A, B, CHI);
}

int32_t ipeml_fit(std::span<const double> R, std::span<const double> N,
                  std::span<const double> X, double& A, double& B, double& CHI) {
  const std::size_t NQ = std::min({R.size(), N.size(), X.size()});
  const double conv = double(TECOPT.CONVCR);
  double a = 0.0, b = 1.0, Q = 0.0;
  // The outputs get the starting values first, so they are defined even if the loop makes no pass.
  A = a, B = b, CHI = 0.0;
  for (int32_t it = 1; it <= TECOPT.ITENOR; ++it) {
    double S0 = 0.0, S1 = 0.0, S2 = 0.0, T0 = 0.0, T1 = 0.0, y = 0.0;
    Q = 0.0;
    for (std::size_t k = 0; k < NQ; ++k) {
      const double n = N[k];
      if (!(n > 0.0)) continue;  // an empty interval has no proportion
      const double x = X[k];
      const double p = R[k] / n;
      const double P = 1.0 / (std::exp(-(a + b * x)) + 1.0);
      const double W = P * (1.0 - P);
      // At a = 0, b = 1 and x = 0, P is 0.5 and W 0.25, so a proportion of 0.6 gives y = 0.4.
      // Dividing by a nearly zero W would let one extreme interval dominate the step.
      if (W > double(9.0e-7f)) y = (p - P) / W;  // else the previous interval's y
      const double w = n * W;
      S0 += w;
      S1 += w * x;
      S2 += w * x * x;
      T0 += w * y;
      T1 += w * y * x;
      // Since y is (p - P) / W, this term equals n (p - P)^2 / (P (1 - P)), the Pearson
      // contribution.
      Q += w * y * y;
    }
    CHI = Q;
    if (S0 <= 0.0) {
      rt::write(UNIT_LISTING, "(' OUT OF BOUND ERROR IN ITERATION ',I2)", {it});
      return 1;
    }
    // If all weight lies at one x the two parameters cannot be separated: x = 2 with weight 5
    // gives 5 * 20 - 10 * 10 = 0.
    const float det = float(S0 * S2 - S1 * S1);
    if (det <= 9.9e-5f) {
      rt::write(UNIT_LISTING, "(' SMALL DENOMINATOR IN ITERATION ',I2)", {it});
      return 1;
    }
    // Cramer's rule solves the two weighted normal equations for the step.
    const double da = (T0 * S2 - T1 * S1) / double(det);
    const double db = (S0 * T1 - S1 * T0) / double(det);
    a += da;
    b += db;
    A = a, B = b;
    if (std::fabs(a) > 30.0 && std::fabs(b) > 20.0) {
      rt::write(UNIT_LISTING, "(' OUT OF BOUND ERROR IN INTERATION ',I2)", {it});
      return 1;
    }
    if (std::fabs(da) <= conv && std::fabs(db) <= conv) break;
  }
  rt::write(UNIT_LISTING, "(' Intercept = ',F12.4,' Slope = ',F12.4)", {a, b});
  rt::write(UNIT_LISTING, "(' Difficulty = ',F12.4,' Discrimination = ',F12.4)",
            {double(float(-a / b)), b});
  // Reaching ITENOR without convergence also ends here and returns 0. Q belongs to the parameters
  // before the last step.
  rt::write(UNIT_LISTING, "('Chi-Square (df=',I2,')=',F12.4)", {int32_t(NQ) - 2, Q});
  return 0;
}

}  // namespace pellam
