// o8.h: the program-wide storage of the DONLP2 sequential-quadratic-
// programming solver (P. Spellucci's DONLP2): limits, problem description,
// derived bounds, values and gradients, counters and error flags, bloc-mode
// words, options, the run state of the iteration and the words that the
// iteration, the step-size search, the penalty-weight rules and the
// decomposition of the active gradients share. Every solver routine reads
// and writes this one record, O8; the dual QP solver has its own, O8QP.
//
// How the words are held:
//   - Vectors are 1-based by the numbers of the solver: O8.X[i] is x_i,
//     i = 1..N, and slot 0 is unused, except in the tables that run from 0
//     (slot 0 = the objective: UNITGRAD, CONSTGRAD, GRADVALID, BLOCVAL, and
//     the count of the lists ACTLIST, HITLIST, DROPLIST). Vectors keep the
//     length of the solver's limits (MAXN, MAXRESTR), which the standard
//     initialisation enforces before anything is written.
//   - Matrices (O8Mat) are stored by columns with N rows per column, sized
//     from the problem by o8_size_tables() after N, NH and NG are known; no
//     result depends on their leading dimension.
//   - Routine arguments that are vectors are rt::View1 views (1-based); one1()
//     gives the view of a record vector from element 1, O8Mat::col() the view
//     of a column.
//   - The initial values are those every solve starts from once the entry has
//     set its defaults and the standard initialisation has run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/large_table.h"

#include "core/option_blocks.h"
#include "runtime/array1.h"

namespace pellam {

class O8Problem;

// Compile-time limits of the solver.
inline constexpr int32_t MAXN = 800;       // variables
inline constexpr int32_t MAXRESTR = 2000;  // restrictions NH + NG
inline constexpr int32_t MAXIT = 4000;     // iterations

// A matrix stored by columns: rows R0..R0+ROWS-1, columns C0..C0+COLS-1,
// element (i, j) at ((j - C0) * ld + (i - R0)). Indices are checked in the
// sanitizer build.
template <class T>
struct O8Tab {
  rt::LargeVector<T> a;
  int32_t ld = 0, cols = 0, r0 = 1, c0 = 1;

  // Shapes the table and clears it.
  void shape(int32_t rows, int32_t ncols, int32_t first_row = 1, int32_t first_col = 1) {
    ld = rows > 0 ? rows : 0;
    cols = ncols > 0 ? ncols : 0;
    r0 = first_row;
    c0 = first_col;
    a.assign(static_cast<std::size_t>(ld) * cols, T{});
  }
  T& operator()(long i, long j) {
    RT_CHECK1(i - r0 + 1, ld);
    RT_CHECK1(j - c0 + 1, cols);
    return a[static_cast<std::size_t>(j - c0) * ld + (i - r0)];
  }
  const T& operator()(long i, long j) const {
    RT_CHECK1(i - r0 + 1, ld);
    RT_CHECK1(j - c0 + 1, cols);
    return a[static_cast<std::size_t>(j - c0) * ld + (i - r0)];
  }
  // Column j as a 1-based vector over its rows (first row = element 1).
  rt::View1<T> col(long j) {
    RT_CHECK1(j - c0 + 1, cols);
    return rt::View1<T>(a.data() + static_cast<std::size_t>(j - c0) * ld, ld);
  }
};
using O8Mat = O8Tab<double>;

// The view of a record vector from element 1 (slot 0 left out).
template <class T>
rt::View1<T> one1(std::vector<T>& v) {
  return rt::View1<T>(v.data() + 1, v.size() - 1);
}

struct O8Storage {
  // Problem description.
  int32_t N = 0;
  int32_t NH = 0;
  int32_t NG = 0;
  int32_t NRESTR = 0;                        // NH + NG
  std::vector<double> X = vec(MAXN);         // point; scaled during the solve
  std::vector<double> XSTART = vec(MAXN);    // start point as the problem set it
  std::vector<double> XSC = vec(MAXN, 1.0);  // scale of each variable
  std::vector<double> XSCSAVE = vec(MAXN);   // copy of XSC taken before SETUP
  O8Tab<int32_t> UNITGRAD = unitgrad();      // (1) kind 1 = unit gradient, (2) variable, (3) factor
  std::vector<bool> CONSTGRAD = std::vector<bool>(MAXRESTR + 1, false);  // 0..MAXRESTR
  std::vector<bool> GRADVALID = std::vector<bool>(MAXRESTR + 1, false);  // 0..MAXRESTR

