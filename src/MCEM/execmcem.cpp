// execmcem.cpp: the MCEM entry and the hand-on of its estimates.
#include "MCEM/execmcem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MCEM/dsmcem.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/irtsim.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/verdict.h"
#include "estimation/gmmlirt.h"
#include "likelihood/donlp2se.h"
#include "likelihood/girtfcn.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "numerics/dcdflib.h"
#include "output/irthtml.h"
#include "output/ptpoly.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double kLogitScale = 1.7000000476837158;  // 1.7 as a REAL constant

// The PATTERN MATRIX codes and FXCE as the model gave them and as
// presented with the fixed slopes in the logistic metric, kept from the
// hand-on of one call to the start of the next.
struct McemSaved {
  bool held = false;
  decltype(PATTERN_MATRIX.IPATMX) codes{}, shown_codes{};
  decltype(PARVAL.FXCE) FXCE{}, shown_FXCE{};
};
McemSaved SAVED;

// The model's own codes and fixed values back, where the records still hold
// the presentation (records built afresh since are left alone).
void restore_fixed_slopes() {
  if (SAVED.held && PATTERN_MATRIX.IPATMX == SAVED.shown_codes && PARVAL.FXCE == SAVED.shown_FXCE) {
    PATTERN_MATRIX.IPATMX = SAVED.codes;
    PARVAL.FXCE = SAVED.FXCE;
  }
  SAVED.held = false;
}

bool refuse(const std::string& why) {
  rt::write(UNIT_LISTING, "(/' *** ERROR *** MCEM CANNOT ESTIMATE THIS MODEL: ',A)", {why});
  rt::console(" *** ERROR *** MCEM CANNOT ESTIMATE THIS MODEL: " + why);
  ++RUNOPT.ERRCODE;
  return false;
}

bool graded_family(int32_t type) { return type == 1 || type == 4 || (type >= 11 && type <= 14); }

// The reason MCEM cannot fit the model, or "".
std::string model_check(int32_t IVB, int32_t M, int32_t Q) {
  if (GRPCOM.NGRP > 1) return "SEVERAL GROUPS";
  if (NCOVT > 0) return "COVARIATES";
  if (MLRCOM.MLFLAG != 0) return "MULTILEVEL MODEL";
  if (Q < 1) return "NO FACTORS";
  // The factors are standard normal: a variance freed in VARIANCES would be
  // listed at its start value.
  for (int32_t i = 1; i <= std::min(Q, 30); ++i)
    if (PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)] >= 1)
      return "THE VARIANCE OF F" + std::to_string(i) + " IS FREE";
  // The fit line and the standard errors integrate over the grid.
  if (!grid_fits(IVB))
    return "QUADRATURE GRID OF " + std::to_string(RUNOPT.NQUAD) + "^" + std::to_string(Q) +
           " POINTS IS TOO LARGE FOR THE MARGINAL LIKELIHOOD";
  // Each free parameter's first place (an item's threshold or slope, a
  // correlation): a second place of it is an equality of the model file
  // (/CONSTRAINTS, a common slope), which MCEM does not estimate.
  std::vector<std::string> first(std::size_t(Parmap::PARAMS) + 1);
  const auto shared = [&](int32_t c, const std::string& place) -> std::string {
    if (c > Parmap::PARAMS) return "FREE PARAMETER " + std::to_string(c) + " IS SHARED";
    std::string& at = first[std::size_t(c)];
    if (at.empty()) {
      at = place;
      return "";
    }
    return "FREE PARAMETER " + std::to_string(c) + " IS SHARED BY " + at + " AND " + place +
           " (AN EQUALITY OR A COMMON SLOPE): MCEM ESTIMATES EACH PARAMETER IN ONE PLACE";
  };
  const int32_t slots = std::min(2 * M + Q + 3, PatternMatrixRecord::SLOTS);
  for (int32_t j = 1; j <= IVB; ++j) {
    const std::string item = "ITEM " + std::to_string(j);
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    if (K < 2) return item + " HAS FEWER THAN TWO CATEGORIES";
    if (!graded_family(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]))
      return item + " IS NEITHER DICHOTOMOUS NOR GRADED";
    if (PATTERN_MATRIX.at(j, 1) != 0) return item + " HAS A GUESSING PARAMETER";
    for (int32_t s = 1; s <= slots; ++s) {
      const int32_t c = PATTERN_MATRIX.at(j, s);
      const bool threshold = s >= 3 && s <= K + 1;
      const bool slope = s >= M + 3 && s <= M + 2 + Q;
      if (threshold && c <= 0) return item + " HAS A FIXED THRESHOLD";
      if (c <= 0) continue;
      if (!threshold && !slope) return item + " HAS A PARAMETER MCEM DOES NOT ESTIMATE";
      const std::string place =
          item + (threshold ? "'S THRESHOLD B_" + std::to_string(s - 2)
                            : "'S SLOPE A_" + std::to_string(s - M - 2));
      if (std::string why = shared(c, place); !why.empty()) return why;
    }
  }
  int32_t free_corr = 0, pairs = 0;
  for (int32_t i = 2; i <= Q; ++i)
    for (int32_t m = 1; m < i; ++m) {
      const int32_t c = PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + m - 1)];
      ++pairs;
      if (c >= 1) {
        ++free_corr;
        const std::string place =
            "THE CORRELATION OF F" + std::to_string(i) + " AND F" + std::to_string(m);
        if (std::string why = shared(c, place); !why.empty()) return why;
      }
    }
  if (free_corr > 0 && free_corr < pairs) return "FACTOR CORRELATIONS PARTLY FREE";
  // It estimates the correlations only without a rotation: with one they
  // would stay at their start.
  if (free_corr > 0 && FACINF.ROTATION != 0) return "FACTOR CORRELATIONS FREE UNDER A ROTATION";
  return "";
}

