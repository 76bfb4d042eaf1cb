// psqp.cpp: entry, main loop, penalty function and update of the SQP solver.
#include "optim/psqp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "optim/plqdb1.h"
#include "optim/psqp_linesearch.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using rt::View1;

// Minimises a function under simple bounds and general constraints by a sequence of quadratic
// subproblems. PSQPN checks the array sizes, cuts up the work space and calls PSQP, whose loop
// evaluates the point, tests for an end, gets a direction from PLQDB1, searches along it on a
// penalty function and updates the factors in H. KD (order wanted) and LD (order held) tell PF1F01
// and PC1F01 what still has to be computed at the point. The counters in SQPSTA and the state of
// the line search are global, so runs must not overlap or be nested in a problem routine.
Sqpsta SQPSTA;
void reset_psqp_saved() {
  SQPSTA = Sqpsta{};
  reset_psqp_linesearch_saved();
}

// Elements of IPAR and RPAR go to PSQP by reference, which is how the defaults get back to the
// caller. X, the bounds and the kind codes are changed in place as well.
void PSQPN(int32_t NF, int32_t NB, int32_t NC, dvec X, ivec IX, dvec XL, dvec XU, dvec CF, ivec IC,
           dvec CL, dvec CU, ivec IPAR, dvec RPAR, double& F, double& GMAX, double& CMAX,
           int32_t IPRNT, int32_t& ITERM, const SqpProblem& PROB) {
  const size_t nf = static_cast<size_t>(std::max(NF, 0));
  const size_t nc = static_cast<size_t>(std::max(NC, 0));
  const size_t nbv = NB > 0 ? nf : 0;
  if (NF < 0 || NC < 0 || X.size() < nf || IX.size() < nbv || XL.size() < nbv || XU.size() < nbv ||
      CF.size() < nc + 1 || IC.size() < nc || CL.size() < nc || CU.size() < nc || IPAR.size() < 6 ||
      RPAR.size() < 5) {
    ITERM = PSQP_BAD_SIZES;
    return;
  }
  // Work arrays: IA (NF) and RA ((NF+NC+8)NF + 3NC + 1) cut into the pieces
  // that PSQP takes, in this order.
  std::vector<int32_t> IA(nf);
  // The two triangles together take NF(NF+1), the seven vectors of length NF take 7NF, and the
  // rest is NF*NC + 3NC + 1. For NF 2 and NC 1 that is 6 + 14 + 6 = 26 = (2+1+8)*2 + 3 + 1.
  const size_t nra = (nf + nc + 8) * nf + 3 * nc + 1;
  std::vector<double> RA(nra);
  const size_t tri = nf * (nf + 1) / 2;
  size_t at = 0;
  auto piece = [&](size_t len) {
    dvec p(RA.data() + at, len);
    at += len;
    return p;
  };
  // The declarators are initialised from left to right, so the pieces lie in RA in this order.
  // piece does not check the end of RA: a new or longer piece needs the same growth in nra.
  dvec CG = piece(nf * nc), CFO = piece(nc + 1), CFD = piece(nc), GC = piece(nf), CR = piece(tri),
       CZ = piece(nf), CP = piece(nc), GF = piece(nf), G = piece(nf), H = piece(tri), S = piece(nf),
       XO = piece(nf), GO = piece(nf);
  // Spans of length 0 for unused bound arrays when NB = 0.
  std::vector<int32_t> ix0;
  std::vector<double> xl0, xu0;
  ivec ix = IX;
  dvec xl = XL, xu = XU;
  // PSQP passes the bound spans on to PLQDB1 even without bounds, so short ones are replaced by NF
  // zeros. The vectors must live until PSQP returns, since the spans only point into them.
  if (NB <= 0 && (IX.size() < nf || XL.size() < nf || XU.size() < nf)) {
    ix0.assign(nf, 0);
    xl0.assign(nf, 0.0);
    xu0.assign(nf, 0.0);
    ix = ix0;
    xl = xl0;
    xu = xu0;
  }
  PSQP(NF, NB, NC, X, ix, xl, xu, CF, IC, CL, CU, CG, CFO, CFD, GC, IA, CR, CZ, CP, GF, G, H, S, XO,
       GO, RPAR[0], RPAR[1], RPAR[2], RPAR[3], RPAR[4], CMAX, GMAX, F, IPAR[0], IPAR[1], IPAR[4],
       IPAR[5], IPRNT, ITERM, PROB);
}