  // Bounds derived from the unit-gradient inequalities.
  std::vector<bool> HASLOW = std::vector<bool>(MAXN + 1, false);
  std::vector<bool> HASUP = std::vector<bool>(MAXN + 1, false);
  std::vector<double> XLOW = vec(MAXN, -1.0e292);
  std::vector<double> XUP = vec(MAXN, 1.0e292);

  // Values, gradients, iteration arrays.
  double FX = 0.0;
  std::vector<double> GRADF = vec(MAXN);
  double GFN = 0.0;
  std::vector<double> RESVAL = vec(MAXRESTR);
  O8Mat GRADRES;  // N x NRESTR
  std::vector<double> GRADRESN = vec(MAXRESTR, 1.0);
  std::vector<double> U = vec(MAXRESTR);
  std::vector<double> UOLD = vec(MAXRESTR);
  std::vector<double> WEIGHT = vec(MAXRESTR, 1.0);
  std::vector<int32_t> ACTFLAG = ivec(MAXRESTR);
  std::vector<int32_t> ACTFLAG0 = ivec(MAXRESTR);
  std::vector<int32_t> RESORDER = ivec(MAXRESTR);
  std::vector<double> ACTFAC = vec(MAXRESTR, 1.0);
  O8Mat QNMAT;  // N x N, R of B = R^T R
  double QNSCALE = 1.0;
  O8Mat QRFACT;  // N x NRESTR
  std::vector<double> DIAG = vec(MAXRESTR);

  // Counters and error flags.
  int32_t NFEVAL = 0;
  int32_t NGFEVAL = 0;
  std::vector<int32_t> NCEVAL = ivec(MAXRESTR);
  std::vector<int32_t> NCGEVAL = ivec(MAXRESTR);
  bool FERR = false;
  std::vector<bool> CERR = std::vector<bool>(MAXRESTR + 1, false);
  float RUNTIME = 0.0f;  // processor seconds in O8OPTI

  // Bloc mode.
  bool BLOC = false;
  bool BLOCVALID = false;
  std::vector<double> XEVAL = vec(MAXN);        // unscaled point handed to the problem
  std::vector<double> BLOCVAL = vec(MAXRESTR);  // 0 objective, then the restrictions
  O8Mat BLOCGRAD;                               // N x (0..NRESTR)
  double DIFFSTEP = 0.0;

  // Options and parameters.
  double EPSX = 1.0e-5;
  double SIGSM = 1.51657508881031e-8;
  double SIGLA = 2048.0;
  double DEL0 = 0.5;
  double DELFIRST = 0.05;
  double DELMIN = 1.0e-6;
  double TAU0 = 1.0;
  double TAU = 0.1;
  double SD = 0.1;
  double SW = 3.753921822977321e-11;
  double RHO = 1.0e-6;
  double RHO1 = 1.0e-10;
  double C1D = 0.01;
  double SCFM = 1.0e4;
  double TAUQPFAC = 10.0;
  double TAU_MAX = 1.0e8;
  double WEIGHTFAC = 2.0;
  double CUTFAC = 4.0;
  double COSMIN = 0.9;
  double DESCFAC = 0.001;
  double DESCFAC1 = 0.9;
  double EPSCHG = 2.3e-13;
  int32_t NUMSM = 10;
  double EPDI = 1.0e-8;
  int32_t NRE = 4;
  bool ANAL = true;
  double TAUBND = 1.0;
  double EPSFCN = 1.0e-16;
  int32_t DIFFTYPE = 3;
  int32_t ITERMA = MAXIT;
  bool COLD = true;
  bool SILENT = true;
  bool ECHOSCREEN = false;
  bool SHORTLOG = false;
  bool FINALTABLE = false;
  bool DETAILLOG = false;
  bool MATRIXLOG = false;
  int32_t PROTUNIT = 10;
  int32_t MSGUNIT = 20;
  Text<40> job_name = blank_text<40>();  // blank until a problem names itself
  O8Problem* problem = nullptr;  // the problem's routines (problem.h)

