// em.cpp: the EM model check and the choice of the EM variant (see em.h).
#include "estimation/em.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "estimation/em1.h"
#include "estimation/em_cov.h"
#include "estimation/em_m.h"
#include "estimation/em_q.h"
#include "estimation/end_point/verdict.h"
#include "likelihood/latent_weights.h"
#include "likelihood/prob_arrays.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A refusal's reason goes to the window and to the listing.
int32_t fail(std::string_view line) {
  rt::write_list(rt::CONSOLE, {line});
  rt::write_list(UNIT_LISTING, {line});
  return 1;
}

bool refuse(std::string_view line) {
  fail(line);
  return false;
}

// EM1, EM_M and EM with covariates end with the likelihood at their end
// point X (FVAL(1)) as GIRTFCNALL gives it there, from their last E-step or
// a walk: the end-point test takes it instead of walking again. (EMQ's
// walk is GIRTFCN's, which the end-point test does not walk on a grid of
// several dimensions.)
void leave_end_point(std::span<const double> X, std::span<const double> FVAL,
                     std::span<const int32_t> IY, std::span<const double> COV) {
  const std::size_t n = std::size_t(std::max(PARVAL.NFRCE, 0));
  if (X.size() < n || !std::isfinite(FVAL[0])) return;
  END_POINT_WALK = EndPointWalk{std::vector<double>(X.begin(), X.begin() + std::ptrdiff_t(n)),
                                {}, FVAL[0], IY.data(), IY.size(), COV.data(), COV.size()};
}

}  // namespace

int32_t HASCONSTRAINTS() {
  std::vector<int32_t> seen(std::size_t(Parmap::PARAMS) + 1, 0);
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    for (int32_t j = 1; j <= DATDES.IVB; ++j) {
      const int32_t r = (g - 1) * DATDES.IVB + j;
      if (r > PatternMatrixRecord::ROWS) return 0;
      for (int32_t s = 1; s <= R; ++s) {
        const int32_t c = PATTERN_MATRIX.at(r, s);
        if (c < 1 || c > Parmap::PARAMS) continue;
        if (++seen[std::size_t(c)] > 1) return 1;
      }
    }
  }
  return 0;
}

int32_t GEMCHECK() {
  // The EM cycles estimate one group: with several, every later group's
  // items would keep their start values. The model is refused before any
  // cycle, on the window and the listing, and counted as a model error so
  // that the run ends with the error summary.
  if (GRPCOM.NGRP > 1) {
    const std::string_view line = "EM only supports single group model only!";
    rt::write(UNIT_LISTING, "(/' *** ERROR *** ',A)", {line});
    RUNOPT.ERRCODE += 1;
    rt::write_list(rt::CONSOLE, {line});
    return 1;
  }
  // EM's M-steps fit each item's parameters on their own: a parameter that
  // several items or slots share (the 1PL's common slope, the rating
  // scale's thresholds, an equality of CONSTRAINTS) has no M-step. The
  // direct methods estimate such models; the line names them.
  if (HASCONSTRAINTS() != 0)
    return fail(
        "EM ESTIMATES NO PARAMETERS SHARED BY ITEMS (1PL, RATING SCALE, EQUAL PARAMETERS): "
        "USE OPT=1, 3 OR 7");
  return 0;
}

