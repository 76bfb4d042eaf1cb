// setulb.h: L-BFGS-B, the bound-constrained limited-memory quasi-Newton
// solver (R. H. Byrd, P. Lu, J. Nocedal, C. Zhu, A limited memory algorithm
// for bound constrained optimization, SIAM J. Sci. Comput. 16 (1995)
// 1190-1208; C. Zhu, R. H. Byrd, P. Lu, J. Nocedal, Algorithm 778, ACM TOMS
// 23 (1997) 550-560). It minimises a smooth F of N variables under simple
// bounds: each iteration finds the generalized Cauchy point (cauchy.h),
// minimises the quadratic model over the variables still free there
// (subsm.h) and runs a More-Thuente line search towards that point
// (lnsrlb.h); the Hessian approximation is the compact limited-memory BFGS
// matrix of M correction pairs (matupd.h).
//
// Reverse communication. The caller sets TASK to "START" and calls SETULB;
// whenever TASK begins with "FG" it evaluates F and G at X and calls again;
// at "NEW_X" an iteration is complete (call again to go on); any other word
// is final. The caller changes nothing else between calls. TASK and LSTASK
// are written as 60 blank-padded characters (taskword.h).
//
// Arguments: bounds NBD(i) 0 none, 1 lower L(i), 2 both, 3 upper U(i).
// FACTR: the run stops when the relative reduction of F is at most
// FACTR*EPSMCH. PGTOL: tolerance on the infinity norm of the projected
// gradient. WORK: 2*M*N + 4*N + 12*M*M + 12*M doubles; IWORK: 3*N; LSTATE 4,
// ISTATE 44, DSTATE 29 elements (saved state, layout below). PRTLEV: print
// level (prnlb.h); below 0 nothing is printed and no file is opened.
//
// Final words of TASK:
//   "CONVERGENCE: NORM OF PROJECTED GRADIENT <= PGTOL"
//   "CONVERGENCE: REL_REDUCTION_OF_F <= FACTR*EPSMCH"
//   "ABNORMAL_TERMINATION_IN_LNSRCH"   (X, F, G: the last iterate)
//   "ERROR: N .LE. 0", "ERROR: M .LE. 0", "ERROR: FACTR .LT. 0",
//   "ERROR: INVALID NBD", "ERROR: NO FEASIBLE SOLUTION"   (input errors,
//       found before any evaluation; the last failing check stands)
//   "ERROR: ARRAY TOO SMALL"   X, L, U, NBD or G shorter than N, or a work or
//       state array shorter than given above; nothing is touched
//   "ERROR: F OR G IS NAN OR INFINITE"   an evaluation returned a value that
//       is not a finite number; X, F, G are restored to the last iterate
//       (the start point when it happened at "FG_START")
// A caller may set a word beginning with "STOP" to finish ("STOP" with "CPU"
// in columns 7-9 first restores the previous iterate); any other word
// resumes from an evaluation at the current X ("FG_START").
//
// Saved state (the caller keeps the arrays between calls):
//   ISTATE(1..20)   sizes and start positions of the WORK segments
//   LSTATE(1..4)    PROJECTED, HASBND, ALLBOX, UPDATED
//   ISTATE(22)      NSEGTOT   (24) SUMUNIT  (25) NBACK   (26) NSKIP
//         (27) HEAD    (28) NPAIR   (29) TAIL    (30) ITER   (31) NUPDATE
//         (33) NSEG    (34) NFG     (35) INFO    (36) NTRIAL (37) SUBEXIT
//         (38) NFREEVAR (39) NACT   (40) LEAVEPOS (41) NENTER
//         (43..44) state of the line search; 21, 23, 32, 42 unused
//   DSTATE(1) THETA (2) FBASE (3) RELTOL (4) DIRNRM (5) EPSMCH (6) TMARK
//         (7) TCAUCHY (8) TSUBSP (9) TLNSRCH (10) TBEGIN (11) DG (12) STPMAX
//         (13) PGNORM (14) STP (15) DG0 (16) DIRSQ (17..29) line search
// INFO at the end: 0 normal; -4 no descent direction with an empty memory;
// -5 relative-reduction convergence after a line search of 11 or more
// trial points; -6 invalid NBD(BADINDEX); -7 L > U at BADINDEX; -9 20 trial
// points without an acceptable step with an empty memory; -10 the line
// search refused its start with an empty memory (lnsrlb.h); -11 F or G not
// finite.
//
// VARSTAT codes (IWORK(N+1..2N)): -1 unbounded, 0 free, 1 at its lower bound,
// 2 at its upper bound, 3 fixed (L >= U), -3 bounded, not at a bound, zero
// gradient.
//
// SUBWORD, BADINDEX, REFORMK and the last step length TSTEP are kept in
// MAINLB_SAVED between calls; one problem is solved at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

struct MainlbSaved {
  std::string SUBWORD = "---";
  int32_t BADINDEX = 0;
  bool REFORMK = false;
  double TSTEP = 0.0;
};
extern MainlbSaved MAINLB_SAVED;
void reset_mainlb_saved();

// Words of WORK needed for N variables and M pairs.
int64_t setulb_work_size(int64_t N, int64_t M);

void SETULB(int32_t N, int32_t M, std::span<double> X, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, double& F, std::span<double> G,
            double FACTR, double PGTOL, std::span<double> WORK, std::span<int32_t> IWORK,
            std::string& TASK, int32_t PRTLEV, std::string& LSTASK, std::span<bool> LSTATE,
            std::span<int32_t> ISTATE, std::span<double> DSTATE);

// ISTATE is the solver's array from element 22 on.
void MAINLB(int32_t N, int32_t M, std::span<double> X, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, double& F, std::span<double> G,
            double FACTR, double PGTOL, std::span<double> SMAT, std::span<double> YMAT,
            std::span<double> SYMAT, std::span<double> SSMAT, std::span<double> RES0,
            std::span<double> TMAT, std::span<double> KMAT, std::span<double> KINNER,
            std::span<double> XCAND, std::span<double> GBASE, std::span<double> DIR,
            std::span<double> XBASE, std::span<double> SCRATCH, std::span<double> RES1,
            std::span<double> RES2, std::span<double> RES3, std::span<double> RES4,
            std::span<int32_t> FREEIDX, std::span<int32_t> VARSTAT, std::span<int32_t> CHGIDX,
            std::string& TASK, int32_t PRTLEV, std::string& LSTASK, std::span<bool> LSTATE,
            std::span<int32_t> ISTATE, std::span<double> DSTATE);

// Input checks; each failing check overwrites TASK (the last one stands).
void ERRCLB(int32_t N, int32_t M, double FACTR, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, std::string& TASK,
            int32_t& INFO, int32_t& BADINDEX);

// Moves X into the box and sets the initial statuses and the flags.
void ACTIVE(int32_t N, std::span<const double> L, std::span<const double> U,
            std::span<const int32_t> NBD, std::span<double> X, std::span<int32_t> VARSTAT,
            int32_t PRTLEV, bool& PROJECTED, bool& HASBND, bool& ALLBOX);

// Infinity norm of the projected gradient.
void PROJGR(int32_t N, std::span<const double> L, std::span<const double> U,
            std::span<const int32_t> NBD, std::span<const double> X, std::span<const double> G,
            double& PGNORM);

// Machine precision found by probing the arithmetic (2**-52 in IEEE double).
double DPMEPS();

// User CPU time of the process in seconds, to the millisecond.
void TIMER(double& TTIME);

}  // namespace pellam
