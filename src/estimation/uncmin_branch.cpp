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
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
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

int32_t uncmin_estimate(int32_t N, int32_t NITEM, std::span<double> X, std::span<double> FVAL,
                        int32_t& NITER, std::span<double> SE, int32_t LEN, int64_t WORK_FIRST,
                        UncFcn FCN, UncGrd GRD) {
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
  std::vector<double> XPLS(n), GPLS(n), P(n * (n + 1) / 2), H(n * n), TYPSIZ(n), WRK(8 * n),
      STEP(n), FNBR(n);
  double FSCALE = 0, DLT = 0, GRADTL = 0, STEPMX = 0, STEPTL = 0, FPLS = 0;
  int32_t METHOD = 0, IEXP = 0, MSG = 0, NDIGIT = 0, ITNLIM = 0, IAGFLG = 0, IAHFLG = 0;
  int32_t IPRLVL = 0, IPR = 0, ITRMCD = 0;
  DFAULT(N, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM, IAGFLG, IAHFLG, IPRLVL, IPR, DLT,
         GRADTL, STEPMX, STEPTL);
  FSCALE = 1.0;
  METHOD = TECOPT.NEWTON;
  IEXP = 1;
  ITNLIM = TECOPT.ITENOR;
  NDIGIT = 12;
  IAGFLG = TECOPT.IGRADN;
  IAHFLG = 0;
  IPRLVL = PRTLEV;
  IPR = UNIT_LISTING;
  GRADTL = static_cast<double>(1.0E-7f);
  STEPTL = static_cast<double>(1.0E-7f);
  std::fill(TYPSIZ.begin(), TYPSIZ.end(), 1.0);
  STEPMX = std::sqrt(static_cast<double>(NITEM)) * NITEM * 100000.0;
  std::span<double> x = X.first(n);
  OPTIF9(N, N, x, FCN, GRD, D2FCN, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM, IAGFLG,
         IAHFLG, IPRLVL, IPR, DLT, GRADTL, STEPMX, STEPTL, XPLS, FPLS, GPLS, ITRMCD, H, WRK);
  std::fill(SE.begin(), SE.begin() + N, 0.0);
  // Only a small relative gradient or step is the minimiser's convergence;
  // every other stop goes to the report with its reason.
  SOLVER_END = SolverEnd{};
  if (MSG < 0) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = "THE MINIMIZER STOPPED BEFORE ITS FIRST ITERATION";
  } else if (ITRMCD != 1 && ITRMCD != 2) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = ITRMCD == 3   ? "THE LAST GLOBAL STEP FOUND NO LOWER POINT"
                        : ITRMCD == 4 ? "ITERATION LIMIT REACHED"
                        : ITRMCD == 5 ? "FIVE CONSECUTIVE STEPS OF THE MAXIMUM LENGTH"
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
  FDHESS(N, XPLS, FPLS, FCN, H, N, STEP, FNBR, NDIGIT, TYPSIZ);
  MVDAT3(H, P, WRK, N);
  if (PRTLEV >= 2) PRTSYM(P, N, "HESSIAN ");
  double DET = 0.0;
  int32_t IERR = 0;
  DPINV(N, P, WRK, 0.0, DET, IERR, 0, "HESSIAN ");
  for (int32_t i = 1; i <= N; ++i) {
    double v = P[static_cast<std::size_t>(i) * (i + 1) / 2 - 1];
    if (v > 0.0) {
      SE[i - 1] = std::sqrt(v);
    } else {
      SE[i - 1] = 0.0;
      rt::write(UNIT_LISTING,
                "(/' *** WARNING *** THE VARIANCE OF PARAMETER',I5,' IS NOT POSITIVE;',"
                "' ITS STANDARD ERROR IS NOT AVAILABLE (0.0)')",
                {i});
    }
  }
  if (PRTLEV >= 3) {
    rt::write(UNIT_LISTING, "(/'IERROR=',I4,' DETERMINANT=',D15.6)", {IERR, DET});
    PRTSYM(P, N, "INV HES");
  }
  if (PRTLEV >= 1) {
    rt::write(UNIT_LISTING, "(/' STANDARD ERRORS')");
    rt::write(UNIT_LISTING, "(8E13.3)", {std::span<const double>(SE.first(n))});
  }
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

  std::vector<double> xg(std::size_t(std::max(N, 0)));
  auto fcn = [&](int32_t n, std::span<const double> x, double& f) {
    if (rebuild) MAKEFARRAY(n, x, IY, farray);
    GIRTFCNALL(n, x, f, IY, COV, farray);
  };
  auto grd = [&](int32_t n, std::span<const double> x, std::span<double> g) {
    std::copy(x.begin(), x.begin() + n, xg.begin());
    if (rebuild) {
      MAKEFARRAY(n, xg, IY, farray);
      MAKEGARRAY(n, xg, IY, garray);
    }
    GIRTGDNALL(n, xg, g, IY, COV, farray, garray);
  };
  return uncmin_estimate(N, IVB, X, FVAL, NITER, SE, LEN, first, fcn, grd);
}

}  // namespace pellam