double code_value(int32_t c, double free_value) {
  if (c > 0) return free_value;
  if (c == 0) return 0.0;
  if (c == -1) return 1.0;
  const std::size_t at = std::size_t(-c - 1);
  return at >= 1 && at <= PARVAL.FXCE.size() ? PARVAL.FXCE[at - 1] : 0.0;
}

// How the core's stop rule ended, for the convergence line (SOLVER_END):
// converged when the score test was met before the iteration limit, else
// the reason.
void stop_rule_end(const McemScoreCheck& last, bool finite, bool accepted, int32_t NITER) {
  SOLVER_END = SolverEnd{};
  if (!finite) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = "THE LIKELIHOOD OF THE NORMAL-OGIVE MODEL CANNOT BE EVALUATED AT THE ESTIMATES";
  } else if (!accepted) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = "ITERATION LIMIT REACHED: THE SCORE STATISTIC OF PARAMETER " +
                        std::to_string(last.worst) + " IS " + reason_number(last.ratio) +
                        ", ABOVE THE TOLERANCE " + reason_number(MCEM_SCORE_TOLERANCE);
  } else if (NITER >= TECOPT.ITENOR) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = "ITERATION LIMIT REACHED (THE STOP RULE WAS MET AT THE LAST ITERATION)";
  } else {
    SOLVER_END.converged = 1;
  }
}

}  // namespace

void reset_mcem_saved() { SAVED = McemSaved{}; }

McemScoreCheck mcem_score_check(const OgiveScore& S, int32_t ESTIMATE_R) {
  const int32_t IVB = DATDES.IVB, M = RUNOPT.MAXCAT, Q = FACINF.FACTORS;
  const std::size_t n = std::size_t(std::max(IVB, 0)), q = std::size_t(std::max(Q, 0));
  McemScoreCheck check;
  bool stuck = false;  // a ratio that is not finite stays the worst
  const auto consider = [&](int32_t code, double g, double info) {
    if (code < 1 || stuck) return;
    double ratio = info > 0.0 ? std::fabs(g) / std::sqrt(info) : (g == 0.0 ? 0.0 : NAN);
    if (!std::isfinite(ratio)) {
      ratio = std::numeric_limits<double>::infinity();
      stuck = true;
    }
    if (check.worst == 0 || ratio > check.ratio) {
      check.worst = code;
      check.ratio = ratio;
    }
  };
  for (std::size_t j = 0; j < n; ++j) {
    const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[j], M);
    for (int32_t k = 1; k <= K - 1; ++k) {
      const std::size_t at = std::size_t(k - 1) * n + j;
      consider(PATTERN_MATRIX.at(int32_t(j) + 1, k + 2), S.gtau[at], S.itau[at]);
    }
    for (int32_t k = 1; k <= Q; ++k) {
      const std::size_t at = std::size_t(k - 1) * n + j;
      consider(PATTERN_MATRIX.at(int32_t(j) + 1, M + 2 + k), S.glam[at], S.ilam[at]);
    }
  }
  if (ESTIMATE_R == 1)
    for (int32_t i = 2; i <= Q; ++i)
      for (int32_t m = 1; m < i; ++m) {
        const std::size_t at = std::size_t(m - 1) * q + std::size_t(i - 1);
        consider(PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + m - 1)], S.gr[at], S.ir[at]);
      }
  return check;
}

