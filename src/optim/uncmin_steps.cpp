/*
 * Computes the step from the current point X to the next iterate XPLS, by one of three strategies.
 * LNSRCH backtracks along the given direction P, while DOGDRV and HOOKDR run a trust region of
 * radius DLT measured in the variables scaled by SX. Each of these two drivers loops: DOGSTP or
 * HOOKST proposes a step SC for the present radius, then TREGUP evaluates it, changes the radius
 * and sets IRETCD. The drivers start IRETCD at 4 and repeat while it is above 1: 2 means retry
 * with a smaller radius, 3 retry with a larger one, 0 accepted, 1 no acceptable point found.
 * HOOKST also carries a derivative between calls in HOOKST_SAVED.
 */
#include "optim/uncmin_steps.h"

#include <algorithm>
#include <cmath>

#include "optim/uncmin_secant.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

// Holds PHIP, the derivative of the step length with respect to AMU from the last pass of HOOKST.
// The next call reads it when it enters with AMU > 0, so two minimisations by hooksteps must not
// be interleaved.
HookstSaved HOOKST_SAVED;
void reset_hookst_saved() { HOOKST_SAVED = HookstSaved{}; }

namespace {

// Limits debug output to the N entries in use; v must hold at least N.
std::span<const double> first(std::span<const double> v, int32_t N) { return v.first(N); }

// Scaled length sqrt(sum (SX(i) v(i))**2).
double scaled_norm(int32_t N, std::span<const double> SX, std::span<const double> v) {
  View1<const double> sx(SX), vv(v);
  double s = 0.0;
  for (int32_t i = 1; i <= N; ++i) s += (sx(i) * vv(i)) * (sx(i) * vv(i));
  return std::sqrt(s);
}

// ALPHA = |D**-1 G|**2 and BETA = |L' D**-2 G|**2 of the Cauchy step.
void cauchy_terms(int32_t NR, int32_t N, std::span<const double> G, std::span<const double> A,
                  std::span<const double> SX, double& ALPHA, double& BETA) {
  // With L the factor in the lower triangle of A, the model's minimum along the scaled steepest
  // descent direction lies at distance ALPHA**1.5 / BETA, which both trust region methods can use
  // as a first radius.
  View1<const double> g(G), sx(SX);
  Mat1<const double> a(A, NR);
  ALPHA = 0.0;
  for (int32_t i = 1; i <= N; ++i) ALPHA += g(i) * g(i) / (sx(i) * sx(i));
  BETA = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    double TMP = 0.0;
    for (int32_t j = i; j <= N; ++j) TMP += a(j, i) * g(j) / (sx(j) * sx(j));
    BETA += TMP * TMP;
  }
}

}  // namespace

