// gmmlirt.cpp: the MML estimation driver (see gmmlirt.h).
#include "estimation/gmmlirt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>


#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/irtsim.h"
#include "diagnostics/apabili.h"
#include "diagnostics/givenpar.h"
#include "diagnostics/itemfit.h"
#include "diagnostics/itemfit_thissen.h"
#include "diagnostics/ldindex.h"
#include "diagnostics/pabili.h"
#include "diagnostics/pscore_output.h"
#include "diagnostics/q3pair.h"
#include "estimation/em.h"
#include "estimation/em1.h"
#include "estimation/em_m.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/verdict.h"
#include "estimation/irt_psqp.h"
#include "estimation/lbfgsb.h"
#include "estimation/other_factor.h"
#include "estimation/uncmin_branch.h"
#include "likelihood/donlp2se.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/rcurve.h"
#include "numerics/gratio.h"
#include "output/irthtmlreport.h"
#include "output/ptpoly.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A refusal's reason goes to the window and to the listing.
int32_t fail(std::string_view line) {
  rt::write_list(rt::CONSOLE, {line});
  rt::write_list(UNIT_LISTING, {line});
  return 1;
}

// The closing line of a refused estimation, on both, and the pause prompt.
bool refused(std::string_view line) {
  fail(line);
  rt::pause();
  return false;
}

bool several_groups() { return GRPCOM.NGRP != 1; }

// The first 8 characters of the label of item j.
std::string_view label8(std::span<const char> LABELS, std::span<const int32_t> INDX, int32_t j) {
  static const char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (j < 1 || std::size_t(j) > INDX.size()) return std::string_view(blanks, 8);
  const int64_t v = INDX[std::size_t(j - 1)];
  const int64_t at = (v - 1) * 32;
  if (v < 1 || at + 8 > int64_t(LABELS.size())) return std::string_view(blanks, 8);
  return std::string_view(LABELS.data() + at, 8);
}

void pattern_dump(std::span<const int32_t> IY) {
  const int32_t NPAT = DATDES.NNN;
  const int32_t IVB = DATDES.IVB;
  rt::write(UNIT_LISTING, "('<GMMLIRT>')");
  std::vector<int32_t> row;
  const auto dump = [&](int32_t i) {
    if (i < 1 || i > NPAT) return;
    row.clear();
    for (int32_t k = 1; k <= IVB + 1; ++k)
      row.push_back(IY[std::size_t(k - 1) * std::size_t(NPAT) + std::size_t(i - 1)]);
    if (!several_groups()) {
      rt::write(UNIT_LISTING, "('IY ',I6,30I3)", {i, std::span<const int32_t>(row)});
      return;
    }
    // The pattern's group, from the pattern counts of the groups.
    int32_t g = 0, last = 0;
    for (int32_t h = 1; h <= std::clamp(GRPCOM.NGRP, 0, 300); ++h) {
      last += GRPCOM.NPATG[std::size_t(h - 1)];
      if (i <= last) {
        g = h;
        break;
      }
    }
    row.push_back(g);
    rt::write(UNIT_LISTING, "('IY G',I6,30I3)", {i, std::span<const int32_t>(row)});
  };
  for (int32_t i = 1; i <= 10; ++i) dump(i);
  for (int32_t i = NPAT - 10; i <= NPAT; ++i) dump(i);
}

// Window line of a refused grid: the counts named, and the number of points
// when it fits in 64 bits.
int32_t grid_refused() {
  const int32_t Q = RUNOPT.NQUAD, D = FACINF.FACTORS;
  std::string line =
      "Quadrature grid NQUAD^FACTORS = " + std::to_string(Q) + "^" + std::to_string(D);
  __int128 n = 1;
  bool fits = Q >= 1 && D >= 1;
  for (int32_t d = 1; fits && d <= D; ++d) {
    n *= Q;
    fits = n <= INT64_MAX;
  }
  line += fits ? " = " + std::to_string(int64_t(n)) + " points is too large!" : " is too large!";
  return fail(line);
}

// An estimation that ended on a likelihood that is not a number (a model
// the data cannot support, a diverging parameter) has no estimates to list:
// it says so and the driver ends there.
bool finite_result(std::span<const double> X, std::span<const double> FVAL) {
  bool ok = std::isfinite(FVAL[0]);
  for (std::size_t i = 0; ok && i < std::size_t(std::max(PARVAL.NFRCE, 0)) && i < X.size(); ++i)
    ok = std::isfinite(X[i]);
  if (ok) return true;
  fail("The estimation diverged: the likelihood or an estimate is not finite!");
  return false;
}

// An item whose answer the model at X gives no probability: a category that
// cases of a group answer, held at the probability guard (below the
// smallest normal double) at every point of the grid. The likelihood of
// the data is then 0 (the guard keeps its logarithm finite but it is no
// fit: an intercept fixed at 1E30 left -2 log L at 1092398.612 where 239
// cases answer the item wrong), as only fixed values far beyond any the
// data support make it (a free parameter would move off). Where the
// likelihood tabulates the items (no covariates, one level), the item,
// its category and the cases that answer it so; item 0 where none.
struct ImpossibleAnswer {
  int32_t item = 0;
  int32_t category = 0;
  int64_t cases = 0;
};
ImpossibleAnswer impossible_answer(std::span<const double> X, std::span<const int32_t> IY) {
  ImpossibleAnswer none;
  const int32_t NPAT = DATDES.NNN, NITEM = DATDES.IVB, NGRP = std::max(GRPCOM.NGRP, 1);
  if (NCOVT != 0 || MLRCOM.MLFLAG != 0 || NPAT < 1 || NITEM < 1 ||
      IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1))
    return none;
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  ProbArray farray;
  if (NG < 1 || !size_prob_array(farray, 0, int64_t(NITEM) * NGRP, 0, RUNOPT.MAXCAT, NG))
    return none;
  std::vector<double> x(X.begin(), X.begin() + std::max(PARVAL.NFRCE, 0));
  MAKEFARRAY(PARVAL.NFRCE, x, IY, farray);
  const std::size_t freq = std::size_t(NITEM) * std::size_t(NPAT);
  const int32_t K = int32_t(farray.cats);
  std::vector<char> held(std::size_t(std::max(K, 0)), 0);
  int32_t first = 0;
  for (int32_t g = 1; g <= NGRP; ++g) {
    const int32_t end = NGRP == 1 ? NPAT : std::min(NPAT, first + GRPCOM.NPATG[std::size_t(g - 1)]);
    for (int32_t j = 1; j <= NITEM; ++j) {
      const int64_t r = int64_t(g - 1) * NITEM + j;
      if (PARMAP.IUSE[std::size_t(r - 1)] == 0) continue;
      bool any = false;
      for (int32_t k = 0; k < K; ++k) {
        bool h = true;
        for (int64_t l = 1; h && l <= NG; ++l) h = held_constant(farray.f(r, k + 1, l));
        held[std::size_t(k)] = h;
        any = any || h;
      }
      if (!any) continue;
      ImpossibleAnswer found{j, 0, 0};
      for (int32_t p = first; p < end; ++p) {
        const int32_t y = IY[std::size_t(j - 1) * std::size_t(NPAT) + std::size_t(p)];
        const int32_t f = IY[freq + std::size_t(p)];
        if (f <= 0 || y < 0 || y >= K || !held[std::size_t(y)]) continue;
        if (found.cases == 0) found.category = y;
        if (y == found.category) found.cases += f;
      }
      if (found.cases > 0) return found;
    }
    first = end;
  }
  return none;
}

// An end point at which the data have no likelihood (impossible_answer) is
// no estimate: the window and the listing name the item, and the driver
// ends there as for a likelihood that is not finite.
bool answerable(std::span<const double> X, std::span<const int32_t> IY) {
  const ImpossibleAnswer a = impossible_answer(X, IY);
  if (a.item == 0) return true;
  fail("The data have no likelihood at the estimates: item " + std::to_string(a.item) +
       " gives its answer " + std::to_string(a.category) + " (" + std::to_string(a.cases) +
       " cases) a probability of 0 at every point of the grid!");
  return false;
}

