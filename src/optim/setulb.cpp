// setulb.cpp: entry and main loop of the bound-constrained quasi-Newton
// solver L-BFGS-B.
#include "optim/setulb.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "optim/cauchy.h"
#include "optim/fblas.h"
#include "optim/lnsrlb.h"
#include "optim/matupd.h"
#include "optim/prnlb.h"
#include "optim/subsm.h"
#include "optim/taskword.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

// Runs a bound-constrained minimisation as a resumable state machine: the caller evaluates F and
// G, and each call carries the run on to the next point where it needs the caller. SETULB checks
// the array sizes, cuts WORK and IWORK into segments and hands them to MAINLB. MAINLB picks its
// entry step from the word in TASK and loops over the steps until one of them returns. Its locals
// survive between calls only through LSTATE, ISTATE and DSTATE, and a few more values live in this
// global, so two interleaved runs would mix their state. A run must begin with "START", which
// checks the input, moves X into the box and asks for the first evaluation.
MainlbSaved MAINLB_SAVED;

// "START" itself resets only SUBWORD and TSTEP; BADINDEX and REFORMK keep their old values until a
// failed input check or an iteration writes them. This call clears all four.
void reset_mainlb_saved() { MAINLB_SAVED = MainlbSaved{}; }

namespace {

using fblas::DCOPY;
using fblas::DDOT;
using fblas::DSCAL;

// Sizes and 1-based start positions of the WORK segments, ISTATE(1..20).
void layout(int32_t N, int32_t M, int32_t pos[20]) {
  pos[0] = M * N;
  pos[1] = M * M;
  pos[2] = 4 * M * M;
  pos[3] = 1;                  // SMAT
  pos[4] = pos[3] + pos[0];    // YMAT
  pos[5] = pos[4] + pos[0];    // SYMAT
  pos[6] = pos[5] + pos[1];    // SSMAT
  pos[7] = pos[6] + pos[1];    // reserved
  pos[8] = pos[7] + pos[1];    // TMAT
  pos[9] = pos[8] + pos[1];    // KMAT
  pos[10] = pos[9] + pos[2];   // KINNER
  pos[11] = pos[10] + pos[2];  // XCAND
  pos[12] = pos[11] + N;       // GBASE
  pos[13] = pos[12] + N;       // DIR
  pos[14] = pos[13] + N;       // XBASE
  pos[15] = pos[14] + N;       // SCRATCH
  pos[16] = pos[15] + 8 * M;   // reserved
  pos[17] = pos[16] + M;       // reserved
  pos[18] = pos[17] + M;       // reserved
  pos[19] = pos[18] + M;       // reserved
}

bool all_finite(double F, std::span<const double> G, int32_t N) {
  if (!std::isfinite(F)) return false;
  for (int32_t i = 0; i < N; ++i)
    if (!std::isfinite(G[i])) return false;
  return true;
}

}  // namespace

// Sum of the segment lengths in layout: two of M*N, four of N, four of M*M plus two of 4*M*M, and
// 8*M plus four of M. The 64-bit arithmetic keeps the count from wrapping at 32 bits before it is
// compared with the array size.
int64_t setulb_work_size(int64_t N, int64_t M) { return 2 * M * N + 4 * N + 12 * M * M + 12 * M; }