// Backtracking line search: tries X + ALMBDA*P from ALMBDA = 1 downwards until F has dropped by at
// least 1e-4 of what the slope promises. P must be a descent direction (G'P < 0), and it is
// overwritten when it is longer than STEPMX. On IRETCD 1, XPLS and FPLS still hold the last
// rejected trial, not X and F.
void LNSRCH(int32_t N, std::span<const double> X, double F, std::span<const double> G,
            std::span<double> P, std::span<double> XPLS, double& FPLS, UncFcn FCN, bool& MXTAKE,
            int32_t& IRETCD, double STEPMX, double STEPTL, std::span<const double> SX,
            int32_t IPRLVL, int32_t IPR) {
  View1<const double> x(X), sx(SX);
  View1<double> p(P), xpls(XPLS);
  const bool dbg = IPRLVL > 1;
  MXTAKE = false;
  IRETCD = 2;
  if (dbg) {
    rt::write(IPR, "('0lnsrch    newton step (p)')");
    rt::write(IPR, "(' lnsrch       ',5(G16.8,3X))", {first(P, N)});
  }
  double SLN = scaled_norm(N, SX, P);
  if (SLN > STEPMX) {
    double SCL = STEPMX / SLN;
    SCLMUL(N, SCL, P, P);
    SLN = STEPMX;
    if (dbg) {
      rt::write(IPR, "(' lnsrch      reduced newton step')");
      rt::write(IPR, "(' lnsrch       ',5(G16.8,3X))", {first(P, N)});
    }
  }
  // The slope is taken after P may have been shortened, so that it belongs to the direction
  // actually searched.
  double SLP = R8VEC_DOT(N, G, P);
  double RLN = 0.0;
  for (int32_t i = 1; i <= N; ++i)
    RLN = std::max(RLN, std::abs(p(i)) / std::max(std::abs(x(i)), 1.0 / sx(i)));
  // RLN is the largest relative change of a component at ALMBDA = 1, with 1/SX(i) as the floor for
  // the size of x(i). Below RMNLMB every component moves by less than STEPTL relatively: STEPTL
  // 1e-6 and RLN 0.01 give RMNLMB 1e-4.
  double RMNLMB = STEPTL / RLN;
  double ALMBDA = 1.0;
  double PLMBDA = 0.0, PFPLS = 0.0;
  if (dbg)
    rt::write(IPR,
              "(' lnsrch    newton length =',G16.8,/,' lnsrch    slp =          ',G16.8,/,"
              "' lnsrch    rmnlmb   =     ',G16.8)",
              {SLN, SLP, RMNLMB});
  while (IRETCD == 2) {
    for (int32_t i = 1; i <= N; ++i) xpls(i) = x(i) + ALMBDA * p(i);
    FCN(N, XPLS, FPLS);
    if (dbg) {
      rt::write(IPR, "(' lnsrch    almbda=',G16.8)", {ALMBDA});
      rt::write(IPR, "(' lnsrch    new iterate (xpls)')");
      rt::write(IPR, "(' lnsrch       ',5(G16.8,3X))", {first(XPLS, N)});
      rt::write(IPR, "(' lnsrch    f(xpls)=',G16.8)", {FPLS});
    }
    if (FPLS <= F + SLP * 1.0e-4 * ALMBDA) {
      IRETCD = 0;
      // Only a full step that is practically as long as STEPMX counts as a maximum step; a
      // backtracked one does not.
      if (ALMBDA == 1.0 && SLN > 0.99 * STEPMX) MXTAKE = true;
    } else if (ALMBDA < RMNLMB) {
      // Tested after the evaluation, so one trial below RMNLMB still gets its chance to be
      // accepted.
      IRETCD = 1;
    } else {
      double TLMBDA;
      if (ALMBDA == 1.0) {
        // Minimiser of the parabola through F, the slope SLP and FPLS. With F = 1, SLP = -1 and
        // FPLS = 2 it is 1 / (2*2) = 0.25. The failed decrease test keeps the denominator positive
        // and the result barely above one half at most.
        TLMBDA = -SLP / (2.0 * (FPLS - F - SLP));
      } else {
        // From the second backtrack on, a cubic A3 t**3 + B t**2 + SLP t + F is fitted through the
        // last two trials. T1 and T2 are their excesses over the tangent line at X.
        double T1 = FPLS - F - ALMBDA * SLP;
        double T2 = PFPLS - F - PLMBDA * SLP;
        double T3 = 1.0 / (ALMBDA - PLMBDA);
        double A3 = T3 * (T1 / (ALMBDA * ALMBDA) - T2 / (PLMBDA * PLMBDA));
        double B = T3 * (T2 * ALMBDA / (PLMBDA * PLMBDA) - T1 * PLMBDA / (ALMBDA * ALMBDA));
        double DISC = B * B - 3.0 * A3 * SLP;
        double SGN = A3 >= 0.0 ? 1.0 : -1.0;
        // As SLP < 0, DISC exceeds B*B exactly when A3 > 0. In both branches the sign of the root
        // then picks the cubic's local minimum, not its maximum.
        if (DISC > B * B)
          TLMBDA = (-B + SGN * std::sqrt(DISC)) / (3.0 * A3);
        else
          TLMBDA = (-B - SGN * std::sqrt(DISC)) / (3.0 * A3);
        // With the floor of a tenth below, each cubic backtrack stays within 0.1 to 0.5 of the
        // previous ALMBDA, so the search neither stalls nor collapses.
        if (TLMBDA > 0.5 * ALMBDA) TLMBDA = 0.5 * ALMBDA;
      }
      PLMBDA = ALMBDA;
      PFPLS = FPLS;
      // a value that is not a number falls to the tenth
      ALMBDA = TLMBDA >= 0.1 * ALMBDA ? TLMBDA : 0.1 * ALMBDA;
    }
  }
}

