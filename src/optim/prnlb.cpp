// prnlb.cpp: printed reports and the summary file of the bound-constrained
// solver.
#include "optim/prnlb.h"

#include <string_view>

#include "core/fildir.h"
#include "core/units.h"
#include "optim/taskword.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Prints the progress of the bound-constrained solver on the console and, in tabular form, to an
// optional summary file. open_summary_file supplies the unit, or 0 for no file, which the three
// report routines take as SUMUNIT. PRN1LB writes the headings at the start, PRN2LB reports one
// iteration, and PRN3LB closes with totals, the task text and the timings. PRTLEV decides how much
// appears. The subspace word set by PRN2LB is handed on to PRN3LB, so the caller has to keep it
// between the calls.
constexpr std::string_view kVector = "(/,A4,1P,6(1X,D11.4),/,(4X,1P,6(1X,D11.4)))";
constexpr std::string_view kIterate =
    "(/,'At iterate',I5,4X,'f= ',1P,D12.5,4X,'|proj g|= ',1P,D12.5)";

// Explains a failure code on the given unit; codes without a case print nothing. The two messages
// about invalid input, -6 and -7, depend on the console flag and so stay out of the summary file.
void write_message(int unit, int32_t INFO, int32_t BADINDEX, bool console) {
  switch (INFO) {
    case -4:
      rt::write(unit,
                "(/,' Derivative >= 0, backtracking line search impossible.',/,'   Previous x, f "
                "and g restored.',/,' Possible causes: 1 error in function or gradient "
                "evaluation;',/,'                  2 rounding errors dominate computation.')");
      break;
    case -5:
      rt::write(unit,
                "(/,' Warning:  more than 10 function and gradient',/,'   evaluations in the last "
                "line search.  Termination',/,'   may possibly be caused by a bad search "
                "direction.')");
      break;
    case -6:
      if (console) rt::write_list(unit, {" Input nbd(", BADINDEX, ") is invalid."});
      break;
    case -7:
      if (console)
        rt::write_list(unit, {" l(", BADINDEX, ") > u(", BADINDEX, ").  No feasible solution."});
      break;
    case -9:
      rt::write(unit,
                "(/,' Line search cannot locate an adequate point after 20 function',/,'  and "
                "gradient evaluations.  Previous x, f and g restored.',/,' Possible causes: 1 "
                "error in function or gradient evaluation;',/,'                  2 rounding error "
                "dominate computation.')");
      break;
    default:
      break;
  }
}

}  // namespace

void PRN1LB(int32_t N, int32_t M, std::span<const double> L, std::span<const double> U,
            std::span<const double> X, int32_t PRTLEV, int32_t SUMUNIT, double EPSMCH) {
  // A negative level silences this report entirely, while level 0 still prints the banner and the
  // problem size.
  if (PRTLEV < 0) return;
  rt::write(rt::CONSOLE,
            "('RUNNING THE L-BFGS-B CODE',/,/,'           * * *',/,/,'Machine precision =',1P,"
            "D10.3)",
            {EPSMCH});
  rt::write_list(rt::CONSOLE, {"N = ", N, "    M = ", M});
  // The summary file needs both a level of at least 1 and a nonzero unit. The column titles
  // written here must stay in step with the row formats in PRN2LB and PRN3LB.
  if (PRTLEV >= 1 && SUMUNIT != 0) {
    rt::write(SUMUNIT,
              "('RUNNING THE L-BFGS-B CODE',/,/,'it    = iteration number',/,'nf    = number of "
              "function evaluations',/,'nint  = number of segments explored during the Cauchy "
              "search',/,'nact  = number of active bounds at the generalized Cauchy point',/,'sub "
              "  = manner in which the subspace minimization terminated:',/,'        con = "
              "converged, bnd = a bound was reached',/,'itls  = number of iterations performed in "
              "the line search',/,'stepl = step length used',/,'tstep = norm of the displacement "
              "(total step)',/,'projg = norm of the projected gradient',/,'f     = function "
              "value',/,/,'           * * *',/,/,'Machine precision =',1P,D10.3)",
              {EPSMCH});
    rt::write_list(SUMUNIT, {"N = ", N, "    M = ", M});
    rt::write(SUMUNIT,
              "(/,3X,'it',3X,'nf',2X,'nint',2X,'nact',2X,'sub',2X,'itls',2X,'stepl',4X,'tstep',"
              "5X,'projg',8X,'f')");
  }
  if (PRTLEV > 100) {
    // The label fills the four columns of A4, followed by six numbers; further lines are indented
    // by four to line up. L, X and U must each hold at least N elements.
    rt::write(rt::CONSOLE, kVector, {std::string_view("L ="), L.first(N)});
    rt::write(rt::CONSOLE, kVector, {std::string_view("X0 ="), X.first(N)});
    rt::write(rt::CONSOLE, kVector, {std::string_view("U ="), U.first(N)});
  }
}