void SETULB(int32_t N, int32_t M, std::span<double> X, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, double& F, std::span<double> G,
            double FACTR, double PGTOL, std::span<double> WORK, std::span<int32_t> IWORK,
            std::string& TASK, int32_t PRTLEV, std::string& LSTASK, std::span<bool> LSTATE,
            std::span<int32_t> ISTATE, std::span<double> DSTATE) {
  const bool start = word_is(TASK, "START");
  if (LSTATE.size() < 4 || ISTATE.size() < 44 || DSTATE.size() < 29) {
    set_word(TASK, "ERROR: ARRAY TOO SMALL");
    return;
  }
  // This must come before the length checks: a negative N cast to size_t becomes huge and would be
  // reported as a short array instead of a bad N.
  if (N <= 0 || M <= 0) {
    // Nothing can be laid out; the input checks give the error word.
    if (start) {
      // Empty spans suffice because ERRCLB puts an ERROR word in TASK for this N or M, and MAINLB
      // then prints the final report and returns before it uses any work array.
      MAINLB(N, M, X, L, U, NBD, F, G, FACTR, PGTOL, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
             {}, {}, {}, {}, {}, {}, {}, {}, TASK, PRTLEV, LSTASK, LSTATE, ISTATE.subspan(21),
             DSTATE);
    } else {
      // Outside "START" only the error word is written, with no report; the local INFO and bad
      // index are dropped, so the saved state stays as it was.
      int32_t info = 0, bad = 0;
      ERRCLB(N, M, FACTR, L, U, NBD, TASK, info, bad);
    }
    return;
  }
  const auto n = static_cast<std::size_t>(N);
  if (X.size() < n || L.size() < n || U.size() < n || NBD.size() < n || G.size() < n ||
      static_cast<int64_t>(WORK.size()) < setulb_work_size(N, M) ||
      static_cast<int64_t>(IWORK.size()) < 3 * static_cast<int64_t>(N)) {
    set_word(TASK, "ERROR: ARRAY TOO SMALL");
    return;
  }

  // The positions are a function of N and M alone; they are stored for the
  // caller on "START" and recomputed on every call.
  int32_t pos[20];
  layout(N, M, pos);
  if (start) std::copy(pos, pos + 20, ISTATE.begin());
  // Here k is the 1-based ISTATE position, so seg(4, mn) reads pos[3] and yields SMAT. The
  // segments 4 to 20 are passed in exactly the order of MAINLB's parameters.
  auto seg = [&](int k, int32_t len) {
    return WORK.subspan(static_cast<std::size_t>(pos[k - 1] - 1), static_cast<std::size_t>(len));
  };
  const int32_t mn = pos[0], mm = pos[1], mm4 = pos[2];
  MAINLB(N, M, X, L, U, NBD, F, G, FACTR, PGTOL, seg(4, mn), seg(5, mn), seg(6, mm), seg(7, mm),
         seg(8, mm), seg(9, mm), seg(10, mm4), seg(11, mm4), seg(12, N), seg(13, N), seg(14, N),
         seg(15, N), seg(16, 8 * M), seg(17, M), seg(18, M), seg(19, M), seg(20, M),
         IWORK.subspan(0, n), IWORK.subspan(n, n), IWORK.subspan(2 * n, n), TASK, PRTLEV, LSTASK,
         LSTATE, ISTATE.subspan(21), DSTATE);
}

