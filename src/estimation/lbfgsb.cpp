// lbfgsb.cpp: the direct L-BFGS-B estimation (see lbfgsb.h).
#include "estimation/lbfgsb.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/verdict.h"
#include "estimation/xtoxd.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "model/rcurve.h"
#include "optim/setulb.h"
#include "optim/taskword.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double LOW = double(0.01f);
constexpr double START = 0.2;
// The solver's tolerances, on the mean of -log L per case (see LBFGSB).
constexpr double FACTR = 1.0E7;
constexpr double PGTOL = 1.0E-5;
// The stop of a run whose likelihood no longer improves: STALL iterations
// in a row whose decrease of F is below FACTR's relative test and below
// STALL_DECREASE (a twentieth of the decrease of -2 log L that the end
// point's probes count), whatever the gradient; the end point's own test
// then decides. STALL_WORD is the driver's word for that stop.
constexpr int32_t STALL = 3;
constexpr double STALL_DECREASE = 0.025 * PROBE_TOLERANCE;
constexpr const char* STALL_WORD = "STOP: NO RELATIVE REDUCTION OF F ABOVE FACTR*EPSMCH";
// The driver's word for the stop where only the parameters of items
// answered in one category still move.
constexpr const char* SETTLED_WORD = "STOP: ONLY ITEMS ANSWERED IN ONE CATEGORY MOVE";

int32_t row_of(int32_t g, int32_t j) { return (g - 1) * DATDES.IVB + j; }


// The solver's scale of each optimizer entry (the solver works on the
// entry times its scale): 1, but for the effect gamma of a subject covariate
// w, which joins the slope of every item, (a_j + gamma w) theta: its
// curvature is about J mean(w^2) times an item slope's (J items, the mean
// over the cases), some hundreds of times for a covariate of a few units.
// L-BFGS-B's few correction pairs and its one initial scaling cannot span
// that together with an item answered in one category, whose curvature
// falls towards 0 as it runs off: the steps shrink in every entry and the
// effect's gradient swings about 0 far above the stop's bound. The scale
// sqrt(J mean(w^2)) gives the effect a slope's curvature.
std::vector<double> solver_scales(std::span<const int32_t> IY, std::span<const double> COV,
                                  int32_t N) {
  std::vector<double> scale(std::size_t(std::max(N, 0)), 1.0);
  const int32_t NROW = DATDES.NNN, IVB = DATDES.IVB;
  const int32_t NI = std::clamp(COVCOM.NICOVT, int32_t(0), int32_t(10));
  const int32_t NS = std::clamp(COVCOM.NSCOVT, int32_t(0), int32_t(10));
  const std::size_t freq = std::size_t(std::max(IVB, 0)) * std::size_t(std::max(NROW, 0));
  for (int32_t q = 1; q <= NS; ++q) {
    const int32_t u = COVCOM.SCCODE[std::size_t(q - 1)];
    if (u < 1 || u > N) continue;
    const std::size_t column = std::size_t(NI + q - 1) * std::size_t(NROW);
    double cases = 0.0, squares = 0.0;
    for (int32_t p = 0; p < NROW && freq + std::size_t(p) < IY.size() &&
                        column + std::size_t(p) < COV.size();
         ++p) {
      const double f = std::max(IY[freq + std::size_t(p)], 0), w = COV[column + std::size_t(p)];
      if (!(f > 0.0) || !std::isfinite(w)) continue;
      cases += f;
      squares += f * w * w;
    }
    if (!(cases > 0.0)) continue;
    const double s = std::sqrt(double(IVB) * squares / cases);
    if (s > 0.0 && std::isfinite(s)) scale[std::size_t(u - 1)] = s;
  }
  return scale;
}

void allocation_failure(const char* what, int64_t NG) {
  rt::write_list(rt::CONSOLE, {std::string_view(what), int32_t(std::min<int64_t>(NG, INT32_MAX))});
  rt::stop(1, what);
}

}  // namespace