// Picks the point where the double dogleg path, from X over the Cauchy point and ETA times the
// Newton step to the Newton point, leaves the region of radius DLT. SSD and V are in scaled
// variables, hence the divisions by sx when SC is formed. A must hold the factor L in its lower
// triangle.
void DOGSTP(int32_t NR, int32_t N, std::span<const double> G, std::span<const double> A,
            std::span<const double> P, std::span<const double> SX, double RNWTLN, double& DLT,
            bool& NWTAKE, bool& FSTDOG, std::span<double> SSD, std::span<double> V, double& CLN,
            double& ETA, std::span<double> SC, int32_t IPRLVL, int32_t IPR, double STEPMX) {
  View1<const double> g(G), p(P), sx(SX);
  View1<double> ssd(SSD), v(V), sc(SC);
  const bool dbg = IPRLVL > 1;
  // A DLT of -1, meaning no radius was given, can never pass this test, so it reaches the Cauchy
  // computation that replaces it.
  if (RNWTLN <= DLT) {
    NWTAKE = true;
    for (int32_t i = 1; i <= N; ++i) sc(i) = p(i);
    DLT = RNWTLN;
    if (dbg) rt::write(IPR, "('0dogstp    take newton step')");
  } else {
    NWTAKE = false;
    // The path does not depend on DLT, so SSD, V, CLN and ETA are computed once per iteration and
    // must survive in the caller until the next call.
    if (FSTDOG) {
      FSTDOG = false;
      double ALPHA = 0.0, BETA = 0.0;
      cauchy_terms(NR, N, G, A, SX, ALPHA, BETA);
      for (int32_t i = 1; i <= N; ++i) ssd(i) = -(ALPHA / BETA) * g(i) / sx(i);
      CLN = ALPHA * std::sqrt(ALPHA) / BETA;
      ETA = 0.2 + (0.8 * ALPHA * ALPHA) / (-BETA * R8VEC_DOT(N, G, P));
      for (int32_t i = 1; i <= N; ++i) v(i) = ETA * sx(i) * p(i) - ssd(i);
      if (DLT == -1.0) DLT = std::min(CLN, STEPMX);
      if (dbg) {
        rt::write(IPR,
                  "(' dogstp    alpha =',G16.8,/,' dogstp    beta  =',G16.8,/,"
                  "' dogstp    cln   =',G16.8,/,' dogstp    eta   =',G16.8)",
                  {ALPHA, BETA, CLN, ETA});
        rt::write(IPR, "(' dogstp    cauchy step (ssd)')");
        rt::write(IPR, "(' dogstp       ',5(G16.8,3X))", {first(SSD, N)});
        rt::write(IPR, "(' dogstp    v')");
        rt::write(IPR, "(' dogstp       ',5(G16.8,3X))", {first(V, N)});
      }
    }
    // Three cases by where the radius cuts the path. With RNWTLN 10, ETA 0.5 and CLN 2: DLT 6
    // gives 0.6 p, DLT 1 gives half the Cauchy step, and DLT 3 falls on the segment between them.
    if (ETA * RNWTLN <= DLT) {
      for (int32_t i = 1; i <= N; ++i) sc(i) = (DLT / RNWTLN) * p(i);
      if (dbg) rt::write(IPR, "('0dogstp    take partial step in newton direction')");
    } else if (CLN >= DLT) {
      for (int32_t i = 1; i <= N; ++i) sc(i) = (DLT / CLN) * ssd(i) / sx(i);
      if (dbg) rt::write(IPR, "('0dogstp    take step in steepest descent direction')");
    } else {
      double DOT1 = R8VEC_DOT(N, SSD, V);
      double DOT2 = R8VEC_DOT(N, V, V);
      // Positive root of |SSD + ALAM*V| = DLT. Here CLN < DLT < ETA*RNWTLN, so the square root
      // exceeds |DOT1| and ALAM lies between 0 and 1.
      double ALAM = (-DOT1 + std::sqrt(DOT1 * DOT1 - DOT2 * (CLN * CLN - DLT * DLT))) / DOT2;
      for (int32_t i = 1; i <= N; ++i) sc(i) = (ssd(i) + ALAM * v(i)) / sx(i);
      if (dbg) rt::write(IPR, "('0dogstp    take convex combination step')");
    }
  }
  if (dbg) {
    rt::write(IPR,
              "(' dogstp    fstdog=',L1,/,' dogstp    nwtake=',L1,/,' dogstp    rnwtln=',"
              "G16.8,/,' dogstp    dlt   =',G16.8)",
              {FSTDOG, NWTAKE, RNWTLN, DLT});
    rt::write(IPR, "(' dogstp    current step (sc)')");
    rt::write(IPR, "(' dogstp       ',5(G16.8,3X))", {first(SC, N)});
  }
}