std::string mcem_model_check() {
  return model_check(DATDES.IVB, RUNOPT.MAXCAT, FACINF.FACTORS);
}

McemStart mcem_start(std::span<const int32_t> IY) {
  const int32_t IVB = DATDES.IVB, M = RUNOPT.MAXCAT, Q = FACINF.FACTORS;
  const std::size_t n = std::size_t(IVB), q = std::size_t(Q), m = std::size_t(M);
  const std::size_t np = std::size_t(DATDES.NNN);
  // Cumulative proportions over each item's valid responses, start thresholds.
  McemStart st;
  std::vector<double>& cum = st.cum;
  std::vector<double>& catv = st.catv;
  std::vector<double>& ncat = st.ncat;
  std::vector<double>& tau0 = st.tau0;
  cum.assign(n * m, 0.0);
  catv.assign(n * m, -1.0);
  ncat.assign(n, 0.0);
  tau0.assign(n * (m - 1), 0.0);
  double total = 0.0;
  for (std::size_t p = 0; p < np; ++p) total += IY[n * np + p];
  for (std::size_t j = 0; j < n; ++j) {
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[j];
    ncat[j] = K;
    std::vector<double> count(m, 0.0);
    double valid = 0.0;
    for (std::size_t p = 0; p < np; ++p) {
      const int32_t x = IY[j * np + p];
      if (x < 0 || x >= K) continue;
      count[std::size_t(x)] += IY[n * np + p];
      valid += IY[n * np + p];
    }
    double c = 0.0;
    for (int32_t k = 1; k <= K; ++k) {
      c += count[std::size_t(k - 1)];
      double P = valid > 0 ? c / valid : 0.5;
      if (k < K && valid > 0) P = std::clamp(P, 0.5 / valid, 1.0 - 0.5 / valid);
      cum[std::size_t(k - 1) * n + j] = k < K ? P : 1.0;
      catv[std::size_t(k - 1) * n + j] = k - 1;
      if (k < K) {
        double Pk = P, Qk = 1.0 - P, Xk = 0.0, mean = 0.0, sd = 1.0, bound = 0.0;
        int32_t status = 0;
        CDFNOR(2, Pk, Qk, Xk, mean, sd, status, bound);
        tau0[std::size_t(k - 1) * n + j] = status == 0 ? Xk : 0.0;
      }
    }
  }
  // Start loadings and the loading index.
  std::vector<double>& lam0 = st.lam0;
  std::vector<double>& lidx = st.lidx;
  std::vector<double>& r0 = st.r0;
  lam0.assign(n * q, 0.0);
  lidx.assign(n * (q + 1), 0.0);
  st.psi0.assign(n, 1.0);
  r0.assign(q * q, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    int32_t count = 0;
    for (int32_t k = 1; k <= Q; ++k) {
      const int32_t c = PATTERN_MATRIX.at(int32_t(j) + 1, M + 2 + k);
      lam0[std::size_t(k - 1) * n + j] = code_value(c, 0.5);
      if (c > 0) lidx[std::size_t(++count) * n + j] = k;
    }
    lidx[j] = count;
    for (int32_t k = 1; k <= Q; ++k)
      if (PATTERN_MATRIX.at(int32_t(j) + 1, M + 2 + k) <= 0) lidx[std::size_t(++count) * n + j] = k;
  }
  bool all_free = Q > 1;
  for (int32_t i = 1; i <= Q; ++i)
    for (int32_t k = 1; k <= i; ++k) {
      const int32_t c = PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
      const double v = i == k ? 1.0 : code_value(c, 0.5);
      if (i != k && c < 1) all_free = false;
      r0[std::size_t(k - 1) * q + std::size_t(i - 1)] = v;
      r0[std::size_t(i - 1) * q + std::size_t(k - 1)] = v;
    }

  st.cases = total;
  st.estimate_r = FACINF.ROTATION == 0 && all_free ? 1 : 0;
  return st;
}