double failed_trial_value(double F_base, std::span<const double> G_base,
                          std::span<const double> OPT_base, std::span<const double> OPT) {
  double promised = 0.0;
  const std::size_t n = std::min({G_base.size(), OPT_base.size(), OPT.size()});
  for (std::size_t i = 0; i < n; ++i) promised += G_base[i] * (OPT[i] - OPT_base[i]);
  return F_base + std::max(std::fabs(promised), 1.0e-8 * std::max(1.0, std::fabs(F_base)));
}

void optimizer_space(std::span<double> X, OptimizerSpace& space) {
  const int32_t N = PARVAL.NFRCE;
  const int32_t IVB = DATDES.IVB;
  const int32_t MAXCAT = RUNOPT.MAXCAT;
  const std::size_t n = std::size_t(std::max(N, 0));
  space.OPT.assign(n, 0.0);
  space.L.assign(n, 0.0);
  space.U.assign(n, 0.0);
  space.NBD.assign(n, 0);
  std::vector<double>& OPT = space.OPT;
  std::vector<double>& L = space.L;
  std::vector<double>& U = space.U;
  std::vector<int32_t>& NBD = space.NBD;
  const auto free_code = [&](int32_t u) { return u >= 1 && u <= N; };

  // 1. Bounds.
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t r = row_of(g, j);
      for (int32_t s = 1; s <= std::min(MAXCAT + 2, PatternMatrixRecord::SLOTS); ++s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (!free_code(u) || NBD[std::size_t(u - 1)] != 0) continue;
        if (s == 1) {
          // The asymptote's range reaches 0: a floor above it would stop
          // the 3PL short of its maximum where c tends to 0.
          L[std::size_t(u - 1)] = ASYMPTOTE_LOW;
          U[std::size_t(u - 1)] = ASYMPTOTE_HIGH;
          NBD[std::size_t(u - 1)] = 2;
        }
      }
    }
    const int32_t sd = GRPCOM.SDCD[std::size_t(g - 1)];
    if (free_code(sd)) {
      L[std::size_t(sd - 1)] = LOW;
      NBD[std::size_t(sd - 1)] = 1;
    }
  }
  // The graded thresholds, kept in order against their neighbours
  // (threshold_plan).
  for (const ThresholdStep& S : threshold_plan().steps)
    if (free_code(S.v))
      threshold_bounds(S, L[std::size_t(S.v - 1)], U[std::size_t(S.v - 1)],
                       NBD[std::size_t(S.v - 1)]);
  // Multilevel: the level-1 residual scale and the level-2 scales are kept
  // positive.
  const bool multilevel = MLRCOM.MLFLAG == 1;
  const int32_t NMLB = multilevel ? std::clamp(MLRCOM.MLSIZE1, int32_t(0), int32_t(13)) : 0;
  const int32_t NMLG =
      multilevel ? std::clamp(MLRCOM.MLSIZE2, int32_t(0), PatternMatrixRecord::SLOTS) : 0;
  const auto scale_code = [](int32_t i) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)];
  };
  const auto lower_bound = [&](int32_t u) {
    if (!free_code(u)) return;
    L[std::size_t(u - 1)] = LOW;
    NBD[std::size_t(u - 1)] = 1;
  };
  if (multilevel) {
    lower_bound(D1CODE);
    for (int32_t i = 1; i <= NMLB; ++i) lower_bound(scale_code(i));
  }
  // The latent variances freed in VARIANCES stay positive.
  const int32_t D = std::clamp(FACINF.FACTORS, int32_t(0), int32_t(13));
  const bool variances = !multilevel && FACINF.VARFORM != 0;
  if (variances)
    for (int32_t i = 1; i <= D; ++i) lower_bound(scale_code(i));

  // 2. Start values (or X as given, going on from a point the end-point
  // test left: the optimizer vector from the model vector, graded
  // increments from its thresholds and the factor entries of the latent
  // correlations from its covariances).
  const bool given = GO_ON;
  for (int32_t i = 1; i <= N; ++i) {
    const double v = given                     ? X[std::size_t(i - 1)]
                     : RUNOPT.STATPRES == 1 ? PARVAL.FRCE[std::size_t(i - 1)]
                                            : START;
    OPT[std::size_t(i - 1)] = X[std::size_t(i - 1)] = v;
  }
  // The statements' item starts, within the range from which an estimator
  // moves (item_starts).
  if (!given && RUNOPT.STATPRES == 1 && N > 0) {
    item_starts(X.first(n));
    std::copy(X.begin(), X.begin() + std::ptrdiff_t(n), OPT.begin());
  }
  for (int32_t g = 2; g <= GRPCOM.NGRP && !given; ++g) {
    const int32_t mc = GRPCOM.MEANCD[std::size_t(g - 1)], sc = GRPCOM.SDCD[std::size_t(g - 1)];
    if (free_code(mc)) OPT[std::size_t(mc - 1)] = X[std::size_t(mc - 1)] = 0.0;
    if (free_code(sc)) OPT[std::size_t(sc - 1)] = X[std::size_t(sc - 1)] = 1.0;
  }
  // The graded thresholds: from given values (the statements' starts, a
  // point going on) their entries, a threshold outside the room its
  // neighbours leave moved into it; else 0.2 apart, those between two
  // neighbours spread evenly between them.
  if (RUNOPT.STATPRES == 1 || given) {
    thresholds_to_optimizer(X.first(n), OPT);
  } else {
    for (const ThresholdStep& S : threshold_plan().steps) {
      if (!free_code(S.v)) continue;
      const std::size_t e = std::size_t(S.v - 1);
      OPT[e] = threshold_start(S, OPT[e]);
      X[e] = threshold_value(S, OPT[e], X);
    }
  }
  if (variances && given && GRPCOM.NGRP == 1 && D >= 2) latent_factor(X, D, OPT);
  // A latent variance starts where its VARIANCES statement puts it (moved
  // into the range of latent_variance_start), and so does a covariance,
  // where with the variances' starts it makes a covariance matrix (a
  // correlation near +-1 moved off it: latent_start).
  if (variances && !given)
    for (int32_t i = 1; i <= D; ++i) {
      const int32_t u = scale_code(i);
      if (!free_code(u)) continue;
      const double written = PARVAL.FRCE[std::size_t(u - 1)];
      const double v = latent_variance_start(written);
      OPT[std::size_t(u - 1)] = X[std::size_t(u - 1)] = v;
      if (v != written && !std::isnan(written)) note_moved_start(i, 0, written, v);
    }
  if (variances && !given && GRPCOM.NGRP == 1 && D >= 2) latent_start(X, OPT);
  if (multilevel && !given) {
    const auto start = [&](int32_t u, double v) {
      if (free_code(u)) OPT[std::size_t(u - 1)] = X[std::size_t(u - 1)] = v;
    };
    for (int32_t i = 1; i <= NMLB; ++i)
      for (int32_t t = 1; t <= NMLG; ++t) start(PATTERN_MATRIX.at(500 + i, t), 0.0);
    start(D1CODE, 1.0);
    for (int32_t i = 1; i <= NMLB; ++i) start(scale_code(i), 1.0);
    // A VARIANCES section's starts of the random parts (multilevel_start).
    if (FACINF.VARFORM != 0) multilevel_start(X, OPT);
  }
  // The entries of the latent correlations' factor stay within the limit
  // that holds each correlation within CORRELATION_LIMIT (bounds.h) where
  // the estimator goes on from an end point: there a correlation may lie
  // at the limit (the end-point test puts one that lies beyond it on it,
  // bounded_correlations). From the start the problem stays unbounded in
  // them, the solver's path as it was (a bound, however far, makes
  // L-BFGS-B's problem a constrained one, which takes other steps).
  space.factor.assign(n, 0);
  if (given && variances && GRPCOM.NGRP == 1 && D >= 2 && correlated_traits())
    for (int32_t i = 2; i <= D; ++i)
      for (int32_t k = 1; k < i; ++k) {
        const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
        if (!free_code(u)) continue;
        const std::size_t e = std::size_t(u - 1);
        L[e] = -CORRELATION_FACTOR_LIMIT;
        U[e] = CORRELATION_FACTOR_LIMIT;
        NBD[e] = 2;
        OPT[e] = std::clamp(OPT[e], L[e], U[e]);
        space.factor[e] = 1;
      }
  space.graded = !threshold_plan().steps.empty();
  space.latent.clear();
  if (variances && GRPCOM.NGRP == 1 && D >= 2)
    for (int32_t i = 1; i <= D; ++i)
      for (int32_t k = 1; k <= i; ++k) {
        const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
        if (free_code(u) && std::find(space.latent.begin(), space.latent.end(), u) ==
                                space.latent.end())
          space.latent.push_back(u);
      }
}