// Dogleg driver. WRK1 and WRK2 keep SSD and V between passes, and WRK3 keeps the point TREGUP may
// fall back to, so the three must be distinct. WRK1 also fills TREGUP's HDIAG argument, which is
// not read for METHOD 2.
void DOGDRV(int32_t NR, int32_t N, std::span<const double> X, double F,
            std::span<const double> G, std::span<const double> A, std::span<const double> P,
            std::span<double> XPLS, double& FPLS, UncFcn FCN, std::span<const double> SX,
            double STEPMX, double STEPTL, double& DLT, int32_t& IRETCD, bool& MXTAKE,
            std::span<double> SC, std::span<double> WRK1, std::span<double> WRK2,
            std::span<double> WRK3, int32_t IPRLVL, int32_t IPR) {
  IRETCD = 4;
  bool FSTDOG = true;
  bool NWTAKE = false;
  double CLN = 0.0, ETA = 0.0, FPLSP = 0.0;
  double RNWTLN = scaled_norm(N, SX, P);
  if (IPRLVL > 1) rt::write(IPR, "('0dogdrv    rnwtln=',G16.8)", {RNWTLN});
  do {
    DOGSTP(NR, N, G, A, P, SX, RNWTLN, DLT, NWTAKE, FSTDOG, WRK1, WRK2, CLN, ETA, SC, IPRLVL,
           IPR, STEPMX);
    TREGUP(NR, N, X, F, G, A, FCN, SC, SX, NWTAKE, STEPMX, STEPTL, DLT, IRETCD, WRK3, FPLSP,
           XPLS, FPLS, MXTAKE, IPRLVL, IPR, 2, WRK1);
  } while (IRETCD > 1);
}