void PSQP(int32_t NF, int32_t NB, int32_t NC, dvec X, ivec IX, dvec XL, dvec XU, dvec CF, ivec IC,
          dvec CL, dvec CU, dvec CG, dvec CFO, dvec CFD, dvec GC, ivec ICA, dvec CR, dvec CZ,
          dvec CP, dvec GF, dvec G, dvec H, dvec S, dvec XO, dvec GO, double& XMAX, double& TOLX,
          double& TOLC, double& TOLG, double& RPF, double& CMAX, double& GMAX, double& F,
          int32_t& MIT, int32_t& MFV, int32_t& MET, int32_t& MEC, int32_t IPRNT, int32_t& ITERM,
          const SqpProblem& PROB) {
  View1<double> x(X), xl(XL), xu(XU), cf(CF), cl(CL), cu(CU);
  View1<int32_t> ix(IX), ic(IC);
  if (std::abs(IPRNT) > 1) rt::write(rt::CONSOLE, "(1X,'ENTRY TO PSQP :')");
  // Fixed settings.
  const int32_t kbf = NB > 0 ? 2 : 0;
  const int32_t kcf = NC > 0 ? 2 : 0;
  // With these settings each search tries R = 1 first (within its limits), accepts the first trial
  // with enough decrease, and finds further trials only by doubling the step or halving part of
  // the bracket.
  const int32_t mtesx = 2, mred = 20, kters = 5, inits = 1, mes = 1, met1 = 2, iest = 0;
  const double eta0 = 1.0e-15, eta2 = 1.0e-15, eps7 = 1.0e-8, eps9 = 1.0e-8, eta9 = 1.0e60;
  const double alf1 = 1.0e-10, alf2 = 1.0e10, fmin = -1.0e60, fmax = 1.0e60, tols = 1.0e-4;
  SQPSTA = Sqpsta{};
  int32_t& NIT = SQPSTA.NIT;
  int32_t& NFV = SQPSTA.NFV;
  int32_t& NFG = SQPSTA.NFG;
  ITERM = 0;
  // Nothing is known at the start point (ld -1). irest 1 with kit 0 makes the first iteration
  // begin with a reset of H.
  int32_t iters = 2, irest = 1, kd = 1, ld = -1, kit = 0;
  int32_t ihform = 1;
  if (XMAX <= 0.0) XMAX = 1.0e16;
  if (TOLX <= 0.0) TOLX = 1.0e-16;
  if (TOLC <= 0.0) TOLC = 1.0e-6;
  if (TOLG <= 0.0) TOLG = 1.0e-6;
  if (RPF <= 0.0) RPF = 1.0e-4;
  if (MET <= 0) MET = 1;
  if (MEC <= 0) MEC = 2;
  if (MIT <= 0) MIT = 1000;
  if (MFV <= 0) MFV = 2000;
  MXVSET(NC, 0.0, CP);
  if (NB > 0) {
    for (int32_t i = 1; i <= NF; ++i) {
      // Bounds that meet or cross fix the variable: code 3 with XL 2 and XU 1 becomes code 5 with
      // both at 2. Codes 5 and 6 given on entry take the start value of X as both bounds instead.
      if ((ix(i) == 3 || ix(i) == 4) && xu(i) <= xl(i)) {
        xu(i) = xl(i);
        ix(i) = 5;
      } else if (ix(i) == 5 || ix(i) == 6) {
        xl(i) = x(i);
        xu(i) = x(i);
        ix(i) = 5;
      }
      if (ix(i) == 1 || ix(i) == 3) x(i) = std::max(x(i), xl(i));
      if (ix(i) == 2 || ix(i) == 3) x(i) = std::min(x(i), xu(i));
    }
  }
  for (int32_t k = 1; k <= NC; ++k) {
    // Limits that meet or cross make an equality at CL, and codes 5 and 6 are treated alike:
    // whatever CU held is replaced by CL.
    if (((ic(k) == 3 || ic(k) == 4) && cu(k) <= cl(k)) || ic(k) == 5 || ic(k) == 6) {
      cu(k) = cl(k);
      ic(k) = 5;
    }
  }
  if (NB > 0) {
    for (int32_t i = 1; i <= NF; ++i) {
      if (ix(i) >= 5) ix(i) = -ix(i);
      if (ix(i) > 0) {
        if ((ix(i) == 1 || ix(i) == 3) && x(i) <= xl(i)) {
          x(i) = xl(i);
        } else if ((ix(i) == 2 || ix(i) == 3) && x(i) >= xu(i)) {
          x(i) = xu(i);
        }
      }
      int32_t inew = 0;
      PLNEWS(X, IX, XL, XU, eps9, i, inew);
      // Codes above 10 are folded to negative ones, so 13 becomes -3. Tests for which bounds exist
      // must therefore use the absolute value from here on.
      if (ix(i) > 10) ix(i) = 10 - ix(i);
    }
  }
  double fo = -1.0e60;
  GMAX = 1.0e60;
  double dmax = 1.0e60;
  int32_t nsmall = 0;
  int32_t n = NF;
  double fc = 0.0, ff = 0.0, r = 0.0, p = 0.0, po = 0.0, cmaxo = 0.0;
  double rp = 0.0, fp = 0.0, pp = 0.0, rmin = 0.0, rmax = 0.0, gnorm = 0.0, snorm = 0.0;
  double unew = 0.0;
  int32_t nred = 0, maxst = 0, isys = 0, iret = 0, iterh = 0;
  CMAX = 0.0;

  auto evaluate = [&](dvec g_place) {
    // PF1F01 sets ld to kd. Without the restored value PC1F01 would take the constraints as known
    // and return at once.
    const int32_t lds = ld;
    PF1F01(NF, X, GF, g_place, ff, F, kd, ld, 0, PROB);
    ld = lds;
    PC1F01(NF, NC, X, fc, CF, CL, CU, IC, GC, CG, CMAX, kd, ld, PROB);
    cf(NC + 1) = F;
  };

  for (;;) {
    // The first pass computes values and gradients. On later passes ld is already 1 from the end
    // of the previous iteration, so no problem routine is called.
    evaluate(GF);
    if (std::abs(IPRNT) > 1)
      rt::write(rt::CONSOLE,
                "(1X,'NIT=',I4,2X,'NFV=',I4,2X,'NFG=',I4,2X,'F=',G12.6,2X,'C=',E12.6,2X,'G=',"
                "E12.6)",
                {NIT, NFV, NFG, F, CMAX, GMAX});
    if (F <= fmin) {
      ITERM = 3;
      break;
    }
    // The step must be small in two iterations running, because a larger one sets nsmall back to
    // 0. After the first small step ITERM 1 is only provisional and is cleared below if the run
    // goes on.
    if (dmax <= TOLX) {
      ITERM = 1;
      if (++nsmall >= mtesx) break;
    } else {
      nsmall = 0;
    }
    if (NIT >= MIT) {
      ITERM = 11;
      break;
    }
    // Tested between iterations only, so the trials of one line search can carry NFV past MFV.
    if (NFV >= MFV) {
      ITERM = 12;
      break;
    }
    // Departure: the caller's own stop test, after the solver's.
    if (NIT > 0 && PROB.STOP && PROB.STOP(NIT, X, F, GF)) {
      ITERM = 13;
      break;
    }
    ITERM = 0;
    NIT += 1;
    bool ended = false;
    // Repeats within one iteration when the direction is no clear descent or the line search
    // fails. Both cases set irest, so the repeat begins by resetting H, and the test of kit
    // refuses a second reset in the same iteration. That bounds the loop.
    for (;;) {  // restart point
      n = NF;
      if (irest > 0) {
        MXDSMI(NF, H);
        ld = std::min(ld, 1);
        ihform = 1;
        if (kit >= NIT) {
          // Search outcomes -1, -2 and -3 become ITERM -6, -7 and -8; any other outcome gives -10.
          ITERM = (iters < 0) ? iters - 5 : -10;
          ended = true;
          break;
        }
        SQPSTA.NRS += 1;
        kit = NIT;
      }
      // CF is put back from this copy after the subproblem, so the penalty function never sees
      // values altered by the attempts below.
      MXVCOP(NC + 1, CF, CFO);
      int32_t retries = 0;
      for (;;) {
        PLQDB1(NF, NC, X, IX, XL, XU, CF, CFD, IC, ICA, CL, CU, CG, CR, CZ, G, GF, H, S, 2, kbf,
               kcf, ihform, eta2, eta9, eta0, eps7, unew, GMAX, n, iret);
        // One call and at most ten retries; IRET -1 from the eleventh call ends the run with ITERM
        // -11.
        if (iret >= 0 || retries >= 10) break;
        ++retries;
        PLREDL(NC, CF, IC, CL, CU, kcf);
      }
      if (iret < 0) {
        ITERM = iret - 10;
        ended = true;
        break;
      }
      GMAX = MXVMAX(NF, G);
      gnorm = std::sqrt(MXVDOT(NF, G, G));
      snorm = std::sqrt(MXVDOT(NF, S, S));
      MXVCOP(NC + 1, CFO, CF);
      p = MXVDOT(NF, G, S);
      irest = 1;
      // The slope must be clearly negative: with norms 1 and 2 it has to be -2e-8 or less. A zero
      // direction keeps irest at 1 too, which protects the divisions by snorm below.
      if (snorm > 0.0 && p + eps7 * gnorm * snorm <= 0.0) irest = 0;
      if (irest != 0) continue;
      nred = 0;
      // The step length is R * snorm, so rmax holds it to XMAX. With gnorm 2, snorm 4 and XMAX
      // 1e16, rmin is 5e-11 and rmax is 5e9.
      rmin = alf1 * gnorm / snorm;
      rmax = std::min(alf2 * gnorm / snorm, XMAX / snorm);
      if (GMAX <= TOLG && CMAX <= TOLC) {
        ITERM = 4;
        ended = true;
        break;
      }
      PPSET2(NF, n, NC, ICA, CZ, CP);
      MXVINA(NC, IC);
      // The start value uses the same multipliers CZ and weight RPF as the trials; otherwise F and
      // fo could not be compared.
      PP0AF8(NF, n, NC, CF, IC, ICA, CL, CU, CZ, RPF, fc, F);
      r = 0.0;
      fo = F;
      po = p;
      cmaxo = CMAX;
      MXVCOP(NF, X, XO);
      MXVCOP(NF, G, GO);
      // CR serves as the store for the objective gradient during the search; its NF(NF+1)/2
      // elements are always enough for NF.
      MXVCOP(NF, GF, CR);
      MXVCOP(NC + 1, CF, CFO);
      isys = 0;
      for (;;) {
        // PS0L02 evaluates nothing itself: isys 1 asks for the merit value at step r, isys 0 ends
        // the search. Each request sets kd 0 and ld -1, so the trials compute values only and GF
        // and CG still belong to XO.
        PS0L02(r, 0.0, rp, F, fo, fp, po, pp, fmin, fmax, rmin, rmax, tols, kd, ld, NIT, kit, nred,
               mred, maxst, iest, inits, iters, kters, mes, isys);
        if (isys == 0) break;
        MXVDIR(NF, r, S, XO, X);
        // Departure: the trial point is moved onto the simple bounds. The
        // subproblem keeps X + S within them only up to rounding and its
        // activity tolerance, and an extrapolated step (R > 1) leaves them
        // altogether, so without this the accepted point, and the point
        // returned, could lie outside the bounds.
        if (NB > 0) {
          for (int32_t i = 1; i <= NF; ++i) {
            // Code 1 has a lower bound only, 2 an upper bound only, 3 to 6 both.
            const int32_t k = std::abs(ix(i));
            if (k == 1 || (k >= 3 && k <= 6)) x(i) = std::max(x(i), xl(i));
            if (k >= 2 && k <= 6) x(i) = std::min(x(i), xu(i));
          }
        }
        evaluate(G);
        PP0AF8(NF, n, NC, CF, IC, ICA, CL, CU, CZ, RPF, fc, F);
      }
      kd = 1;
      // A failed search goes back to the old point and its values. The constraint gradients in CG
      // were not touched by the trials, so ld may be set to 1 without evaluating again.
      if (iters <= 0) {
        r = 0.0;
        F = fo;
        p = po;
        MXVCOP(NF, XO, X);
        MXVCOP(NF, CR, GF);
        MXVCOP(NC + 1, CFO, CF);
        irest = 1;
        ld = kd;
        continue;
      }
      break;
    }
    if (ended) break;
    // The trials left only values at the accepted point (ld 0). These calls add the gradients and
    // leave the merit value in F and CMAX as they are.
    if (kd > ld) {
      const int32_t lds = ld;
      PF1F01(NF, X, GF, GF, ff, F, kd, ld, 0, PROB);
      ld = lds;
      PC1F01(NF, NC, X, fc, CF, CL, CU, IC, GC, CG, CMAX, kd, ld, PROB);
    }
    MXVCOP(NF, GF, G);
    // Must come before PUDBG1: it turns XO and GO from old point and old gradient into differences
    // and multiplies po by r, which the update counts on.
    PYTRND(NF, n, X, XO, ICA, CG, CZ, G, GO, r, F, fo, p, po, CMAX, cmaxo, dmax, kd, ld, iters);
    PUDBG1(n, H, G, S, XO, GO, r, po, NIT, kit, iterh, MET, met1, MEC);
  }
  if (IPRNT > 1 || IPRNT < 0) rt::write(rt::CONSOLE, "(1X,'EXIT FROM PSQP :')");
  if (IPRNT != 0)
    rt::write(rt::CONSOLE,
              "(1X,'NIT=',I4,2X,'NFV=',I4,2X,'NFG=',I4,2X,'F=',G12.6,2X,'C=',E7.1,2X,'G=',E7.1,"
              "2X,'ITERM=',I3)",
              {NIT, NFV, NFG, F, CMAX, GMAX, ITERM});
  if (IPRNT < 0)
    rt::write(rt::CONSOLE, "(1X,'X=',5(G14.7,1X):/(3X,5(G14.7,1X)))",
              {std::span<const double>(X.data(), static_cast<size_t>(std::max(NF, 0)))});
}

