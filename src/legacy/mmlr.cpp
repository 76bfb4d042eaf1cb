// mmlr.cpp: the older MML driver and its report (see mmlr.h).
#include "core/output_files.h"
#include "legacy/mmlr.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DONLP2/donlp2.h"
#include "DONLP2/o8.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/kdf.h"
#include "data/readiy.h"
#include "estimation/uncmin_branch.h"
#include "legacy/irtproblem.h"
#include "legacy/legacy_tables.h"
#include "legacy/loglik.h"
#include "likelihood/donlp2se.h"
#include "numerics/dpinv.h"
#include "optim/fdhess.h"
#include "optim/optif9.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The single-precision 1.7 widened to double, about 1.70000005. MMLR compares PARVAL.DSCALE with
// it exactly, so a scale stored as the double 1.7 would not count as equal.
constexpr double SCALE17 = double(1.7f);

// NAMES is a run of 8-character fields and k counts from 1, so k = 3 covers characters 16 to 23. A
// number outside the table gives eight blanks, which keeps the report columns in place. The view
// points into NAMES and is valid only as long as that storage.
std::string_view name8(std::span<const char> NAMES, int32_t k) {
  const std::size_t at = std::size_t(std::max(k - 1, 0)) * 8;
  if (k < 1 || at + 8 > NAMES.size()) return "        ";
  return std::string_view(NAMES.data() + at, 8);
}

// F12.3 fields of V, a dash for a value that is not finite.
std::string f12(std::initializer_list<double> v) {
  // The dash is padded to twelve characters, the width of F12.3, so the columns after it stay
  // aligned.
  std::string s;
  for (const double x : v) s += std::isfinite(x) ? rt::format("(F12.3)", {x}) : std::string(11, ' ') + "-";
  return s;
}

// Turns the minimiser's termination code into its explanation on the listing. Codes outside 1 to 5
// print nothing.
void termination_lines(int32_t ITRMCD) {
  const auto line = [](std::string_view text) {
    rt::write(UNIT_LISTING, "(A)", {std::string(" optstp\t   ") + std::string(text)});
  };
  switch (ITRMCD) {
    case 1:
      line("relative gradient close to zero.");
      line("current iterate is probably solution.");
      break;
    case 2:
      line("successive iterates within tolerance.");
      line("current iterate is probably solution.");
      break;
    case 3:
      line("last global step failed to locate a point lower than x.");
      line("either x is an approximate local minimum of the function,");
      line("the function is too non-linear for this algorithm,");
      line("or steptl is too large.");
      break;
    case 4:
      line("iteration limit exceeded.");
      line("algorithm failed.");
      break;
    case 5:
      line("maximum step size exceeded 5 consecutive times.");
      line("either the function is unbounded below,");
      line("becomes asymptotic to a finite value from above in some direction,");
      line("or stepmx is too small");
      break;
    default:
      break;
  }
}