// Finds AMU so that the step solving (H + AMU*D**2) s = -G, D = diag(SX), has scaled length
// between 0.75 and 1.5 times DLT. H is read from the strict upper triangle and HDIAG. On the first
// call of an iteration the lower triangle must hold the factor that belongs to P; unless the
// Newton step is taken, it is overwritten with the factor of the shifted matrix.
void HOOKST(int32_t NR, int32_t N, std::span<const double> G, std::span<double> A,
            std::span<const double> HDIAG, std::span<const double> P, std::span<const double> SX,
            double RNWTLN, double& DLT, double& AMU, double DLTPRV, double& PHI, double& PHIP0,
            bool& FSTIME, std::span<double> SC, bool& NWTAKE, std::span<double> WRK0,
            double EPSM, int32_t IPRLVL, int32_t IPR) {
  View1<const double> g(G), hdiag(HDIAG), p(P), sx(SX);
  View1<double> sc(SC), wrk0(WRK0);
  Mat1<double> a(A, NR);
  double& PHIP = HOOKST_SAVED.PHIP;
  const bool dbg = IPRLVL > 1;
  const double HI = 1.5, ALO = 0.75;
  if (RNWTLN <= HI * DLT) {
    NWTAKE = true;
    for (int32_t i = 1; i <= N; ++i) sc(i) = p(i);
    DLT = std::min(DLT, RNWTLN);
    AMU = 0.0;
    if (dbg) rt::write(IPR, "('0hookst    take newton step')");
    return;
  }
  NWTAKE = false;
  if (dbg) rt::write(IPR, "('0hookst    newton step not taken')");
  if (AMU > 0.0) {
    // Restarts from the last AMU, corrected for the new radius. PHI and PHIP still describe the
    // last step, so PHI + DLTPRV is its length; this must come before PHI is reset. With AMU 1,
    // PHI 0.2, DLTPRV 2, DLT 1 and PHIP -1 the result is 1 + 2.2*1.2 = 3.64.
    AMU = AMU - (PHI + DLTPRV) * ((DLTPRV - DLT) + PHI) / (DLT * PHIP);
    if (dbg) rt::write(IPR, "(' hookst    amu   =',G16.8)", {AMU});
  }
  PHI = RNWTLN - DLT;
  // Derivative of the step length at AMU = 0, which needs the unshifted factor. The loop below
  // destroys that factor, so PHIP0 is computed once and reused by later calls of the same
  // iteration.
  if (FSTIME) {
    for (int32_t i = 1; i <= N; ++i) wrk0(i) = sx(i) * sx(i) * p(i);
    FORSLV(NR, N, A, WRK0, WRK0);
    double T = R8VEC_NORM_L2(N, WRK0);
    PHIP0 = -(T * T) / RNWTLN;
    FSTIME = false;
  }
  PHIP = PHIP0;
  // The bracket for AMU: the lower end is a Newton step from AMU = 0 (PHI 3 and PHIP -1.5 give 2),
  // the upper end is the scaled gradient length over DLT.
  double AMULO = -PHI / PHIP;
  double AMUUP = 0.0;
  for (int32_t i = 1; i <= N; ++i) AMUUP += g(i) * g(i) / (sx(i) * sx(i));
  AMUUP = std::sqrt(AMUUP) / DLT;
  if (dbg) {
    rt::write(IPR, "(' hookst    amu   =',G16.8)", {AMU});
    rt::write(IPR, "(' hookst    phi   =',G16.8)", {PHI});
    rt::write(IPR, "(' hookst    phip  =',G16.8)", {PHIP});
    rt::write(IPR, "(' hookst    amulo =',G16.8)", {AMULO});
    rt::write(IPR, "(' hookst    amuup =',G16.8)", {AMUUP});
  }
  // The mu iteration converges fast in practice; the pass limit keeps a
  // pathological model from looping for ever (the last step is then taken).
  for (int32_t pass = 1;; ++pass) {
    if (dbg) rt::write(IPR, "('0hookst    find new amu')");
    // An AMU outside the bracket, such as the 0 of a first iteration, is replaced by the geometric
    // mean of the ends, but by no less than a thousandth of the upper one.
    if (AMU < AMULO || AMU > AMUUP) {
      AMU = std::max(std::sqrt(AMULO * AMUUP), AMUUP * 1.0e-3);
      if (dbg) rt::write(IPR, "(' hookst    amu   =',G16.8)", {AMU});
    }
    // CHOLDC factors in place, so the shifted matrix is rebuilt in the lower triangle on each pass
    // from the copy of H above the diagonal.
    for (int32_t j = 1; j <= N; ++j) {
      a(j, j) = hdiag(j) + AMU * sx(j) * sx(j);
      for (int32_t i = j + 1; i <= N; ++i) a(i, j) = a(j, i);
    }
    double ADDMAX = 0.0;
    CHOLDC(NR, N, A, 0.0, std::sqrt(EPSM), ADDMAX);
    for (int32_t i = 1; i <= N; ++i) wrk0(i) = -g(i);
    LLTSLV(NR, N, A, SC, WRK0);
    if (dbg) {
      rt::write(IPR, "(' hookst    current step (sc)')");
      rt::write(IPR, "(' hookst       ',5(G16.8,3X))", {first(SC, N)});
    }
    double STEPLN = scaled_norm(N, SX, SC);
    PHI = STEPLN - DLT;
    for (int32_t i = 1; i <= N; ++i) wrk0(i) = sx(i) * sx(i) * sc(i);
    FORSLV(NR, N, A, WRK0, WRK0);
    double T = R8VEC_NORM_L2(N, WRK0);
    PHIP = -(T * T) / STEPLN;
    if (dbg) {
      rt::write(IPR, "(' hookst    dlt   =',G16.8,/,' hookst    stepln=',G16.8)", {DLT, STEPLN});
      rt::write(IPR, "(' hookst    phi   =',G16.8)", {PHI});
      rt::write(IPR, "(' hookst    phip  =',G16.8)", {PHIP});
    }
    if ((ALO * DLT <= STEPLN && STEPLN <= HI * DLT) || AMUUP - AMULO <= 0.0 ||
        pass >= HOOKST_MAXPASS) {
      if (dbg) rt::write(IPR, "(' hookst    sc is acceptable')");
      return;
    }
    // PHI is convex in AMU, so its Newton iterate is a lower bound. A step that is too short (PHI
    // < 0) shows that AMU is too large and bounds it from above. Both use the AMU just tried, so
    // they precede its update.
    AMULO = std::max(AMULO, AMU - (PHI / PHIP));
    if (PHI < 0.0) AMUUP = std::min(AMUUP, AMU);
    // A Newton correction stretched by STEPLN/DLT, as the step length behaves like a reciprocal in
    // AMU. With AMU 1, STEPLN 4, DLT 2 and PHIP -1, PHI is 2 and AMU becomes 1 + 4*2/2 = 5.
    AMU = AMU - (STEPLN * PHI) / (DLT * PHIP);
    if (dbg) {
      rt::write(IPR, "(' hookst    sc is not acceptable')");
      rt::write(IPR, "(' hookst    amu   =',G16.8)", {AMU});
      rt::write(IPR, "(' hookst    amulo =',G16.8)", {AMULO});
      rt::write(IPR, "(' hookst    amuup =',G16.8)", {AMUUP});
    }
  }
}

