// irt_psqp.cpp: MML estimation by sequential quadratic programming.
#include "estimation/irt_psqp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/verdict.h"
#include "estimation/lbfgsb.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "optim/psqp.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The one-group form serves one group on one dimension without covariates;
// several groups need the likelihood that rescales each group's grid.
bool one_group_form() { return FACINF.FACTORS == 1 && NCOVT == 0 && GRPCOM.NGRP == 1; }

// The codes of the free latent correlations, RPATMX((i-1)i/2 + j) for
// i = 2..FACTORS, j < i, each once.
std::vector<int32_t> correlation_codes() {
  std::vector<int32_t> codes;
  for (int32_t i = 2; i <= std::min(FACINF.FACTORS, int32_t(13)); ++i)
    for (int32_t j = 1; j < i; ++j) {
      const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + j - 1)];
      if (u >= 1 && std::find(codes.begin(), codes.end(), u) == codes.end()) codes.push_back(u);
    }
  return codes;
}

// The analytic gradients leave the means and SDs of groups 2.. and the
// latent correlations alone: their entries are central differences of the
// objective. (Forward differences, as in the gradient entry, err by about
// FDSTEP times the curvature, more than the solver's gradient tolerance, so
// it would end at the optimum on a failed search.)
template <class Objective>
void population_differences(std::span<const double> X, std::span<double> GF,
                            std::span<const int32_t> codes, Objective objective) {
  static std::vector<double> x;  // reused: no allocation once grown
  static std::vector<char> seen;
  x.assign(X.begin(), X.end());
  seen.assign(x.size() + 1, 0);
  for (const int32_t m : codes) {
    if (m <= 0 || std::size_t(m) > x.size() || std::size_t(m) > GF.size() ||
        seen[std::size_t(m)])
      continue;
    seen[std::size_t(m)] = 1;
    double& v = x[std::size_t(m - 1)];
    const double v0 = v;
    double Fp = 0.0, Fm = 0.0;
    v = v0 + FDSTEP;
    objective(x, Fp);
    v = v0 - FDSTEP;
    objective(x, Fm);
    GF[std::size_t(m - 1)] += (Fp - Fm) / (2.0 * FDSTEP);
    v = v0;
  }
}

}  // namespace

void OBJ(int32_t NF, std::span<const double> X, double& FF, std::span<const int32_t> IY,
         std::span<const double> COV) {
  if (one_group_form()) {
    GIRTFCN1(NF, X, FF, IY);
  } else if (FACINF.VARFORM == 0) {
    GIRTFCN(NF, X, FF, IY, COV);
  } else {
    GIRTFCNC(NF, X, FF, IY);
  }
}

void DOBJ(int32_t NF, std::span<const double> X, std::span<double> GF, std::span<const int32_t> IY,
          std::span<const double> COV) {
  if (one_group_form()) {
    GIRTGDN1(NF, X, GF, IY);
  } else if (FACINF.VARFORM == 0) {
    GIRTGDN(NF, X, GF, IY, COV);
    if (GRPCOM.NGRP != 1) {
      std::vector<int32_t> codes;
      for (int32_t g = 2; g <= std::min(GRPCOM.NGRP, int32_t(300)); ++g) {
        codes.push_back(GRPCOM.MEANCD[std::size_t(g - 1)]);
        codes.push_back(GRPCOM.SDCD[std::size_t(g - 1)]);
      }
      population_differences(X, GF, codes, [&](std::span<const double> x, double& F) {
        GIRTFCN(PARVAL.NFRCE, x, F, IY, COV);
      });
    }
  } else {
    // The correlations from the walk's posterior counts where they can;
    // the others by differences.
    std::vector<double>& post = GRID_SCRATCH.post;
    const CorrelationCodes analytic = analytic_correlation_codes(GF.size());
    GIRTGDNC(NF, X, GF, IY, analytic.n > 0 ? &post : nullptr);
    std::vector<int32_t> codes = correlation_codes();
    if (analytic.n > 0 && !post.empty()) {
      correlation_gradient(X, std::span<const double>(GRID_SCRATCH.W).first(post.size()), post,
                           analytic, GF);
      const auto end = analytic.code.begin() + analytic.n;
      std::erase_if(codes,
                    [&](int32_t m) { return std::find(analytic.code.begin(), end, m) != end; });
    }
    population_differences(X, GF, codes, [&](std::span<const double> x, double& F) {
      GIRTFCNC(PARVAL.NFRCE, x, F, IY);
    });
  }
}

void CON(int32_t, std::span<const double>, double&) {}
void DCON(int32_t, std::span<const double>, std::span<double>) {}
void FUN(int32_t N1, int32_t& N2, double V1, double& V2) {
  N2 = N1;
  V2 = V1;
}
void DFUN(int32_t N1, int32_t& N2, double V1, double& V2) {
  N2 = N1;
  V2 = V1;
}