void optimizer_gradient(const OptimizerSpace& space, std::span<const double> OPT,
                        std::span<const double> Gm, std::span<double> G) {
  std::copy_n(Gm.begin(), std::min(Gm.size(), G.size()), G.begin());
  if (space.graded) {
    // The thresholds' share, through their map (threshold_plan); only the
    // shares of the room between two neighbours read the model vector.
    const auto& steps = threshold_plan().steps;
    const bool shares = std::any_of(steps.begin(), steps.end(), [](const ThresholdStep& S) {
      return S.kind == ThresholdStep::BETWEEN;
    });
    if (shares) {
      space.model.resize(OPT.size());
      XTOXD(OPT, space.model);
    }
    thresholds_gradient(OPT, shares ? std::span<const double>(space.model) : OPT, G);
  }
  if (space.latent.empty() || OPT.size() < space.OPT.size()) return;
  // Each model entry of the latent matrix depends on several optimizer
  // entries (a covariance on its correlation's entries and on its two
  // variances): the chain rule through XTOXD, whose derivatives central
  // differences give to rounding (the map is a few products and roots).
  const std::size_t n = space.OPT.size();
  space.step.assign(OPT.begin(), OPT.begin() + std::ptrdiff_t(n));
  space.plus.resize(n);
  space.minus.resize(n);
  for (const int32_t u : space.latent) {
    const std::size_t i = std::size_t(u - 1);
    if (i >= G.size()) continue;
    const double o = space.step[i], h = 1.0e-6 * std::max(1.0, std::fabs(o));
    space.step[i] = o + h;
    XTOXD(space.step, space.plus);
    space.step[i] = o - h;
    XTOXD(space.step, space.minus);
    space.step[i] = o;
    double sum = 0.0;
    for (const int32_t v : space.latent) {
      const std::size_t k = std::size_t(v - 1);
      sum += Gm[k] * (space.plus[k] - space.minus[k]) / (2.0 * h);
    }
    G[i] = sum;
  }
}