void MAINLB(int32_t N, int32_t M, std::span<double> X, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, double& F, std::span<double> G,
            double FACTR, double PGTOL, std::span<double> SMAT, std::span<double> YMAT,
            std::span<double> SYMAT, std::span<double> SSMAT, std::span<double> /*RES0*/,
            std::span<double> TMAT, std::span<double> KMAT, std::span<double> KINNER,
            std::span<double> XCAND, std::span<double> GBASE, std::span<double> DIR,
            std::span<double> XBASE, std::span<double> SCRATCH, std::span<double> RES1,
            std::span<double> /*RES2*/, std::span<double> RES3, std::span<double> /*RES4*/,
            std::span<int32_t> FREEIDX, std::span<int32_t> VARSTAT, std::span<int32_t> CHGIDX,
            std::string& TASK, int32_t PRTLEV, std::string& LSTASK, std::span<bool> LSTATE,
            std::span<int32_t> ISTATE, std::span<double> DSTATE) {
  MainlbSaved& sv = MAINLB_SAVED;
  // ISTATE here starts at element 22 of the solver's array.
  auto isv = [&](int k) -> int32_t& { return ISTATE[static_cast<std::size_t>(k - 22)]; };
  rt::View1<double> dsv(DSTATE);
  // These two views are the line search's own memory, elements 43 and 44 of the solver's ISTATE
  // and 17 to 29 of DSTATE. LNSRLB works on them directly, so save and restore leave them out.
  std::span<int32_t> IKEEP = ISTATE.subspan(43 - 22, 2);
  std::span<double> DKEEP = DSTATE.subspan(16, 13);

  bool PROJECTED = false, HASBND = false, ALLBOX = false, UPDATED = false;
  int32_t NSEGTOT = 0, SUMUNIT = 0, NBACK = 0, NSKIP = 0, HEAD = 1, NPAIR = 0, TAIL = 0, ITER = 0,
          NUPDATE = 0, NSEG = 0, NFG = 0, INFO = 0, NTRIAL = 0, SUBEXIT = 0, NFREEVAR = 0, NACT = 0,
          LEAVEPOS = 0, NENTER = 0;
  double THETA = 1.0, FBASE = 0.0, RELTOL = 0.0, DIRNRM = 0.0, EPSMCH = 0.0, TMARK = 0.0,
         TCAUCHY = 0.0, TSUBSP = 0.0, TLNSRCH = 0.0, TBEGIN = 0.0, DG = 0.0, STPMAX = 0.0,
         PGNORM = 0.0, STP = 0.0, DG0 = 0.0, DIRSQ = 0.0;

  // Mirror image of restore: a local that must outlive a return needs the same slot in both. The
  // one return that skips this call is the one after failed input checks.
  auto save = [&] {
    LSTATE[0] = PROJECTED;
    LSTATE[1] = HASBND;
    LSTATE[2] = ALLBOX;
    LSTATE[3] = UPDATED;
    isv(22) = NSEGTOT;
    isv(24) = SUMUNIT;
    isv(25) = NBACK;
    isv(26) = NSKIP;
    isv(27) = HEAD;
    isv(28) = NPAIR;
    isv(29) = TAIL;
    isv(30) = ITER;
    isv(31) = NUPDATE;
    isv(33) = NSEG;
    isv(34) = NFG;
    isv(35) = INFO;
    isv(36) = NTRIAL;
    isv(37) = SUBEXIT;
    isv(38) = NFREEVAR;
    isv(39) = NACT;
    isv(40) = LEAVEPOS;
    isv(41) = NENTER;
    dsv(1) = THETA;
    dsv(2) = FBASE;
    dsv(3) = RELTOL;
    dsv(4) = DIRNRM;
    dsv(5) = EPSMCH;
    dsv(6) = TMARK;
    dsv(7) = TCAUCHY;
    dsv(8) = TSUBSP;
    dsv(9) = TLNSRCH;
    dsv(10) = TBEGIN;
    dsv(11) = DG;
    dsv(12) = STPMAX;
    dsv(13) = PGNORM;
    dsv(14) = STP;
    dsv(15) = DG0;
    dsv(16) = DIRSQ;
  };
  auto restore = [&] {
    PROJECTED = LSTATE[0];
    HASBND = LSTATE[1];
    ALLBOX = LSTATE[2];
    UPDATED = LSTATE[3];
    NSEGTOT = isv(22);
    SUMUNIT = isv(24);
    NBACK = isv(25);
    NSKIP = isv(26);
    HEAD = isv(27);
    NPAIR = isv(28);
    TAIL = isv(29);
    ITER = isv(30);
    NUPDATE = isv(31);
    NSEG = isv(33);
    NFG = isv(34);
    INFO = isv(35);
    NTRIAL = isv(36);
    SUBEXIT = isv(37);
    NFREEVAR = isv(38);
    NACT = isv(39);
    LEAVEPOS = isv(40);
    NENTER = isv(41);
    THETA = dsv(1);
    FBASE = dsv(2);
    RELTOL = dsv(3);
    DIRNRM = dsv(4);
    EPSMCH = dsv(5);
    TMARK = dsv(6);
    TCAUCHY = dsv(7);
    TSUBSP = dsv(8);
    TLNSRCH = dsv(9);
    TBEGIN = dsv(10);
    DG = dsv(11);
    STPMAX = dsv(12);
    PGNORM = dsv(13);
    STP = dsv(14);
    DG0 = dsv(15);
    DIRSQ = dsv(16);
  };
  // Time since TMARK, booked to a phase.
  auto book = [&](double& phase) {
    double t;
    TIMER(t);
    phase += t - TMARK;
  };
  // Empties the limited memory (the stored pairs are no longer counted).
  auto refresh = [&](std::string_view message) {
    if (PRTLEV >= 1 && !message.empty()) rt::write(rt::CONSOLE, message);
    INFO = 0;
    NPAIR = 0;
    HEAD = 1;
    THETA = 1.0;
    NUPDATE = 0;
    UPDATED = false;
  };
  constexpr std::string_view kSingular =
      "(/,' Singular triangular system detected;',/,'   refresh the lbfgs memory and restart the "
      "iteration.')";
  constexpr std::string_view kFormk =
      "(/,' Nonpositive definiteness in Cholesky factorization in formk;',/,'   refresh the lbfgs "
      "memory and restart the iteration.')";
  constexpr std::string_view kFormt =
      "(/,' Nonpositive definiteness in Cholesky factorization in formt;',/,'   refresh the lbfgs "
      "memory and restart the iteration.')";
  constexpr std::string_view kBadDirection =
      "(/,' Bad direction in the line search;',/,'   refresh the lbfgs memory and restart the "
      "iteration.')";

  // On entry "FG_ST" leads to E1, "FG_LN" to L2, "NEW_X" to T1 and "STOP" to Z1. I1 is reached
  // only from inside the loop, since an iteration starts without needing anything from the caller.
  enum class Step { E1, I1, L2, T1, Z1 };
  Step step;

  if (word_is(TASK, "START")) {
    TIMER(TBEGIN);
    EPSMCH = DPMEPS();
    NPAIR = 0;
    HEAD = 1;
    THETA = 1.0;
    NUPDATE = 0;
    UPDATED = false;
    ITER = 0;
    NFG = 0;
    NSEG = 0;
    NSEGTOT = 0;
    NSKIP = 0;
    NFREEVAR = N;
    // FACTR counts in units of machine precision: 1e7 with EPSMCH = 2.2e-16 gives a relative
    // tolerance of about 2.2e-9.
    RELTOL = FACTR * EPSMCH;
    TCAUCHY = 0.0;
    TSUBSP = 0.0;
    TLNSRCH = 0.0;
    sv.SUBWORD = "---";
    sv.TSTEP = 0.0;
    INFO = 0;
    if (PRTLEV >= 1) SUMUNIT = open_summary_file();

    ERRCLB(N, M, FACTR, L, U, NBD, TASK, INFO, sv.BADINDEX);
    if (word_starts(TASK, "ERROR")) {
      PRN3LB(N, X, F, TASK, PRTLEV, INFO, SUMUNIT, ITER, NFG, NSEGTOT, NSKIP, NACT, PGNORM, 0.0,
             NSEG, sv.SUBWORD, NBACK, STP, sv.TSTEP, sv.BADINDEX, TCAUCHY, TSUBSP, TLNSRCH);
      return;
    }
    PRN1LB(N, M, L, U, X, PRTLEV, SUMUNIT, EPSMCH);
    // X has to be moved into the box before the return, so that the caller's first F and G belong
    // to a feasible point.
    ACTIVE(N, L, U, NBD, X, VARSTAT, PRTLEV, PROJECTED, HASBND, ALLBOX);
    set_word(TASK, "FG_START");
    save();
    return;
  }

  restore();
  if (word_starts(TASK, "FG_LN")) {
    step = Step::L2;
  } else if (word_starts(TASK, "NEW_X")) {
    step = Step::T1;
  } else if (word_starts(TASK, "FG_ST")) {
    step = Step::E1;
  } else if (word_starts(TASK, "STOP")) {
    // Index 6 is column 7, as in "STOP: CPU". The length test comes first because compare throws
    // when its start lies beyond the end of the string.
    if (TASK.size() >= 9 && TASK.compare(6, 3, "CPU") == 0) {
      DCOPY(N, XBASE.data(), 1, X.data(), 1);
      DCOPY(N, GBASE.data(), 1, G.data(), 1);
      F = FBASE;
    }
    step = Step::Z1;
  } else {
    // Any other word: evaluate again at the current X and resume there.
    set_word(TASK, "FG_START");
    save();
    return;
  }

  // An evaluation that is not a finite number would only feed NaN into the
  // search and the matrices: the run ends here, at the last good iterate.
  if ((step == Step::E1 || step == Step::L2) && !all_finite(F, G, N)) {
    // Only a line search has a base point to return to; at the first evaluation X is still the
    // start point and nothing is copied back.
    if (step == Step::L2) {
      DCOPY(N, XBASE.data(), 1, X.data(), 1);
      DCOPY(N, GBASE.data(), 1, G.data(), 1);
      F = FBASE;
    }
    INFO = -11;
    set_word(TASK, "ERROR: F OR G IS NAN OR INFINITE");
    step = Step::Z1;
  }

  // A break inside a case leaves only the switch, and the loop goes on with whatever step holds by
  // then. Only a return hands control to the caller.
  for (;;) {
    switch (step) {
      case Step::E1: {
        // The first evaluation.
        NFG = 1;
        PROJGR(N, L, U, NBD, X, G, PGNORM);
        if (PRTLEV >= 1) {
          rt::write(rt::CONSOLE, "(/,'At iterate',I5,4X,'f= ',1P,D12.5,4X,'|proj g|= ',1P,D12.5)",
                    {ITER, F, PGNORM});
          if (SUMUNIT != 0)
            rt::write(SUMUNIT,
                      "(2(1X,I4),5X,'-',5X,'-',3X,'-',5X,'-',5X,'-',8X,'-',3X,1P,2(1X,D10.3))",
                      {ITER, NFG, PGNORM, F});
        }
        // A start point that already meets the tolerance ends the run here with no iteration done.
        if (PGNORM <= PGTOL) {
          set_word(TASK, "CONVERGENCE: NORM OF PROJECTED GRADIENT <= PGTOL");
          step = Step::Z1;
        } else {
          step = Step::I1;
        }
        break;
      }

      case Step::I1: {
        // One iteration: Cauchy point, subspace minimisation, direction.
        if (PRTLEV >= 99) rt::write(rt::CONSOLE, "(/,/,'ITERATION ',I5)", {ITER + 1});
        // The value stays -1 for the progress report when SUBSM is not run in this iteration.
        SUBEXIT = -1;
        // This path also skips FREEV, so NFREEVAR and FREEIDX stand as they were. REFORMK must
        // then be set by hand: the K matrix is rebuilt only if the last update stored a new pair.
        if (!HASBND && NPAIR > 0) {
          // Without bounds the Cauchy point is not needed: the subspace
          // step starts from X itself.
          DCOPY(N, X.data(), 1, XCAND.data(), 1);
          sv.REFORMK = UPDATED;
          NSEG = 0;
        } else {
          TIMER(TMARK);
          // The four slices of 2*M fill the 8*M elements of SCRATCH exactly; with M=5 they start
          // at 0, 10, 20 and 30 of 40.
          CAUCHY(N, X, L, U, NBD, G, CHGIDX, VARSTAT, XBASE, DIR, XCAND, M, YMAT, SMAT, SYMAT, TMAT,
                 THETA, NPAIR, HEAD, SCRATCH.subspan(0, 2 * M), SCRATCH.subspan(2 * M, 2 * M),
                 SCRATCH.subspan(4 * M, 2 * M), SCRATCH.subspan(6 * M, 2 * M), NSEG, RES1, RES3,
                 PRTLEV, PGNORM, INFO, EPSMCH);
          if (INFO != 0) {
            // The step is still I1, so the iteration repeats from the same X. With NPAIR now 0 it
            // takes the Cauchy path and leaves out the subspace step.
            refresh(kSingular);
            book(TCAUCHY);
            break;  // restart the iteration
          }
          book(TCAUCHY);
          NSEGTOT += NSEG;
          FREEV(N, NFREEVAR, FREEIDX, NENTER, LEAVEPOS, CHGIDX, VARSTAT, sv.REFORMK, UPDATED,
                HASBND, PRTLEV, ITER);
          NACT = N - NFREEVAR;
        }

        // With no free variable there is nothing left to minimise over, and with no stored pairs
        // there is no curvature to use. In both cases the Cauchy point in XCAND stays the target.
        if (NFREEVAR != 0 && NPAIR != 0) {
          TIMER(TMARK);
          if (sv.REFORMK) {
            FORMK(N, NFREEVAR, FREEIDX, NENTER, LEAVEPOS, CHGIDX, NUPDATE, UPDATED, KMAT, KINNER, M,
                  SMAT, YMAT, SYMAT, THETA, NPAIR, HEAD, INFO);
            if (INFO != 0) {
              refresh(kFormk);
              book(TSUBSP);
              break;
            }
          }
          CMPRLB(N, M, X, G, SMAT, YMAT, SYMAT, TMAT, XCAND, GBASE, SCRATCH, FREEIDX, THETA, NPAIR,
                 HEAD, NFREEVAR, HASBND, INFO);
          // SUBSM builds on the vector CMPRLB prepares, so it is skipped after a failure, and one
          // test of INFO below covers both calls.
          if (INFO == 0)
            SUBSM(N, M, NFREEVAR, FREEIDX, L, U, NBD, XCAND, GBASE, SMAT, YMAT, THETA, NPAIR, HEAD,
                  SUBEXIT, SCRATCH, KMAT, PRTLEV, INFO);
          if (INFO != 0) {
            refresh(kSingular);
            book(TSUBSP);
            break;
          }
          book(TSUBSP);
        }

        // The direction runs from X to the target point, so a step length of 1 lands on XCAND
        // itself.
        for (int32_t i = 0; i < N; ++i) DIR[i] = XCAND[i] - X[i];
        TIMER(TMARK);
        step = Step::L2;
        break;
      }

      case Step::L2: {
        // The line search.
        LNSRLB(N, L, U, NBD, X, F, FBASE, DG, DG0, G, DIR, GBASE, XBASE, XCAND, STP, DIRNRM, DIRSQ,
               sv.TSTEP, STPMAX, ITER, NTRIAL, NBACK, NFG, INFO, TASK, ALLBOX, HASBND, LSTASK,
               IKEEP, DKEEP);
        if (INFO != 0 || NBACK >= 20) {
          // The search failed: back to its start point.
          DCOPY(N, XBASE.data(), 1, X.data(), 1);
          DCOPY(N, GBASE.data(), 1, G.data(), 1);
          F = FBASE;
          // With an empty memory a restart would only repeat the same failed search, so the run
          // ends. Otherwise the stored pairs may be to blame and are dropped.
          if (NPAIR == 0) {
            if (INFO == 0) {
              // The 21st trial point was requested but never evaluated.
              INFO = -9;
              --NFG;
              --NTRIAL;
              --NBACK;
            }
            set_word(TASK, "ABNORMAL_TERMINATION_IN_LNSRCH");
            // The failed iteration is counted as well, so the final report shows it.
            ++ITER;
            step = Step::Z1;
          } else {
            // Try once more from the same point with an empty memory.
            if (PRTLEV >= 1) rt::write(rt::CONSOLE, kBadDirection);
            // Takes back the evaluation that was requested but never made. This must precede
            // refresh, which sets INFO to 0 and would hide which kind of failure it was.
            if (INFO == 0) --NFG;
            refresh({});
            // After too many trial points TASK still begins with "FG_LN", the word for a search in
            // progress. It has to be replaced so that the next LNSRLB call begins a new search.
            set_word(TASK, "RESTART_FROM_LNSRCH");
            book(TLNSRCH);
            step = Step::I1;
          }
          break;
        }
        if (word_starts(TASK, "FG_LN")) {
          save();
          return;
        }
        // "NEW_X": the iteration is complete.
        book(TLNSRCH);
        ++ITER;
        // PGNORM is computed now for the report and saved; the stopping tests read it on the next
        // call, so the caller sees each finished iterate before the run can end on it.
        PROJGR(N, L, U, NBD, X, G, PGNORM);
        PRN2LB(N, X, F, G, PRTLEV, SUMUNIT, ITER, NFG, NACT, PGNORM, NSEG, sv.SUBWORD, SUBEXIT,
               NBACK, STP, sv.TSTEP);
        save();
        return;
      }

      case Step::T1: {
        // Stopping tests, then the update of the limited memory.
        if (PGNORM <= PGTOL) {
          set_word(TASK, "CONVERGENCE: NORM OF PROJECTED GRADIENT <= PGTOL");
          step = Step::Z1;
          break;
        }
        // The 1.0 makes the test absolute when both values are small. With RELTOL = 2.2e-9 and F
        // falling from 1000.000001 to 1000, the drop of 1e-6 is below 2.2e-6 and the run stops.
        double ddum = std::max({std::abs(FBASE), std::abs(F), 1.0});
        if (FBASE - F <= RELTOL * ddum) {
          set_word(TASK, "CONVERGENCE: REL_REDUCTION_OF_F <= FACTR*EPSMCH");
          if (NBACK >= 10) INFO = -5;
          step = Step::Z1;
          break;
        }
        // GBASE held the gradient at the start of the search and becomes the gradient change y, so
        // the old gradient is gone from here on.
        for (int32_t i = 0; i < N; ++i) GBASE[i] = G[i] - GBASE[i];
        double rr = DDOT(N, GBASE.data(), 1, GBASE.data(), 1);
        double dr;
        // DIR is turned into the step s really taken, and y's comes from the slopes at both ends
        // without another dot product. With DG0 = -4, DG = -1 and STP = 0.5, dr is 1.5 and ddum,
        // which is -g's, is 2. A full step needs no scaling.
        if (STP == 1.0) {
          dr = DG - DG0;
          ddum = -DG0;
        } else {
          dr = (DG - DG0) * STP;
          DSCAL(N, STP, DIR.data(), 1);
          ddum = -DG0 * STP;
        }
        // Set before the curvature test, so that a skipped update, a stored one and a failed FORMT
        // all go on to the next iteration.
        step = Step::I1;
        // BFGS matrices stay positive definite only if y's is positive, so a pair with no usable
        // curvature must not be stored. The older pairs remain in use.
        if (dr <= EPSMCH * ddum) {
          // Curvature too small: skip the update.
          ++NSKIP;
          UPDATED = false;
          if (PRTLEV >= 1)
            rt::write(rt::CONSOLE, "('  ys=',1P,E10.3,'  -gs=',1P,E10.3,' BFGS update SKIPPED')",
                      {dr, ddum});
          break;
        }
        UPDATED = true;
        ++NUPDATE;
        MATUPD(N, M, SMAT, YMAT, SYMAT, SSMAT, DIR, GBASE, TAIL, NUPDATE, NPAIR, HEAD, THETA, rr,
               dr, STP, DIRSQ);
        // Must follow MATUPD, because TMAT is built from the SYMAT, SSMAT, NPAIR and THETA just
        // updated.
        FORMT(M, TMAT, SYMAT, SSMAT, NPAIR, THETA, INFO);
        if (INFO != 0) refresh(kFormt);
        break;
      }

      case Step::Z1: {
        double t;
        TIMER(t);
        PRN3LB(N, X, F, TASK, PRTLEV, INFO, SUMUNIT, ITER, NFG, NSEGTOT, NSKIP, NACT, PGNORM,
               t - TBEGIN, NSEG, sv.SUBWORD, NBACK, STP, sv.TSTEP, sv.BADINDEX, TCAUCHY, TSUBSP,
               TLNSRCH);
        // Saving after the last report lets the caller read the final INFO and counters from the
        // state arrays.
        save();
        return;
      }
    }
  }
}