void PRN2LB(int32_t N, std::span<const double> X, double F, std::span<const double> G,
            int32_t PRTLEV, int32_t SUMUNIT, int32_t ITER, int32_t NFG, int32_t NACT, double PGNORM,
            int32_t NSEG, std::string& SUBWORD, int32_t SUBEXIT, int32_t NBACK, double STP,
            double TSTEP) {
  // Set before any test of the print level, so the caller gets the word back even when nothing is
  // printed.
  if (SUBEXIT == 0) {
    SUBWORD = "con";
  } else if (SUBEXIT == 1) {
    SUBWORD = "bnd";
  } else {
    SUBWORD = "---";
  }
  // Levels 99 and 100 report each iteration without vectors; X and G are added only from 101.
  if (PRTLEV >= 99) {
    rt::write_list(rt::CONSOLE, {"LINE SEARCH", NBACK, " times; norm of step = ", TSTEP});
    rt::write(rt::CONSOLE, kIterate, {ITER, F, PGNORM});
    if (PRTLEV > 100) {
      rt::write(rt::CONSOLE, kVector, {std::string_view("X ="), X.first(N)});
      rt::write(rt::CONSOLE, kVector, {std::string_view("G ="), G.first(N)});
    }
  } else if (PRTLEV > 0) {
    // Level 10 prints iterations 0, 10, 20 and so on. The test for a positive level above also
    // keeps the remainder from dividing by zero.
    if (ITER % PRTLEV == 0) rt::write(rt::CONSOLE, kIterate, {ITER, F, PGNORM});
  }
  // Independent of the console interval: at any level from 1 up, each call adds one row to the
  // table.
  if (PRTLEV >= 1 && SUMUNIT != 0)
    rt::write(SUMUNIT, "(2(1X,I4),2(1X,I5),2X,A3,1X,I4,1P,2(2X,D12.6),1P,2(1X,D12.6))",
              {ITER, NFG, NSEG, NACT, std::string_view(SUBWORD), NBACK, STP, TSTEP, PGNORM, F});
}

void PRN3LB(int32_t N, std::span<const double> X, double F, const std::string& TASK, int32_t PRTLEV,
            int32_t INFO, int32_t SUMUNIT, int32_t ITER, int32_t NFG, int32_t NSEGTOT,
            int32_t NSKIP, int32_t NACT, double PGNORM, double TIME, int32_t NSEG,
            const std::string& SUBWORD, int32_t NBACK, double STP, double TSTEP, int32_t BADINDEX,
            double TCAUCHY, double TSUBSP, double TLNSRCH) {
  if (PRTLEV < 0) return;
  // Works on a copy because TASK is read-only here. The blanks added to a short text keep A60 from
  // right-justifying it.
  std::string task = TASK;
  task.resize(TASKWORD_LEN, ' ');
  // A task starting with ERROR skips the legend and the totals, but the task text, the message and
  // the timings below still appear.
  if (!word_starts(TASK, "ERROR")) {
    rt::write(rt::CONSOLE,
              "(/,'           * * *',/,/,'Tit   = total number of iterations',/,'Tnf   = total "
              "number of function evaluations',/,'Tnint = total number of segments explored "
              "during',' Cauchy searches',/,'Skip  = number of BFGS updates skipped',/,'Nact  = "
              "number of active bounds at final generalized',' Cauchy point',/,'Projg = norm of "
              "the final projected gradient',/,'F     = final function value',/,/,'           * * "
              "*')");
    rt::write(rt::CONSOLE,
              "(/,3X,'N',3X,'Tit',2X,'Tnf',2X,'Tnint',2X,'Skip',2X,'Nact',5X,'Projg',8X,'F')");
    rt::write(rt::CONSOLE, "(I5,2(1X,I4),(1X,I6),(2X,I4),(1X,I5),1P,2(2X,D10.3))",
              {N, ITER, NFG, NSEGTOT, NSKIP, NACT, PGNORM, F});
    // The final X is printed from level 100, one below the level at which PRN2LB prints its
    // vectors.
    if (PRTLEV >= 100) rt::write(rt::CONSOLE, kVector, {std::string_view("X ="), X.first(N)});
    if (PRTLEV >= 1) rt::write_list(rt::CONSOLE, {" F =", F});
  }
  rt::write(rt::CONSOLE, "(/,A60)", {std::string_view(task)});
  write_message(rt::CONSOLE, INFO, BADINDEX, true);
  if (PRTLEV >= 1)
    rt::write(rt::CONSOLE,
              "(/,' Cauchy                time',1P,E10.3,' seconds.',/,' Subspace minimization "
              "time',1P,E10.3,' seconds.',/,' Line search           time',1P,E10.3,' seconds.')",
              {TCAUCHY, TSUBSP, TLNSRCH});
  rt::write(rt::CONSOLE, "(/,' Total User time',1P,E10.3,' seconds.',/)", {TIME});
  if (PRTLEV >= 1 && SUMUNIT != 0) {
    // After these two line search failures an extra row is written, with dashes in the projg and f
    // columns in place of numbers.
    if (INFO == -4 || INFO == -9)
      rt::write(SUMUNIT, "(2(1X,I4),2(1X,I5),2X,A3,1X,I4,1P,2(2X,D12.5),6X,'-',10X,'-')",
                {ITER, NFG, NSEG, NACT, std::string_view(SUBWORD), NBACK, STP, TSTEP});
    rt::write(SUMUNIT, "(/,A60)", {std::string_view(task)});
    // The false flag leaves out the invalid-input messages, which have already gone to the
    // console.
    write_message(SUMUNIT, INFO, BADINDEX, false);
    rt::write(SUMUNIT, "(/,' Total User time',1P,E10.3,' seconds.',/)", {TIME});
  }
}

// Failing to open the file does not stop the run: the returned 0 merely switches off the summary
// output in the report routines.
int32_t open_summary_file() {
  std::string name = listing_folder() + "iterate.dat";
  if (rt::open(UNIT_ITERATE, name, rt::Status::Unknown) != 0) {
    // The failure is noted only if the listing is already open, since there is otherwise no unit
    // to write it to.
    if (rt::is_open(UNIT_LISTING))
      rt::write(UNIT_LISTING, "(' Cannot open the file ',A)", {std::string_view(name)});
    return 0;
  }
  return UNIT_ITERATE;
}

}  // namespace pellam