// The unconstrained minimiser on LOGLIK with its standard errors; F the
// minimum. Returns true when SE holds standard errors.
bool minimise(int32_t n, int32_t NITEM, std::span<double> X, double& F, std::span<double> SE) {
  const std::size_t nn = std::size_t(n);
  std::vector<double> TYPSIZ(nn, 1.0), XPLS(nn), GPLS(nn), AM(nn * nn), WRK(nn * 8);
  double FSCALE = 0.0, DLT = 0.0, GRADTL = 0.0, STEPMX = 0.0, STEPTL = 0.0;
  int32_t METHOD = 0, IEXP = 0, MSG = 0, NDIGIT = 0, ITNLIM = 0, IAGFLG = 0, IAHFLG = 0;
  int32_t IPRLVL = 0, IPR = 0, ITRMCD = 0;
  // DFAULT fills every setting first and the assignments below then replace most of them, so they
  // must stay after this call. MSG and DLT keep their default values.
  DFAULT(n, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM, IAGFLG, IAHFLG, IPRLVL, IPR, DLT,
         GRADTL, STEPMX, STEPTL);
  FSCALE = 1.0;
  // MMLR comes here only when NEWTON is not 1, so the method passed on is never 1.
  METHOD = TECOPT.NEWTON;
  IEXP = 1;
  NDIGIT = 12;
  ITNLIM = TECOPT.ITENOR;
  IAGFLG = TECOPT.IGRADN;
  // Zero tells the minimiser that no analytic Hessian is supplied; hes below only fills its place
  // in the argument list.
  IAHFLG = 0;
  IPRLVL = CTLCOM.print_level;
  IPR = UNIT_LISTING;
  GRADTL = double(1.0e-7f);
  STEPTL = double(1.0e-7f);
  std::fill(TYPSIZ.begin(), TYPSIZ.end(), 1.0);
  // The bound on a step grows with the number of items: 4 items give 2 * 4 * 100000 = 800000.
  STEPMX = std::sqrt(double(NITEM)) * NITEM * 100000.0;

  const auto fcn = [](int32_t N, std::span<const double> x, double& f) { LOGLIK(N, x, f); };
  const auto grd = [](int32_t N, std::span<const double> x, std::span<double> g) { LGRADN(N, x, g); };
  const auto hes = [](int32_t NR, int32_t N, std::span<const double> x, std::span<double> h) {
    D2FCN(NR, N, x, h);
  };
  OPTIF9(n, n, X.first(std::size_t(n)), fcn, grd, hes, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT,
         ITNLIM, IAGFLG, IAHFLG, IPRLVL, IPR, DLT, GRADTL, STEPMX, STEPTL, XPLS, F, GPLS, ITRMCD,
         AM, WRK);
  if (CTLCOM.print_level > 0) {
    PRTVEC(n, XPLS, 1);
    PRTVEC(n, GPLS, 2);
  }
  PRTVEC(n, GPLS, 2);
  // The solution goes both to the caller's X and to PARVAL.FRCE, so this path needs no MVDATA call
  // afterwards as the DONLP2 path does. The loop also stops at the length of FRCE.
  std::copy(XPLS.begin(), XPLS.end(), X.begin());
  for (int32_t i = 1; i <= n && i <= int32_t(PARVAL.FRCE.size()); ++i)
    PARVAL.FRCE[std::size_t(i - 1)] = XPLS[std::size_t(i - 1)];

  // Finite-difference Hessian of LOGLIK at the solution, packed and inverted.
  std::vector<double> H(nn * nn), HSTEP(nn), FNBR(nn), P(nn * (nn + 1) / 2), W(nn + 1);
  std::vector<double> x = XPLS;
  FDHESS(n, x, F, fcn, H, n, HSTEP, FNBR, NDIGIT, TYPSIZ);
  // Packs the square matrix H into the triangle P, the form that PRTSYM and DPINV are given.
  // Diagonal element i then lies at i(i+1)/2 - 1 counted from zero, so element 3 is P[5].
  MVDAT3(H, P, W, n);
  if (CTLCOM.print_level > 2) PRTSYM(P, n, "HESSIAN ");
  double DET = 0.0;
  int32_t IER = 0;
  DPINV(n, P, W, 0.0, DET, IER, 0, "HESSIAN ");
  if (CTLCOM.print_level > 2) {
    rt::write(UNIT_LISTING, "(/'IERROR=',I4,' DETERMINANT=',D15.6)", {IER, DET});
    PRTSYM(P, n, "INV HESS");
  }
  // Standard errors need a successful inversion and a positive, finite diagonal throughout. The
  // test is written as !(d > 0.0) so that a NaN fails it as well.
  bool ok = IER == 0;
  for (int32_t i = 1; ok && i <= n; ++i) {
    const double d = P[std::size_t(i) * std::size_t(i + 1) / 2 - 1];
    if (!(d > 0.0) || !std::isfinite(d)) ok = false;
  }
  // LOGLIK is minus the log likelihood, so the inverse of its Hessian estimates the covariance
  // matrix without a further factor, and the roots of its diagonal are the standard errors. On
  // failure SE is left as it came in, and the false result keeps the caller from printing it.
  if (ok)
    for (int32_t i = 1; i <= n; ++i) SE[std::size_t(i - 1)] = std::sqrt(P[std::size_t(i) * std::size_t(i + 1) / 2 - 1]);
  else
    rt::write(UNIT_LISTING,
              "(/,' *** WARNING *** THE HESSIAN COULD NOT BE INVERTED: NO STANDARD ERRORS')");

  rt::write(UNIT_LISTING, "(/)");
  rt::write(UNIT_LISTING, "(' NUMBER OF ITERATIONS ',I5)", {ITNLIM});
  // Tests the bit of value 8 in MSG: when it is set, as in 9 = 8 + 1, the termination lines are
  // left out.
  if ((MSG / 8) % 2 == 0) termination_lines(ITRMCD);
  return ok;
}

