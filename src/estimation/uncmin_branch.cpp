#include "estimation/uncmin_branch.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "data/casewords.h"
#include "estimation/end_point/probe_steps.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/verdict.h"
#include "estimation/lbfgsb.h"
#include "estimation/xtoxd.h"
#include "likelihood/donlp2se.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/girthessian.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "numerics/dpinv.h"
#include "optim/fdhess.h"
#include "optim/optif9.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

void MVDAT3(std::span<const double> H, std::span<double> P, std::span<double>, int32_t N) {
  rt::Mat1<const double> h(H, N);
  rt::View1<double> p(P);
  for (int32_t i = 1; i <= N; ++i)
    for (int32_t j = 1; j <= i; ++j) p(i * (i - 1) / 2 + j) = h(j, i);
  for (int32_t i = 1; i <= N; ++i) {
    if (!(h(i, i) < 0.0)) continue;
    for (int32_t j = 1; j <= i; ++j) p(i * (i - 1) / 2 + j) = -p(i * (i - 1) / 2 + j);
    for (int32_t k = i + 1; k <= N; ++k) p(k * (k - 1) / 2 + i) = -p(k * (k - 1) / 2 + i);
  }
}

void PRTSYM(std::span<const double> P, int32_t N, std::string_view TITLE) {
  std::string t(TITLE.substr(0, std::min<std::size_t>(8, TITLE.size())));
  t.resize(8, ' ');
  rt::write(UNIT_LISTING, "(/A8,' MATRIX')", {std::string_view(t)});
  for (int32_t i = 1; i <= N; ++i)
    rt::write(UNIT_LISTING, "(8E14.4)",
              {P.subspan(static_cast<std::size_t>(i) * (i - 1) / 2, static_cast<std::size_t>(i))});
}

int32_t uncmin_errors(int32_t N, std::span<double> XPLS, double FPLS, UncFcn FCN,
                      std::span<double> SE, int32_t NDIGIT, bool NOTE, int32_t ITER) {
  const std::size_t n = static_cast<std::size_t>(std::max(N, 0));
  const int32_t PRTLEV = CTLCOM.print_level;
  std::vector<double> P(n * (n + 1) / 2), H(n * n), TYPSIZ(n, 1.0), WRK(8 * n), STEP(n), FNBR(n);
  FDHESS(N, XPLS, FPLS, FCN, H, N, STEP, FNBR, NDIGIT, TYPSIZ);
  // A diagonal entry that is not positive: the Hessian is not positive
  // definite, whatever the sign correction makes of it.
  int32_t indefinite = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!(H[i * n + i] > 0.0)) indefinite = 1;
  MVDAT3(H, P, WRK, N);
  if (PRTLEV >= 2) PRTSYM(P, N, "HESSIAN ");
  double DET = 0.0;
  int32_t IERR = 0;
  DPINV(N, P, WRK, 0.0, DET, IERR, std::max(ITER, 0), "HESSIAN ");
  if (IERR != 0) indefinite = 1;
  for (int32_t i = 1; i <= N && indefinite == 0; ++i)
    if (!(P[static_cast<std::size_t>(i) * (i + 1) / 2 - 1] > 0.0)) indefinite = 1;
  // From a Hessian that is not positive definite no standard error is
  // given (NaN: the tables print a dash).
  for (int32_t i = 1; i <= N; ++i) {
    const double v = P[static_cast<std::size_t>(i) * (i + 1) / 2 - 1];
    SE[i - 1] = indefinite == 0 ? std::sqrt(v) : std::nan("");
  }
  if (indefinite != 0 && NOTE)
    rt::write(UNIT_LISTING, "(/' NOTE: THE HESSIAN IS NOT POSITIVE DEFINITE: NO STANDARD ERRORS')");
  if (PRTLEV >= 3) {
    rt::write(UNIT_LISTING, "(/'IERROR=',I4,' DETERMINANT=',D15.6)", {IERR, DET});
    PRTSYM(P, N, "INV HES");
  }
  if (PRTLEV >= 1) {
    rt::write(UNIT_LISTING, "(/' STANDARD ERRORS')");
    rt::write(UNIT_LISTING, "(8E13.3)", {std::span<const double>(SE.first(n))});
  }
  return indefinite;
}