namespace {

bool run_em_variant(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                    std::span<const int32_t> IY, std::span<const double> COV) {
  if (FACINF.FACTORS == 1 && NCOVT == 0 && MLRCOM.BSP == 0) {
    EM1(X, FVAL, NITER, IY, COV);
    leave_end_point(X, FVAL, IY, COV);
    return true;
  }
  // Adaptive quadrature moves one grid by the patterns' posterior moments
  // and weights it by the standard normal: it has no M-step of a latent
  // correlation and no correlated density (a free correlation stayed at its
  // start, 13984.708 where the maximum is 13982.424). Nor could a grid moved
  // so carry one: the end-point test, the standard errors, the scores and
  // the fit statistics all integrate over the fixed product grid, and a
  // maximum of another quadrature would fail their test there. Correlated
  // traits keep EM's fixed product grid, as one dimension does, and the
  // run says so on the listing and on the window (the note once, not again
  // when the run goes on from an end point).
  const bool correlated = FACINF.VARFORM != 0 && FACINF.FACTORS > 1;
  if (TECOPT.ADAPTIVE == 1 && correlated && NCOVT == 0 && !GO_ON) {
    rt::write(UNIT_LISTING,
              "(/' *** NOTE *** ADAPTIVE=YES: THE LATENT CORRELATIONS ARE ESTIMATED BY EM ON',"
              "' THE FIXED PRODUCT GRID;'/15X,'ADAPTIVE QUADRATURE HAS NO CORRELATED DENSITY.')");
    rt::write_list(rt::CONSOLE,
                   {std::string_view("ADAPTIVE=YES: the latent correlations are estimated by EM "
                                     "on the fixed product grid (no adaptive quadrature)")});
  }
  if (TECOPT.ADAPTIVE == 1 && !correlated) {
    if (NCOVT != 0)
      return refuse("EMQ estimation (adaptive quadrature) is not available in this version!");
    return EMQ(X, FVAL, NITER, IY, COV);
  }
  if (NCOVT == 0) {
    // No step of the cycle sets the grid weights of a Ramsay curve on
    // several dimensions, and the correlation factor assumes every
    // correlation free: such models are refused before any cycle.
    if (MLRCOM.BSP > 0 && FACINF.FACTORS > 1)
      return refuse("EM_M estimation: a Ramsay curve needs a single latent dimension!");
    if (FACINF.VARFORM != 0 && FACINF.FACTORS > 1) {
      int32_t free = 0, fixed = 0;
      for (int32_t a = 2; a <= FACINF.FACTORS; ++a)
        for (int32_t j = 1; j < a; ++j) {
          const std::size_t k = std::size_t(a * (a - 1) / 2 + j - 1);
          (k < PATTERN_MATRIX.RPATMX.size() && PATTERN_MATRIX.RPATMX[k] >= 1 ? free : fixed) += 1;
        }
      if (free > 0 && fixed > 0)
        return refuse(
            "EM_M estimation: latent correlations must be all free when any is estimated!");
    }
    // Correlations that are all fixed never change: when they form no
    // correlation matrix, no cycle could weight the grid. (Free ones are
    // estimated through a triangular factor and always form one.)
    if (FACINF.VARFORM != 0 && FACINF.FACTORS > 1) {
      bool any_free = false;
      for (int32_t a = 2; a <= FACINF.FACTORS; ++a)
        for (int32_t j = 1; j < a; ++j)
          any_free = any_free || PATTERN_MATRIX.RPATMX[std::size_t(a * (a - 1) / 2 + j - 1)] >= 1;
      if (!any_free && fill_corrm(X) != 0)
        return refuse("EM_M estimation: the latent correlation matrix is not positive definite!");
    }
    EM_M(X, FVAL, NITER, IY, COV);
    leave_end_point(X, FVAL, IY, COV);
    return true;
  }
  // Covariates: the likelihood of the check (GIRTFCN) weights the grid by
  // the standard normal only, so a correlated or Ramsay-curve density is
  // refused here as the model check refuses it.
  if (FACINF.VARFORM != 0 || MLRCOM.BSP != 0)
    return refuse("Correlated or Ramsay Curve Model doesn't support covariates!");
  EM(X, FVAL, NITER, IY, COV);
  leave_end_point(X, FVAL, IY, COV);
  return true;
}

}  // namespace

bool run_em(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
            std::span<const int32_t> IY, std::span<const double> COV) {
  NITER = 0;
  END_POINT_WALK = EndPointWalk{};
  if (!run_em_variant(X, FVAL, NITER, IY, COV)) return false;
  if (NITER >= TECOPT.ITENOR) SOLVER_END.converged = 0;
  return true;
}

}  // namespace pellam