// The plot file of step 11; false when it could not be written.
void plot_file(std::span<const int32_t> ITEMNO, std::span<const double> B,
               std::span<const double> A, std::span<const char> NAMES,
               std::span<const double> ITAB, std::span<const int32_t> ICOLX, std::span<double> COL,
               int32_t NITEM) {
  const std::string name(PLTNAM.trimmed());
  const int unit = UNIT_ZUVWRITE;
  if (!open_output(unit, name, rt::Form::Stream)) return;
  int32_t IERR = 0;
  // Collects the outcome of every write. A failure does not stop the later writes; it is handed to
  // close_output at the end.
  bool ok = true;
  KDFHED(unit, NITEM, IERR, false, 4, 7);
  ok = ok && IERR == 0;
  KDFLBL(unit, IERR, false, 4, {});
  ok = ok && IERR == 0;
  KDFCAT(unit, IERR);
  ok = ok && IERR == 0;
  const std::size_t n = std::size_t(NITEM);
  std::vector<double> col(n);
  // Writes one numeric column, value(j) for each item in order. COL serves as the buffer, so it
  // must hold at least NITEM elements, and on return it contains the last column written.
  const auto put = [&](auto value) {
    for (std::size_t j = 0; j < n; ++j) col[j] = value(j);
    std::copy(col.begin(), col.end(), COL.begin());
    KDFVAR(unit, 0, std::span<const double>(COL.first(n)), {}, NITEM, 1, {}, IERR);
    ok = ok && IERR == 0;
  };
  const auto item_no = [&](std::size_t j) { return j < ITEMNO.size() ? ITEMNO[j] : 0; };
  put([&](std::size_t j) { return double(item_no(j)); });
  // Each name takes a 32-character field, with the 8 characters from name8 at its start and blanks
  // after them. The index beside it numbers the items from 1.
  std::vector<char> names(32 * n, ' ');
  std::vector<int32_t> index(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::string_view nm = name8(NAMES, item_no(j));
    std::copy(nm.begin(), nm.end(), names.begin() + std::ptrdiff_t(32 * j));
    index[j] = int32_t(j + 1);
  }
  KDFVAR(unit, 0, {}, names, NITEM, 2, index, IERR);
  ok = ok && IERR == 0;
  // ITAB is stored by columns with one row per item. ICOLX, looked up by item number, holds a
  // column counted from zero: a 2 gives c = 3 and the element 2n + j. An item number or position
  // outside the tables yields the missing value code.
  put([&](std::size_t j) {
    const int32_t k = item_no(j);
    const int32_t c = k >= 1 && std::size_t(k) <= ICOLX.size() ? ICOLX[std::size_t(k - 1)] + 1 : 0;
    const std::size_t at = std::size_t(std::max(c - 1, 0)) * n + j;
    return c >= 1 && at < ITAB.size() ? ITAB[at] : TECOPT.MISSVAL;
  });
  // With a slope of 1.7, s is 1 and the value is sqrt(1/2) = 0.707, the same quantity as the
  // FACTOR LOADING column of the second report table.
  put([&](std::size_t j) {
    const double s = A[j] / SCALE17;
    return std::sqrt(s / (1.0 + s));
  });
  put([&](std::size_t j) { return B[j] / SCALE17; });
  put([&](std::size_t j) { return -B[j] / A[j]; });
  put([&](std::size_t j) { return A[j] / SCALE17; });
  // The message below is written only if the file was closed successfully.
  if (!close_output(unit, name, ok)) return;
  const std::string_view full = PLTNAM.view();
  // The name is cut just after its first dot, because the format adds the extension itself:
  // "run.zuv" is shortened to "run." and printed as "run.zuv".
  const std::size_t dot = full.substr(0, std::min<std::size_t>(120, full.size())).find('.');
  const std::string shown(dot == std::string_view::npos ? name : std::string(full.substr(0, dot + 1)));
  rt::write(UNIT_LISTING, "(/' THERE ARE ',I3,' ITEMS PLOT FILE WRITTEN IN ',A,'zuv')",
            {NITEM, shown});
}

}  // namespace