void IRT_PSQP(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
              std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t NF = PARVAL.NFRCE;
  const std::size_t n = std::size_t(std::max(NF, 0));
  std::vector<int32_t> IX(n, 0), IPAR(6, 0), IC;
  std::vector<double> XL(n, 0.0), XU(n, 0.0), RPAR(5, 0.0), CL, CU;
  IPAR[0] = TECOPT.ITENOR;
  IPAR[5] = 1;
  // Steps of at most length 4: where the floor holds the extreme
  // categories, the likelihood is flat, and an unlimited step carries
  // thresholds and slopes far out into that flat region, where the line
  // search finds no descent.
  RPAR[0] = 4.0;
  const int32_t IPRNT = -2, NB = NF;
  // The lower asymptotes of every group's item rows keep the range of the
  // other estimators (end_point/bounds.h), from 0: a narrower range held
  // c where the likelihood still rises beyond it, short of the model's
  // maximum, and a later group's own asymptote unbounded could leave [0, 1).
  for (int32_t r = 1;
       r <= std::min(std::max(GRPCOM.NGRP, 1) * DATDES.IVB, PatternMatrixRecord::ROWS); ++r) {
    const int32_t u = PATTERN_MATRIX.at(r, 1);
    if (u < 1 || u > NF || IX[std::size_t(u - 1)] != 0) continue;
    XL[std::size_t(u - 1)] = ASYMPTOTE_LOW;
    XU[std::size_t(u - 1)] = ASYMPTOTE_HIGH;
    IX[std::size_t(u - 1)] = 3;
  }
  // Latent correlations stay inside (-1, 1), where the correlation matrix
  // of two dimensions is positive definite.
  if (FACINF.VARFORM != 0)
    for (const int32_t u : correlation_codes()) {
      if (u > NF || IX[std::size_t(u - 1)] != 0) continue;
      XL[std::size_t(u - 1)] = -CORRELATION_LIMIT;
      XU[std::size_t(u - 1)] = CORRELATION_LIMIT;
      IX[std::size_t(u - 1)] = 3;
    }
  // The start of L-BFGS-B (in the model form): given values or 0.2, graded
  // thresholds 0.2 apart, means 0 and SDs 1 of groups 2.., so no slope
  // starts where every slope's derivative vanishes. The standard
  // deviations stay at least 0.01 and each free graded threshold at least
  // 0.01 above the one before it and below the one after it: a simple
  // bound next to a fixed threshold, else a linear constraint X(v) - X(u)
  // >= 0.01 (ordered categories).
  {
    OptimizerSpace space;
    optimizer_space(X, space);
  }
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    const int32_t sd = GRPCOM.SDCD[std::size_t(g - 1)];
    if (sd < 1 || sd > NF || IX[std::size_t(sd - 1)] != 0) continue;
    XL[std::size_t(sd - 1)] = double(0.01f);
    IX[std::size_t(sd - 1)] = 1;
  }
  std::vector<std::array<int32_t, 2>> order;  // (u, v): X(v) - X(u) >= 0.01
  const int32_t top = std::min(RUNOPT.MAXCAT + 2, PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g)
    for (int32_t j = 1; j <= std::min(DATDES.IVB, ItemCategoryTable::ITEMS); ++j) {
      if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4) continue;
      const int32_t r = (g - 1) * DATDES.IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      const int32_t last = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] + 1, top);
      for (int32_t s = 4; s <= last; ++s) {
        const int32_t v = PATTERN_MATRIX.at(r, s), u = PATTERN_MATRIX.at(r, s - 1);
        if (u >= 1 && u <= NF && v <= 0) {
          // A free threshold below a fixed one: at least 0.01 below it.
          const double w = v == 0    ? 0.0
                           : v == -1 ? 1.0
                                     : PARVAL.FXCE[std::size_t(std::min(-v - 2, 599))];
          const std::size_t e = std::size_t(u - 1);
          if (IX[e] == 0 || IX[e] == 1 || IX[e] == 2) {
            XU[e] = IX[e] == 2 ? std::min(XU[e], w - double(0.01f)) : w - double(0.01f);
            IX[e] = IX[e] == 1 ? 3 : 2;
          }
          continue;
        }
        if (v < 1 || v > NF || u == v) continue;
        if (u >= 1 && u <= NF) {
          const std::array<int32_t, 2> c{u, v};
          if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
        } else if (const std::size_t e = std::size_t(v - 1);
                   u <= 0 && (IX[e] == 0 || IX[e] == 1 || IX[e] == 2)) {
          const double p = u == 0    ? 0.0
                           : u == -1 ? 1.0
                                     : PARVAL.FXCE[std::size_t(std::min(-u - 2, 599))];
          XL[e] = IX[e] == 1 ? std::max(XL[e], p + double(0.01f)) : p + double(0.01f);
          IX[e] = IX[e] == 2 ? 3 : 1;
        }
      }
    }
  const int32_t NC = int32_t(order.size());
  std::vector<double> CF(std::size_t(NC) + 1, 0.0);
  IC.assign(std::size_t(NC), 1);
  CL.assign(std::size_t(NC), double(0.01f));
  CU.assign(std::size_t(NC), 0.0);

  SqpProblem prob;
  prob.OBJ = [&](int32_t nf, cdvec x, double& ff) { OBJ(nf, x, ff, IY, COV); };
  prob.DOBJ = [&](int32_t nf, cdvec x, dvec gf) { DOBJ(nf, x, gf, IY, COV); };
  prob.CON = [&](int32_t, int32_t kc, cdvec x, double& fc) {
    const auto& c = order[std::size_t(kc - 1)];
    fc = x[std::size_t(c[1] - 1)] - x[std::size_t(c[0] - 1)];
  };
  prob.DCON = [&](int32_t nf, int32_t kc, cdvec, dvec gc) {
    const auto& c = order[std::size_t(kc - 1)];
    std::fill(gc.begin(), gc.begin() + nf, 0.0);
    gc[std::size_t(c[1] - 1)] = 1.0;
    gc[std::size_t(c[0] - 1)] = -1.0;
  };
  // Where items answered in one category leave the likelihood without a
  // maximum (one_category_parameters): the stop once only their parameters
  // still move, the last iteration's gain of -2 log L below SETTLED_GAIN
  // and the gradient of every other entry, less what a bound holds, within
  // half the end-point verdict's tolerance (as L-BFGS-B's bound).
  const std::vector<char> alike = one_category_parameters(IY, DATDES.NNN, DATDES.IVB, NF);
  if (!alike.empty()) {
    const double bound = 0.5 * GRADIENT_TOLERANCE *
                         std::sqrt(std::max(table_cases(IY, DATDES.NNN, DATDES.IVB), 1.0));
    // (The solver marks its active bounds in IX as it goes: the kinds are
    // those given.)
    prob.STOP = [&, bound, kind = IX, last = HUGE_VAL](int32_t, cdvec x, double f,
                                                       cdvec gf) mutable {
      const double gain = 2.0 * (last - f);
      last = f;
      if (!(gain < SETTLED_GAIN)) return false;
      for (std::size_t i = 0; i < n; ++i) {
        if (alike[i]) continue;
        double g = gf[i];
        const int32_t k = kind[i];
        if ((k == 1 || k == 3) && x[i] <= XL[i] && g > 0.0) g = 0.0;
        if ((k == 2 || k == 3) && x[i] >= XU[i] && g < 0.0) g = 0.0;
        if (!(std::abs(g) <= bound)) return false;
      }
      return true;
    };
  }
  double F = 0.0, GMAX = 0.0, CMAX = 0.0;
  int32_t ITERM = 0;
  if (TECOPT.ITENOR <= 0) {
    // ITER=0 asks for no iteration (the solver would take a limit of 0 for
    // its default): the start point ends at the limit.
    OBJ(NF, X.first(n), F, IY, COV);
    SQPSTA = Sqpsta{};
    SQPSTA.NFV = 1;
    ITERM = 11;
  } else {
    PSQPN(NF, NB, NC, X.first(n), IX, XL, XU, CF, IC, CL, CU, IPAR, RPAR, F, GMAX, CMAX, IPRNT,
          ITERM, prob);
  }
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;
  NITER = SQPSTA.NIT;
  const int32_t nsucc = (ITERM > 0 && ITERM < 9) ? 1 : 0;
  // A small change of X, of F or a small gradient is convergence; an
  // objective driven below -1e60, a limit or a failed restart is not. A
  // restart after a line search that found no lower point is the usual end
  // at a maximum, where no step lowers F in its last digits: the end
  // point's own test (end_point/verdict.h) decides it.
  SOLVER_END = SolverEnd{};
  if (ITERM != 1 && ITERM != 2 && ITERM != 4) {
    SOLVER_END.converged = 0;
    SOLVER_END.no_descent = (ITERM >= -10 && ITERM <= -6) ? 1 : 0;
    SOLVER_END.reason = ITERM == 3    ? "THE OBJECTIVE FELL BELOW -1E60"
                        : ITERM == 11 ? "ITERATION LIMIT REACHED"
                        : ITERM == 12 ? "FUNCTION EVALUATION LIMIT REACHED"
                        : ITERM == 13 ? "ONLY ITEMS ANSWERED IN ONE CATEGORY MOVE"
                        : ITERM <= -11
                            ? "THE QUADRATIC SUBPROBLEM FAILED"
                            : "LINE SEARCH FAILED (TERMINATION CODE " + std::to_string(ITERM) + ")";
  }
  rt::write(rt::CONSOLE, "(' NITER =',I5,3X,' NFVAL =',I5,3X,' NSUCC =',I5)",
            {SQPSTA.NIT, SQPSTA.NFV, nsucc});
}

}  // namespace pellam