// The fit of the data at the parameters of a PF file, which replaced the
// estimates in X: FVAL takes it as the estimations leave theirs (FVAL(1)
// the negative log-likelihood, which the report doubles, FVAL(2) -2 log L,
// which the parameter file of SAVE and the plot file carry), and the
// listing gives -2 log L.
void fit_of_given_parameters(std::span<const double> X, std::span<double> FVAL,
                             std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t N = PARVAL.NFRCE;
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  const int64_t NR = int64_t(std::max(DATDES.IVB, 0)) * std::max(GRPCOM.NGRP, 1);
  const bool tabled = NCOVT == 0 && MLRCOM.MLFLAG == 0;
  ProbArray farray;
  if (NG < 1 || !size_prob_array(farray, 0, NR, 0, RUNOPT.MAXCAT, tabled ? NG : 1)) return;
  if (tabled) MAKEFARRAY(N, X, IY, farray);
  double F = 0.0;
  GIRTFCNALL(N, X, F, IY, COV, farray);
  if (!std::isfinite(F)) return;
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;
  // The label says what the figure is at: every free parameter given by the
  // file, or the file's item parameters with the run's own estimates of the
  // others (latent means and SDs of groups, covariate effects, ...).
  std::vector<int32_t> given(given_parameter_numbers().begin(), given_parameter_numbers().end());
  std::sort(given.begin(), given.end());
  given.erase(std::unique(given.begin(), given.end()), given.end());
  const int32_t others = std::max(N, 0) - int32_t(given.size());
  if (others <= 0) {
    rt::write(UNIT_LISTING, "(/2X,'-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS',F15.3)", {FVAL[1]});
  } else {
    rt::write(UNIT_LISTING, "(/2X,'-2 LOG LIKELIHOOD AT THE GIVEN ITEM PARAMETERS',F15.3)",
              {FVAL[1]});
    rt::write(UNIT_LISTING, "(2X,'WITH THE OTHER',I5,' FREE PARAMETERS AT THE ESTIMATES ABOVE')",
              {others});
  }
}

// An item whose every response falls in one category carries no
// information on its parameters: the likelihood is flat along them, so
// whatever the solver stopped at is one point of a ridge and the inverse
// Hessian's entries for them are no standard errors. The listing says so and
// their standard errors are left without a value (the table's dash). IY is
// the pattern table (NPAT x (NITEM+1), column NITEM+1 the frequency; a
// response of 998 or more is missing).
void undetermined_items(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                        std::span<double> se) {
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  for (int32_t j = 1; j <= NITEM; ++j) {
    if (!answered_in_one_category(IY, NPAT, NITEM, j)) continue;
    rt::write(UNIT_LISTING,
              "(/2X,'ITEM',I4,' IS ANSWERED IN ONE CATEGORY ONLY: ITS PARAMETERS HAVE NO STANDARD "
              "ERRORS')",
              {j});
    for (int32_t g = 1; g <= std::max(GRPCOM.NGRP, 1); ++g) {
      const int32_t r = (g - 1) * NITEM + j;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t s = 1; s <= R; ++s) {
        const int32_t c = PATTERN_MATRIX.at(r, s);
        if (c >= 1 && std::size_t(c) <= se.size()) se[std::size_t(c - 1)] = std::nan("");
      }
    }
  }
  // An intercept that carries a category no case gives runs off: where the
  // run stopped is no estimate, and its Hessian entry no standard error.
  for (const EmptyCategory& e : runaway_intercepts(IY, NPAT, NITEM, int32_t(se.size()))) {
    rt::write(UNIT_LISTING, "(/2X,'THE INTERCEPT B_',I0,' OF ITEM ',I0,' RUNS OFF (NO CASE GIVES ITS "
              "CATEGORY ',I0,'): IT HAS NO STANDARD ERROR')",
              {e.intercept, e.item, e.category});
    se[std::size_t(e.parameter - 1)] = std::nan("");
  }
  // A graded item's middle category that no case gives: its threshold held
  // at the least distance from the one before it, named with the item and
  // the category (the table shows the dash for its s.e.).
  const bool groups = GRPCOM.NGRP > 1;
  for (const EmptyCategory& e : held_graded_categories(IY, NPAT, NITEM)) {
    if (groups)
      rt::write(UNIT_LISTING,
                "(/2X,'NO CASE OF GROUP ',I0,' GIVES CATEGORY ',I0,' OF ITEM ',I0,': ITS THRESHOLD B_',"
                "I0,' IS HELD 0.01 FROM B_',I0,' AND HAS NO STANDARD ERROR')",
                {e.group, e.category, e.item, e.intercept, e.intercept - 1});
    else
      rt::write(UNIT_LISTING,
                "(/2X,'NO CASE GIVES CATEGORY ',I0,' OF ITEM ',I0,': ITS THRESHOLD B_',I0,"
                "' IS HELD 0.01 FROM B_',I0,' AND HAS NO STANDARD ERROR')",
                {e.category, e.item, e.intercept, e.intercept - 1});
  }
}

// A multilevel model whose level-2 intercept of B0 (G0) is free places the
// trait's mean itself; where every item's intercepts are free as well, the
// two trade against each other (any shift of G0 undone by the intercepts)
// and the likelihood has a ridge, not a maximum: such a model is refused,
// naming what fixes it. Items of the dichotomous and graded families are
// judged; a model with items of other families is left to the estimation.
int32_t multilevel_location_check() {
  if (MLRCOM.MLFLAG != 1 || MLRCOM.MLSIZE1 < 1) return 0;
  if (PATTERN_MATRIX.at(501, 1) < 1) return 0;  // G0 fixed
  const int32_t items = std::min(DATDES.IVB, ItemCategoryTable::ITEMS);
  for (int32_t j = 1; j <= items; ++j) {
    const int32_t type = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    if (type != 1 && type != 4 && type < 10) return 0;
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    for (int32_t k = 1; k <= K - 1 && k + 2 <= PatternMatrixRecord::SLOTS; ++k)
      if (PATTERN_MATRIX.at(j, k + 2) < 1) return 0;  // an intercept fixed
  }
  return fail(
      "The multilevel model does not fix the trait's location: G0 of B0 and every item's "
      "intercepts are free, so that they trade against each other (fix an intercept in "
      "CONSTRAINTS, such as $1B1=0.0;)!");
}

// A latent variance freed in VARIANCES (single-level models; a multilevel
// model's matrix holds its level-2 scales): the methods and densities that
// do not estimate it, and a dimension whose scale the items leave free
// (every slope on it free, so that the variance and the slopes trade
// against each other), are refused, so that no start value is reported as
// an estimate.
int32_t free_variance_check() {
  if (MLRCOM.MLFLAG != 0 || FACINF.VARFORM == 0) return 0;
  const int32_t D = std::clamp(FACINF.FACTORS, 0, 13);
  const int32_t M = RUNOPT.MAXCAT;
  for (int32_t d = 1; d <= D; ++d) {
    if (PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)] < 1) continue;
    const std::string F = "F" + std::to_string(d);
    if (MLRCOM.BSP != 0)
      return fail("The variance of " + F + " is not estimated with a Ramsay curve density!");
    if (TECOPT.NEWTON == 2 || TECOPT.NEWTON == 7)
      return fail("The variance of " + F +
                  " is estimated by L-BFGS-B or the unconstrained minimiser (NEWTON 1 or 3) only!");
    // Items that fix the trait's scale: a rating scale item on the
    // dimension (its weight there is 1), or a slope on the dimension fixed
    // at a value other than 0.
    bool scaled = false;
    for (int32_t j = 1; j <= std::min(DATDES.IVB, ItemCategoryTable::ITEMS) && !scaled; ++j) {
      const int32_t type = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
      if (type == 3) {
        const uint32_t on = ITEM_CATEGORY_TABLE.rating_traits[std::size_t(j - 1)];
        scaled = FACINF.FACTORS == 1 || ((on >> (d - 1)) & 1u) != 0;
      } else if (type != 5 && M + 2 + d <= PatternMatrixRecord::SLOTS) {
        const int32_t code = PATTERN_MATRIX.at(j, M + 2 + d);
        scaled = code == -1 ||
                 (code < -1 && -code - 1 <= int32_t(PARVAL.FXCE.size()) &&
                  PARVAL.FXCE[std::size_t(-code - 2)] != 0.0);
      }
    }
    if (!scaled)
      return fail("The variance of " + F +
                  " cannot be estimated: every slope on it is free (fix one, or use RASCH)!");
  }
  return 0;
}

// Entries that the estimation left near a bound of their range but not on
// it (EM's cycles approach an asymptote's 0 without reaching it) go onto
// the bound where the likelihood does not fall there (snap_to_bounds), so
// that the end point's test and the tables see the bounded maximum; FVAL
// follows. (Not with a Ramsay curve, whose item parameters come back
// re-expressed for the curve's mean and SD.)
void onto_bounds(std::span<double> X, std::span<double> FVAL, std::span<const int32_t> IY,
                 std::span<const double> COV) {
  if (MLRCOM.BSP != 0) return;
  const int32_t N = PARVAL.NFRCE;
  const std::span<double> x = X.first(std::size_t(std::max(N, 0)));
  const std::vector<ModelBound> bounds = model_bounds(x);
  if (bounds.empty()) return;
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  const int64_t NR = int64_t(std::max(DATDES.IVB, 0)) * std::max(GRPCOM.NGRP, 1);
  const bool tabled = NCOVT == 0 && MLRCOM.MLFLAG == 0;
  if (NG < 1) return;
  // The table is sized at the first value asked (most end points lie near
  // no bound, or on it).
  ProbArray farray;
  bool sized = false;
  const auto value = [&](std::span<const double> at) {
    if (!sized && !size_prob_array(farray, 0, NR, 0, RUNOPT.MAXCAT, tabled ? NG : 1))
      return HUGE_VAL;
    sized = true;
    if (tabled) MAKEFARRAY(N, at, IY, farray);
    double f = 0.0;
    GIRTFCNALL(N, at, f, IY, COV, farray);
    return std::isfinite(f) ? f : HUGE_VAL;
  };
  double F = FVAL[0];
  if (snap_to_bounds(x, bounds, value, F)) {
    FVAL[0] = F;
    FVAL[1] = 2.0 * F;
  }
}