namespace {

// The standard errors from the symmetric part of the n x n Hessian H (by
// columns) over the directions DIRS (free_directions, end_point/bounds.h:
// 0 held at a bound, k >= 1 the k-th direction, entries sharing one
// moving together): the reduced matrix R(a, b), the sum of H over the
// entries of directions a and b, must have a Cholesky factor (positive
// definite), and SE(i) is then the square root of the diagonal entry of
// R's inverse at the direction of i, NaN for a held entry and for one
// that shares its direction with an entry before it (joined_entries). False (SE
// untouched) when R is not positive definite.
bool errors_along(std::span<const double> H, std::size_t n, std::span<const int32_t> DIRS,
                  std::span<double> SE) {
  int32_t M = 0;
  for (std::size_t i = 0; i < n; ++i) M = std::max(M, DIRS[i]);
  const std::size_t m = std::size_t(M);
  if (m == 0) return false;
  std::vector<double> L(m * m, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (DIRS[i] >= 1 && DIRS[j] >= 1)
        L[std::size_t(DIRS[j] - 1) * m + std::size_t(DIRS[i] - 1)] +=
            0.5 * (H[j * n + i] + H[i * n + j]);
  // L L' = R in place, L lower, by columns.
  for (std::size_t j = 0; j < m; ++j) {
    double d = L[j * m + j];
    for (std::size_t k = 0; k < j; ++k) d -= L[k * m + j] * L[k * m + j];
    if (!(d > 0.0) || !std::isfinite(d)) return false;
    const double ljj = std::sqrt(d);
    L[j * m + j] = ljj;
    for (std::size_t i = j + 1; i < m; ++i) {
      double s = L[j * m + i];
      for (std::size_t k = 0; k < j; ++k) s -= L[k * m + i] * L[k * m + j];
      L[j * m + i] = s / ljj;
    }
  }
  // diag(R^-1)_a = the squared norm of column a of L^-1 (row a of L^-T).
  std::vector<double> e(m), variance(m);
  for (std::size_t a = 0; a < m; ++a) {
    std::fill(e.begin(), e.end(), 0.0);
    e[a] = 1.0;
    double v = 0.0;
    for (std::size_t r = a; r < m; ++r) {  // forward solve L y = e_a
      double s = e[r];
      for (std::size_t k = a; k < r; ++k) s -= L[k * m + r] * e[k];
      e[r] = s / L[r * m + r];
      v += e[r] * e[r];
    }
    variance[a] = v;
  }
  const std::vector<char> joined = joined_entries(DIRS, n);
  for (std::size_t i = 0; i < n && i < SE.size(); ++i)
    SE[i] = DIRS[i] >= 1 && joined[i] == 0 ? std::sqrt(variance[std::size_t(DIRS[i] - 1)])
                                           : std::nan("");
  return true;
}

// The parameter that a Hessian of F at X which is not positive definite
// bends least along: the largest entry of its eigenvector of least
// eigenvalue (GIRTHESALL's, symmetrised), named with its value (and what
// it is, where a bound names it) for the verdict's reason; empty where
// that Hessian cannot be formed.
std::string least_curved_parameter(std::span<const double> X, std::span<const int32_t> IY,
                                   std::span<const double> COV) {
  const std::size_t n = X.size();
  if (n == 0) return {};
  std::vector<double> x(X.begin(), X.end()), H(n * n, 0.0), eval, V;
  GIRTHESALL(int32_t(n), x, H, IY, COV);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < j; ++i) H[i * n + j] = H[j * n + i] = 0.5 * (H[i * n + j] + H[j * n + i]);
  if (!std::all_of(H.begin(), H.end(), [](double h) { return std::isfinite(h); })) return {};
  symmetric_eigen(int32_t(n), H, eval, V);
  const std::size_t least = std::size_t(std::min_element(eval.begin(), eval.end()) - eval.begin());
  std::size_t p = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (std::abs(V[least * n + i]) > std::abs(V[least * n + p])) p = i;
  std::string named = "PARAMETER " + std::to_string(p + 1);
  for (const ModelBound& b : model_bounds(X))
    if (b.v == int32_t(p + 1) && b.u < 1 && b.what != nullptr) {
      named += std::string(", ") + b.what + " OF " + reason_number(bound_value(b, X)) + ",";
      break;
    }
  return named + " (CURVATURE " + reason_number(eval[least]) + ")";
}

// Every entry of n a direction of its own.
std::vector<int32_t> own_directions(std::size_t n) {
  std::vector<int32_t> d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = int32_t(i + 1);
  return d;
}

// The Hessian of F at the model vector X from differences of the analytic
// gradient (GIRTHESALL): true when it is positive definite over DIRS
// (errors_along), SE then the standard errors.
bool gradient_hessian_errors(int32_t N, std::span<const double> X, std::span<const int32_t> IY,
                             std::span<const double> COV, std::span<double> SE,
                             std::span<const int32_t> DIRS) {
  const std::size_t n = std::size_t(std::max(N, 0));
  if (n == 0) return false;
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(n)), H(n * n, 0.0);
  GIRTHESALL(N, x, H, IY, COV);
  return errors_along(H, n, DIRS, SE);
}

