// step.cpp: the sweep step (see step.h). Pivots are searched among the
// parameter rows (phase 2) and the constraint rows (phase 3); each accepted
// pivot is swept with the sign convention that leaves -1/p on its diagonal,
// so the gradient row's diagonal loses g^2/h per step.
#include "diagnostics/step.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "diagnostics/chival.h"
#include "numerics/gratio.h"
#include "runtime/array1.h"

namespace pellam {

namespace {

// Widened from float, so that a float bound of exactly 1.0e20 compares equal to it and counts as
// absent.
constexpr double BIG = double(1.0e20f);
constexpr double ZERO = 1.0e-20;
constexpr double CONSTRAINT_TOL = 1.0e-12;
constexpr double LIMIT = double(174.65f);

}  // namespace

// Sweeps rows of the bordered matrix one at a time. Set-up recodes the rows by their bounds, fills
// the constraint and gradient rows and adds SHIFT times C'C to the parameter block. The loop picks
// a pivot, sweeps it and, for PROC of 1 or more, hands it to CHIVAL. Finishing adds the gradient
// column to DX; when a Newton step meets a bound, that row is swept back out and the loop goes on
// with the rest of the step. IOFF(i) must be i(i - 1)/2, and W is scratch space for the pivot
// column.
void STEP(std::span<double> A_, std::span<const float> CC, std::span<const float> CCONST,
          std::span<const double> X_, std::span<const double> G_, std::span<const float> BL_,
          std::span<const float> BU_, std::span<int32_t> INN_, std::span<double> DX_,
          std::span<double> D_, std::span<double> E_, std::span<double> W_,
          std::span<const int32_t> IOFF_, int32_t NP, int32_t NC, int32_t NR, int32_t NG,
          int32_t IDG, double& F0, float TOL, int32_t& ICONS, int32_t MODE, int32_t LDC,
          std::span<const char> LAB, int32_t& PROC, float SIGLEV, float N, int32_t NAPR,
          std::span<const int32_t> APRIORI, bool MASKON, std::span<const int32_t> MASK) {
  rt::View1<double> A(A_), DX(DX_), D(D_), E(E_), W(W_);
  rt::View1<const double> X(X_), G(G_);
  rt::View1<const float> BL(BL_), BU(BU_);
  rt::View1<int32_t> INN(INN_);
  rt::View1<const int32_t> IOFF(IOFF_);
  // Both triangles share one cell, so writing a(i, j) also changes a(j, i).
  const auto a = [&](int32_t i, int32_t j) -> double& {
    return i >= j ? A(IOFF(i) + j) : A(IOFF(j) + i);
  };
  const double EXPL = std::exp(LIMIT);
  const bool drop = MODE == -1;
  const int32_t hier = PROC >= 0 ? PROC / 10 : 0;
  const int32_t process = PROC >= 0 ? PROC % 10 : PROC;
  const auto held = [&](int32_t i) { return INN(i) == 50; };
  const auto label = [&](int32_t i) {
    const std::size_t at = std::size_t(i - 1) * 32;
    return at + 32 <= LAB.size() ? std::string_view(LAB.data() + at, 32) : std::string_view();
  };

  // Set-up.
  double slack = 0.0, tolw = TOL;
  if (PROC == -1) {
    slack = 1.0e10;
    tolw = 1.0e-15;
  }
  for (int32_t i = 1; i <= NG; ++i) {
    DX(i) = 0.0;
    D(i) = 0.0;
    E(i) = 0.0;
  }
  for (int32_t i = 1; i <= NP; ++i) a(NG, i) = 0.0;
  double SUMD = 0.0;
  for (int32_t i = 1; i <= NP; ++i) {
    if (held(i)) continue;
    // A row left swept by an earlier call comes in as -20; the absolute value makes it a candidate
    // again.
    INN(i) = std::abs(INN(i));
    if (drop && a(i, i) <= TOL) {
      INN(i) = 50;
      continue;
    }
    D(i) = E(i) = a(i, i);
    a(NG, i) = G(i);
    if (INN(i) < 40) {
      SUMD += a(i, i);
      if (X(i) >= double(BU(i)) + slack)
        INN(i) = 22;
      else if (X(i) <= double(BL(i)) - slack)
        INN(i) = 21;
    }
    const bool live = std::fabs(a(i, i)) > ZERO;
    for (int32_t j = 1; j <= NP; ++j) {
      if (j == i || held(j)) continue;
      if (!live || std::fabs(a(i, j)) <= ZERO) a(i, j) = 0.0;
    }
    if (!live) a(i, i) = 0.0;
  }
  for (int32_t i = NP + 1; i <= NG; ++i) {
    INN(i) = std::abs(INN(i));
    D(i) = 0.0;
  }
  A(IDG) = F0;
  double SHIFT = 0.0;
  if (NC > 0) {
    double SSQ = 0.0;
    for (int32_t k = 1; k <= NC; ++k) {
      const int32_t r = NP + k;
      double s = 0.0;
      for (int32_t i = 1; i <= NP; ++i) {
        const double c = double(CC[std::size_t(k - 1) * std::size_t(LDC) + std::size_t(i - 1)]);
        a(r, i) = c;
        s += c * X(i);
        if (INN(i) < 40) SSQ += c * c;
      }
      for (int32_t j = NP + 1; j <= r; ++j) a(r, j) = 0.0;
      // The gradient slot of a constraint row holds the gap still to close, constant minus c'X, so
      // that sweeping the row makes the step close it.
      a(NG, r) = double(CCONST[std::size_t(k - 1)]) - s;
    }
    if (SSQ > 0.0) {
      // The added term does not change the step once the constraint rows are swept. For M the 2 x
      // 2 identity and one constraint (1, 1), SUMD and SSQ are 2, SHIFT is 2 / (2 x 2) = 0.5, and
      // M becomes 1.5 on the diagonal and 0.5 off it.
      SHIFT = SUMD / (SSQ * double(NC + 1));
      for (int32_t i = 1; i <= NP; ++i) {
        if (INN(i) >= 40) continue;
        for (int32_t j = 1; j <= i; ++j) {
          if (INN(j) >= 40) continue;
          double t = 0.0;
          for (int32_t r = NP + 1; r <= NR; ++r) t += a(r, i) * a(r, j);
          a(i, j) += SHIFT * t;
        }
        D(i) = a(i, i);
      }
    }
  }

  int32_t phase = 2, n2 = 0, n3 = 0, net = 0, apr = 0, misses = 0;
  (void)net;
  const auto tol_of = [&](int32_t i) {
    return i > NP && PROC != -1 ? CONSTRAINT_TOL : tolw;
  };

  // The sweep of row K with sign S; false when the pivot column overflows.
  const auto sweep = [&](int32_t K, double S) {
    if (K <= NP) {
      ++n2;
      ++net;
    } else {
      ++n3;
      --net;
    }
    INN(K) = -INN(K);
    for (int32_t i = 1; i <= NG; ++i) {
      if (held(i)) continue;
      W(i) = a(i, K);
      a(i, K) = 0.0;
      if (std::fabs(W(i)) <= ZERO) W(i) = 0.0;
      if (std::fabs(W(i)) > EXPL) return false;
    }
    const double P = W(K);
    // With W(K) = S the one update below also fills the pivot row. Pivot 2 with neighbour 1: S =
    // -1 leaves -1/2 and 1/2; a later sweep with S = 1 divides by -1/2 and restores 2 and 1, which
    // is how a row is taken out.
    W(K) = S;
    if (P != 0.0)
      for (int32_t i = 1; i <= NG; ++i) {
        if (held(i)) continue;
        for (int32_t j = 1; j <= i; ++j)
          if (!held(j)) a(i, j) -= W(i) * W(j) / P;
      }
    for (int32_t i = 1; i <= NG; ++i) {
      if (held(i)) continue;
      if (i > NP) {
        // A constraint diagonal starts at 0 and turns negative as parameters enter, so the scale
        // of its tolerance test is the largest size seen so far.
        D(i) = std::max(D(i), -a(i, i));
      } else {
        double T = BIG;
        // For a swept row, -1 / a(i, i) is the pivot it would have had as the last one in. E keeps
        // the smallest such value, and the end of the call divides it by D.
        if (INN(i) < 0 && a(i, i) < -ZERO)
          T = -1.0 / a(i, i);
        else if (INN(i) > 0 && a(i, i) > 0.0)
          T = a(i, i);
        E(i) = std::min(E(i), T);
      }
    }
    return true;
  };

  for (;;) {
    // Pivot search.
    double BEST = drop ? BIG : (process == 4 ? 0.0 : -BIG);
    int32_t K = 0;
    if (process == 3) {
      while (apr < NAPR && std::size_t(apr) < APRIORI.size() && APRIORI[std::size_t(apr)] == -9)
        ++apr;
      if (apr < NAPR && std::size_t(apr) < APRIORI.size()) {
        K = APRIORI[std::size_t(apr++)];
        // An entry out of range or with a zero diagonal leaves K at 0, which ends the call instead
        // of trying the next entry.
        if (K < 1 || K > NR || a(K, K) == 0.0) {
          K = 0;
        } else {
          const double g = a(NG, K);
          BEST = g * g / a(K, K);
        }
      }
    } else {
      for (int32_t i = 1; i <= NR; ++i) {
        if (INN(i) >= 40) continue;
        if (std::fabs(a(i, i)) <= ZERO) {
          a(i, i) = 0.0;
          continue;
        }
        const int32_t s = INN(i);
        if (s == 23 || s == 24 || s / 10 != phase) continue;
        const double h = a(i, i);
        if (std::fabs(h) <= tol_of(i) * D(i)) continue;
        const double g = a(NG, i);
        if (g != 0.0 && std::log(std::fabs(g)) - std::log(std::fabs(h)) + std::log(std::fabs(g)) > LIMIT)
          continue;
        const double R = g / h, inc = g * R;
        // An equal increment is not skipped, so among ties the last row wins.
        if (drop ? inc > BEST : inc < BEST) continue;
        if (s == 21 && !(R > 0.0)) continue;
        if (s == 22 && !(R < 0.0)) continue;
        bool ok = true;
        for (int32_t j = 1; j <= NR && ok; ++j) {
          if (INN(j) >= 0) continue;
          const double p = a(i, j);
          if (g != 0.0 && p != 0.0 &&
              std::log(std::fabs(g)) - std::log(std::fabs(h)) + std::log(std::fabs(p)) > LIMIT) {
            ok = false;
            break;
          }
          // This is the step row j would have after the pivot. A row that entered from its lower
          // bound must still move up, one from its upper bound down; otherwise the candidate is
          // refused.
          const double gj = a(j, NG) - p * R;
          if (INN(j) == -21 && !(gj > 0.0)) ok = false;
          if (INN(j) == -22 && !(gj < 0.0)) ok = false;
          // Row j's diagonal would become a(j, j) - p^2 / h. The test, multiplied through by h,
          // refuses the pivot if the reciprocal of that falls to row j's own tolerance.
          if (std::fabs(h) <= tol_of(j) * D(j) * std::fabs(h * a(j, j) - p * p)) ok = false;
        }
        if (!ok) continue;
        K = i;
        BEST = inc;
      }
    }

    bool finish = false;
    if (PROC >= 1) {
      if (K == 0) {
        if (n2 == 0) PROC = 9;
        finish = true;
      } else {
        BEST *= double(N);
        double P = 1.0;
        if (BEST > 0.0) SA01AD(BEST, 1, P);
        int32_t stop = 0;
        // With a hierarchy digit and no drop, SIGLEV is a limit on the increment itself, otherwise
        // on its probability. For N = 1 and level 0.05 an increment of 9 (p 0.0027) enters and one
        // of 1 (p 0.317) stops.
        if (hier == 0 || drop)
          stop = (drop ? P < double(SIGLEV) : P > double(SIGLEV)) ? 9 : 0;
        else
          stop = BEST < double(SIGLEV) ? 9 : 0;
        if (process >= 2) stop = 0;
        if (stop != 0) {
          if (n2 == 0) PROC = 9;
          finish = true;
        } else {
          if (!sweep(K, -1.0)) {
            if (n2 == 0) PROC = 9;
            finish = true;
          } else {
            int32_t word = PROC;
            CHIVAL(A_, n2 + n3, K, stop, IDG, label(K), BEST, P, MODE, SIGLEV, word, hier, 0);
            if (word == 9) PROC = 9;
            if (stop == 8) {
              INN(K) = -INN(K);
              finish = true;
            } else if (stop == 9 || n2 + n3 >= NR) {
              finish = true;
            }
          }
        }
      }
    } else if (K == 0) {
      // Constraint rows may still hold pivots when the parameters have
      // none, and the other way round.
      if (NC > 0 && misses == 0) {
        // The first miss just switches between parameter and constraint rows; a second one with no
        // pivot in between finishes.
        ++misses;
        phase = phase == 2 ? 3 : 2;
        continue;
      }
      finish = true;
    } else {
      misses = 0;
      if (!sweep(K, -1.0)) finish = true;
      else if (n2 + n3 >= NR) finish = true;
    }
    if (!finish) {
      // Constraints get their turn after a parameter because their diagonal is 0 until a parameter
      // with a nonzero coefficient has been swept.
      phase = phase == 2 && NC > 0 ? 3 : 2;
      if (n3 == NC) phase = 2;
      continue;
    }

    // Finish: the step, cut at the nearest bound in a Newton step.
    double t = 1.0;
    int32_t bound_row = 0;
    bool lower = false;
    if (PROC == 0) {
      for (int32_t i = 1; i <= NP; ++i) {
        if (INN(i) >= 0 || held(i)) continue;
        if (MASKON && std::size_t(i) <= MASK.size() && MASK[std::size_t(i - 1)] != 0) continue;
        const double delta = a(i, NG);
        if (delta == 0.0) continue;
        const double sgn = delta > 0.0 ? 1.0 : -1.0;
        const bool has_u = std::fabs(double(BU(i))) < BIG, has_l = std::fabs(double(BL(i))) < BIG;
        const double tU = has_u ? (double(BU(i)) - DX(i) - X(i)) / delta : sgn;
        const double tL = has_l ? (double(BL(i)) - DX(i) - X(i)) / delta : -sgn;
        // The bound in the direction of travel gives the larger fraction; an absent one is
        // replaced by 1 or -1 and so cannot cut the step. From 0 with delta 1 and upper bound 0.5,
        // t becomes 0.5.
        const double frac = std::max(tU, tL);
        if (frac < t) {
          t = frac;
          bound_row = i;
          lower = tL >= tU;
        }
      }
    }
    for (int32_t i = 1; i <= NR; ++i) {
      if (held(i)) continue;
      if (INN(i) < 0 || INN(i) >= 40) DX(i) += t * a(i, NG);
      if (INN(i) < 0) {
        if (i <= NP) INN(i) = -20;
        // The part taken leaves the gradient column, so a later pass adds just the remainder to
        // DX.
        a(i, NG) -= t * a(i, NG);
      }
    }
    // n2 counts sweeps in and out alike, so this limit ends a run of bound hits that would keep
    // cycling.
    if (bound_row != 0 && n2 + n3 <= 5 * NR) {
      INN(bound_row) = lower ? -23 : -24;
      phase = 2;
      net = 0;
      misses = 0;
      if (!sweep(bound_row, 1.0)) break;
      continue;
    }
    break;
  }

  for (int32_t i = 1; i <= NP; ++i) {
    if (INN(i) == 23) INN(i) = 21;
    if (INN(i) == 24) INN(i) = 22;
    if (held(i)) continue;
    E(i) = D(i) <= ZERO || a(i, i) > 0.0 ? 0.0 : E(i) / D(i);
  }
  ICONS = -1;
  F0 = A(IDG);
  for (int32_t r = NP + 1; r <= NR; ++r) {
    // Takes SHIFT back out of the diagonal. In the identity example the swept constraint row ends
    // at 1, and 1 - 0.5 = 0.5 is its value without the shift.
    a(r, r) -= SHIFT;
    if (INN(r) < 0) continue;
    double big = 0.0;
    for (int32_t i = 1; i <= NP; ++i) big = std::max(big, std::fabs(a(r, i)));
    if (std::fabs(a(r, NG)) > CONSTRAINT_TOL * big) ICONS = 0;
  }
}

}  // namespace pellam