// The start values the statements move from their defaults, as FRCE
// holds them for the estimators: with a STATISTICS section (whose starts
// the estimators read) the CONSTRAINTS starts (GIVEN_STARTS), and the
// VARIANCES starts of the free latent variances and covariances other than
// their default 0.5. DEFAULTS receives FRCE with the defaults in their
// place, NAMES the statements; false where no start moves.
bool default_starts(std::array<double, 600>& defaults, std::string& names) {
  defaults = PARVAL.FRCE;
  const int32_t N = std::clamp(PARVAL.NFRCE, 0, int32_t(defaults.size()));
  bool moved = false;
  if (RUNOPT.STATPRES == 1) {
    for (const auto& [u, v] : GIVEN_STARTS.defaults)
      if (u >= 1 && u <= N && defaults[std::size_t(u - 1)] != v) {
        defaults[std::size_t(u - 1)] = v;
        moved = true;
      }
    if (moved)
      for (const std::string& text : GIVEN_STARTS.statements)
        names += (names.empty() ? "" : " ") + text;
  }
  // The packed lower triangle of the latent (co)variances: F1, F1,F2, F2, ...
  // of a single-level model, U0, U0,U1, ... of the random effects of a
  // multilevel one.
  const bool multilevel = MLRCOM.MLFLAG > 0;
  const int32_t D = std::clamp(multilevel ? MLRCOM.MLNRAND : FACINF.FACTORS, 0, 30);
  const std::string letter = multilevel ? "U" : "F";
  const auto dim = [&](int32_t i) { return letter + std::to_string(multilevel ? i - 1 : i); };
  for (int32_t i = 1; i <= D; ++i)
    for (int32_t k = 1; k <= i; ++k) {
      const std::size_t p = std::size_t(i * (i - 1) / 2 + k - 1);
      if (p >= PATTERN_MATRIX.RPATMX.size()) break;
      const int32_t u = PATTERN_MATRIX.RPATMX[p];
      if (u < 1 || u > N) continue;
      const double v = defaults[std::size_t(u - 1)];
      if (!std::isfinite(v) || v == 0.5) continue;
      defaults[std::size_t(u - 1)] = 0.5;
      moved = true;
      char value[32];
      std::snprintf(value, sizeof value, "%g", v);
      for (char* c = value; *c != '\0'; ++c)
        if (*c == 'e') *c = 'E';
      names += (names.empty() ? "" : " ") + (k == i ? dim(i) : dim(k) + "," + dim(i)) + "=" +
               value + "*;";
    }
  return moved;
}

// The -2 log L of a better point that the verdict of the unconstrained
// minimiser already names (steep_item_maxima), which the default starts'
// point replaces only where it lies lower still.
double named_better_F2 = HUGE_VAL;

// -log L at X (HUGE_VAL where it is not finite).
double value_at(std::span<const double> X, std::span<const int32_t> IY,
                std::span<const double> COV) {
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  const int64_t NR = int64_t(std::max(DATDES.IVB, 0)) * std::max(GRPCOM.NGRP, 1);
  const bool tabled = NCOVT == 0 && MLRCOM.MLFLAG == 0;
  ProbArray farray;
  if (NG < 1 || !size_prob_array(farray, 0, NR, 0, RUNOPT.MAXCAT, tabled ? NG : 1)) return HUGE_VAL;
  const int32_t N = PARVAL.NFRCE;
  if (tabled) MAKEFARRAY(N, X, IY, farray);
  double f = 0.0;
  GIRTFCNALL(N, X, f, IY, COV, farray);
  return std::isfinite(f) ? f : HUGE_VAL;
}

// The unconstrained minimiser's end point stays where another estimation
// from it reaches a better point (its standard errors and closing steps are
// those of its own end point): it is not the maximum, and LINE says why.
void name_better_point(const char* line) {
  SOLVER_END.converged = 0;
  SOLVER_END.no_descent = 0;
  SOLVER_END.reason = line;
  SOLVER_END.note.clear();
}

// The run goes on from the better point Y (FY its F and -2 log L, MORE the
// iterations to reach it, END the verdict there); LINE notes where it came
// from under CONVERGED.
void take_better_point(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                       std::span<const double> y, std::span<const double> fy, int32_t more,
                       const SolverEnd& end, const char* line) {
  std::copy(y.begin(), y.end(), X.begin());
  FVAL[0] = fy[0];
  FVAL[1] = fy[1];
  NITER = more;
  rt::write(rt::CONSOLE, "(A,I4,A,F15.3)",
            {std::string_view("Iteration:"), NITER,
             std::string_view(" -2*Marginal Loglikelihood:"), FVAL[1]});
  SOLVER_END = end;
  if (SOLVER_END.converged == 1 && SOLVER_END.note.empty()) SOLVER_END.note = line;
}

// The ceiling of the end-point test's stationary probes (PROBE_CEILING)
// while a second estimation goes on to its maximum, the end point of the
// run at -log L F.
class ProbeCeiling {
 public:
  explicit ProbeCeiling(double F) { PROBE_CEILING = F - 0.5 * PROBE_TOLERANCE; }
  ~ProbeCeiling() { PROBE_CEILING = HUGE_VAL; }
  ProbeCeiling(const ProbeCeiling&) = delete;
  ProbeCeiling& operator=(const ProbeCeiling&) = delete;
};

// The re-fit about a step item held gentle (steep_item_maxima) stays far
// above the end point (-log L FE) where, from its HELD_LOOK-th iteration
// on, what still parts its -log L from FE is more than HELD_MARGIN times
// the fall of its last three iterations (and more than PROBE_TOLERANCE):
// where an item's steep slope is the data's own, the others re-fitted
// about it held gentle settle far above (2PL items of slope 8 among 20, N
// 10000: 1780 above after four iterations, 1779.9 where the re-fit ends;
// the likelihood matrix's steep items: 60-87 above, settling by under 2
// in three iterations), and the estimation from there climbs back to the
// end point's maximum. Where the steep slope hides a better maximum the
// re-fit falls below FE, or nears it with falls of the order of what is
// left (a 3PL item whose intercept start 30 made it a step: below FE at
// the second iteration; two graded traits: 124, 78.5, 37.1, 28.6, 25.7,
// 23.7, 17.1 ... above, and 2.2 below at the end). The estimation from the
// item made gentle then goes on only where the re-fit did not end so.
constexpr std::size_t HELD_LOOK = 5;
constexpr double HELD_MARGIN = 20.0;
bool held_refit_stays_above(std::span<const double> path, double FE) {
  const std::size_t K = path.size();
  if (K < HELD_LOOK || !std::isfinite(path[K - 1])) return false;
  const double above = path[K - 1] - FE, fall = path[K - 4] - path[K - 1];
  return fall >= 0.0 && above > PROBE_TOLERANCE && above > HELD_MARGIN * fall;
}

// What another start leads to, seen at the cost of part of the
// estimation from it: lower than the end point; down to it (the estimation
// from that start ends there, or no lower); far above it; or not known,
// where only the whole estimation from that start tells.
enum class QuickLook { lower, down_to_end_point, stays_above, unknown };

// L-BFGS-B (the fastest estimator) from another start, as a look: from X
// (GO_ON FROM_X; else from the start values FRCE holds) for at most
// ITERATIONS, the last one's first trial point valued without its gradient
// where BY_VALUE (LAST_TRIAL_BY_VALUE), STOP asked after each iteration
// where given; -log L after each iteration in PATH, and the run's state
// kept. Where BY_EM, EM instead (the whole estimation from FRCE's starts,
// with its own first step from the cases' ranks), STOP asked after each
// iteration of its stop test by the likelihood (on two or more traits
// after each cycle, an extrapolated iteration's first too). Nothing is written,
// neither window nor listing: a look's notes (a correlation matrix not
// positive definite at its first iteration) are not the run's.
struct LookRun {
  std::vector<double> y;     // the end point
  double F = HUGE_VAL;       // -log L there
  std::vector<double> path;  // -log L after each iteration
  bool converged = false;    // the solver's own convergence ended it
  bool finite = false;       // the end point and F are finite
  // What the solver handed back, as an estimation by it hands them on.
  std::vector<double> fy;
  int32_t iterations = 0;
  SolverEnd solver_end;
  EndPointWalk walk;
};
LookRun look_run(std::span<const double> X, bool FROM_X, int32_t ITERATIONS, bool BY_VALUE,
                 const IterationStop* STOP, std::span<const int32_t> IY,
                 std::span<const double> COV, bool BY_EM) {
  const std::size_t N = std::size_t(std::max(PARVAL.NFRCE, 0));
  LookRun out;
  out.y.assign(X.begin(), X.end());
  out.fy.assign(2, 0.0);
  const SolverEnd end = SOLVER_END;
  const EndPointWalk walk = END_POINT_WALK;
  const int32_t limit = TECOPT.ITENOR;
  bool ran = true;
  {
    const rt::ConsoleMute quiet;
    const rt::UnitMute unlisted(UNIT_LISTING);
    GO_ON = FROM_X;
    TECOPT.ITENOR = ITERATIONS;
    ITERATION_VALUES = &out.path;
    ITERATION_STOP = STOP;
    LAST_TRIAL_BY_VALUE = BY_VALUE;
    SOLVER_END = SolverEnd{};
    if (BY_EM)
      ran = run_em(out.y, out.fy, out.iterations, IY, COV);
    else
      LBFGSB(out.y, out.fy, out.iterations, IY, COV);
    out.converged = SOLVER_END.converged == 1;
    out.solver_end = SOLVER_END;
    out.walk = END_POINT_WALK;
    LAST_TRIAL_BY_VALUE = false;
    ITERATION_STOP = nullptr;
    ITERATION_VALUES = nullptr;
    GO_ON = false;
    TECOPT.ITENOR = limit;
  }
  SOLVER_END = end;
  END_POINT_WALK = walk;
  out.F = out.fy[0];
  out.finite = ran && std::isfinite(out.F) && out.y.size() >= N;
  for (std::size_t i = 0; out.finite && i < N; ++i) out.finite = std::isfinite(out.y[i]);
  return out;
}