void ERRCLB(int32_t N, int32_t M, double FACTR, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, std::string& TASK,
            int32_t& INFO, int32_t& BADINDEX) {
  // The checks for N, M and FACTR set only the word; INFO and BADINDEX change only for a faulty
  // bound. With N <= 0 the loop below does not run and NBD is not read.
  if (N <= 0) set_word(TASK, "ERROR: N .LE. 0");
  if (M <= 0) set_word(TASK, "ERROR: M .LE. 0");
  if (FACTR < 0.0) set_word(TASK, "ERROR: FACTR .LT. 0");
  for (int32_t i = 1; i <= N; ++i) {
    int32_t nbd = NBD[i - 1];
    if (nbd < 0 || nbd > 3) {
      set_word(TASK, "ERROR: INVALID NBD");
      INFO = -6;
      BADINDEX = i;
    }
    // Only type 2 has both bounds to compare. Equal bounds pass: ACTIVE then marks the variable as
    // fixed.
    if (nbd == 2 && L[i - 1] > U[i - 1]) {
      set_word(TASK, "ERROR: NO FEASIBLE SOLUTION");
      INFO = -7;
      BADINDEX = i;
    }
  }
}

void ACTIVE(int32_t N, std::span<const double> L, std::span<const double> U,
            std::span<const int32_t> NBD, std::span<double> X, std::span<int32_t> VARSTAT,
            int32_t PRTLEV, bool& PROJECTED, bool& HASBND, bool& ALLBOX) {
  rt::View1<const double> l(L), u(U);
  rt::View1<const int32_t> nbd(NBD);
  rt::View1<double> x(X);
  rt::View1<int32_t> iwhere(VARSTAT);

  int32_t NATBND = 0;
  PROJECTED = false;
  HASBND = false;
  ALLBOX = true;

  // Project X onto the box.
  for (int32_t i = 1; i <= N; ++i) {
    if (nbd(i) <= 0) continue;
    // Types 1 and 2 have a lower bound, types 2 and 3 an upper one. A variable moved or already
    // sitting on a bound counts once in NATBND, even when L equals U, because the upper test is in
    // the else branch. With L=0 and U=1, X=-0.5 becomes 0 and sets PROJECTED.
    if (nbd(i) <= 2 && x(i) <= l(i)) {
      if (x(i) < l(i)) {
        PROJECTED = true;
        x(i) = l(i);
      }
      ++NATBND;
    } else if (nbd(i) >= 2 && x(i) >= u(i)) {
      if (x(i) > u(i)) {
        PROJECTED = true;
        x(i) = u(i);
      }
      ++NATBND;
    }
  }

  // Initial statuses.
  for (int32_t i = 1; i <= N; ++i) {
    // One variable without both bounds is enough to clear ALLBOX, and one with any bound is enough
    // to set HASBND.
    if (nbd(i) != 2) ALLBOX = false;
    if (nbd(i) == 0) {
      iwhere(i) = -1;
    } else {
      HASBND = true;
      // A variable that starts on a bound still gets 0 here, not 1 or 2; only equal bounds give a
      // special status, 3.
      iwhere(i) = (nbd(i) == 2 && u(i) - l(i) <= 0.0) ? 3 : 0;
    }
  }

  if (PRTLEV >= 0) {
    if (PROJECTED)
      rt::write_list(rt::CONSOLE, {"The initial X is infeasible.  Restart with its projection."});
    if (!HASBND) rt::write_list(rt::CONSOLE, {"This problem is unconstrained."});
  }
  if (PRTLEV > 0)
    rt::write(rt::CONSOLE, "(/,'At X0 ',I9,' variables are exactly at the bounds')", {NATBND});
}