// CGUESS outlives a call of MMLR and only grows there; this drops both its values and its storage.
void reset_mmlr_saved() { MMLR_SAVED = MmlrSaved{}; }

// Control runs from the patterns through rough start values to one of two minimisers, and then to
// the report. The arrays passed in are work space as well as results: B, A and X are overwritten
// at several stages. The call also changes shared state, namely PARVAL.FRCE, PARVAL.DSCALE and
// MMLR_SAVED, which a caller must expect to find altered.
void MMLR(std::span<int32_t> IY, std::span<const int32_t> ITEMNO, std::span<double> LQ,
          std::span<double> PMARG, std::span<double> RJQ, std::span<double> NJQ,
          std::span<double> PW, std::span<double> B, std::span<double> COL, std::span<double> A,
          std::span<const char> NAMES, std::span<const double> ITAB,
          std::span<const int32_t> ICOLX, std::span<double> WK, std::span<double> X,
          std::span<const double> COV) {
  // Negative counts are raised to zero, since they would become huge when converted to the
  // unsigned sizes below.
  const int32_t Q = std::max(RUNOPT.NQUAD, 0);
  const int32_t NNN = std::max(DATDES.NNN, 0);
  const int32_t NITEM = std::max(DATDES.IVB, 0);
  const int32_t NFRCE = std::max(PARVAL.NFRCE, 0);
  const std::size_t nI = std::size_t(NITEM), nP = std::size_t(NNN);
  // IY is stored by columns, one row per pattern, with both indices counted from 1. Columns 1 to
  // NITEM are the responses and column NITEM + 1 is the frequency.
  const auto iy = [&](int32_t i, int32_t k) { return IY[std::size_t(k - 1) * nP + std::size_t(i - 1)]; };

  // 1. Patterns.
  {
    // DY only gives READIY a place for the continuous values and is dropped at the end of this
    // block; the covariates used later come in through COV.
    std::vector<double> DY(nP * std::size_t(std::max(TECOPT.NCONT, 0) + std::max(NCOVT, 0)));
    READIY(IY, DY);
  }

  // 2. Start values: one expectation step.
  std::vector<double>& CGUESS = MMLR_SAVED.CGUESS;
  if (CGUESS.size() < nI) CGUESS.resize(nI);
  for (std::size_t j = 0; j < nI; ++j) {
    CGUESS[j] = double(0.1f);
    B[j] = 0.0;
    A[j] = 1.0;
  }
  // B acts here as an intercept, not as a location: the exponent is DSCALE * (B + A theta). The
  // asymptote plays no part, so the first pass with B = 0 and A = 1 gives P = 0.5 at theta = 0 for
  // every item.
  const auto prob = [&](std::size_t j, double th) {
    return 1.0 / (1.0 + std::exp(-PARVAL.DSCALE * (B[j] + A[j] * th)));
  };
  for (int32_t q = 1; q <= Q; ++q) {
    const double th = QUADGR.QNODE[std::size_t(q - 1)];
    for (std::size_t j = 0; j < nI; ++j) PW[j] = prob(j, th);
    for (int32_t i = 1; i <= NNN; ++i) {
      double l = 1.0;
      for (int32_t j = 1; j <= NITEM; ++j)
        l *= iy(i, j) == 1 ? PW[std::size_t(j - 1)] : 1.0 - PW[std::size_t(j - 1)];
      // LQ holds one column per node with a row per pattern. The node weight is not included, so
      // the two loops below multiply by it themselves.
      LQ[std::size_t(q - 1) * nP + std::size_t(i - 1)] = l;
    }
  }
  for (int32_t i = 1; i <= NNN; ++i) {
    double s = 0.0;
    for (int32_t q = 1; q <= Q; ++q)
      s += LQ[std::size_t(q - 1) * nP + std::size_t(i - 1)] * QUADGR.QWGT[std::size_t(q - 1)];
    PMARG[std::size_t(i - 1)] = s;
  }
  for (int32_t q = 1; q <= Q; ++q)
    for (int32_t j = 1; j <= NITEM; ++j) {
      double r = 0.0, m = 0.0;
      for (int32_t i = 1; i <= NNN; ++i) {
        // The posterior weight of node q for pattern i. It is rounded to single precision before
        // it is summed, which fixes the last digits of RJQ and NJQ and so of the start values.
        const double pi = double(float(LQ[std::size_t(q - 1) * nP + std::size_t(i - 1)] *
                                       QUADGR.QWGT[std::size_t(q - 1)] / PMARG[std::size_t(i - 1)]));
        r += iy(i, j) == 1 ? pi : 0.0;
        // Counts the pattern whatever the response was, so NJQ has the same value for all items at
        // a node; only RJQ differs between them.
        m += pi;
      }
      RJQ[std::size_t(q - 1) * nI + std::size_t(j - 1)] = r;
      NJQ[std::size_t(q - 1) * nI + std::size_t(j - 1)] = m;
    }

  // 3. Three scoring steps per item.
  for (std::size_t j = 0; j < nI; ++j)
    for (int32_t step = 0; step < 3; ++step) {
      double S0 = 0.0, S1 = 0.0, S2 = 0.0, S3 = 0.0, S4 = 0.0;
      for (int32_t q = 1; q <= Q; ++q) {
        const double nj = NJQ[std::size_t(q - 1) * nI + j];
        // A node without weight would divide by zero in pbar.
        if (nj == 0.0) continue;
        const double Xq = QUADGR.QNODE[std::size_t(q - 1)];
        const double pbar = RJQ[std::size_t(q - 1) * nI + j] / nj;
        const double P = prob(j, Xq);
        const double W = P * (1.0 - P);
        // P can round to exactly 0 or 1, and the working residual would then divide by zero.
        if (W == 0.0) continue;
        // The residual on the logit scale. With P = 0.5 and an observed share of 0.6, W is 0.25
        // and v is 0.1/0.25 = 0.4.
        const double v = (pbar - P) / W;
        S0 += nj * W;
        S1 += nj * W * v;
        S2 += nj * W * Xq;
        S3 += nj * W * Xq * v;
        S4 += nj * W * Xq * Xq;
      }
      // Solves the weighted regression of v on the node by its two normal equations. For S0 = S4 =
      // 2, S2 = 0, S1 = 1 and S3 = 0.5, delta is 4, dB is 0.5 and dA is 0.25.
      const double delta = S0 * S4 - S2 * S2;
      const double dB = (S1 * S4 - S3 * S2) / delta, dA = (S0 * S3 - S2 * S1) / delta;
      // The test may follow the division because dividing by zero gives an infinity or NaN, not a
      // trap. It must precede the update: a single node makes delta zero, and a pattern with PMARG
      // = 0 spreads NaN through the sums. In both cases the item keeps the values it had.
      if (delta == 0.0 || !std::isfinite(dB) || !std::isfinite(dA)) break;
      B[j] += dB;
      A[j] += dA;
    }

  // 4. The parameter vector.
  const int32_t SB = legacy_slot_b(), SA = legacy_slot_a(1);
  const auto code = [&](int32_t j, int32_t k) {
    return PATTERN_MATRIX.at(j, k == 1 ? 1 : k == 2 ? SB : SA);
  };
  if (CTLCOM.print_level > 0) {
    rt::write(UNIT_LISTING, "(/' PARAMETER PATTERN MATRIX')");
    for (int32_t j = 1; j <= NITEM; ++j)
      rt::write(UNIT_LISTING, "(3I6)", {code(j, 1), code(j, 2), code(j, 3)});
  }
  // Counts free and fixed asymptotes alike. One such item is enough to give all items the tables
  // with a GUESSING column.
  int32_t NGUESS = 0;
  for (int32_t j = 1; j <= NITEM; ++j)
    if (code(j, 1) != 0) ++NGUESS;
  // Zero and negative codes do not name a free parameter and are passed over, so fixed values are
  // not disturbed.
  const auto set_frce = [&](int32_t c, double v) {
    if (c > 0 && std::size_t(c) <= PARVAL.FRCE.size()) PARVAL.FRCE[std::size_t(c - 1)] = v;
  };
  // Items are taken in order, so a parameter shared by several items starts from the value of the
  // last one.
  for (int32_t j = 1; j <= NITEM; ++j) {
    const std::size_t k = std::size_t(j - 1);
    if (NGUESS > 0) set_frce(code(j, 1), double(0.1f));
    set_frce(code(j, 2), B[k]);
    set_frce(code(j, 3), A[k]);
  }
  if (CTLCOM.print_level > 0) {
    rt::write(UNIT_LISTING, "(/' INITIAL PARAMETER VALUE')");
    PRTVEC(NFRCE, PARVAL.FRCE, 1);
  }
  // A view of the shared table, not a copy: what MVDATA writes here after the estimation lands in
  // PARVAL.FRCE.
  std::span<double> FRCE(PARVAL.FRCE.data(), std::min<std::size_t>(std::size_t(NFRCE), PARVAL.FRCE.size()));
  MVDATA(X, FRCE, NFRCE, 1);

  // 5./6. Estimation.
  double F = 0.0;
  bool have_se = false;
  // Cleared first because WK carries the standard errors. Where none are computed, no remains of
  // earlier use can be taken for them.
  std::fill(WK.begin(), WK.begin() + std::ptrdiff_t(std::min(WK.size(), std::size_t(NFRCE))), 0.0);
  if (TECOPT.NEWTON == 1) {
    IrtProblem problem(IY, COV);
    // DONLP2 finds its problem through this global pointer. The object is local to this branch, so
    // the former pointer has to be put back before the branch ends.
    O8Problem* const before = O8.problem;
    O8.problem = &problem;
    DONLP2(rt::View1<double>(X.data(), X.size()), F);
    O8.problem = before;
    if (TECOPT.ARBADF == 1) {
      DONLP2SE(X.first(std::size_t(NFRCE)), WK.first(std::size_t(NFRCE)), IY, COV);
      // There is no status to test, so a single nonzero entry in the cleared array is taken as the
      // sign that standard errors were produced.
      for (int32_t k = 0; k < NFRCE; ++k)
        if (WK[std::size_t(k)] != 0.0) have_se = true;
    }
    MVDATA(X, FRCE, NFRCE, 2);
  } else {
    // The minimiser evaluates LOGLIK and LGRADN many times; holding the patterns in memory spares
    // a reading of the pattern file at each evaluation. The release must follow the call, as the
    // Hessian inside minimise still uses them.
    hold_legacy_patterns();
    have_se = minimise(NFRCE, NITEM, X, F, WK);
    release_legacy_patterns();
  }

  // 7. Values for the report.
  for (int32_t j = 1; j <= NITEM; ++j) {
    const std::size_t k = std::size_t(j - 1);
    CGUESS[k] = legacy_code_value(code(j, 1), FRCE);
    B[k] = legacy_code_value(code(j, 2), FRCE);
    A[k] = legacy_code_value(code(j, 3), FRCE);
  }

  // 8. Title and fit.
  if (PARVAL.DSCALE != SCALE17)
    rt::write(UNIT_LISTING, "(//12X,' PARAMETER ESTIMATES -- MML/EM (LOGISTIC MODEL)')");
  else
    rt::write(UNIT_LISTING, "(//12X,' PARAMETER ESTIMATES -- MML/EM (NORMAL OGIVE MODEL)')");
  double cases = 0.0;
  // The number of cases is the sum of the frequencies, not the number of patterns.
  for (int32_t i = 1; i <= NNN; ++i) cases += double(iy(i, NITEM + 1));
  const float p = float(NFRCE);
  const float lnN = std::log(float(cases));
  const double F2 = 2.0 * F;
  rt::write(UNIT_LISTING, "(//2X,'-2 LOG LIKELIHOOD FUNCTION',F15.3)", {F2});
  // The penalties are formed in single precision and then widened. With F2 = 1000, 8 parameters
  // and 100 cases, the AIC is 1016, the BIC 1000 + 8 * 4.605 = 1036.84 and the CAIC 1044.84.
  rt::write(UNIT_LISTING, "(//2X,'ITEM AIC   ',F15.3)", {F2 + double(2.0f * p)});
  rt::write(UNIT_LISTING, "(2X,'ITEM BIC   ',F15.3)", {F2 + double(p * lnN)});
  rt::write(UNIT_LISTING, "(2X,'ITEM CAIC  ',F15.3)", {F2 + double(p * lnN + p)});
  // Must come after the choice of the title, which depends on the scale in force during
  // estimation. The second table divides by DSCALE and so relies on this value.
  PARVAL.DSCALE = SCALE17;

  // 9. Tables.
  const auto se = [&](int32_t c) { return c >= 1 && c <= NFRCE ? WK[std::size_t(c - 1)] : 0.0; };
  // Signs of the codes choose the layout: positive is free and has a standard error, negative is
  // fixed and has none. Codes -2, 3, 4 print the errors of location and slope only. A combination
  // that matches no branch prints no line.
  const auto se_line = [&](int32_t j) {
    if (!have_se) return;
    const int32_t kc = code(j, 1), kb = code(j, 2), ka = code(j, 3);
    if (NGUESS == 0) {
      if (kb >= 1 && ka >= 1)
        rt::write(UNIT_LISTING, "(15X,F16.3,'@',F16.3,'@')", {se(kb), se(ka)});
      else if (kb >= 1 && ka < 0)
        rt::write(UNIT_LISTING, "(15X,F16.3,'@')", {se(kb)});
    } else if (kc >= 1 && kb >= 1 && ka >= 1) {
      rt::write(UNIT_LISTING, "(15X,F16.3,'@',F16.3,'@',F16.3,'@')", {se(kb), se(ka), se(kc)});
    } else if (kc < 0 && kb >= 1 && ka >= 1) {
      rt::write(UNIT_LISTING, "(15X,F16.3,'@',F16.3,'@')", {se(kb), se(ka)});
    } else if (kc < 0 && kb >= 1 && ka < 0) {
      rt::write(UNIT_LISTING, "(15X,F16.3,'@')", {se(kb)});
    }
  };
  // Maps the position in the analysis to the original item number and its name; a position beyond
  // ITEMNO gives number 0 and a blank name.
  const auto name_of = [&](int32_t j) {
    const int32_t k = std::size_t(j - 1) < ITEMNO.size() ? ITEMNO[std::size_t(j - 1)] : 0;
    return std::pair{k, name8(NAMES, k)};
  };
  rt::write(UNIT_LISTING,
            "(/34X,'PARAMETERS'/14X,'------------------LOGISTIC METRIC------------------'/1X,"
            "'ITEM ',17X,'LOCATION',12X,'SLOPE',9X,'GUESSING'/19X,'(DIFFICULTY)',1X,"
            "'(DISCRIMINATION)',3X,'(L. ASYMPTOTE)')");
  for (int32_t j = 1; j <= NITEM; ++j) {
    const std::size_t k = std::size_t(j - 1);
    const auto [no, nm] = name_of(j);
    if (NGUESS == 0)
      rt::write(UNIT_LISTING, "(/1X,I4,1X,A8,2F17.3)", {no, nm, B[k], A[k]});
    else
      rt::write(UNIT_LISTING, "(/1X,I4,1X,A8,3F17.3)", {no, nm, B[k], A[k], CGUESS[k]});
    se_line(j);
  }
  rt::write(UNIT_LISTING,
            "(/34X,'PARAMETERS'/14X,'------------------LOGISTIC METRIC------------------',5X,"
            "'-----NORMAL METRIC------'/1X,'ITEM ',17X,'LOCATION',12X,'SLOPE',9X,'GUESSING',12X,"
            "'SLOPE',6X,'FACTOR'/19X,'(DIFFICULTY)',1X,'(DISCRIMINATION)',3X,'(L. ASYMPTOTE)',"
            "22X,'LOADING')");
  for (int32_t j = 1; j <= NITEM; ++j) {
    const std::size_t k = std::size_t(j - 1);
    const auto [no, nm] = name_of(j);
    const double s = A[k] / PARVAL.DSCALE;
    // A value of s from -1 up to but not including 0 has no real root here; f12 then prints a dash
    // in place of the loading.
    const std::string normal = f12({A[k] / SCALE17, std::sqrt(s / (1.0 + s))});
    // Without the GUESSING column the gap is 22 blanks, which is 5 plus the 17 of the missing
    // field, so the normal metric columns stay under their heading.
    if (NGUESS == 0)
      rt::write(UNIT_LISTING, "(/1X,I4,1X,A8,2F17.3,22X,A)", {no, nm, B[k], A[k], normal});
    else
      rt::write(UNIT_LISTING, "(/1X,I4,1X,A8,3F17.3,5X,A)", {no, nm, B[k], A[k], CGUESS[k], normal});
    se_line(j);
  }

  // 10. Notes.
  rt::write(UNIT_LISTING, "(//5X,'PARAMETER NOTES:')");
  rt::write(UNIT_LISTING, "(5X,'STANDARD ERRORS ARE FOLLOWED BY A \"@\"')");
  rt::write(UNIT_LISTING, "(5X,'NORMAL METRIC:')");
  rt::write(UNIT_LISTING, "(5X,'SLOPE     = LOGISTIC SLOPE/1.7')");
  rt::write(UNIT_LISTING, "(5X,'LOADING   = SQRT(SLOPE/(1.0+SLOPE))')");

  // 11. Plot file.
  if (RUNOPT.PLOTREQ == 1) plot_file(ITEMNO, B, A, NAMES, ITAB, ICOLX, COL, NITEM);

  // 12. Parameter matrix.
  rt::write(UNIT_LISTING, "(//4X,' IRT PARAMETER MATRIX'/)");
  rt::write(UNIT_LISTING, "(4X,'ITEM NAMES','    G    L    D')");
  // Prints the codes themselves, not the estimates, so shared parameters can be seen as equal
  // numbers.
  for (int32_t j = 1; j <= NITEM; ++j)
    rt::write(UNIT_LISTING, "(6X,A8,3I5)", {name_of(j).second, code(j, 1), code(j, 2), code(j, 3)});
}