// EM's cycles tell where the default starts lead where the run's own
// estimator is EM by fixed quadrature (EM1, EM_M, and EM with covariates)
// with the stop test by the likelihood: there its iterations give -log L
// at their point. (Not by adaptive quadrature, EMQ, which the run takes
// on several traits where asked.)
bool em_look_applies(int32_t METHOD) {
  return METHOD == 2 && MLRCOM.BSP == 0 && TECOPT.CMETHOD == 2 &&
         ((FACINF.FACTORS == 1 && NCOVT == 0) || TECOPT.ADAPTIVE != 1);
}

// L-BFGS-B iterations of the look from a reflected covariate effect
// (reflected_look): three, whose falls tell that the reflection's maximum
// lies far above (the reflected point and its first iterations lie so high
// above the maxima that no ridge on the way to the end point shows); where
// they do not tell, at most REFLECTED_LOOK_MORE more from where they
// ended, asked after each.
constexpr int32_t REFLECTED_LOOK_ITERATIONS = 3;
constexpr int32_t REFLECTED_LOOK_MORE = 12;

// What the values PATH of a look's iterations tell of the maximum it goes
// on to, at the end point of -log L FE: lower where the last lies more
// than half of PROBE_TOLERANCE below FE; stays_above where the last two
// falls shrink by half or more and the last value lies above FE by more
// than ten times the last fall (in the valley of a maximum L-BFGS-B's
// falls shrink faster than geometrically: what is still to fall is a few
// times the last fall at most, so the maximum lies far above FE too);
// else unknown.
QuickLook reflected_path_tells(std::span<const double> path, double FE) {
  const std::size_t K = path.size();
  if (K >= 1 && path[K - 1] < FE - 0.5 * PROBE_TOLERANCE) return QuickLook::lower;
  if (K >= 3) {
    const double last = path[K - 2] - path[K - 1];
    if (last >= 0.0 && last <= 0.5 * (path[K - 3] - path[K - 2]) &&
        path[K - 1] - FE > 10.0 * last + PROBE_TOLERANCE)
      return QuickLook::stays_above;
  }
  return QuickLook::unknown;
}

// The look from the reflected point X at the end point of -log L FE
// (reflected_path_tells): REFLECTED_LOOK_ITERATIONS of L-BFGS-B, and where
// their values leave it unknown, up to REFLECTED_LOOK_MORE from their end,
// stopped at the first iteration whose values, read after the first
// three's, tell. (Of the 23 looks of the end-to-end suite that three
// iterations left unknown, 22 went on in the whole estimation to a
// maximum 0.0 to 860 of -2 log L above the end point, most of them 66 and
// more; one reached 0.46 below.)
QuickLook reflected_look(std::span<const double> X, double FE, std::span<const int32_t> IY,
                         std::span<const double> COV) {
  if (!std::isfinite(FE)) return QuickLook::unknown;
  const LookRun run =
      look_run(X, true, REFLECTED_LOOK_ITERATIONS, true, nullptr, IY, COV, false);
  if (!run.finite) return QuickLook::unknown;
  if (run.F < FE - 0.5 * PROBE_TOLERANCE) return QuickLook::lower;
  const QuickLook first = reflected_path_tells(run.path, FE);
  if (first != QuickLook::unknown) return first;
  std::vector<double> path = run.path;
  const IterationStop tells = [&](std::span<const double> more, std::span<const double>) {
    path.resize(run.path.size());
    path.insert(path.end(), more.begin(), more.end());
    return reflected_path_tells(path, FE) != QuickLook::unknown;
  };
  const LookRun on = look_run(run.y, true, REFLECTED_LOOK_MORE, true, &tells, IY, COV, false);
  if (!on.finite) return QuickLook::unknown;
  if (on.F < FE - 0.5 * PROBE_TOLERANCE) return QuickLook::lower;
  path.resize(run.path.size());
  path.insert(path.end(), on.path.begin(), on.path.end());
  return reflected_path_tells(path, FE);
}

// The end point's neighbourhood, where the estimation from the default
// starts is seen to end at the end point (default_look): every free
// parameter within NEAR_DISTANCE of the end point's and -log L within
// NEAR_LEVEL of its. L-BFGS-B from the defaults enters it at about half
// of its way (30 items with slope starts 1.2: 0.013 and 0.2 after eight
// iterations, where the run took sixteen). Higher up no test of a few
// values tells which maximum the estimation goes on to: 200 cases on two
// traits from a negative correlation start ended with an item a step
// (slope 42), 0.062 of -2 log L above the default starts' maximum (slope
// 7.2), where two iterations from the defaults lay 700 of -log L above
// both and -log L fell at every quarter of the segment on to the end
// point.
constexpr double NEAR_DISTANCE = 0.02;
constexpr double NEAR_LEVEL = 0.5;

// The items' residual factor that a second start follows (other_factor_maxima):
// its eigenvalue above OTHER_FACTOR_LEVEL and OTHER_FACTOR_NOISE times the
// noise of the residual correlations.
constexpr double OTHER_FACTOR_LEVEL = 0.3;
constexpr double OTHER_FACTOR_NOISE = 1.5;

// The estimation from the default starts (FRCE holds them) by L-BFGS-B,
// or by EM where BY_EM, as a look at the end point XE of -log L FE, cut
// short where it tells: lower where it reaches -log L more than half of
// PROBE_TOLERANCE below FE (the whole estimation by the run's own
// estimator then gives the figure); down_to_end_point where it enters the
// end point's neighbourhood, or (L-BFGS-B) ends converged no lower; else
// (the iterations out, the solver stopped short, EM's end, whose own test
// is looser than the end point's) unknown. With WHOLE (the look's
// estimator is the run's own) the look is that whole estimation: only the
// neighbourhood cuts it short, and RUN keeps its end for the estimation to
// go on from.
QuickLook default_look(std::span<const double> START, std::span<const double> XE, double FE,
                       std::span<const int32_t> IY, std::span<const double> COV, bool WHOLE,
                       bool BY_EM, LookRun& RUN) {
  const std::size_t N = std::size_t(std::max(PARVAL.NFRCE, 0));
  if (XE.size() < N || START.size() < N || !std::isfinite(FE)) return QuickLook::unknown;
  bool lower = false, near = false;
  const IterationStop stop = [&](std::span<const double> path, std::span<const double> y) {
    const double f = path.back();
    if (!std::isfinite(f)) return !WHOLE;
    if (f < FE - 0.5 * PROBE_TOLERANCE) lower = true;
    if (lower) return !WHOLE;
    if (f - FE > NEAR_LEVEL || y.size() < N) return false;
    for (std::size_t i = 0; i < N; ++i)
      if (!(std::abs(y[i] - XE[i]) <= NEAR_DISTANCE)) return false;
    near = true;
    return true;
  };
  RUN = look_run(START, false, TECOPT.ITENOR, false, &stop, IY, COV, BY_EM);
  if (!RUN.finite) return QuickLook::unknown;
  if (near) return QuickLook::down_to_end_point;
  if (lower || RUN.F < FE - 0.5 * PROBE_TOLERANCE) return QuickLook::lower;
  if (RUN.converged && !BY_EM) return QuickLook::down_to_end_point;
  return QuickLook::unknown;
}

}  // namespace