// Hookstep driver. AMU, DLTPRV, PHI and DLT belong to the caller and must be kept unchanged from
// one iteration to the next, since HOOKST starts its search for AMU from them.
void HOOKDR(int32_t NR, int32_t N, std::span<const double> X, double F,
            std::span<const double> G, std::span<double> A, std::span<const double> HDIAG,
            std::span<const double> P, std::span<double> XPLS, double& FPLS, UncFcn FCN,
            std::span<const double> SX, double STEPMX, double STEPTL, double& DLT,
            int32_t& IRETCD, bool& MXTAKE, double& AMU, double& DLTPRV, double& PHI,
            double& PHIP0, std::span<double> SC, std::span<double> XPLSP,
            std::span<double> WRK0, double EPSM, int32_t ITNCNT, int32_t IPRLVL, int32_t IPR) {
  const bool dbg = IPRLVL > 1;
  IRETCD = 4;
  bool FSTIME = true;
  bool NWTAKE = false;
  double FPLSP = 0.0;
  double RNWTLN = scaled_norm(N, SX, P);
  if (dbg) rt::write(IPR, "('0hookdr    rnwtln=',G16.8)", {RNWTLN});
  if (ITNCNT <= 1) {
    AMU = 0.0;
    // The Cauchy length serves as first radius. It needs the factor L in A, so it is computed
    // before HOOKST can overwrite it.
    if (DLT == -1.0) {
      double ALPHA = 0.0, BETA = 0.0;
      cauchy_terms(NR, N, G, A, SX, ALPHA, BETA);
      DLT = ALPHA * std::sqrt(ALPHA) / BETA;
      DLT = std::min(DLT, STEPMX);
      if (dbg) {
        rt::write(IPR,
                  "(' hookdr    initial trust region not given. ',' compute cauchy step.')");
        rt::write(IPR,
                  "(' hookdr    alpha =',G16.8,/,' hookdr    beta  =',G16.8,/,"
                  "' hookdr    dlt   =',G16.8)",
                  {ALPHA, BETA, DLT});
      }
    }
  }
  do {
    HOOKST(NR, N, G, A, HDIAG, P, SX, RNWTLN, DLT, AMU, DLTPRV, PHI, PHIP0, FSTIME, SC, NWTAKE,
           WRK0, EPSM, IPRLVL, IPR);
    // Saved before TREGUP changes DLT: HOOKST needs the radius to which PHI refers.
    DLTPRV = DLT;
    TREGUP(NR, N, X, F, G, A, FCN, SC, SX, NWTAKE, STEPMX, STEPTL, DLT, IRETCD, XPLSP, FPLSP,
           XPLS, FPLS, MXTAKE, IPRLVL, IPR, 3, HDIAG);
  } while (IRETCD > 1);
}