bool EXECMCEM(std::span<const char> LABELS, std::span<const int32_t> ITEMV,
              std::span<const int32_t> IY, std::span<double> X, std::span<const double> COV,
              std::span<double> W, std::span<double> FVAL) {
  restore_fixed_slopes();
  const int32_t NPAT = DATDES.NNN, IVB = DATDES.IVB, M = RUNOPT.MAXCAT, Q = FACINF.FACTORS;
  const int32_t NFRCE = PARVAL.NFRCE;
  if (const std::string why = mcem_model_check(); !why.empty()) return refuse(why);

  const McemStart st = mcem_start(IY);
  const std::size_t n = std::size_t(IVB), q = std::size_t(Q), m = std::size_t(M);
  McemSettings& S = MCEM_SETTINGS;
  S.num_dra = 50 * Q;
  S.indra = 5 * Q;
  S.max_dra = 500 * Q;
  S.inner = 3;
  S.estimate_r = st.estimate_r;
  rt::write(UNIT_LISTING, "(' default numbers num_dra=',I4)", {S.num_dra});
  rt::write(UNIT_LISTING, "(' default numbers indra  =',I4)", {S.indra});
  rt::write(UNIT_LISTING, "('                 max_dra=',I4)", {S.max_dra});
  rt::write(UNIT_LISTING, "('                  itmax =',I4)", {TECOPT.ITENOR});

  // The stop rule: the score test at the mean of the last iterates.
  const std::size_t nq = std::size_t(std::clamp(RUNOPT.NQUAD, 0, int32_t(QUADGR.QNODE.size())));
  OgiveScore score(std::span<const double>(QUADGR.QNODE).first(nq),
                   std::span<const double>(QUADGR.QWGT).first(nq), NPAT, IVB, Q, M, IY, st.ncat);
  McemScoreCheck last;
  bool finite = true, accepted = false;
  McemStopRule rule;
  rule.window = MCEM_WINDOW;
  rule.accept = [&](std::span<const double> t, std::span<const double> l,
                    std::span<const double> p, std::span<const double> r) {
    finite = score.evaluate(t, l, p, r, S.estimate_r == 1);
    last = finite ? mcem_score_check(score, S.estimate_r) : McemScoreCheck{};
    accepted = finite && last.ratio <= MCEM_SCORE_TOLERANCE;
    return accepted;
  };

  std::vector<double> tau(st.tau0.size()), lam(st.lam0.size()), psi(n), R(q * q);
  int32_t NITER = 0;
  DSMCEM(int32_t(st.cases), NPAT, IVB, Q, M, IY, st.cum, st.tau0, st.catv, st.ncat, st.lam0,
         st.lidx, st.psi0, st.r0,
         S.num_dra, S.indra, S.max_dra, TECOPT.ITENOR, S.inner, S.estimate_r, rule, tau, lam, psi,
         R, TECOPT.ITENOR, NITER);

  rt::write(UNIT_LISTING, "('MCEM complete DSMCEM')");
  std::vector<double> vals;
  for (std::size_t j = 0; j < n; ++j) {
    vals.clear();
    for (std::size_t k = 0; k + 1 < m; ++k) vals.push_back(tau[k * n + j]);
    for (std::size_t k = 0; k < q; ++k) vals.push_back(lam[k * n + j]);
    const std::size_t first = std::min<std::size_t>(5, vals.size());
    rt::write(UNIT_LISTING, "('kappa',I2,2X,5F8.2)",
              {int32_t(j + 1), std::span<const double>(vals.data(), first)});
    for (std::size_t at = first; at < vals.size(); at += 5)
      rt::write(UNIT_LISTING, "(9X,5F8.2)",
                {std::span<const double>(vals.data() + at, std::min<std::size_t>(5, vals.size() - at))});
  }

  // The estimates in the logistic metric of the parameter vector.
  auto put = [&](int32_t c, double v) {
    if (c >= 1 && std::size_t(c) <= X.size()) X[std::size_t(c - 1)] = v;
  };
  for (std::size_t j = 0; j < n; ++j) {
    for (int32_t k = 1; k <= M - 1; ++k)
      put(PATTERN_MATRIX.at(int32_t(j) + 1, k + 2), kLogitScale * tau[std::size_t(k - 1) * n + j]);
    for (int32_t k = 1; k <= Q; ++k)
      put(PATTERN_MATRIX.at(int32_t(j) + 1, M + 2 + k), kLogitScale * lam[std::size_t(k - 1) * n + j]);
  }
  for (int32_t i = 1; i <= Q; ++i)
    for (int32_t k = 1; k <= i; ++k)
      put(PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)],
          R[std::size_t(k - 1) * q + std::size_t(i - 1)]);
  for (std::size_t r = 0; r < n; ++r) PARMAP.IUSE[r] = 1;
  for (int32_t i = 1; i <= NFRCE && i <= Parmap::PARAMS; ++i) {
    PARMAP.renumber[std::size_t(i - 1)] = i;
    PARMAP.second_map[std::size_t(i - 1)] = i;
  }

  // Fixed non-zero slopes in the logistic metric, each through a fresh FXCE
  // entry, for everything that reads the estimates from here to the end of
  // the problem: the likelihood, the standard errors, the page, the
  // summary, the tables, the rotation and the files.
  SAVED.codes = PATTERN_MATRIX.IPATMX;
  SAVED.FXCE = PARVAL.FXCE;
  SAVED.held = true;
  int32_t next = PARVAL.NFXCE;
  for (std::size_t j = 0; j < n; ++j)
    for (int32_t k = 1; k <= Q; ++k) {
      int32_t& c = PATTERN_MATRIX.at(int32_t(j) + 1, M + 2 + k);
      if (c >= 0 || next >= int32_t(PARVAL.FXCE.size()) - 1) continue;
      const double v = code_value(c, 0.0);
      PARVAL.FXCE[std::size_t(next)] = kLogitScale * v;
      ++next;
      c = -next - 1;
    }
  SAVED.shown_codes = PATTERN_MATRIX.IPATMX;
  SAVED.shown_FXCE = PARVAL.FXCE;

  // The end point of the tables: the core's stop rule, then the end-point
  // test of an MML run on the likelihood the tables print, going on by
  // L-BFGS-B from the MCEM estimates to its maximum within ITER.
  stop_rule_end(last, finite, accepted, NITER);
  const std::span<double> XF = X.first(std::min(X.size(), std::size_t(std::max(NFRCE, 0))));
  if (SOLVER_END.converged == 1) {
    const int32_t from = NITER;
    double fval[2] = {0.0, 0.0};
    if (!go_on_to_maximum(XF, fval, NITER, IY, COV, 1, true)) return false;
    if (NITER > from)
      rt::write(UNIT_LISTING,
                "(/' THE TABLES: FROM THE MCEM ESTIMATES ON TO THE MAXIMUM OF THE LOGISTIC',"
                "' LIKELIHOOD IN',I5,' ITERATIONS')",
                {NITER - from});
  } else if (finite) {
    // Stopped short of its own rule: the reason stays, unless the data give
    // the truer one (an item answered in one category only, a slope whose
    // likelihood rises without end), as the MML run on the data says.
    const PointCheck point = maximum_check(XF, IY, COV);
    if (point.fault == PointFault::one_category || point.fault == PointFault::empty_category ||
        (point.fault == PointFault::slope && point.better.empty()))
      SOLVER_END.reason = point.reason;
  }

  double F = 0.0;
  {
    const bool tabled = !(Q == 1 && FACINF.VARFORM == 0 && MLRCOM.BSP == 0);
    const int64_t NG = grid_points(RUNOPT.NQUAD, Q);
    ProbArray farray;
    if (tabled && NG >= 1 && size_prob_array(farray, 0, int64_t(n), 0, M, NG))
      MAKEFARRAY(NFRCE, X, IY, farray);
    GIRTFCNALL(NFRCE, X, F, IY, COV, farray);
  }
  const std::span<double> se = W.first(std::min(W.size(), std::size_t(std::max(NFRCE, 0))));
  // The covariances of the estimates give the page the standard errors of
  // the difficulties it shows.
  std::vector<double> covariance;
  if (FACINF.ROTATION == 0 && TECOPT.ARBADF == 1) {
    std::fill(se.begin(), se.end(), 0.0);
    DONLP2SE(X, se, IY, COV, free_directions(XF, XF.size(), model_bounds(XF)), &covariance,
             NITER);
  }
  IRTHTML(X, F, se, ITEMV, LABELS, covariance);

  const double F2[2] = {2.0 * F, 2.0 * F};
  for (std::size_t i = 0; i < FVAL.size() && i < 2; ++i) FVAL[i] = F2[i];
  IRTSIM(X, F2, se);
  PTPOLY(X, F2, se, ITEMV, LABELS, 2, NITER);
  return true;
}

}  // namespace pellam