  // Run state of the iteration, read by the reports.
  float OPTITE = 0.0f;  // termination indicator -10..7
  int32_t ITERNO = 0;
  O8Mat ITERINFO = iterinfo();  // rows 0..MAXIT, columns 1..32 (from o8_size_tables)
  int32_t NR = 0;
  double UPSI = 0.0;
  double PSI = 0.0;
  double PSIST = 0.0;
  double FXST = 0.0;
  double B2N = 0.0;
  double B2N0 = 0.0;
  double DEL = 0.0;
  double SCF = 1.0;
  double SCF0 = 1.0;
  int32_t PHASE = 0;
  int32_t CLOW = 1;
  double ETALEVEL = 1.0;
  int32_t LASTDECW = 0;
  int32_t LASTINCW = 0;
  int32_t LASTSCFCHG = 0;
  double TAUQP = 1.0;
  int32_t NRESTRQP = 0;

  // Words of the iteration.
  std::vector<int32_t> ACTLIST = ivec(MAXRESTR);  // active restrictions, count in slot 0
  std::vector<int32_t> PERM = ivec(MAXN);         // permutation of the variables in use
  std::vector<double> QGF = vec(MAXN);            // transformed objective gradient
  double SLACKSUM = 0.0;
  std::vector<double> RESPREV = vec(MAXRESTR);
  std::vector<double> GRADLAGOLD = vec(MAXN);
  std::vector<double> GRADLAGNEW = vec(MAXN);
  std::vector<int32_t> DROPLIST = ivec(MAXRESTR);  // count in slot 0
  double CHGTOL = 0.0;
  bool REPEATSTEP = false;
  bool FULLSQP = false;
  bool SAMEACT = false;
  bool QPRESTARTED = false;
  bool ETASET = false;
  double UMIN = 0.0;
  double UMINSCALED = 0.0;
  double INFEASSCALED = 0.0;
  double COMPLMEAS = 0.0;
  int32_t NFSEARCH = 0;
  int32_t NOXCHG = 0;
  int32_t NEARSTAT = 0;
  int32_t NMODUPD = 0;
  int32_t NSMALLSIG = 0;
  int32_t NSMALLCHG = 0;
  double DELPREV = 0.0;

  // Words of the step-size search and the merit function.
  std::vector<double> D = vec(MAXN);
  std::vector<double> DD = vec(MAXN);
  double DNORM = 1.0;
  double XN = 0.0;
  double SIG = 0.0;
  double PHI = 0.0;
  double DSCAL = 1.0;
  double DIRDER = 0.0;
  std::vector<double> XTRIAL = vec(MAXN);
  std::vector<double> RESTRIAL = vec(MAXRESTR);
  double FXTRIAL = 0.0, UPSITRIAL = 0.0, PSITRIAL = 0.0, PHITRIAL = 0.0;
  std::vector<double> XBEST = vec(MAXN);
  std::vector<double> RESBEST = vec(MAXRESTR);
  double FXBEST = 0.0, UPSIBEST = 0.0, PSIBEST = 0.0, PHIBEST = 0.0, SIGBEST = 0.0;
  std::vector<double> XPREV = vec(MAXN);
  std::vector<double> DPREV = vec(MAXN);
  double FXPREV = 0.0, UPSIPREV = 0.0, PSIPREV = 0.0, SIGPREV = 0.0, DNPREV = 1.0;
  std::vector<double> STEPX = vec(MAXN);
  double COSDIR = 0.0;
  double STEPMAX = 0.0;
  int32_t STEPRESULT = 0;
  std::vector<int32_t> HITLIST = ivec(0);  // count in slot 0; sized by o8_size_tables

  // Words of the penalty weights.
  double ETA = 0.0;
  std::vector<double> WEIGHTNEW = vec(MAXRESTR);
  std::vector<double> RESREF = vec(MAXRESTR);

  // Decomposition of the active gradients.
  std::vector<double> HHBETA = vec(MAXRESTR);
  std::vector<double> COLSCALE = vec(MAXRESTR);
  std::vector<double> COLLEN = vec(MAXRESTR);
  std::vector<int32_t> COLORDER = ivec(MAXRESTR);
  int32_t GRADRANK = 0;
  std::vector<int32_t> PERMNEW = ivec(MAXN);

