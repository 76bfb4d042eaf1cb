// em_cov.cpp: EM for models with covariates, pattern by pattern (see
// em_cov.h).
#include "estimation/em_cov.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/em1.h"
#include "estimation/xtoxd.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/pfuncsc.h"
#include "model/qmultiiter.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double EFLOOR = double(1.0e-8f);  // E-step floor of a probability
constexpr double FACTR = 1.0e7;
constexpr int32_t kEffects = 10;  // covariates of each kind, group levels

bool graded(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] == 4; }

// The slots of an item: R regular slots, then NI item-covariate effects, NS
// subject-covariate effects and NGLEV group-level effects, numbered as
// PGRADSC numbers them.
struct Slots {
  int32_t R = 0, NI = 0, NS = 0, NGLEV = 0;
  int32_t total() const { return R + NI + NS + NGLEV; }
};

Slots item_slots() {
  Slots e;
  e.R = regular_slots();
  e.NI = std::clamp(COVCOM.NICOVT, int32_t(0), kEffects);
  e.NS = std::clamp(COVCOM.NSCOVT, int32_t(0), kEffects);
  if (COVCOM.NGCOVT == 1) e.NGLEV = std::clamp(COVCOM.GCOVT[0] / 1000 - 1, int32_t(0), kEffects);
  return e;
}

// The code of slot S of item J that the M-step may change: the regular
// slots from the PATTERN MATRIX, the item-covariate effects from column 2+k
// of the item category table, the group levels from GCEFF(m, J); 0 for the
// subject-covariate effects, which are shared by all items and have an
// M-step of their own (subject_mstep).
int32_t slot_code(const Slots& e, int32_t j, int32_t s) {
  if (s <= e.R) return PATTERN_MATRIX.at(j, s);
  int32_t k = s - e.R;
  if (k <= e.NI) return ITEM_CATEGORY_TABLE.at(j, k + 2);
  k -= e.NI;
  if (k <= e.NS) return 0;
  k -= e.NS;
  return COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(k - 1)];
}

// The cycle's tables: the grid, the covariate rows and the posterior.
struct CovCycle {
  int32_t NPAT = 0, NITEM = 0, D = 1, NC = 0;
  int64_t NG = 0;
  std::vector<int32_t> nodes;  // node numbers of point g at [g*D .. g*D+D-1]
  std::vector<double> WT;      // grid weights
  std::vector<double> cov;     // covariate row of pattern i at [i*NC .. i*NC+NC-1]
  std::vector<double> W;       // W(i, g) at [i*NG + g]
  std::vector<double> freq;    // frequency of pattern i
  std::span<const int32_t> IY;

  int32_t resp(int32_t i, int32_t j) const {
    return IY[std::size_t(j - 1) * std::size_t(NPAT) + std::size_t(i)];
  }
  std::span<const int32_t> point(int64_t g) const {
    return {nodes.data() + std::size_t(g) * std::size_t(D), std::size_t(D)};
  }
  std::span<const double> row(int32_t i) const {
    return {cov.data() + std::size_t(i) * std::size_t(NC), std::size_t(NC)};
  }
};

// A response that enters the item's probability: a category of the table
// (missing responses, 998 and up, and stray codes leave the item out).
bool answered(int32_t y) { return y >= 0 && y <= 997 && y < RUNOPT.MAXCAT; }