// Modes other than 1 and 2 print the values without a heading. N is limited to the length of V,
// and a negative N prints no values.
void PRTVEC(int32_t N, std::span<const double> V, int32_t MODE) {
  if (MODE == 1) rt::write(UNIT_LISTING, "(/' PARAMETER ESTIMATES')");
  if (MODE == 2) rt::write(UNIT_LISTING, "(/' GRADIENTS')");
  rt::write(UNIT_LISTING, "(8(1X,D14.4))", {V.first(std::min(V.size(), std::size_t(std::max(N, 0))))});
}

// H is stored by columns, so element (i, j) is H[j * n + i]. Besides printing, the routine hands
// the diagonal back in DIAG, which needs room for N values.
void PRTMTX(std::span<const double> G, std::span<const double> H, std::span<double> DIAG,
            int32_t N) {
  const std::size_t n = std::size_t(std::max(N, 0));
  rt::write(UNIT_LISTING, "(/' HESSIAN MATRIX')");
  std::vector<double> row(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) row[j] = H[j * n + i];
    rt::write(UNIT_LISTING, "(8(1X,D12.4))", {std::span<const double>(row)});
    DIAG[i] = H[i * n + i];
  }
  rt::write(UNIT_LISTING, "(/' GRADIENTS')");
  rt::write(UNIT_LISTING, "(8(1X,D12.4))", {G.first(n)});
}

// Mode 2 copies X1 to X2; any other mode copies X2 to X1. MMLR uses 1 to load the start values and
// 2 to store the solution. Lengths are not checked, so both spans must hold N elements.
void MVDATA(std::span<double> X1, std::span<double> X2, int32_t N, int32_t MODE) {
  const std::size_t n = std::size_t(std::max(N, 0));
  if (MODE == 2)
    std::copy_n(X1.begin(), n, X2.begin());
  else
    std::copy_n(X2.begin(), n, X1.begin());
}

void MVDAT2(std::span<double> DST, std::span<const double> SRC, int32_t N) {
  std::copy_n(SRC.begin(), std::size_t(std::max(N, 0)), DST.begin());
}

// N is the order of a packed symmetric matrix, not a count of elements: N = 4 copies 4 * 5 / 2 =
// 10 values.
void MVDAT4(std::span<double> DST, std::span<const double> SRC, int32_t N) {
  const std::size_t n = std::size_t(std::max(N, 0));
  std::copy_n(SRC.begin(), n * (n + 1) / 2, DST.begin());
}

}  // namespace pellam