void reflected_covariate_maxima(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                                std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t NS = std::clamp(COVCOM.NSCOVT, 0, int32_t(COVCOM.SCCODE.size()));
  if (NS < 1 || FACINF.FACTORS != 1 || GRPCOM.NGRP > 1 || MLRCOM.MLFLAG != 0 || FVAL.size() < 2)
    return;
  const int32_t N = PARVAL.NFRCE, IVB = DATDES.IVB, NPAT = DATDES.NNN;
  // The mean of the items' free slopes.
  double slopes = 0.0;
  int32_t count = 0;
  for (int32_t j = 1; j <= std::min(IVB, PatternMatrixRecord::ROWS); ++j) {
    const int32_t u = PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 3);
    if (u >= 1 && u <= N) {
      slopes += X[std::size_t(u - 1)];
      ++count;
    }
  }
  if (count == 0) return;
  slopes /= count;
  const int32_t method = TECOPT.NEWTON == 3 ? 1 : TECOPT.NEWTON;
  for (int32_t q = 1; q <= NS; ++q) {
    const int32_t u = COVCOM.SCCODE[std::size_t(q - 1)];
    if (u < 1 || u > N) continue;
    double c = 0.0;
    for (int32_t p = 1; p <= NPAT; ++p) {
      const double x = cov_value(COV, NPAT, p, COVCOM.NICOVT + q);
      if (std::isfinite(x) && std::abs(x) > std::abs(c)) c = x;
    }
    if (c == 0.0) continue;
    std::vector<double> y(X.begin(), X.end());
    const double gamma = X[std::size_t(u - 1)];
    y[std::size_t(u - 1)] = -gamma - 2.0 * slopes / c;
    rt::write_list(rt::CONSOLE,
                   {std::string_view("Estimation from the subject covariate's effect reflected")});
    // Where a few iterations from the reflected effect stay far above the
    // end point, so does the estimation from it. (Not the way down to the
    // end point: the reflection's first iterations lie high above the
    // maxima, where no ridge parts them; a bootstrap sample of 30 cases,
    // 246.3 and 294.0 after three iterations, saw none where the
    // reflection's maximum lies 0.46 below the end point's 149.921.)
    if (reflected_look(y, FVAL[0], IY, COV) == QuickLook::stays_above) continue;
    // (The quick look's walks value the reflected point; the estimation
    // from it starts from its -log L.)
    std::vector<double> fy = {value_at(y, IY, COV), 0.0};
    if (!std::isfinite(fy[0])) continue;
    fy[1] = 2.0 * fy[0];
    const SolverEnd first_end = SOLVER_END;
    SOLVER_END = SolverEnd{};
    // Within the iterations the first estimation left.
    int32_t more = NITER;
    bool judged = false;
    {
      const rt::ConsoleMute quiet;
      const ProbeCeiling ceiling(FVAL[0]);
      judged = go_on_to_maximum(y, fy, more, IY, COV, method, true);
    }
    const SolverEnd reflected_end = SOLVER_END;
    SOLVER_END = first_end;
    if (!judged || !std::isfinite(fy[1]) || !(fy[1] < FVAL[1] - PROBE_TOLERANCE)) continue;
    char line[200];
    std::snprintf(line, sizeof line,
                  "THE SUBJECT COVARIATE'S EFFECT HAS MAXIMA REFLECTED IN IT: FROM %.3G "
                  "(NOT %.3G) -2 LOG L REACHES %.3f, %.3f BELOW %.3f",
                  y[std::size_t(u - 1)], gamma, fy[1], FVAL[1] - fy[1], FVAL[1]);
    if (TECOPT.NEWTON == 3) {
      name_better_point(line);
      continue;
    }
    take_better_point(X, FVAL, NITER, y, fy, more, reflected_end, line);
  }
}

void other_factor_maxima(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                         std::span<const int32_t> IY, std::span<const double> COV) {
  // (Not at ITER=0, which lists the starts, nor past the iterations, nor
  // where the verdict already says MAY NOT: a better point named, a fault
  // of the data.)
  if (FVAL.size() < 2 || !std::isfinite(FVAL[1]) || NITER >= TECOPT.ITENOR ||
      SOLVER_END.converged != 1)
    return;
  const std::size_t N = std::size_t(std::max(PARVAL.NFRCE, 0));
  if (X.size() < N) return;
  ResidualFactor factor;
  if (!residual_factor(X.first(N), IY, DATDES.NNN, DATDES.IVB, OTHER_FACTOR_LEVEL,
                       OTHER_FACTOR_NOISE, factor))
    return;
  // (Not where fewer than two items have a slope of their own to move.)
  std::vector<double> y;
  if (other_factor_start(X.first(N), factor, y) < 2) return;
  rt::write_list(rt::CONSOLE, {std::string_view("Estimation from the items' residual factor")});
  // L-BFGS-B from the residual factor, cut short where it comes back into
  // the end point's neighbourhood (the same maximum).
  const double FE = FVAL[0];
  bool near = false;
  const IterationStop stop = [&](std::span<const double> path, std::span<const double> at) {
    const double f = path.back();
    if (!std::isfinite(f) || f - FE > NEAR_LEVEL || at.size() < N) return false;
    for (std::size_t i = 0; i < N; ++i)
      if (!(std::abs(at[i] - X[i]) <= NEAR_DISTANCE)) return false;
    near = true;
    return true;
  };
  const LookRun run = look_run(y, true, TECOPT.ITENOR - NITER, false, &stop, IY, COV, false);
  if (!run.finite || near) return;
  // A maximum no lower than the end point's: the other factor's, which the
  // run's own end point beats.
  if (run.converged && !(run.F < FE - 0.5 * PROBE_TOLERANCE)) return;
  std::vector<double> z = run.y, fz = run.fy;
  const SolverEnd first_end = SOLVER_END;
  SOLVER_END = run.solver_end;
  END_POINT_WALK = run.walk;
  int32_t more = NITER + run.iterations;
  const int32_t method = TECOPT.NEWTON == 3 ? 1 : TECOPT.NEWTON;
  bool judged = false;
  {
    const rt::ConsoleMute quiet;
    const ProbeCeiling ceiling(FE);
    judged = go_on_to_maximum(z, fz, more, IY, COV, method, true);
  }
  const SolverEnd other_end = SOLVER_END;
  SOLVER_END = first_end;
  if (!judged || !std::isfinite(fz[1]) || !(fz[1] < FVAL[1] - PROBE_TOLERANCE)) return;
  char line[240];
  std::snprintf(line, sizeof line,
                "THE LIKELIHOOD HAS ANOTHER MAXIMUM WHERE THE TRAIT TAKES THE ITEMS' RESIDUAL "
                "FACTOR: FROM IT -2 LOG L REACHES %.3f, %.3f BELOW %.3f",
                fz[1], FVAL[1] - fz[1], FVAL[1]);
  if (TECOPT.NEWTON == 3) {
    name_better_point(line);
    return;
  }
  take_better_point(X, FVAL, NITER, z, fz, more, other_end, line);
}

void steep_item_maxima(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                       std::span<const int32_t> IY, std::span<const double> COV) {
  // (Not at ITER=0, which lists the starts, nor past the iterations.)
  if (FVAL.size() < 2 || MLRCOM.BSP != 0 || !std::isfinite(FVAL[1]) || NITER >= TECOPT.ITENOR)
    return;
  const std::size_t N = std::size_t(std::max(PARVAL.NFRCE, 0));
  std::vector<GentleStart> starts = gentle_item_starts(X.first(std::min(N, X.size())));
  if (starts.empty()) return;
  const int32_t method = TECOPT.NEWTON == 3 ? 1 : TECOPT.NEWTON;
  const int32_t NITEM = std::max(DATDES.IVB, 1);
  for (GentleStart& start : starts) {
    std::vector<double> y(X.begin(), X.end());
    std::copy(start.x.begin(), start.x.end(), y.begin());
    std::vector<double> fy = {value_at(y, IY, COV), 0.0};
    if (!std::isfinite(fy[0]) || fy[0] >= HUGE_VAL) continue;
    fy[1] = 2.0 * fy[0];
    const SolverEnd first_end = SOLVER_END;
    SOLVER_END = SolverEnd{};
    int32_t more = NITER;
    rt::write_list(rt::CONSOLE, {std::string_view("Estimation from a steep item made gentle")});
    bool judged = false;
    {
      const rt::ConsoleMute quiet;
      // The other parameters re-fitted about the item held gentle, then
      // every one free.
      const int32_t limit = TECOPT.ITENOR;
      int32_t held = 0;
      GO_ON = true;
      HELD_CODES.assign(1, start.code);
      TECOPT.ITENOR = std::max(limit - more, 1);
      std::vector<double> path;
      const double FE = FVAL[0];
      const IterationStop stop = [FE](std::span<const double> v, std::span<const double>) {
        return held_refit_stays_above(v, FE);
      };
      ITERATION_VALUES = &path;
      ITERATION_STOP = &stop;
      LBFGSB(y, fy, held, IY, COV);
      ITERATION_STOP = nullptr;
      ITERATION_VALUES = nullptr;
      HELD_CODES.clear();
      GO_ON = false;
      TECOPT.ITENOR = limit;
      more += held;
      SOLVER_END = SolverEnd{};
      END_POINT_WALK = EndPointWalk{};
      if (!held_refit_stays_above(path, FE)) {
        const ProbeCeiling ceiling(FVAL[0]);
        judged = finite_result(y, fy) && go_on_to_maximum(y, fy, more, IY, COV, method, true);
      }
    }
    const SolverEnd gentle_end = SOLVER_END;
    SOLVER_END = first_end;
    if (!judged || !std::isfinite(fy[1]) || !(fy[1] < FVAL[1] - PROBE_TOLERANCE)) continue;
    char line[240];
    std::snprintf(line, sizeof line,
                  "THE SLOPE OF ITEM %d (%.3G) MADE THE ITEM A STEP ON THE GRID: FROM THE ITEM "
                  "MADE GENTLE (SLOPE %.3G) -2 LOG L REACHES %.3f, %.3f BELOW %.3f",
                  (start.row - 1) % NITEM + 1, start.slope, start.gentle, fy[1], FVAL[1] - fy[1],
                  FVAL[1]);
    if (TECOPT.NEWTON == 3) {
      // Named only where that point is a maximum (where the slopes run off
      // from both, the reason of its own end point stays the truer one).
      if (gentle_end.converged != 1) continue;
      name_better_point(line);
      named_better_F2 = fy[1];
      return;
    }
    take_better_point(X, FVAL, NITER, y, fy, more, gentle_end, line);
    return;
  }
}