void e_step(const CovCycle& c, std::span<const double> X, std::vector<double>& W) {
  const std::size_t ng = std::size_t(c.NG);
  for (int32_t i = 0; i < c.NPAT; ++i) {
    double* w = W.data() + std::size_t(i) * ng;
    const std::span<const double> cv = c.row(i);
    double sum = 0.0;
    for (int64_t g = 0; g < c.NG; ++g) {
      double prod = 1.0;
      for (int32_t j = 1; j <= c.NITEM; ++j) {
        const int32_t y = c.resp(i, j);
        if (answered(y)) prod *= std::max(PFUNCSC(j, X, y, cv, c.point(g)), EFLOOR);
      }
      w[g] = prod;
      sum += prod * c.WT[std::size_t(g)];
    }
    if (!(sum > 0.0 && std::isfinite(sum))) {
      // Every product underflowed: the same posterior from the logarithms,
      // scaled by their largest.
      double top = -HUGE_VAL;
      for (int64_t g = 0; g < c.NG; ++g) {
        double lw = 0.0;
        for (int32_t j = 1; j <= c.NITEM; ++j) {
          const int32_t y = c.resp(i, j);
          if (answered(y)) lw += std::log(std::max(PFUNCSC(j, X, y, cv, c.point(g)), EFLOOR));
        }
        w[g] = lw;
        top = std::max(top, lw);
      }
      sum = 0.0;
      for (int64_t g = 0; g < c.NG; ++g) {
        w[g] = std::exp(w[g] - top);
        sum += w[g] * c.WT[std::size_t(g)];
      }
    }
    for (std::size_t g = 0; g < ng; ++g) w[g] /= sum;
  }
}

// Writes the optimizer vector of item J back into X: every free slot its
// entry, then a graded item's later thresholds as running sums.
void write_back(const Slots& e, int32_t j, std::span<double> X, const ItemSolver& S) {
  for (int32_t s = 1; s <= e.total(); ++s) {
    const int32_t n = S.SLOTMAP[std::size_t(s - 1)];
    if (n > 0) X[std::size_t(slot_code(e, j, s) - 1)] = S.x[std::size_t(n - 1)];
  }
  if (!graded(j)) return;
  const int32_t top = std::min(RUNOPT.MAXCAT + 2, e.R);
  for (int32_t s = 4; s <= top; ++s) {
    const int32_t n = S.SLOTMAP[std::size_t(s - 1)];
    if (n > 0)
      X[std::size_t(PATTERN_MATRIX.at(j, s) - 1)] =
          slot_value(j, s - 1, X) + S.x[std::size_t(n - 1)];
  }
}

// The item's expected complete-data objective, summed over the points and
// the patterns, and its gradient on the optimizer vector. PW(i, g) = W(i,
// g) WT(g) nu_i at [i*NG + g].
void item_objective(const Slots& e, const CovCycle& c, int32_t j, std::span<double> X,
                    std::span<const double> PW, ItemSolver& S, double& f) {
  write_back(e, j, X, S);
  const int32_t T = e.total();
  f = 0.0;
  std::fill(S.raw.begin(), S.raw.end(), 0.0);
  for (int64_t g = 0; g < c.NG; ++g) {
    const std::span<const int32_t> pt = c.point(g);
    for (int32_t i = 0; i < c.NPAT; ++i) {
      const int32_t y = c.resp(i, j);
      if (!answered(y)) continue;  // ln 1 = 0, no gradient
      const double w = PW[std::size_t(i) * std::size_t(c.NG) + std::size_t(g)];
      if (w == 0.0) continue;
      const std::span<const double> cv = c.row(i);
      const double p = PFUNCSC(j, X, y, cv, pt);
      f -= std::log(p) * w;
      if (held_constant(p)) continue;  // a floored or capped factor
      for (int32_t s = 1; s <= T; ++s)
        if (S.SLOTMAP[std::size_t(s - 1)] > 0)
          S.raw[std::size_t(s)] -= w * PGRADSC(j, s, X, y, cv, pt) / p;
    }
  }
  // A graded item's threshold entries sum the slots they reach upwards
  // through free slots: an increment moves every threshold above it.
  if (graded(j)) {
    const int32_t top = std::min(RUNOPT.MAXCAT + 2, e.R);
    for (int32_t s = top - 1; s >= 3; --s)
      if (S.SLOTMAP[std::size_t(s - 1)] > 0 && S.SLOTMAP[std::size_t(s)] > 0)
        S.raw[std::size_t(s)] += S.raw[std::size_t(s + 1)];
  }
  for (int32_t s = 1; s <= T; ++s) {
    const int32_t m = S.SLOTMAP[std::size_t(s - 1)];
    if (m > 0) S.g[std::size_t(m - 1)] = S.raw[std::size_t(s)];
  }
}