// At a model vector X that lies at a bound (DIRS from free_directions holds
// or joins some entry): true when every bound it lies at holds it (F rises
// from the bound into the range) and the Hessian of F (from function
// values by FDHESS, else from gradient differences) is positive definite
// over the directions that keep those bounds; SE then the standard errors
// over those directions (NaN for a held entry).
// The bounded maximum asks no more: along a parameter held at its bound
// the likelihood may still rise beyond the bound, so that the Hessian over
// all parameters need not be positive definite there.
bool definite_off_bounds(std::span<double> X, double F, UncFcn FCN, std::span<const int32_t> IY,
                         std::span<const double> COV, std::span<const int32_t> DIRS,
                         std::span<double> SE) {
  const std::size_t n = X.size();
  // Every bound X lies at must hold it (bounds_hold).
  const ProbeValue value = [&](std::span<const double> at) {
    double f = 0.0;
    FCN(int32_t(n), at, f);
    return f;
  };
  if (!bounds_hold(X, F, value, model_bounds(X))) return false;
  // FDHESS steps every entry up; an entry held at its upper bound is left
  // out of the reduced matrix, so its steps past the bound enter nothing.
  std::vector<double> H(n * n, 0.0), STEP(n), FNBR(n), TYPSIZ(n, 1.0);
  FDHESS(int32_t(n), X, F, FCN, H, int32_t(n), STEP, FNBR, 12, TYPSIZ);
  for (std::size_t j = 0; j < n; ++j)  // FDHESS fills (i, j), i <= j
    for (std::size_t i = 0; i < j; ++i) H[i * n + j] = H[j * n + i];
  if (errors_along(H, n, DIRS, SE)) return true;
  return gradient_hessian_errors(int32_t(n), X, IY, COV, SE, DIRS);
}

// The unbounded vector z of uncmin_mml over the optimizer vector of SPACE
// (its bounds L, U, NBD): an entry bounded below is L + exp(z), one bounded
// on both sides L + (U - L) (1 - cos z) / 2; the rest is z itself. So the
// lower asymptotes stay in [0, 0.99], increments and standard deviations
// positive, and graded thresholds ordered. The cosine reaches either end
// of the asymptote's range at a finite z, where F's slope in z is 0 and
// its curvature in z is F's slope in c times (U - L) / 2: where the
// likelihood rises into the range from the end, z moves off it; where it
// rises beyond, z settles there, and the asymptote with it within rounding
// of the end (a logistic map reaches an end only as z runs off, its slope
// in z vanishing as c does, so that an asymptote headed for 0 on the way
// could not come back from near it).
// An entry of the latent correlations' factor is L tanh(z / L), L its
// limit: z itself near 0 (a correlation's usual range), the limit reached
// only as z runs off, so that the minimiser's steps in z move the
// correlation as before and never flip its sign by a stride of the range.
int32_t bound_kind(const OptimizerSpace& space, std::size_t i) {
  if (i < space.factor.size() && space.factor[i] != 0) return 4;
  return i < space.NBD.size() ? space.NBD[i] : 0;
}