DefaultStartEnd end_from_default_starts(std::span<const double> START, std::span<const double> X,
                                        std::span<const double> FVAL, std::span<const int32_t> IY,
                                        std::span<const double> COV) {
  DefaultStartEnd out;
  if (TECOPT.ITENOR < 1 || MLRCOM.BSP != 0 || FVAL.size() < 2) return out;
  std::array<double, 600> defaults{};
  if (!default_starts(defaults, out.statements)) return out;
  const int32_t method = TECOPT.NEWTON == 3 ? 1 : TECOPT.NEWTON;
  if (method != 1 && method != 2 && method != 7) return out;
  rt::write_list(rt::CONSOLE, {std::string_view("Estimation from the default starts")});
  const std::array<double, 600> given = PARVAL.FRCE;
  PARVAL.FRCE = defaults;
  // Where the fastest estimation from the defaults shows that it leads down
  // to the end point from the starts given, or ends no lower, the whole
  // estimation from them by the run's own estimator would reach no lower.
  // Where L-BFGS-B is that estimator, or EM (whose own way from the
  // defaults is the one that counts; on one trait it nears the end point
  // in fewer walks than L-BFGS-B, which creeps along the flat stretches of
  // asymptotes and steep slopes), the look not cut short is the whole
  // estimation itself, and the test of its end point goes on from there.
  const bool by_em = em_look_applies(method);
  const bool whole = method == 1 || by_em;
  LookRun look;
  if (default_look(START, X, FVAL[0], IY, COV, whole, by_em, look) ==
      QuickLook::down_to_end_point) {
    PARVAL.FRCE = given;
    out.statements.clear();
    return out;
  }
  const SolverEnd end = SOLVER_END;
  const EndPointWalk walk = END_POINT_WALK;
  std::vector<double> x(START.begin(), START.end());
  std::vector<double> fval(2, 0.0);
  int32_t niter = 0;
  SOLVER_END = SolverEnd{};
  bool ok = true;
  {
    const rt::ConsoleMute quiet;
    if (method == 1 && look.fy.size() < 2) {
      LBFGSB(x, fval, niter, IY, COV);
    } else if (whole && look.fy.size() >= 2) {
      ok = look.finite || !by_em;
      x = std::move(look.y);
      fval = std::move(look.fy);
      niter = look.iterations;
      SOLVER_END = std::move(look.solver_end);
      END_POINT_WALK = std::move(look.walk);
    } else if (method == 2)
      ok = run_em(x, fval, niter, IY, COV);
    else
      IRT_PSQP(x, fval, niter, IY, COV);
    for (std::size_t i = 0; ok && i < std::size_t(std::max(PARVAL.NFRCE, 0)) && i < x.size(); ++i)
      ok = std::isfinite(x[i]);
    const ProbeCeiling ceiling(FVAL[0]);
    ok = ok && std::isfinite(fval[0]) && go_on_to_maximum(x, fval, niter, IY, COV, method);
  }
  PARVAL.FRCE = given;
  SOLVER_END = end;
  END_POINT_WALK = walk;
  out.run = ok && std::isfinite(fval[1]);
  out.F2 = fval[1];
  return out;
}

void judge_against_default(const DefaultStartEnd& from_default, std::span<const double> FVAL) {
  if (!from_default.run || FVAL.size() < 2 || !(from_default.F2 < FVAL[1] - PROBE_TOLERANCE) ||
      !(from_default.F2 < named_better_F2 - PROBE_TOLERANCE))
    return;
  char line[160];
  std::snprintf(line, sizeof line,
                "FROM THE DEFAULT STARTS -2 LOG L REACHES %.3f, %.3f BELOW %.3f FROM THE STARTS ",
                from_default.F2, FVAL[1] - from_default.F2, FVAL[1]);
  SOLVER_END.converged = 0;
  SOLVER_END.no_descent = 0;
  SOLVER_END.reason = line + from_default.statements;
  SOLVER_END.note.clear();
}

bool go_on_to_maximum(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                      std::span<const int32_t> IY, std::span<const double> COV, int32_t METHOD,
                      bool FROM_END_POINT) {
  const int32_t limit = TECOPT.ITENOR;
  const float criterion = TECOPT.CONVCR;
  // With a Ramsay curve the estimators hand back the item parameters
  // re-expressed for the curve's mean and SD: the test and every new start
  // take them on the curve's own scale, where the likelihood is the
  // estimation's, and the last end point is re-expressed again.
  const bool curve = MLRCOM.BSP != 0;
  if (curve) rcurve_unstandardise(X);
  // L-BFGS-B going on from an end point of its own whose gradient failed,
  // without a lower point found, asks a tenth of its gradient bound: its
  // own test passed there.
  bool own_end = !FROM_END_POINT;
  const auto start = [&](bool lower, int32_t left, int32_t& more) {
    // EM's rule ten times the run's own, in every round alike (each round
    // a tenth of the round before left the fifth round's gains to be
    // judged against a ten-thousandth of the rule, within rounding).
    if (METHOD == 2) TECOPT.CONVCR = float(double(criterion > 0.0f ? criterion : 0.001f) / 10.0);
    TECOPT.ITENOR = left;
    GO_ON = true;
    GRADIENT_SHARE = lower || !own_end ? 1.0 : 0.1;
    own_end = true;
    if (METHOD == 1)
      LBFGSB(X, FVAL, more, IY, COV);
    else if (METHOD == 2)
      run_em(X, FVAL, more, IY, COV);
    else
      IRT_PSQP(X, FVAL, more, IY, COV);
    GO_ON = false;
    GRADIENT_SHARE = 1.0;
    TECOPT.ITENOR = limit;
    if (curve) rcurve_unstandardise(X);
    if (!finite_result(X, FVAL)) return false;
    onto_bounds(X, FVAL, IY, COV);
    return true;
  };
  // EM and L-BFGS-B may go on from their own end points in every round, SQP
  // from an end point that another estimator reached in the first.
  const int32_t from_end_point =
      METHOD == 1 || METHOD == 2 ? GO_ON_ROUNDS : FROM_END_POINT ? 1 : 0;
  onto_bounds(X, FVAL, IY, COV);
  GoOnRecord record;
  const bool judged = go_on_from_end_point(X, NITER, limit, IY, COV, from_end_point, start, record);
  if (judged && record.moved) {
    FVAL[0] = record.value;
    FVAL[1] = 2.0 * record.value;
  }
  TECOPT.CONVCR = criterion;
  // EM may start a second time from its start values, on another path,
  // where the path of its first run ends on a way without a maximum:
  //  - with a Ramsay curve whose end point failed with the curve's reason,
  //    EM has crept along a ridge where the curve takes the weight off a
  //    grid point: its cycles follow the curve there before the items have
  //    settled. The second start holds the curve at the one nearest the
  //    normal until EM's stop test passes for that model, then frees it
  //    (HOLD_CURVE, em_m.h);
  //  - on one dimension, where the last end point failed with a slope that
  //    runs off: the first E-step from the cases' ranks (EM1) put the cases
  //    where the steep items' curves cut the grid in one way, and on
  //    ceiling data with guessing that way may hold no maximum where
  //    another does. The second start takes its first E-step at the start
  //    values (RANKS_FIRST, em1.h).
  // Its end point is tested and gone on from as the first's, within the
  // iterations left less one (so that a first end point kept as converged
  // is not taken for one stopped at the limit; the second run that spends
  // them all stopped at its limit). The better end point is kept: a
  // converged one over one that is not, else the lower -2 log L.
  const bool hold_curve = curve && record.weight_off;
  const bool without_ranks = !curve && record.slope_off && em_first_step_from_ranks();
  if (judged && METHOD == 2 && (hold_curve || without_ranks) && NITER < limit - 1) {
    const std::vector<double> first(X.begin(), X.end());
    const double first_F[2] = {FVAL[0], FVAL[1]};
    const SolverEnd first_end = SOLVER_END;
    const int32_t second_limit = limit - 1;
    SOLVER_END = SolverEnd{};
    int32_t more = 0;
    TECOPT.ITENOR = second_limit - NITER;
    HOLD_CURVE = hold_curve;
    RANKS_FIRST = !without_ranks;
    run_em(X, FVAL, more, IY, COV);
    HOLD_CURVE = false;
    RANKS_FIRST = true;
    TECOPT.ITENOR = limit;
    NITER += more;
    if (curve) rcurve_unstandardise(X);
    bool finite = std::isfinite(FVAL[0]);
    for (int32_t i = 0; finite && i < PARVAL.NFRCE; ++i) finite = std::isfinite(X[std::size_t(i)]);
    if (finite) {
      onto_bounds(X, FVAL, IY, COV);
      GoOnRecord second;
      finite = go_on_from_end_point(X, NITER, second_limit, IY, COV, from_end_point, start, second);
      if (finite && second.moved) {
        FVAL[0] = second.value;
        FVAL[1] = 2.0 * second.value;
      }
    }
    TECOPT.CONVCR = criterion;
    if (finite && NITER >= second_limit) SOLVER_END.converged = 0;
    const bool better =
        finite && (SOLVER_END.converged != first_end.converged ? SOLVER_END.converged == 1
                                                               : FVAL[0] < first_F[0]);
    if (!better) {
      std::copy(first.begin(), first.end(), X.begin());
      FVAL[0] = first_F[0];
      FVAL[1] = first_F[1];
      SOLVER_END = first_end;
    }
  }
  if (curve) rcurve_standardise(X);
  return judged;
}