void item_mstep(const Slots& e, const CovCycle& c, int32_t j, std::span<double> X,
                std::span<const double> PW, ItemSolver& S) {
  const int32_t n = em_load_item_slots(
      j, e.total(), e.R, [&e, j](int32_t s) { return slot_code(e, j, s); }, X, S);
  // Nothing free: the solver would refuse the problem; the item stays.
  if (n == 0) return;
  em_solve_item(n, FACTR, S, [&](double& f) { item_objective(e, c, j, X, PW, S, f); });
  write_back(e, j, X, S);
}

// The subject-covariate effects: each is shared by every item (added to
// every slope), so it has an M-step of its own after the items', on the
// expected complete-data objective summed over all items, by Newton steps
// on its analytic derivative (curvature from a difference of derivatives,
// a step that does not lower the objective halved; a few steps a cycle,
// as the cycles themselves converge).
void subject_mstep(const Slots& e, const CovCycle& c, std::span<double> X,
                   std::span<const double> PW) {
  for (int32_t q = 1; q <= e.NS; ++q) {
    const int32_t u = COVCOM.SCCODE[std::size_t(q - 1)];
    if (u < 1 || u > PARVAL.NFRCE || std::size_t(u) > X.size()) continue;
    const int32_t slot = e.R + e.NI + q;
    double& x = X[std::size_t(u - 1)];
    const auto eval = [&](double& f, double& d) {
      f = 0.0;
      d = 0.0;
      for (int64_t g = 0; g < c.NG; ++g) {
        const std::span<const int32_t> pt = c.point(g);
        for (int32_t i = 0; i < c.NPAT; ++i) {
          const double w = PW[std::size_t(i) * std::size_t(c.NG) + std::size_t(g)];
          if (w == 0.0) continue;
          const std::span<const double> cv = c.row(i);
          for (int32_t j = 1; j <= c.NITEM; ++j) {
            const int32_t y = c.resp(i, j);
            if (!answered(y)) continue;
            const double p = PFUNCSC(j, X, y, cv, pt);
            f -= std::log(p) * w;
            if (!held_constant(p)) d -= w * PGRADSC(j, slot, X, y, cv, pt) / p;
          }
        }
      }
    };
    double f0 = 0.0, d0 = 0.0;
    eval(f0, d0);
    for (int32_t it = 0; it < 3 && std::isfinite(f0); ++it) {
      const double x0 = x, h = 1.0e-5;
      double f1 = 0.0, d1 = 0.0;
      x = x0 + h;
      eval(f1, d1);
      x = x0;
      const double curvature = (d1 - d0) / h;
      double step = curvature > 0.0 ? -d0 / curvature : (d0 > 0.0 ? -0.1 : 0.1);
      step = std::clamp(step, -1.0, 1.0);
      bool lower = false;
      for (int32_t k = 0; k < 40 && !lower; ++k, step *= 0.5) {
        x = x0 + step;
        double f2 = 0.0, d2 = 0.0;
        eval(f2, d2);
        if (std::isfinite(f2) && f2 <= f0) {
          lower = true;
          f0 = f2;
          d0 = d2;
        }
      }
      if (!lower) {
        x = x0;
        break;
      }
      if (std::fabs(x - x0) < 1.0e-9) break;
    }
  }
}

}  // namespace