 private:
  static std::vector<double> vec(int32_t n, double v = 0.0) {
    return std::vector<double>(static_cast<std::size_t>(n) + 1, v);
  }
  static std::vector<int32_t> ivec(int32_t n) {
    return std::vector<int32_t>(static_cast<std::size_t>(n) + 1, 0);
  }
  static O8Tab<int32_t> unitgrad() {
    O8Tab<int32_t> t;
    t.shape(3, MAXRESTR + 1, 1, 0);
    for (int32_t k = 0; k <= MAXRESTR; ++k) t(1, k) = -1;
    return t;
  }
  // Shaped by o8_size_tables at a solve's start (a megabyte that runs
  // without DONLP2 never touch).
  static O8Mat iterinfo() {
    O8Mat t;
    t.shape(0, 32, 0, 1);
    return t;
  }
};

inline O8Storage O8;

// The storage of the dual QP solver: the words its kernels share and those
// it leaves for message 19 ("DEGENERACY IN DUAL QP"). JMAT and RMAT are
// sized by the QP solver from the subproblem's dimension.
struct O8QPStorage {
  double RDIAGMAX = 1.0;
  double RDIAGMIN = 1.0;
  int32_t QPDIM = 0;
  int32_t QPNINEQ = 0;
  int32_t QPNEQ = 0;
  int32_t WSLEN = 0;
  O8Mat JMAT;
  std::vector<double> JTNORMAL;
  O8Mat RMAT;
  std::vector<double> QPNORMAL;
  std::vector<double> QPMULT;
  std::vector<double> QPMULTNEW;
  int32_t QPTERM = 0;
  double DEGVIOL = 0.0;
  double DEGRII = 0.0;
  int32_t DEGRESTR = 0;
  int32_t DEGWSLEN = 0;
  std::vector<int32_t> DEGWSLIST = std::vector<int32_t>(2 * MAXRESTR + 1, 0);

  // The solver's own words (o8qpdu.h), sized from QPDIM and the number of
  // QP constraints at each call.
  std::vector<double> QPSOL;     // primal iterate y = (slacks, d)
  std::vector<double> QPGRAD;    // linear term of the objective
  std::vector<double> PRIMSTEP;  // primal step direction z
  std::vector<double> DUALSTEP;  // dual step direction r
  std::vector<double> CONVAL;    // b_k + n_k^T y per QP inequality
  std::vector<double> CONCONST;  // b_k per QP inequality
  std::vector<int32_t> WSLIST;   // working set: k > 0 inequality, -(NR + i) equality i
  std::vector<int32_t> WSFREE;   // k outside the working set, 0 inside
  std::vector<int32_t> ADDABLE;  // 0 = refused for degeneracy since the last selection start
  std::vector<int32_t> WSLISTSAVE;
  std::vector<double> QPMULTSAVE;
  std::vector<double> QPSOLSAVE;
  std::vector<double> GRADNZ;  // per active-list position: 1 nonzero gradient, 0 zero
  double QPINF = 1.0e292;
  double QPTOL = 0.0;
  double QNMAXDIAG = 0.0;
  double JMAXDIAG = 0.0;
  double SLACKWEIGHT = 1.0;
  double QPCOND = 1.0;  // kept between calls
  double VIOLSUM = 0.0;
  double QPOBJ = 0.0;
  double QPOBJMAX = 0.0;
  int32_t NOINCR = 0;
  std::vector<double> RESSLACK =
      std::vector<double>(MAXRESTR + 1, 0.0);  // QP slack per restriction
};

inline O8QPStorage O8QP;

// Shapes the problem-sized tables from O8.N and O8.NH + O8.NG (GRADRES and
// QRFACT N x NRESTR, BLOCGRAD N x (0..NRESTR), QNMAT N x N, HITLIST 40
// trials x NRESTR) and clears them, and the iteration table ITERINFO
// where the reset left it unshaped. The caller has checked the limits.
void o8_size_tables();

// Restores O8 and O8QP to their initial values.
void reset_donlp2_records();

}  // namespace pellam