// KD 1 with LD -1 calls OBJ and DOBJ, KD 1 with LD 0 only DOBJ, and LD at or above KD nothing. G
// is written only when IEXT > 0. Both callables must be set, since calling an empty std::function
// throws.
void PF1F01(int32_t NF, cdvec X, dvec GF, dvec G, double& FF, double& F, int32_t KD, int32_t& LD,
            int32_t IEXT, const SqpProblem& PROB) {
  if (LD >= KD) return;
  if (LD < 0) {
    SQPSTA.NFV += 1;
    PROB.OBJ(NF, X, FF);
    F = (IEXT <= 0) ? FF : -FF;
  }
  if (KD > 0 && LD <= 0) {
    SQPSTA.NFG += 1;
    PROB.DOBJ(NF, X, GF);
    if (IEXT > 0) MXVNEG(NF, GF, G);
  }
  LD = KD;
}

// CMAX is started again only when values are computed, so a call for gradients alone keeps it.
// Limits 1 and 3 with a value of 3.5 give t = -0.5 and a violation of 0.5. A constraint whose code
// is not above 0 is evaluated but not counted.
void PC1F01(int32_t NF, int32_t NC, cdvec X, double& FC, dvec CF, cdvec CL, cdvec CU, civec IC,
            dvec GC, dvec CG, double& CMAX, int32_t KD, int32_t& LD, const SqpProblem& PROB) {
  if (LD >= KD) return;
  if (LD < 0) CMAX = 0.0;
  View1<double> cf(CF);
  View1<const double> cl(CL), cu(CU);
  View1<const int32_t> ic(IC);
  for (int32_t kc = 1; kc <= NC; ++kc) {
    if (KD < 0) continue;
    if (LD < 0) {
      PROB.CON(NF, kc, X, FC);
      cf(kc) = FC;
      if (ic(kc) > 0) {
        double t = 0.0;
        if (ic(kc) == 1 || ic(kc) >= 3) t = std::min(t, FC - cl(kc));
        if (ic(kc) >= 2) t = std::min(t, cu(kc) - FC);
        if (t < 0.0) CMAX = std::max(CMAX, -t);
      }
    } else {
      FC = cf(kc);
    }
    if (KD > 0) {
      // CG holds one column of NF elements per constraint: with NF 4, constraint 3 starts at
      // offset 8.
      dvec col = CG.subspan(static_cast<size_t>(kc - 1) * NF, NF);
      if (LD <= 0) {
        PROB.DCON(NF, kc, X, GC);
        MXVCOP(NF, GC, col);
      } else {
        MXVCOP(NF, col, GC);
      }
    }
  }
  LD = KD;
}