void PROJGR(int32_t N, std::span<const double> L, std::span<const double> U,
            std::span<const int32_t> NBD, std::span<const double> X, std::span<const double> G,
            double& PGNORM) {
  PGNORM = 0.0;
  for (int32_t i = 0; i < N; ++i) {
    double gi = G[i];
    if (NBD[i] != 0) {
      // A negative gradient component means descent raises the variable, so the distance to the
      // upper bound limits it; otherwise the lower bound does. With X=0.9, U=1 and gi=-5 the
      // result is -0.1, and at X=U it is 0, so a variable pressed against its bound does not
      // hinder convergence. X must lie within the box for the signs to hold.
      if (gi < 0.0) {
        if (NBD[i] >= 2) gi = std::max(X[i] - U[i], gi);
      } else {
        if (NBD[i] <= 2) gi = std::min(X[i] - L[i], gi);
      }
    }
    PGNORM = std::max(PGNORM, std::abs(gi));
  }
}

double DPMEPS() {
  // Probe the radix, the number of digits and the rounding of the
  // arithmetic, then the least power of the radix that changes 1 when added.
  // volatile keeps every intermediate a rounded double.
  volatile double a = 1.0, b, temp, temp1;
  const double one = 1.0, zero = 0.0;
  // Doubles a until adding 1 is lost in rounding, which happens at 2**53 in IEEE double. The next
  // loop then finds the smallest doubling that does change a, and the change itself is the radix,
  // 2.
  do {
    a = a + a;
    temp = a + one;
    temp1 = temp - a;
  } while (temp1 - one == zero);
  b = one;
  int32_t itemp;
  do {
    b = b + b;
    temp = a + b;
    itemp = static_cast<int32_t>(temp - a);
  } while (itemp == 0);
  const int32_t ibeta = itemp;
  const double beta = ibeta;

  int32_t it = 0;
  b = one;
  // Counts the digits: with radix 2 the loop ends at it = 53, the first power at which adding 1 is
  // no longer exact.
  do {
    ++it;
    b = b * beta;
    temp = b + one;
    temp1 = temp - b;
  } while (temp1 - one == zero);

  int32_t irnd = 0;
  const double betah = beta / 2.0;
  // Adding half the radix to a, then to a + beta, shows how ties are rounded. With IEEE round to
  // even the first sum falls back to a and the second rounds up, so irnd becomes 2.
  temp = a + betah;
  if (temp - a != zero) irnd = 1;
  const double tempa = a + beta;
  temp = tempa + betah;
  if (irnd == 0 && temp - tempa != zero) irnd = 2;

  const double betain = one / beta;
  a = one;
  // Starts well below the answer, at 2**-56 for it = 53, and the loop below climbs by the radix. 1
  // + 2**-53 still rounds to 1, so it stops at 2**-52.
  for (int32_t i = 1; i <= it + 3; ++i) a = a * betain;
  for (;;) {
    temp = one + a;
    if (temp - one != zero) break;
    a = a * beta;
  }
  double eps = a;
  // Only a radix other than 2 can have a smaller value between two powers that still changes 1, so
  // binary arithmetic skips this.
  if (ibeta != 2 && irnd != 0) {
    volatile double a2 = (a * (one + a)) / 2.0;
    temp = one + a2;
    if (temp - one != zero) eps = a2;
  }
  return eps;
}

void TIMER(double& TTIME) {
  double s = static_cast<double>(rt::cpu_seconds());
  double ms;
  // Written as a negated test so that NaN takes this branch too; the result is then -0.001.
  if (!(s >= 0.0)) {
    ms = -1.0;
  } else {
    // Cuts to whole milliseconds, so 1.2345 s gives 1.234. The cap is the largest 32-bit integer,
    // reached after about 24.8 days of CPU time.
    ms = std::floor(s * 1000.0);
    if (ms > 2147483647.0) ms = 2147483647.0;
  }
  TTIME = ms * 0.001;
}

}  // namespace pellam