void EM(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
        std::span<const double> COV) {
  const int32_t NPAR = PARVAL.NFRCE;
  const Slots e = item_slots();
  CovCycle c;
  c.NITEM = DATDES.IVB;
  c.NPAT = std::max(DATDES.NNN, 0);
  c.D = std::max(FACINF.FACTORS, 1);
  c.NC = std::max(NCOVT, 0);
  c.NG = grid_points(RUNOPT.NQUAD, c.D);
  c.IY = IY;
  NITER = 0;

  // 1. Set-up: the grid with its product weights, the covariate rows
  // (values beyond COV count as not a number, as PFUNCSC reads them) and
  // the frequencies.
  const std::size_t np = std::size_t(c.NPAT), ng = std::size_t(std::max<int64_t>(c.NG, 0));
  c.nodes.resize(ng * std::size_t(c.D));
  c.WT.resize(ng);
  for (int64_t g = 0; g < c.NG; ++g) {
    std::span<int32_t> idx(c.nodes.data() + std::size_t(g) * std::size_t(c.D), std::size_t(c.D));
    QMULTIITER(int32_t(g + 1), idx);
    double w = 1.0;
    for (const int32_t q : idx) w *= QUADGR.QWGT[std::size_t(q - 1)];
    c.WT[std::size_t(g)] = w;
  }
  c.cov.assign(np * std::size_t(c.NC), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < np; ++i)
    for (std::size_t k = 0; k < std::size_t(c.NC); ++k)
      if (const std::size_t at = k * np + i; at < COV.size())
        c.cov[i * std::size_t(c.NC) + k] = COV[at];
  c.freq.resize(np);
  for (std::size_t i = 0; i < np; ++i) c.freq[i] = double(IY[std::size_t(c.NITEM) * np + i]);
  c.W.assign(np * ng, 0.0);
  std::vector<double> PW(np * ng);
  std::vector<double> Xold(X.begin(), X.begin() + std::max(NPAR, 0));
  std::vector<double> G(std::size_t(std::max(NPAR, 0)));
  ItemSolver S(e.total());
  double delta = 1000.0;
  const double tol = TECOPT.CONVCR > 0.0f ? double(TECOPT.CONVCR) : double(0.001f);
  double F = 1.0, Fprev = 0.0;
  bool F_current = false;  // F is the likelihood at X

  // 2. Start values, read as the optimizer vector.
  {
    std::vector<double> start(std::size_t(std::max(NPAR, 0)));
    for (int32_t i = 1; i <= NPAR; ++i)
      start[std::size_t(i - 1)] = RUNOPT.STATPRES == 1 ? PARVAL.FRCE[std::size_t(i - 1)] : 0.5;
    XTOXD(start, X);
  }

  // 3. Cycles.
  while (delta > tol) {
    if (NITER >= TECOPT.ITENOR) break;
    e_step(c, X, c.W);
    for (std::size_t i = 0; i < np; ++i)
      for (std::size_t g = 0; g < ng; ++g) PW[i * ng + g] = c.W[i * ng + g] * c.WT[g] * c.freq[i];
    for (int32_t j = 1; j <= c.NITEM; ++j) item_mstep(e, c, j, X, PW, S);
    subject_mstep(e, c, X, PW);
    ++NITER;
    F_current = false;
    if (TECOPT.CMETHOD == 2) {
      GIRTFCN(NPAR, X, F, IY, COV);
      F_current = true;
      em_cycle_line(NITER, " -2*Marginal Loglikelihood:", 2.0 * F);
      delta = std::fabs(F - Fprev);
      Fprev = F;
    } else if (TECOPT.CMETHOD == 3) {
      GIRTGDN(NPAR, X, G, IY, COV);
      delta = em_gradient_norm(G);
      em_cycle_line(NITER, " L2-Norm of MML's Gradient:", delta);
    } else {
      delta = em_largest_change(std::span<const double>(X).first(Xold.size()), Xold);
      em_cycle_line(NITER, "Maximum Free Parameter Change:", delta);
    }
  }

  // 4. End.
  if (!F_current) GIRTFCN(NPAR, X, F, IY, COV);
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;
  rt::write_list(rt::CONSOLE, {std::string_view("End of Estimation using EM")});
}

}  // namespace pellam