// Adds two penalties: RPF times the violation of each constraint with a positive code, and the
// multiplier times the violation for those in the active set. A value of 0.7 under a lower limit
// of 1, with RPF 1e-4 and multiplier 2, adds 0.00003 + 0.6.
void PP0AF8(int32_t NF, int32_t N, int32_t NC, cdvec CF, civec IC, civec ICA, cdvec CL, cdvec CU,
            cdvec CZ, double RPF, double& FC, double& F) {
  View1<const double> cf(CF), cl(CL), cu(CU), cz(CZ);
  View1<const int32_t> ic(IC), ica(ICA);
  FC = 0.0;
  for (int32_t kc = 1; kc <= NC; ++kc) {
    if (ic(kc) <= 0) continue;
    double t = 0.0;
    if (ic(kc) == 1 || ic(kc) >= 3) t = std::min(t, cf(kc) - cl(kc));
    if (ic(kc) >= 2) t = std::min(t, cu(kc) - cf(kc));
    FC += RPF * std::fabs(t);
  }
  for (int32_t j = 1; j <= NF - N; ++j) {
    const int32_t kc = ica(j);
    if (kc <= 0) continue;
    const int32_t k = ic(kc);
    double t = 0.0;
    // t is negative below a lower limit and positive above an upper one, so a positive multiplier
    // raises F in the first case and a negative one in the second.
    if (k == 1 || k == 3 || k == 5) t = std::min(0.0, cf(kc) - cl(kc));
    if (k == 2 || k == 4 || k == 6) t = std::max(t, cf(kc) - cu(kc));
    FC -= cz(j) * t;
  }
  F = cf(NC + 1) + FC;
}