[[gnu::noinline]] bool em_iteration_stops(double F, std::span<const double> X) {
  ITERATION_VALUES->push_back(F);
  return ITERATION_STOP != nullptr && (*ITERATION_STOP)(*ITERATION_VALUES, X);
}

void LBFGSB(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
            std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t N = PARVAL.NFRCE;
  const int32_t M = 5;
  const int32_t IVB = DATDES.IVB;
  const int32_t MAXCAT = RUNOPT.MAXCAT;
  const std::size_t n = std::size_t(std::max(N, 0));
  std::vector<double> OPT(n, 0.0), L(n, 0.0), U(n, 0.0), G(n, 0.0), Gm(n, 0.0);
  std::vector<int32_t> NBD(n, 0), IWA(3 * n, 0);
  std::vector<double> WA(std::size_t(std::max<int64_t>(setulb_work_size(N, M), 0)), 0.0);
  std::string TASK, CSAVE;
  bool LSAVE[4] = {};
  int32_t ISAVE[44] = {};
  double DSAVE[29] = {};
  const auto free_code = [&](int32_t u) { return u >= 1 && u <= N; };
  SOLVER_END = SolverEnd{};
  END_POINT_WALK = EndPointWalk{};

  // 1-2. Bounds and start values.
  OptimizerSpace space;
  optimizer_space(X, space);
  OPT = space.OPT;
  L = space.L;
  U = space.U;
  NBD = space.NBD;
  if (GO_ON)
    for (const int32_t u : HELD_CODES)
      if (free_code(u)) {
        L[std::size_t(u - 1)] = U[std::size_t(u - 1)] = OPT[std::size_t(u - 1)];
        NBD[std::size_t(u - 1)] = 2;
      }
  // The solver's vector and bounds: the optimizer's times solver_scales.
  // Without a subject covariate every scale is 1 and the solver works on
  // OPT itself.
  const std::vector<double> solver_scale = solver_scales(IY, COV, N);
  const bool scaled =
      std::any_of(solver_scale.begin(), solver_scale.end(), [](double s) { return s != 1.0; });
  std::vector<double> Z, LZ, UZ;
  if (scaled) {
    Z.resize(n);
    LZ.resize(n);
    UZ.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      Z[i] = OPT[i] * solver_scale[i];
      LZ[i] = L[i] * solver_scale[i];
      UZ[i] = U[i] * solver_scale[i];
    }
  }
  const bool multilevel = MLRCOM.MLFLAG == 1;
  const int32_t NMLB = multilevel ? std::clamp(MLRCOM.MLSIZE1, int32_t(0), int32_t(13)) : 0;
  // The level-2 correlations, which the gradient entry leaves to its caller:
  // forward differences of the multilevel likelihood in the optimizer vector.
  std::vector<int32_t> level2_correlations;
  for (int32_t i = 2; i <= NMLB; ++i)
    for (int32_t k = 1; k < i; ++k) {
      const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
      if (free_code(u)) level2_correlations.push_back(u);
    }

  // 3. The probability tables.
  const bool tabled = NCOVT == 0 && MLRCOM.MLFLAG == 0;
  // The one-dimensional one-group model is evaluated by GIRTFCN1 and
  // GIRTGDN1, which tabulate their own probabilities: farray and garray
  // are not read and need not be rebuilt at every evaluation.
  const bool fast_path = GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0 &&
                         MLRCOM.BSP == 0 && NCOVT == 0 && MLRCOM.MLFLAG != 1;
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  const int64_t points = tabled ? NG : 1;
  const int64_t NR = int64_t(IVB) * std::max(GRPCOM.NGRP, 1);
  ProbArray farray, garray;
  if (NG < 1 || !size_prob_array(farray, 0, NR, 0, MAXCAT, points))
    allocation_failure("error: couldn't allocate memory for farray:", NG);
  if (!size_prob_array(garray, 1, NR, regular_slots(), MAXCAT, points))
    allocation_failure("error: couldn't allocate memory for garray:", NG);

  // 4. Iterations. A model without free parameters has nothing to
  // estimate (the solver would refuse N = 0 before any evaluation): its
  // likelihood is evaluated once at the fixed values.
  set_word(TASK, "START");
  NITER = 0;
  double F = 0.0;
  if (N < 1) {
    if (tabled) MAKEFARRAY(N, X, IY, farray);
    GIRTFCNALL(N, X, F, IY, COV, farray);
    FVAL[0] = F;
    FVAL[1] = 2.0 * F;
    rt::write_list(rt::CONSOLE, {std::string_view("End of Estimation using General Optimizer")});
    return;
  }
  // The stop. The solver works on the mean of -log L per case, measured
  // from its value at the start point: it is handed (F - F0) / W and G / W,
  // W the number of cases (the sum of the pattern frequencies), so that the
  // tests mean the same whatever the number of cases.
  //  - PGTOL bounds the mean gradient per case, which sets how far the
  //    estimates are from the maximum (the curvature of F grows with W as
  //    the gradient does; a bound on G itself would ask for ever more digits
  //    of F as W grows). The solver applies it, capped at gradient_bound,
  //    half the tolerance of the verdict on the end point (end_point/tolerances.h:
  //    GRADIENT_TOLERANCE times the square root of W, on the model gradient,
  //    of which a graded threshold's entry is the difference of two entries
  //    here), so that the end point passes the verdict; the cap rules from
  //    about 250000 cases on.
  //  - FACTR compares an iteration's decrease with the part of F gained since
  //    the start, not with the level of F, which is mostly the entropy of the
  //    data's own patterns and grows with the number of items (measured
  //    against it, a long test would stop further from its maximum). This
  //    test is made here after each iteration, by the solver's formula, and
  //    ends the run only where the gradient is within gradient_bound, for a
  //    short step alone does not make a maximum; the solver itself gets
  //    FACTR 0 and so stops of itself only where F no longer decreases.
  // After the first step the solver's matrices follow the scale of F, so the
  // iterates are those of the unscaled problem; the first step, whose length
  // the scale of the gradient sets where bounds are in reach, is the same
  // for any number of cases. F and G stay unscaled here, for the window, the
  // report and the failed trial points.
  const double W = std::max(table_cases(IY, DATDES.NNN, IVB), 1.0);
  const double gradient_bound = 0.5 * GRADIENT_TOLERANCE * std::sqrt(W) * GRADIENT_SHARE;
  const double pgtol = std::min(PGTOL, gradient_bound / W);
  const double reltol = FACTR * DPMEPS();
  // The latent variances and covariances of the model (space.latent) are
  // not the solver's entries, whose gradient is theirs times the Jacobian
  // of XTOXD: near a correlation of 1 that Jacobian is small, and an
  // optimizer gradient within its bound leaves a model gradient entry far
  // above the verdict's tolerance. Their gradient tests also bound the
  // model entries (latent_gradient_max); the solver's own test, on its
  // entries alone, is made here with them. So it is where the solver's
  // entries are scaled (solver_scales): its test would bound the gradient
  // of a scaled entry by its scale times the bound.
  const bool latent = !space.latent.empty();
  const double solver_pgtol = latent || scaled ? 0.0 : pgtol;
  double F0 = 0.0;  // F at the start point, once it is known and finite
  double Fs = 0.0;  // (F - F0) / W, the value handed to the solver
  std::vector<double> Gs(n, 0.0);  // G / W
  const auto solver_step = [&] {
    Fs = (F - F0) / W;
    for (std::size_t i = 0; i < n; ++i) Gs[i] = G[i] / W;
    if (!scaled) {
      SETULB(N, M, OPT, L, U, NBD, Fs, Gs, 0.0, solver_pgtol, WA, IWA, TASK, -1, CSAVE, LSAVE,
             ISAVE, DSAVE);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) Gs[i] /= solver_scale[i];
    SETULB(N, M, Z, LZ, UZ, NBD, Fs, Gs, 0.0, solver_pgtol, WA, IWA, TASK, -1, CSAVE, LSAVE, ISAVE,
           DSAVE);
    for (std::size_t i = 0; i < n; ++i) OPT[i] = Z[i] / solver_scale[i];
  };
  // The parameters that only items answered in one category carry: they
  // run off for ever, and the run stops once only they still move (the
  // projected gradient of the others within gradient_bound, the last
  // iteration's gain of -2 log L below SETTLED_GAIN); the end point's test
  // then names the item.
  const std::vector<char> alike = one_category_parameters(IY, DATDES.NNN, IVB, N);
  const auto projected_gradient_max = [&](bool others = false) {
    double gmax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (others && alike[i]) continue;
      double g = G[i];
      // A bound holding with the gradient pushing outwards is no slope of
      // the problem.
      if ((NBD[i] == 1 || NBD[i] == 2) && OPT[i] <= L[i] && g > 0) g = 0;
      if ((NBD[i] == 2 || NBD[i] == 3) && OPT[i] >= U[i] && g < 0) g = 0;
      gmax = std::max(gmax, std::abs(g));
    }
    return gmax;
  };
  // The largest model gradient entry of the latent variances and
  // covariances at the last point evaluated (a variance at its floor with
  // the gradient pushing outwards counts as 0: the model entry is the
  // optimizer entry).
  const auto latent_gradient_max = [&] {
    double gmax = 0.0;
    for (const int32_t u : space.latent) {
      const std::size_t i = std::size_t(u - 1);
      double g = Gm[i];
      if ((NBD[i] == 1 || NBD[i] == 2) && OPT[i] <= L[i] && g > 0) g = 0;
      gmax = std::max(gmax, std::abs(g));
    }
    return gmax;
  };
  // The solver's last accepted point (the base of its line search): the
  // optimizer vector, F and G there, kept for the failed trial points below
  // and for the end, where the solver may have gone back to it.
  std::vector<double> OPT_base(n, 0.0), G_base(n, 0.0);
  // The model vector and F of the last walk (the gradient is left in Gm).
  std::vector<double> walked;
  double walked_F = HUGE_VAL;
  double F_base = 0.0;
  bool have_base = false;
  int32_t stalled = 0;  // iterations in a row whose decrease was below FACTR's
  const auto keep_base = [&] {
    OPT_base = OPT;
    G_base = G;
    F_base = F;
    have_base = true;
  };
  // LAST_TRIAL_BY_VALUE: the last iteration's first trial point, where its
  // value alone shows a fall, ends the run there.
  bool by_value = false;
  for (;;) {
    ++NITER;
    solver_step();
    bool no_iteration = false;  // ITER=0: the start point, evaluated, is the end
    bool first_trial = true;
    while (word_starts(TASK, "FG")) {
      const bool at_start = word_starts(TASK, "FG_START");
      XTOXD(OPT, X);
      if (LAST_TRIAL_BY_VALUE && first_trial && !at_start && have_base &&
          NITER >= TECOPT.ITENOR && level2_correlations.empty()) {
        double f = 0.0;
        if (tabled) MAKEFARRAY(N, X, IY, farray);
        GIRTFCNALL(N, X, f, IY, COV, farray);
        if (std::isfinite(f) && f < F_base && !(FACINF.VARFORM != 0 && CORCOM.IER != 0)) {
          F = f;
          by_value = true;
          break;
        }
      }
      first_trial = false;
      if (tabled && !fast_path) {
        MAKEFARRAY(N, X, IY, farray);
        MAKEGARRAY(N, X, IY, garray);
      }
      walked.assign(X.begin(), X.begin() + std::ptrdiff_t(N));
      GIRTFCNGDNALL(N, X, F, Gm, IY, COV, farray, garray);
      walked_F = F;
      if (FACINF.VARFORM != 0 && CORCOM.IER != 0) {
        // A failed trial point: the latent correlations at this point form
        // no positive definite matrix, so the likelihood has no value here
        // (it returned +infinity without using the matrix). Inside a line
        // search the solver is handed a value above its base by the
        // decrease its linear model promised for the step, with the base's
        // gradient: the search finds no sufficient decrease and tries again
        // with a shorter step between the base and this point. At the start
        // point there is no base: the infinite F ends the solver with "ERROR:
        // F OR G IS NAN OR INFINITE" at that point.
        if (have_base && !at_start) {
          F = failed_trial_value(F_base, G_base, OPT_base, OPT);
          G = G_base;
        }
        solver_step();
        continue;
      }
      optimizer_gradient(space, OPT, Gm, G);
      if (!level2_correlations.empty()) {
        const double Fc = F;
        for (const int32_t u : level2_correlations) {
          double& o = OPT[std::size_t(u - 1)];
          o += FDSTEP;
          XTOXD(OPT, X);
          double F1 = 0.0;
          GIRTFCN_ML(N, X, F1, IY, COV);
          G[std::size_t(u - 1)] = (F1 - Fc) / FDSTEP;
          o -= FDSTEP;
        }
        F = Fc;
        XTOXD(OPT, X);
      }
      if (at_start) {
        keep_base();
        if (NITER == 1 && std::isfinite(F)) F0 = F;
        no_iteration = TECOPT.ITENOR <= 0;
        if (no_iteration) break;
      }
      solver_step();
    }
    if (by_value) {
      if (ITERATION_VALUES != nullptr) ITERATION_VALUES->push_back(F);
      break;
    }
    if (no_iteration) {
      NITER = 0;
      set_word(TASK, "NEW_X");  // the limit's end: no convergence, no other word
      rt::write(rt::CONSOLE, "(A,I4,A,F15.3)",
                {std::string_view("Iteration:"), NITER,
                 std::string_view(" -2*Marginal Loglikelihood:"), 2.0 * F});
      break;
    }
    bool reduced = false;  // the relative-reduction test met at a new iterate
    bool settled = false;  // only the parameters of items answered alike move
    if (word_starts(TASK, "NEW_X")) {
      const double scale = std::max({std::abs(F_base - F0), std::abs(F - F0), W});
      const double decrease = F_base - F;
      const double gmax = projected_gradient_max();
      const bool latent_small = !latent || latent_gradient_max() <= gradient_bound;
      reduced = decrease <= reltol * scale && gmax <= gradient_bound && latent_small;
      if ((latent || scaled) && gmax <= pgtol * W && latent_small)
        set_word(TASK, "CONVERGENCE: NORM OF PROJECTED GRADIENT <= PGTOL");
      stalled = decrease <= std::min(reltol * scale, STALL_DECREASE) ? stalled + 1 : 0;
      settled = !alike.empty() && 2.0 * decrease < SETTLED_GAIN &&
                projected_gradient_max(true) <= gradient_bound && latent_small;
      keep_base();
    }
    // After a failed line search or a value that is not a number the
    // solver has gone back to its last iterate: F and G are those kept
    // there.
    if (have_base && OPT != OPT_base) {
      F = F_base;
      G = G_base;
    }
    rt::write(rt::CONSOLE, "(A,I4,A,F15.3)",
              {std::string_view("Iteration:"), NITER,
               std::string_view(" -2*Marginal Loglikelihood:"), 2.0 * F});
    if (ITERATION_VALUES != nullptr) {
      ITERATION_VALUES->push_back(F);
      if (ITERATION_STOP != nullptr) {
        // The model vector of the iterate whose value F is.
        std::vector<double> at(X.begin(), X.end());
        XTOXD(have_base ? OPT_base : OPT, at);
        if ((*ITERATION_STOP)(*ITERATION_VALUES, std::span<const double>(at).first(std::size_t(N))))
          break;
      }
    }
    if (reduced)
      set_word(TASK, "CONVERGENCE: REL_REDUCTION_OF_F <= FACTR*EPSMCH");
    else if (stalled >= STALL)
      set_word(TASK, STALL_WORD);
    else if (settled)
      set_word(TASK, SETTLED_WORD);
    if (!(word_starts(TASK, "NEW_X") && NITER < TECOPT.ITENOR)) break;
  }
  // How the solver stopped: only its own convergence words count as
  // convergence; the iteration limit, an abnormal line search or an error
  // word is handed to the report with the solver's word. The window shows
  // the largest entry of the projected gradient at the final point.
  if (!word_starts(TASK, "CONV")) {
    SOLVER_END.converged = 0;
    if (!word_starts(TASK, "NEW_X")) {
      std::string_view w(TASK);
      while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
      SOLVER_END.reason = std::string(w);
      const bool no_descent =
          word_starts(TASK, "ABNORMAL_TERMINATION_IN_LNSRCH") || word_starts(TASK, STALL_WORD);
      SOLVER_END.no_descent = no_descent ? 1 : 0;
    }
  }
  rt::write(rt::CONSOLE, "(A,E12.4)",
            {std::string_view(" Largest gradient entry:"), projected_gradient_max()});

  // 5. Results at the solver's final point: after a failed line search or a
  // value that is not a number the solver goes back to its last iterate, so
  // the model vector is formed from that point, not the last trial.
  XTOXD(OPT, X);
  // Where the last walk was at that point, the end-point test takes it.
  // (Not with level-2 correlations, whose differences walk the likelihood
  // at other points after it.)
  if (level2_correlations.empty() && walked.size() == std::size_t(N) &&
      std::equal(walked.begin(), walked.end(), X.begin()) && std::isfinite(walked_F))
    END_POINT_WALK = EndPointWalk{walked, Gm, walked_F, IY.data(), IY.size(), COV.data(), COV.size()};
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;

  // 6. A Ramsay-curve density: the item parameters re-expressed for the
  // curve's mean and standard deviation.
  if (MLRCOM.BSP >= 1) {
    rcurve_standardise(X);
  }

  rt::write_list(rt::CONSOLE, {std::string_view("End of Estimation using General Optimizer")});
}

double lbfgsb_relative_criterion() { return FACTR * DPMEPS(); }

}  // namespace pellam