int32_t GIRTMCHECK() {
  if (DATDES.NNN < 1) return fail("The number of subjects hasn't be definied!");
  if (DATDES.IVB < 1) return fail("The number of items hasn't be definied!");
  if (RUNOPT.MAXCAT < 2) return fail("Item biggest categories number hasn't be definied!");

  // Combinations the likelihood refuses: refused here, before an optimizer
  // could take the likelihood's -1 for a value.
  // A VARIANCES section leaves VARFORM other than 0; the likelihood of
  // several groups holds group 1's traits standard normal.
  if (several_groups() && FACINF.VARFORM != 0)
    return fail(
        "The VARIANCES section (a free variance or correlation of the traits) is not available "
        "with several groups: group 1's traits are standard normal, the later groups' means and "
        "SDs are estimated!");
  if (MLRCOM.BSP != 0 && several_groups())
    return fail("Ramsy Curve Method doesn't support correlation matrix now!");
  if (MLRCOM.BSP != 0 && FACINF.FACTORS > 1)
    return fail("Ramsay Curve Method supports one latent dimension only!");
  if ((FACINF.VARFORM != 0 || MLRCOM.BSP != 0) && NCOVT != 0)
    return fail("Correlated or Ramsay Curve Model doesn't support covariates!");
  if (const int32_t bad = free_variance_check(); bad != 0) return bad;

  // Limits of the tables.
  const int64_t rows = int64_t(std::max(GRPCOM.NGRP, 1)) * DATDES.IVB;
  if (rows > Parmap::ROWS || DATDES.IVB > ItemCategoryTable::ITEMS)
    return fail("Item rows NGRP*NITEM = " + std::to_string(rows) + " exceed 600!");
  if (PARVAL.NFRCE > Parmap::PARAMS)
    return fail("Free parameters NFRCE = " + std::to_string(PARVAL.NFRCE) + " exceed 600!");
  const int32_t R = regular_slots();
  if (R > PatternMatrixRecord::SLOTS)
    return fail("Parameter slots 2*MAXCAT+FACTORS+3 = " + std::to_string(R) + " exceed 30!");
  if (!grid_fits(rows)) return grid_refused();

  // Methods that do not reach a model. EM has no multilevel cycle (its
  // variant table would fit the model without its level-2 terms). The
  // unconstrained minimiser and sequential quadratic programming keep no
  // bounds on the level-2 scales and do not re-express the item parameters
  // for a Ramsay curve's mean and SD: those two models are L-BFGS-B's (and
  // the curve EM's too).
  const int32_t method = TECOPT.NEWTON;
  if (MLRCOM.MLFLAG != 0 && method != 1)
    return fail("Multilevel models are estimated by L-BFGS-B (NEWTON 1) only!");
  if (MLRCOM.BSP != 0 && method != 1 && method != 2)
    return fail("Ramsay Curve densities are estimated by L-BFGS-B or EM (NEWTON 1 or 2) only!");
  if (MLRCOM.BSP != 0 && rcurve_settings_check() != 0) return 1;
  if (const int32_t bad = multilevel_location_check(); bad != 0) return bad;
  return 0;
}

int32_t GOPTCHECK() { return 0; }