// A weight falls by at most half per call and never ends below the size of its current multiplier.
// An old weight of 4 with multiplier -1 gives max(1, 2 + 0.5) = 2.5; an old weight of 0 with
// multiplier 3 gives 3.
void PPSET2(int32_t NF, int32_t N, int32_t NC, civec ICA, cdvec CZ, dvec CP) {
  View1<const int32_t> ica(ICA);
  View1<const double> cz(CZ);
  View1<double> cp(CP);
  for (int32_t k = 1; k <= NC; ++k) cp(k) *= 0.5;
  for (int32_t j = 1; j <= NF - N; ++j) {
    const int32_t kc = ica(j);
    if (kc > 0) cp(kc) = std::max(std::fabs(cz(j)), cp(kc) + 0.5 * std::fabs(cz(j)));
  }
}

// Expects the objective gradient in G and subtracts each active constraint's gradient times its
// multiplier. An entry of ICA below 1 stands for a simple bound on variable -l, whose gradient is
// a unit vector, so one element changes.
void PYTRND(int32_t NF, int32_t& N, dvec X, dvec XO, civec ICA, cdvec CG, cdvec CZ, dvec G, dvec GO,
            double R, double& F, double FO, double& P, double& PO, double& CMAX, double CMAXO,
            double& DMAX, int32_t KD, int32_t& LD, int32_t ITERS) {
  View1<const int32_t> ica(ICA);
  View1<const double> cz(CZ);
  View1<double> g(G), x(X), xo(XO);
  for (int32_t j = 1; j <= NF - N; ++j) {
    const int32_t l = ica(j);
    if (l < 1) {
      g(-l) -= cz(j);
    } else {
      MXVDIR(NF, -cz(j), CG.subspan(static_cast<size_t>(l - 1) * NF, NF), G, G);
    }
  }
  if (ITERS < 1) {
    F = FO;
    P = PO;
    CMAX = CMAXO;
    MXVSAV(NF, X, XO);
    MXVSAV(NF, G, GO);
    LD = KD;
  } else {
    // From here XO holds the step and GO the change of the gradient, no longer the old point and
    // gradient.
    MXVDIF(NF, X, XO, XO);
    MXVDIF(NF, G, GO, GO);
    PO = R * PO;
    P = R * P;
  }
  // The change is relative for large variables and absolute for those below 1 in size: a move to
  // 50.5 by 0.5 counts as about 0.0099, a move to 0.01 by 0.001 as 0.001.
  DMAX = 0.0;
  for (int32_t i = 1; i <= NF; ++i)
    DMAX = std::max(DMAX, std::fabs(xo(i)) / std::max(std::fabs(x(i)), 1.0));
  // The update that follows must cover all variables, not just the dimension left by the
  // subproblem.
  N = NF;
}