// Judges the trial X + SC by comparing the actual change DLTF with the change DLTFP predicted by
// the quadratic model, then sets DLT and IRETCD. IRETCD is also input: it tells what the previous
// call decided. XPLSP and FPLSP must be kept between calls, as they hold the good point saved
// before a doubling.
void TREGUP(int32_t NR, int32_t N, std::span<const double> X, double F,
            std::span<const double> G, std::span<const double> A, UncFcn FCN,
            std::span<const double> SC, std::span<const double> SX, bool NWTAKE, double STEPMX,
            double STEPTL, double& DLT, int32_t& IRETCD, std::span<double> XPLSP, double& FPLSP,
            std::span<double> XPLS, double& FPLS, bool& MXTAKE, int32_t IPRLVL, int32_t IPR,
            int32_t METHOD, std::span<const double> HDIAG) {
  View1<const double> x(X), sc(SC), sx(SX);
  View1<double> xplsp(XPLSP), xpls(XPLS);
  Mat1<const double> a(A, NR);
  const bool dbg = IPRLVL > 1;
  MXTAKE = false;
  for (int32_t i = 1; i <= N; ++i) xpls(i) = x(i) + sc(i);
  FCN(N, XPLS, FPLS);
  double DLTF = FPLS - F;
  double SLP = R8VEC_DOT(N, G, SC);
  if (IRETCD == 4) FPLSP = 0.0;
  if (dbg)
    rt::write(IPR,
              "(' tregup    iretcd=',I5,/,' tregup    fpls  =',G16.8,/,' tregup    fplsp =',"
              "G16.8,/,' tregup    dltf  =',G16.8,/,' tregup    slp   =',G16.8)",
              {IRETCD, FPLS, FPLSP, DLTF, SLP});
  // The comparisons are written so that a trial value that is not a number
  // counts as too large.
  if (IRETCD == 3 && (!(FPLS < FPLSP) || !(DLTF <= 1.0e-4 * SLP))) {
    // The larger region did not pay off, so the point saved before the doubling is accepted.
    // Halving undoes the doubling: 3 became 6 and returns to 3, while a radius capped at STEPMX 5
    // goes to 2.5.
    IRETCD = 0;
    for (int32_t i = 1; i <= N; ++i) xpls(i) = xplsp(i);
    FPLS = FPLSP;
    DLT = 0.5 * DLT;
    if (dbg) rt::write(IPR, "('0tregup    reset xpls to xplsp. terminate global step')");
  } else if (!(DLTF <= 1.0e-4 * SLP)) {
    if (dbg) rt::write(IPR, "('0tregup    fpls too large.')");
    double RLN = 0.0;
    for (int32_t i = 1; i <= N; ++i)
      RLN = std::max(RLN, std::abs(sc(i)) / std::max(std::abs(xpls(i)), 1.0 / sx(i)));
    if (dbg) rt::write(IPR, "(' tregup    rln   =',G16.8)", {RLN});
    // The step is too small to matter relative to XPLS, so shrinking further is pointless. XPLS
    // keeps the rejected trial.
    if (RLN < STEPTL) {
      IRETCD = 1;
      if (dbg)
        rt::write(IPR,
                  "(' tregup    cannot find satisfactory xpls distinct from',"
                  "' x.  terminate global step.')");
    } else {
      IRETCD = 2;
      // Minimiser of the parabola along SC, as in LNSRCH, turned into a radius. SLP -1, DLTF 1 and
      // DLT 2 give 2 / (2*2) = 0.5; the result is held to at least a tenth of DLT.
      double DLTMP = -SLP * DLT / (2.0 * (DLTF - SLP));
      if (dbg) rt::write(IPR, "(' tregup    dltmp =',G16.8)", {DLTMP});
      DLT = DLTMP >= 0.1 * DLT ? DLTMP : 0.1 * DLT;
      if (dbg) rt::write(IPR, "(' tregup    reduce trust region. continue global step.')");
    }
  } else {
    if (dbg) rt::write(IPR, "(' tregup    fpls sufficiently small.')");
    double TEMP1 = 0.0;
    // TEMP1 becomes s'Hs. Method 3 takes H from the upper triangle and HDIAG, because HOOKST has
    // left a shifted factor below; otherwise it is |L's|**2.
    if (METHOD == 3) {
      View1<const double> hdiag(HDIAG);
      double TEMP2 = 0.0;
      for (int32_t i = 1; i <= N; ++i) {
        TEMP1 += hdiag(i) * sc(i) * sc(i);
        for (int32_t j = i + 1; j <= N; ++j) TEMP2 += a(i, j) * sc(i) * sc(j);
      }
      TEMP1 += 2.0 * TEMP2;
    } else {
      for (int32_t i = 1; i <= N; ++i) {
        double TEMP = 0.0;
        for (int32_t j = i; j <= N; ++j) TEMP += a(j, i) * sc(j);
        TEMP1 += TEMP * TEMP;
      }
    }
    double DLTFP = SLP + TEMP1 / 2.0;
    if (dbg)
      rt::write(IPR, "(' tregup    dltfp =',G16.8,/,' tregup    nwtake=',L1)", {DLTFP, NWTAKE});
    // When the model predicts the change within 10 percent, a longer step is tried at once. Not
    // after a reduction (IRETCD 2), which could make the radius alternate, nor after a Newton
    // step, which a larger region would not lengthen.
    if (IRETCD != 2 && std::abs(DLTFP - DLTF) <= 0.1 * std::abs(DLTF) && !NWTAKE &&
        DLT <= 0.99 * STEPMX) {
      IRETCD = 3;
      for (int32_t i = 1; i <= N; ++i) xplsp(i) = xpls(i);
      FPLSP = FPLS;
      DLT = std::min(DLT * 2.0, STEPMX);
      if (dbg) rt::write(IPR, "(' tregup    double trust region.  continue global step.')");
    } else {
      IRETCD = 0;
      if (DLT > 0.99 * STEPMX) MXTAKE = true;
      // Both changes are normally negative. For DLTFP -10, a DLTF of -0.5 halves the radius, -8
      // doubles it up to STEPMX, and -4 leaves it as it is.
      if (DLTF >= 0.1 * DLTFP)
        DLT = 0.5 * DLT;
      else if (DLTF <= 0.75 * DLTFP)
        DLT = std::min(DLT * 2.0, STEPMX);
      if (dbg)
        rt::write(IPR,
                  "(' tregup    accept xpls.  choose new trust region.',"
                  "' terminate global step.')");
    }
  }
  if (dbg) {
    rt::write(IPR, "('0tregup    values after call to tregup')");
    rt::write(IPR,
              "(' tregup       iretcd=',I3,/,' tregup       mxtake=',L1,/,"
              "' tregup       dlt   =',G16.8,/,' tregup       fpls  =',G16.8)",
              {IRETCD, MXTAKE, DLT, FPLS});
    rt::write(IPR, "(' tregup       new iterate (xpls)')");
    rt::write(IPR, "(' tregup       ',5(G16.8,3X))", {first(XPLS, N)});
  }
}

}  // namespace pellam