bool GMMLIRT(std::span<char> LABELS, std::span<const int32_t> INDX, std::span<int32_t> IY,
             std::span<double> X, std::span<double> WORK, std::span<const int32_t> IC,
             std::span<double> FVAL, std::span<double> COV) {
  const double t0 = rt::cpu_seconds();
  const int32_t NPAT = DATDES.NNN;
  const int32_t NITEM = DATDES.IVB;
  const int32_t NFRCE = PARVAL.NFRCE;
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const int32_t D = FACINF.FACTORS;
  const bool scoring = RUNOPT.LTRAIT >= 1;

  // 1. Model check.
  int32_t bad = GIRTMCHECK();
  if (bad == 0) {
    const std::size_t fits = scoring ? 5 * std::size_t(NGRP) * std::size_t(NITEM) : 0;
    if (X.size() < std::size_t(NFRCE) || WORK.size() < std::max(std::size_t(NFRCE), fits) ||
        FVAL.size() < 2 || IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1))
      bad = fail("Work space too small for the MML estimation!");
  }
  if (bad != 0) return refused("General MML Model Check Failed! Exit!");
  rt::write_list(rt::CONSOLE, {std::string_view("General MML Model Check Passed!")});

  // Tables of the call, zeroed.
  std::vector<double> report_se(std::size_t(NFRCE), 0.0);
  std::vector<double> TH(std::size_t(NPAT) * std::size_t(D + 2), 0.0);
  std::vector<double> SE(TH.size(), 0.0);
  std::vector<double> pvalues(std::size_t(NGRP) * std::size_t(NITEM), 0.0);
  // The degrees of freedom and the S-G2 p values, for the outcome report.
  std::vector<int32_t> df_cells(std::size_t(NGRP) * std::size_t(NITEM), 0);
  std::vector<double> gvalues(std::size_t(NGRP) * std::size_t(NITEM), 0.0);
  std::vector<int32_t> DFS(std::size_t(NGRP) * std::size_t(NITEM), 0);
  // The ML and MAP scores at an end of the scoring range, for the report.
  std::vector<int32_t> bounds;

  // 2. Parameter maps.
  for (int32_t r = 1; r <= NGRP * NITEM; ++r) PARMAP.IUSE[std::size_t(r - 1)] = 1;
  for (int32_t i = 1; i <= NFRCE; ++i) {
    PARMAP.renumber[std::size_t(i - 1)] = i;
    PARMAP.second_map[std::size_t(i - 1)] = i;
  }

  // 3. Pattern dump.
  if (CTLCOM.print_level == 1) pattern_dump(IY);

  // 4. Estimation.
  SOLVER_END = SolverEnd{};
  named_better_F2 = HUGE_VAL;
  int32_t NITER = 0;
  bool estimated = false;
  // Where the statements give starts, the end point from them is judged
  // against the default starts (end_from_default_starts), which start
  // from X as the estimation finds it.
  DefaultStartEnd from_default;
  const std::vector<double> start(X.begin(), X.end());
  switch (TECOPT.NEWTON) {
    case 1:
      if (GOPTCHECK() != 0) return refused("General Optimizer Method Check Failed! Exit!");
      rt::write_list(rt::CONSOLE, {std::string_view("General Optimizer Method Check Passed!")});
      LBFGSB(X, FVAL, NITER, IY, COV);
      estimated = true;
      break;
    case 2:
      if (GEMCHECK() != 0) return refused("General EM Method Check Failed! Exit!");
      rt::write_list(rt::CONSOLE, {std::string_view("General EM Method Check Passed!")});
      // A variant that refuses the model has said why on both.
      if (!run_em(X, FVAL, NITER, IY, COV)) return false;
      estimated = true;
      if (CTLCOM.print_level >= 2)
        rt::write(UNIT_LISTING, "(' em log likelihood=',F14.4)", {FVAL[1]});
      break;
    case 3: {
      // Its own standard errors from the finite-difference Hessian, then its
      // own closing steps; a work-space shortfall ends the call.
      const std::span<double> se3 = WORK.first(std::size_t(NFRCE));
      if (uncmin_mml(X, FVAL, NITER, se3, IY, COV, WORK) == 1) return false;
      if (!finite_result(X, FVAL) || !answerable(X, IY)) return false;
      reflected_covariate_maxima(X, FVAL, NITER, IY, COV);
      steep_item_maxima(X, FVAL, NITER, IY, COV);
      other_factor_maxima(X, FVAL, NITER, IY, COV);
      from_default = end_from_default_starts(start, X, FVAL, IY, COV);
      judge_against_default(from_default, FVAL);
      if (TECOPT.ARBADF == 1) undetermined_items(IY, NPAT, NITEM, se3);
      std::copy(se3.begin(), se3.end(), report_se.begin());
      if (TECOPT.LDMETH >= 1) {
        LDINDEX(IY, X, INDX, LABELS);
        Q3PAIR(IY, X, INDX, LABELS, IC);
      }
      IRTSIM(X, FVAL, se3);
      PTPOLY(X, FVAL, se3, INDX, LABELS, 1, NITER);
      break;
    }
    case 7:
      IRT_PSQP(X, FVAL, NITER, IY, COV);
      estimated = true;
      break;
    default:
      // No method: nothing is estimated, and nothing after this may read X.
      fail("Estimation method NEWTON = " + std::to_string(TECOPT.NEWTON) +
           " is not available!");
      return refused("General Optimizer Method Check Failed! Exit!");
  }
  if (estimated && !finite_result(X, FVAL)) return false;
  if (estimated && !go_on_to_maximum(X, FVAL, NITER, IY, COV, TECOPT.NEWTON)) return false;
  if (estimated) reflected_covariate_maxima(X, FVAL, NITER, IY, COV);
  if (estimated) steep_item_maxima(X, FVAL, NITER, IY, COV);
  if (estimated) other_factor_maxima(X, FVAL, NITER, IY, COV);
  if (estimated) from_default = end_from_default_starts(start, X, FVAL, IY, COV);
  if (estimated) judge_against_default(from_default, FVAL);
  if (estimated && !answerable(X, IY)) return false;

  // 5. Closing steps.
  const std::span<double> se = WORK.first(std::size_t(NFRCE));
  if (estimated) {
    std::fill(se.begin(), se.end(), 0.0);
    if (!rotation_applies() && TECOPT.ARBADF == 1) {
      // Parameters at a bound of their range are held there.
      const std::span<const double> x = X.first(std::size_t(NFRCE));
      DONLP2SE(X, se, IY, COV, free_directions(x, std::size_t(NFRCE), model_bounds(x)), nullptr,
               NITER);
      undetermined_items(IY, NPAT, NITEM, se);
      std::copy(se.begin(), se.end(), report_se.begin());
    }
    if (TECOPT.LDMETH >= 1) {
      LDINDEX(IY, X, INDX, LABELS);
      Q3PAIR(IY, X, INDX, LABELS, IC);
    }
    IRTSIM(X, FVAL, se);
    PTPOLY(X, FVAL, se, INDX, LABELS, 1, NITER);
  }

  // 6. Scoring and item fit.
  const std::size_t cells = std::size_t(NGRP) * std::size_t(NITEM);
  const auto table = [&](int32_t t) {
    return scoring ? WORK.subspan(std::size_t(t) * cells, cells) : std::span<double>{};
  };
  if (scoring) {
    for (int32_t t = 0; t < 5; ++t) std::fill(table(t).begin(), table(t).end(), 0.0);
    switch (RUNOPT.LTRAIT) {
      case 1:
        CPABILI(X, TH, SE, IC, INDX, LABELS, &bounds);
        break;
      case 2:
        APABILI(X, TH, SE, IC, INDX, LABELS, 2);
        break;
      case 3:
        BPABILI(X, TH, SE, IC, INDX, LABELS, &bounds);
        break;
      default:
        break;
    }
    // Scoring method 4 leaves no trait estimates: the interval fits, which
    // order the persons by them, keep their zero tables.
    if (RUNOPT.LTRAIT != 4) {
      ITEMFITQ1P(X, TH, IC, table(0));
      ITEMFITBOCKP(X, TH, IC, 10, table(1));
      ITEMFITMILLSP(X, TH, IC, table(2));
    }
    std::vector<int32_t> classes(cells, 0);
    ITEMFITTHISSENP(X, table(3), table(4), classes);
    // Ten groups of persons less the item's own free parameters, by group.
    for (int32_t g = 1; g <= NGRP; ++g)
      for (int32_t j = 1; j <= NITEM; ++j)
        DFS[std::size_t(j - 1) * std::size_t(NGRP) + std::size_t(g - 1)] =
            10 - item_free_parameters(g, j);
    // The summed-score statistics are referred to their own degrees of
    // freedom (score classes times categories less one, minus the item's
    // free parameters); below 1 there is no chi-square and the p-value is a
    // dash, explained under the table. A statistic that is not a finite
    // number prints a dash, and so does its p-value, explained by a line of
    // its own; every cell keeps its column (score_cell).
    const auto p_cell = [](double stat, int32_t df, double& p) {
      p = std::numeric_limits<double>::quiet_NaN();
      if (df < 1 || !std::isfinite(stat)) return std::string(9, ' ') + "-";
      SA01AD(stat, df, p);
      return rt::format("(F10.3)", {p});
    };
    bool dashed = false, not_finite = false;
    rt::write(UNIT_LISTING, "(/2X,'ITEM FITS',20X,'CHI-SQUARE',15X,'Thissen')");
    rt::write(UNIT_LISTING,
              "(2X,'ITEM',2X,'LABELS',2X,'DFS',4X,'YEN','Q1      BOCK  McKINLEY',4X,'DF',3X,"
              "'T:S-X^2',3X,'P-VALUE',3X,'T:S-G^2',3X,'P-VALUE')");
    for (int32_t g = 1; g <= NGRP; ++g) {
      if (several_groups()) rt::write(UNIT_LISTING, "(2X,'GROUP ',I2,':')", {g});
      for (int32_t j = 1; j <= NITEM; ++j) {
        const std::size_t c = std::size_t(j - 1) * std::size_t(NGRP) + std::size_t(g - 1);
        const int32_t df = summed_score_df(g, j, classes[c]);
        double p = 0.0, pg = 0.0;
        const std::string px = p_cell(table(3)[c], df, p), pgx = p_cell(table(4)[c], df, pg);
        pvalues[c] = p;
        gvalues[c] = pg;
        df_cells[c] = df;
        dashed = dashed || df < 1;
        std::string dfs = rt::format("(I2)", {DFS[c]});
        if (dfs.find('*') != std::string::npos) dfs = " " + std::to_string(DFS[c]);
        std::string row =
            rt::format("(I6,2X,A8,A)", {j, label8(LABELS, INDX, j), std::string_view(dfs)});
        for (int32_t t = 0; t < 3; ++t) row += score_cell(table(t)[c], 10, 2);
        row += rt::format("(I6)", {df}) + score_cell(table(3)[c], 10, 2) + px +
               score_cell(table(4)[c], 10, 2) + pgx;
        rt::write(UNIT_LISTING, "(A)", {std::string_view(row)});
        for (int32_t t = 0; t < 5; ++t) not_finite = not_finite || !std::isfinite(table(t)[c]);
      }
    }
    if (dashed)
      rt::write(UNIT_LISTING,
                "(2X,'P-VALUE -: DF BELOW 1, TOO FEW SCORE CLASSES WITH CASES FOR THE ',"
                "'ITEM''S FREE PARAMETERS')");
    if (not_finite)
      rt::write(UNIT_LISTING,
                "(2X,'-: NOT A FINITE NUMBER: AN OBSERVED RESPONSE HAS AN EXPECTED PROPORTION ',"
                "'TOO SMALL FOR DOUBLE',/,5X,'PRECISION (PARAMETERS THAT ALL BUT RULE IT OUT); ',"
                "'THE STATISTIC AND ITS P-VALUE ARE NOT GIVEN')");
  }

  // The parameters of a PF file stand in X from the scoring on: the figures
  // that go with them, in the report and the files, are theirs, and they
  // have no standard errors (the estimation's belong to its own estimates).
  if (given_parameters_read()) {
    fit_of_given_parameters(X, FVAL, IY, COV);
    for (const int32_t m : given_parameter_numbers())
      if (m >= 1 && std::size_t(m) <= report_se.size())
        report_se[std::size_t(m - 1)] = std::numeric_limits<double>::quiet_NaN();
  }

  // 7. Outcome report.
  const ItemFitDegrees degrees{DFS, df_cells, pvalues, gvalues, bounds};
  IRTHTMLREPORT(X, FVAL.empty() ? 0.0 : FVAL[0], report_se, INDX, LABELS, TH, SE, table(0),
                table(1), table(2), table(3), table(4), scoring ? &degrees : nullptr);

  // 8. Processor time.
  if (CTLCOM.print_level >= 2)
    rt::write(UNIT_LISTING, "(//' MML Elapsed time = ',F15.2,' seconds ')",
              {double(rt::cpu_seconds()) - t0});
  return true;
}

}  // namespace pellam