// Expects the step in XO, the gradient change in GO and PO already multiplied by R, as PYTRND
// leaves them. S is overwritten, so the direction is lost.
void PUDBG1(int32_t N, dvec H, dvec G, dvec S, dvec XO, dvec GO, double R, double PO, int32_t NIT,
            int32_t KIT, int32_t& ITERH, int32_t MET, int32_t MET1, int32_t MEC) {
  const bool l1 = MET1 >= 3 || (MET1 == 2 && NIT == KIT);
  bool l3 = !l1;
  double dis = MXVDOT(N, XO, GO);
  double a = 0.0;
  if (l1) {
    MXVCOP(N, GO, S);
    MXDPGB(N, H, S, 1);
    // a is the product of the gradient change with itself through the inverse of H; only the
    // scaling needs it.
    a = MXDPGP(N, H, S, S);
    if (a <= 0.0) {
      ITERH = 1;
      return;
    }
  }
  // GO - G is minus the old gradient, which equals H times the direction by the subproblem's
  // optimality. Scaled by R, S becomes H times the step without a matrix product, and sbs is its
  // product with the step.
  MXVDIF(N, GO, G, S);
  MXVSCL(N, R, S, S);
  const double sbs = -R * PO;
  if (sbs <= 0.0) {
    ITERH = 3;
    return;
  }
  if (dis <= 1.0e-4 * sbs) {
    if (MEC <= 1) {
      ITERH = 2;
      return;
    }
    // Damping mixes y with H times the step so that dis becomes exactly 0.1 * sbs, which keeps H
    // positive definite. With sbs 2 and dis -1, par is 1.8 / 3 = 0.6 and dis becomes 2 - 1.8 =
    // 0.2.
    const double par = 0.9 * sbs / (sbs - dis);
    // y := S + PAR (y - S)
    View1<double> y(GO), s(S);
    for (int32_t i = 1; i <= N; ++i) y(i) = s(i) + par * (y(i) - s(i));
    dis = sbs + par * (dis - sbs);
    // Gives a for the damped y by expanding the product, without another solve.
    if (l1) a = sbs + 2.0 * (1.0 - par) * (dis - sbs) + par * par * (a - sbs);
  }
  double val = 1.0, gam = 1.0;
  if (l1) {
    if (MET == 1) {
      val = sbs / dis;
    } else {
      val = (a > 0.0) ? std::sqrt(sbs / a) : sbs / dis;
    }
    gam = val;
    if (MET1 > 1 && NIT != KIT) l3 = gam < 0.5 || gam > 4.0;
  }
  if (l3) {
    val = 1.0;
    gam = 1.0;
  }
  if (MET == 1) {
    // The positive term goes first. Subtracting first would leave H singular along the step.
    MXDPGU(N, H, val / dis, GO, XO);
    MXDPGU(N, H, -1.0 / sbs, S, XO);
  } else {
    const double den = val * dis + sbs;
    MXVDIR(N, val, GO, S, S);
    MXDPGU(N, H, val / (0.5 * dis), GO, XO);
    MXDPGU(N, H, -1.0 / den, S, XO);
  }
  ITERH = 0;
  // The updates carry the factor val, equal to gam, on y. This division removes it, so H times the
  // step equals y and only the old part of H stays scaled.
  if (gam != 1.0) MXDPGS(N, H, 1.0 / gam);
}

}  // namespace pellam