// OPT at z, and D = dOPT/dz.
void to_optimizer(const OptimizerSpace& space, std::span<const double> z, std::span<double> OPT,
                  std::span<double> D) {
  for (std::size_t i = 0; i < z.size(); ++i) {
    const double L = space.L[i], U = space.U[i];
    switch (bound_kind(space, i)) {
      case 1: {
        const double e = std::exp(std::min(z[i], 700.0));
        OPT[i] = L + e;
        D[i] = e;
        break;
      }
      case 2:
        OPT[i] = L + (U - L) * 0.5 * (1.0 - std::cos(z[i]));
        D[i] = (U - L) * 0.5 * std::sin(z[i]);
        break;
      case 4: {
        const double t = std::tanh(z[i] / U);
        OPT[i] = U * t;
        D[i] = 1.0 - t * t;
        break;
      }
      default:
        OPT[i] = z[i];
        D[i] = 1.0;
    }
  }
}

// z of the optimizer vector space.OPT, the inverse of to_optimizer, with a
// bounded entry at least LEAST inside its bounds: a start value at a bound
// (where z would be infinite) a little inside; a point the end-point test
// found within a hair of it, so that the minimiser goes on from that point.
void to_unbounded(const OptimizerSpace& space, double LEAST, std::span<double> z) {
  for (std::size_t i = 0; i < z.size(); ++i) {
    const double L = space.L[i], U = space.U[i], o = space.OPT[i];
    switch (bound_kind(space, i)) {
      case 1:
        z[i] = std::log(std::max(o - L, LEAST));
        break;
      case 2: {
        const double t = std::clamp((o - L) / (U - L), LEAST, 1.0 - LEAST);
        z[i] = std::acos(1.0 - 2.0 * t);
        break;
      }
      case 4: {
        const double t = std::clamp(o / U, -1.0 + LEAST, 1.0 - LEAST);
        z[i] = U * std::atanh(t);
        break;
      }
      default:
        z[i] = o;
    }
  }
}

}  // namespace

int32_t uncmin_estimate(int32_t N, int32_t NITEM, std::span<double> X, std::span<double> FVAL,
                        int32_t& NITER, std::span<double> SE, int32_t LEN, int64_t WORK_FIRST,
                        UncFcn FCN, UncGrd GRD, bool ERRORS) {
  int32_t ITRMCD = 0;
  return uncmin_minimise(N, NITEM, X, FVAL, NITER, SE, LEN, WORK_FIRST, FCN, GRD, ERRORS, 0.0,
                         TECOPT.ITENOR, ITRMCD);
}

int32_t uncmin_minimise(int32_t N, int32_t NITEM, std::span<double> X, std::span<double> FVAL,
                        int32_t& NITER, std::span<double> SE, int32_t LEN, int64_t WORK_FIRST,
                        UncFcn FCN, UncGrd GRD, bool ERRORS, double LONGEST, int32_t LIMIT,
                        int32_t& ITRMCD_OUT, const UncStop* STOP) {
  ITRMCD_OUT = 0;
  const int64_t needed = WORK_FIRST - 1 + uncmin_words(N);
  if (!layout_fits(needed, LEN)) {
    memory_message(LEN, needed, PHASE_MML);
    return 1;
  }
  const std::size_t n = static_cast<std::size_t>(std::max(N, 0));
  const int32_t PRTLEV = CTLCOM.print_level;
  if (N < 1) {
    // Nothing free: the criterion at the fixed values, no iterations.
    double F = 0.0;
    FCN(N, X.first(0), F);
    FVAL[0] = F;
    FVAL[1] = 2.0 * F;
    NITER = 0;
    return 0;
  }
  // The layout's segments, each in storage of its own type.
  std::vector<double> XPLS(n), GPLS(n), H(n * n), TYPSIZ(n), WRK(8 * n);
  double FSCALE = 0, DLT = 0, GRADTL = 0, STEPMX = 0, STEPTL = 0, FPLS = 0;
  int32_t METHOD = 0, IEXP = 0, MSG = 0, NDIGIT = 0, ITNLIM = 0, IAGFLG = 0, IAHFLG = 0;
  int32_t IPRLVL = 0, IPR = 0, ITRMCD = 0;
  DFAULT(N, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM, IAGFLG, IAHFLG, IPRLVL, IPR, DLT,
         GRADTL, STEPMX, STEPTL);
  FSCALE = 1.0;
  METHOD = TECOPT.NEWTON;
  IEXP = 1;
  ITNLIM = LIMIT;
  NDIGIT = 12;
  IAGFLG = TECOPT.IGRADN;
  IAHFLG = 0;
  IPRLVL = PRTLEV;
  IPR = UNIT_LISTING;
  GRADTL = static_cast<double>(1.0E-7f);
  STEPTL = static_cast<double>(1.0E-7f);
  std::fill(TYPSIZ.begin(), TYPSIZ.end(), 1.0);
  STEPMX = LONGEST > 0.0 ? LONGEST : std::sqrt(static_cast<double>(NITEM)) * NITEM * 100000.0;
  std::span<double> x = X.first(n);
  OPTIF9(N, N, x, FCN, GRD, D2FCN, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM, IAGFLG,
         IAHFLG, IPRLVL, IPR, DLT, GRADTL, STEPMX, STEPTL, XPLS, FPLS, GPLS, ITRMCD, H, WRK, STOP);
  ITRMCD_OUT = ITRMCD;
  // No standard errors until they are computed at a solution.
  std::fill(SE.begin(), SE.begin() + N, std::nan(""));
  // Only a small relative gradient or step is the minimiser's convergence;
  // every other stop goes to the report with its reason.
  SOLVER_END = SolverEnd{};
  if (MSG < 0) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = "THE MINIMIZER STOPPED BEFORE ITS FIRST ITERATION";
  } else if (ITRMCD != 1 && ITRMCD != 2) {
    SOLVER_END.converged = 0;
    SOLVER_END.no_descent = ITRMCD == 3 ? 1 : 0;
    SOLVER_END.reason = ITRMCD == 3   ? "THE LAST GLOBAL STEP FOUND NO LOWER POINT"
                        : ITRMCD == 4 ? "ITERATION LIMIT REACHED"
                        : ITRMCD == 5 ? "FIVE CONSECUTIVE STEPS OF THE MAXIMUM LENGTH"
                        : ITRMCD == 6 ? "ONLY ITEMS ANSWERED IN ONE CATEGORY MOVE"
                                      : "TERMINATION CODE " + std::to_string(ITRMCD);
  }
  if (MSG < 0) {
    // Refused settings or a failed gradient check: nothing was minimised;
    // the start values stand and no standard errors are computed.
    rt::write(UNIT_LISTING,
              "(/' *** WARNING *** THE MINIMIZER STOPPED BEFORE ITS FIRST ITERATION, MSG=',I4,"
              "/' ',16X,'THE START VALUES ARE KEPT; NO STANDARD ERRORS')",
              {MSG});
    FVAL[0] = FPLS;
    FVAL[1] = 2.0 * FPLS;
    NITER = 0;
    return 2;
  }
  if (PRTLEV >= 1) {
    rt::write(UNIT_LISTING, "(/' PARAMETER ESTIMATES  XD')");
    rt::write(UNIT_LISTING, "(8E13.3)", {std::span<const double>(x)});
    rt::write(UNIT_LISTING, "(/' PARAMETER ESTIMATES XPLS')");
    rt::write(UNIT_LISTING, "(8E13.3)", {std::span<const double>(XPLS)});
    rt::write(UNIT_LISTING, "(/' GRADIENTS')");
    rt::write(UNIT_LISTING, "(8E13.3)", {std::span<const double>(GPLS)});
  }
  if (ERRORS) uncmin_errors(N, XPLS, FPLS, FCN, SE, NDIGIT, true, ITNLIM);
  std::copy(XPLS.begin(), XPLS.end(), X.begin());
  FVAL[0] = FPLS;
  FVAL[1] = 2.0 * FPLS;
  NITER = ITNLIM;
  return 0;
}

int32_t uncmin_mml(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                   std::span<double> SE, std::span<const int32_t> IY, std::span<const double> COV,
                   std::span<const double> WORK) {
  const int32_t N = PARVAL.NFRCE;
  const int32_t IVB = DATDES.IVB;
  const int64_t words = 2 * int64_t(WORK.size());
  const int32_t LEN = RUN_LEN > 0 ? RUN_LEN : int32_t(std::min<int64_t>(words, INT32_MAX));
  const int64_t first = std::max<int64_t>(1, int64_t(LEN) - words + 1);

  const bool tabled = NCOVT == 0 && MLRCOM.MLFLAG == 0;
  const bool fast_path = GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0 &&
                         MLRCOM.BSP == 0 && NCOVT == 0 && MLRCOM.MLFLAG != 1;
  const bool rebuild = tabled && !fast_path;
  const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
  const int64_t NR = int64_t(IVB) * std::max(GRPCOM.NGRP, 1);
  ProbArray farray, garray;
  auto allocation_failure = [&](const char* what) {
    rt::write_list(rt::CONSOLE,
                   {std::string_view(what), int32_t(std::min<int64_t>(NG, INT32_MAX))});
    rt::stop(1, what);
  };
  if (NG < 1 || !size_prob_array(farray, 0, NR, 0, RUNOPT.MAXCAT, tabled ? NG : 1))
    allocation_failure("error: couldn't allocate memory for farray:");
  if (!size_prob_array(garray, 1, NR, regular_slots(), RUNOPT.MAXCAT, tabled ? NG : 1))
    allocation_failure("error: couldn't allocate memory for garray:");

  // The minimiser works on an unbounded vector z over the optimizer vector
  // of L-BFGS-B (to_optimizer).
  const std::size_t n = std::size_t(std::max(N, 0));
  OptimizerSpace space;
  optimizer_space(X, space);
  std::vector<double> z(n), opt(n), dz(n), xm(n), gm(n), go(n);
  to_unbounded(space, 1.0e-3, z);
  auto fcn_model = [&](int32_t nn, std::span<const double> x, double& f) {
    if (rebuild) MAKEFARRAY(nn, x, IY, farray);
    GIRTFCNALL(nn, x, f, IY, COV, farray);
  };
  auto fcn = [&](int32_t nn, std::span<const double> zz, double& f) {
    to_optimizer(space, zz, opt, dz);
    XTOXD(opt, xm);
    fcn_model(nn, xm, f);
  };
  auto grd = [&](int32_t nn, std::span<const double> zz, std::span<double> g) {
    to_optimizer(space, zz, opt, dz);
    XTOXD(opt, xm);
    if (rebuild) {
      MAKEFARRAY(nn, xm, IY, farray);
      MAKEGARRAY(nn, xm, IY, garray);
    }
    GIRTGDNALL(nn, xm, gm, IY, COV, farray, garray);
    optimizer_gradient(space, opt, gm, go);
    for (std::size_t i = 0; i < n; ++i) g[i] = go[i] * dz[i];
  };
  // Steps of at most LONGEST in z: an unlimited step carries graded
  // thresholds and slopes far out, where the likelihood of the extreme
  // categories is all but flat. Five such steps in a row (the maximum
  // still far) go on from their end, unless the likelihood has no maximum
  // there (an item answered in one category, a slope that runs off) and
  // no point lower off the items at fault, and the pass lowered -2 log L
  // by less than the probes' tolerance: the steps run along those items,
  // where going on gains ever less and never ends (a pass that gains more
  // goes on: the supremum lies that much lower still). ITERATIONS
  // counts the iterations of all passes, within LIMIT. At the end X is the
  // model vector and FVAL the likelihood there.
  double F = 0.0;
  const auto no_maximum_along = [&] {
    to_optimizer(space, z, opt, dz);
    XTOXD(opt, xm);
    const PointCheck check = maximum_check(xm, IY, COV);
    return check.no_maximum && check.better.empty();
  };
  // Where items answered in one category leave the likelihood without a
  // maximum: the stop once only their parameters still move, the last
  // iteration's gain of -2 log L below SETTLED_GAIN and the optimizer
  // gradient of the others within half the verdict's tolerance. LAST is F
  // at the pass's last iterate.
  const std::vector<char> alike = one_category_parameters(IY, DATDES.NNN, IVB, N);
  const double settled_bound =
      0.5 * GRADIENT_TOLERANCE * std::sqrt(std::max(table_cases(IY, DATDES.NNN, IVB), 1.0));
  std::vector<double> gz(n);
  double last = HUGE_VAL;
  const auto settled = [&](int32_t, std::span<const double> zz, double f) {
    const double gain = 2.0 * (last - f);
    last = f;
    if (!(gain < SETTLED_GAIN)) return false;
    grd(N, zz, gz);
    for (std::size_t i = 0; i < n; ++i)
      if (!alike[i] && !(std::abs(go[i]) <= settled_bound)) return false;
    return true;
  };
  const UncStop stop_settled(settled);
  const UncStop* stop = alike.empty() ? nullptr : &stop_settled;
  const auto minimise = [&](int32_t limit, int32_t& iterations) {
    int32_t status = 0, ITRMCD = 0;
    iterations = 0;
    double before = HUGE_VAL;  // -2 log L where the pass starts
    fcn(N, z, before);
    before *= 2.0;
    for (;;) {
      int32_t pass = 0;
      last = HUGE_VAL;
      status = uncmin_minimise(N, IVB, z, FVAL, pass, SE, LEN, first, fcn, grd, false, LONGEST,
                               limit - iterations, ITRMCD, stop);
      iterations += pass;
      if (status != 0 || N < 1 || iterations >= limit || ITRMCD != 5) break;
      // Along a way without a maximum a pass that still lowers -2 log L by
      // the probes' tolerance goes on: the supremum is still that far.
      const bool gaining = before - FVAL[1] > PROBE_TOLERANCE;
      before = FVAL[1];
      if (!gaining && no_maximum_along()) break;
    }
    if (status == 1 || N < 1) return status;
    to_optimizer(space, z, opt, dz);
    XTOXD(opt, X.first(n));
    fcn_model(N, X.first(n), F);
    // The maps reach a bound only in their limit: an entry left a hair
    // inside goes onto the bound where F does not rise there.
    if (std::isfinite(F)) {
      const auto value = [&](std::span<const double> at) {
        double f = 0.0;
        fcn_model(N, at, f);
        return std::isfinite(f) ? f : HUGE_VAL;
      };
      snap_to_bounds(X.first(n), model_bounds(X.first(n)), value, F);
    }
    FVAL[0] = F;
    FVAL[1] = 2.0 * F;
    return status;
  };
  int32_t status = minimise(TECOPT.ITENOR, NITER);
  if (status != 0 || N < 1) return status;
  // The end point's test; where it finds a lower point the minimiser goes
  // on from it (the model vector's optimizer vector, then z), as the MML
  // driver's methods do. The verdict is that of the last end point.
  const auto start = [&](bool, int32_t left, int32_t& iterations) {
    GO_ON = true;
    optimizer_space(X, space);
    GO_ON = false;
    to_unbounded(space, 1.0e-8, z);
    status = minimise(left, iterations);
    return std::isfinite(F);
  };
  GoOnRecord record;
  if (std::isfinite(F) && !go_on_from_end_point(X, NITER, TECOPT.ITENOR, IY, COV, 0, start, record))
    return status;
  if (record.moved) {
    F = record.value;
    FVAL[0] = F;
    FVAL[1] = 2.0 * F;
  }
  if (status != 0) return status;
  // The standard errors at the last end point, from the Hessian of the
  // likelihood in the model parameters themselves, and the minimiser's own
  // test: a Hessian that is not positive definite marks no minimum of F.
  // At a point that passed the end-point test the verdict rests on the
  // Hessian from gradient differences where that of function values fails.
  // At a point where parameters lie at a bound of their range, both are
  // taken over the parameters that no bound holds (those held have no
  // standard error), and every bound must hold the point.
  // (A bound that does not hold the point, F falling into the range however
  // little, leaves the test to the Hessian over all parameters.)
  const std::vector<int32_t> own = own_directions(n);
  const std::vector<int32_t> dirs = free_directions(X.first(n), n, model_bounds(X.first(n)));
  const bool held =
      dirs != own && definite_off_bounds(X.first(n), F, fcn_model, IY, COV, dirs, SE.first(n));
  bool indefinite = false;
  if (!held) {
    indefinite = uncmin_errors(N, X.first(n), F, fcn_model, SE, 12, false, NITER) != 0;
    if (indefinite && SOLVER_END.converged == 1 &&
        gradient_hessian_errors(N, X.first(n), IY, COV, SE, own))
      indefinite = false;
  }
  if (indefinite)
    rt::write(UNIT_LISTING, "(/' NOTE: THE HESSIAN IS NOT POSITIVE DEFINITE: NO STANDARD ERRORS')");
  else if (held)
    rt::write(UNIT_LISTING, BOUND_NOTE);
  if (indefinite && SOLVER_END.converged == 1) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = "THE HESSIAN OF THE LIKELIHOOD IS NOT POSITIVE DEFINITE";
    if (const std::string along = least_curved_parameter(X.first(n), IY, COV); !along.empty())
      SOLVER_END.reason += ": IT BENDS LEAST ALONG " + along;
  }
  return status;
}

}  // namespace pellam
