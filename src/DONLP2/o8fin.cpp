// o8fin.cpp: final report, iteration output and messages of the solver.
#include "DONLP2/o8fin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "DONLP2/solchk.h"
#include "core/option_blocks.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Formats the solver's results and progress from the shared record O8 as Fortran-style output.
// O8FIN closes a run: it rescales the multipliers, calls SOLCHK, then prints parameters, totals,
// solution and the iteration table. O8INFO and O8SHMS report on the step in progress and O8MSG
// writes numbered messages, each behind its own switches. Most figures come straight from O8 or
// from ITERINFO, whose rows are iterations and whose columns are addressed by number, so the
// column numbers here must agree with the code that fills the table.
std::span<const double> first_n(const std::vector<double>& v, int32_t n) {
  return std::span<const double>(v.data() + 1, static_cast<std::size_t>(std::max(n, 0)));
}

// The same view for integer lists: element 0 is skipped, since the arrays count from 1, and a
// negative n gives an empty span. The vector must hold at least n + 1 elements.
std::span<const int32_t> first_n(const std::vector<int32_t>& v, int32_t n) {
  return std::span<const int32_t>(v.data() + 1, static_cast<std::size_t>(std::max(n, 0)));
}

// Conversion of a table value to an integer by truncation, kept in range.
int32_t itrunc(double x) {
  // Only NaN differs from itself. It and values beyond the range are dealt with first because
  // casting them to int32_t is undefined; inside the range -2.9 becomes -2.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

// ITERNO can pass the end of the table, so the row is clamped; beyond MAXIT the last row is read.
double info(int32_t row, int32_t col) { return O8.ITERINFO(std::clamp(row, 0, MAXIT), col); }

// A protocol line, copied to the screen when ECHOSCREEN.
void both(std::string_view fmt, std::span<const rt::Item> items) {
  // The protocol unit gets the line whether or not the screen does. SILENT is not looked at here,
  // so callers that must respect it test it themselves.
  rt::write(O8.PROTUNIT, fmt, items);
  if (O8.ECHOSCREEN) rt::write(rt::CONSOLE, fmt, items);
}
void both(std::string_view fmt, std::initializer_list<rt::Item> items = {}) {
  both(fmt, std::span<const rt::Item>(items.begin(), items.size()));
}
void both_list(std::initializer_list<rt::Item> items) {
  rt::write_list(O8.PROTUNIT, items);
  if (O8.ECHOSCREEN) rt::write_list(rt::CONSOLE, items);
}

// Ordered by OPTITE from -10 to 7, so the position of a text is its meaning. OPTITE -3 selects the
// eighth entry, the MAXIT text, and 0 the eleventh. Inserting or moving a line shifts the reasons
// after it.
const char* const kReasons[18] = {
    "CONSTRAINT EVALUATION RETURNS ERROR WITH CURRENT POINT",
    "OBJECTIVE EVALUATION RETURNS ERROR WITH CURRENT POINT",
    "QPSOLVER: WORKING SET SINGULAR IN DUAL EXTENDED QP",
    "QPSOLVER: EXTENDED QP-PROBLEM SEEMINGLY INFEASIBLE",
    "QPSOLVER: NO DESCENT DIRECTION FROM QP FOR TAU=TAU_MAX",
    "QPSOLVER: ON EXIT CORRECTION SMALL, INFEASIBLE POINT",
    "STEPSIZESELECTION: COMPUTED D NOT A DIRECTION OF DESCENT",
    "MORE THAN MAXIT ITERATION STEPS",
    "STEPSIZESELECTION: NO ACCEPTABLE STEPSIZE IN [SIGSM,SIGLA]",
    "STEPSIZESELECTION: DIRECTIONAL DERIV. VERY SMALL, INFEASIBLE",
    "KT-CONDITIONS SATISFIED, NO FURTHER CORRECTION COMPUTED",
    "KT-CONDITIONS SATISFIED, COMPUTED CORRECTION SMALL",
    "STEPSIZESELECTION: X (ALMOST) FEASIBLE, DIR. DERIV. VERY SMALL",
    "KT-CONDITIONS (RELAXED) SATISFIED, SINGULAR POINT",
    "VERY SLOW PRIMAL PROGRESS, SINGULAR OR ILLCONDITONED PROBLEM",
    "VERY SLOW PROGRESS IN X, SINGULAR PROBLEM",
    "CORRECTION VERY SMALL, ALMOST FEASIBLE BUT SINGULAR POINT",
    "NUMSM  SMALL DIFFERENCES IN PENALTY FUNCTION,TERMINATE",
};

// The active restrictions j with RESVAL(j) and GRADRESN(j), as items.
std::vector<rt::Item> active_values() {
  // The list is flat, three items per restriction, and relies on the caller's format repeating a
  // group of one integer and two reals. ACTLIST[0] holds the number of entries.
  std::vector<rt::Item> it;
  for (int32_t l = 1; l <= O8.ACTLIST[0]; ++l) {
    const int32_t j = O8.ACTLIST[l];
    it.insert(it.end(), {j, O8.RESVAL[j], O8.GRADRESN[j]});
  }
  return it;
}

// With all set, the multipliers of restrictions 1 to NRESTR are listed; otherwise those of the
// first NR entries of the active list, which are numbers of restrictions and not positions.
void multipliers(std::string_view fmt, bool all) {
  std::vector<rt::Item> it;
  if (all) {
    for (int32_t i = 1; i <= O8.NRESTR; ++i) it.insert(it.end(), {i, O8.U[i]});
  } else {
    for (int32_t l = 1; l <= O8.NR; ++l) {
      const int32_t j = O8.ACTLIST[l];
      it.insert(it.end(), {j, O8.U[j]});
    }
  }
  both(fmt, it);
}

void phase_and_direction() {
  both("(//1X,' PHASE=',I3,'  SCF0=',D12.5/1X,' D ='/6(1X,D12.5))",
       {O8.PHASE, O8.SCF0, first_n(O8.D, O8.N)});
  // DD is shown in phase 2 only.
  if (O8.PHASE == 2) both("(//1X,' DD='/6(1X,D12.5))", {first_n(O8.DD, O8.N)});
}

}  // namespace

// Drops the fraction of OPTITE and shifts it by 11 to a position in 1..18; anything else, NaN
// included, gives the "undefined" text. The result is padded to a fixed 64 characters.
std::string o8_reason_text(float OPTITE) {
  const double t = std::trunc(static_cast<double>(OPTITE)) + 11.0;
  std::string s = t >= 1.0 && t <= 18.0 ? kReasons[static_cast<int>(t) - 1]
                                        : "VARIABLE OPTITE UNDEFINED ON EXIT";
  s.resize(64, ' ');
  return s;
}

// Call it once per run: the multipliers in U are divided by SCF in place, so a second call would
// divide them again, and ITERNO may be lowered too. A zero SCF leaves U as it is.
void O8FIN() {
  O8Storage& o = O8;
  // 1. Multipliers relative to an unscaled objective.
  if (o.SCF != 0.0)
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.U[i] /= o.SCF;
  // Runs after the division, so it finds the rescaled multipliers in O8, and before the test of
  // SILENT, so it takes place in silent runs as well.
  SOLCHK();
  if (o.SILENT && !o.ECHOSCREEN) return;
  // The two outputs have different conditions: the screen needs ECHOSCREEN, the protocol a print
  // level of 2 or more. With SILENT and ECHOSCREEN both set, nothing is printed, but the code
  // below still runs and can change ITERNO and FINALTABLE.
  const bool screen = !o.SILENT && o.ECHOSCREEN;
  const bool prot = !o.SILENT && CTLCOM.print_level >= 2;
  const int32_t N = o.N;

  // 3. Problem and parameters, screen only.
  if (screen) {
    rt::write_list(rt::CONSOLE, {o.job_name.view()});
    rt::write(rt::CONSOLE,
              "(/'     N=',I10,'    NH=',I10,'    NG=',I10//'  EPSX=',D10.4,' SIGSM=',D10.4//"
              "'STARTVALUE'/(5(D15.8,1X)))",
              {N, o.NH, o.NG, o.EPSX, o.SIGSM, first_n(o.XSTART, N)});
    // The values shown for EPS and TOL are literals in this call and are not read from O8; the
    // others are.
    rt::write(rt::CONSOLE,
              "(/'  EPS=',D10.3,'  TOL=',D10.3,' DEL0=',D10.3,' DELM=',D10.3,' TAU0=',D10.3/"
              "'  TAU=',D10.3,'   SD=',D10.3,'   SW=',D10.3,'  RHO=',D10.3,' RHO1=',D10.3)",
              {2.3e-16, 2.3e-308, o.DEL0, o.DELMIN, o.TAU0, o.TAU, o.SD, o.SW, o.RHO, o.RHO1});
    rt::write(rt::CONSOLE,
              "(' SCFM=',D10.3,'  C1D=',D10.3,' EPDI=',D10.3/'  NRE=',I10,' ANAL=',L10)",
              {o.SCFM, o.C1D, o.EPDI, o.NRE, o.ANAL});
    // The settings for numerical differences are listed only when ANAL is false.
    if (!o.ANAL)
      rt::write(rt::CONSOLE, "('TAUBND=',D10.3,' EPSFCN=',D10.3,' DIFFTYPE=',I1)",
                {o.TAUBND, o.EPSFCN, o.DIFFTYPE});
  }

  // 4. Totals and counts over the iteration table.
  int32_t ncsum = 0, ncgsum = 0;
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    ncsum += o.NCEVAL[i];
    ncgsum += o.NCGEVAL[i];
  }
  // Takes the most negative multiplier after the first NH restrictions, or 0 if none is negative.
  // Multipliers 0.5, -0.2 and -0.001 give -0.2.
  double dualviol = 0.0;
  for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i) dualviol = std::min(dualviol, o.U[i]);
  int32_t nfull = 0, nupd = 0, nregupd = 0, nrestart = 0;
  // The table has no rows beyond MAXIT, hence the limit. Column 27 holds a code: 1 for an update,
  // -1 for a restart. The counting comes before ITERNO may be lowered, so the last step is
  // included here even when the printed table leaves it out.
  for (int32_t i = 1; i <= std::min(o.ITERNO, MAXIT); ++i) {
    if (o.ITERINFO(i, 10) == 1.0) ++nfull;
    if (o.ITERINFO(i, 27) == 1.0) {
      ++nupd;
      if (o.ITERINFO(i, 29) == 0.0) ++nregupd;
    }
    if (o.ITERINFO(i, 27) == -1.0) ++nrestart;
  }

  // 5. Termination reason and totals.
  const std::string reason = o8_reason_text(o.OPTITE);
  const std::string_view ftot =
      "(/1X,'TERMINATION REASON:'/1X,A62/1X,'EVALUATIONS OF F                   ',I10/1X,"
      "'EVALUATIONS OF GRAD F              ',I10/1X,'EVALUATIONS OF CONSTRAINTS         ',I10/"
      "1X,'EVALUATIONS OF GRADS OF CONSTRAINTS',I10/1X,'FINAL SCALING OF OBJECTIVE         ',"
      "D14.7/1X,'NORM OF GRAD(F)                    ',D14.7/1X,'LAGRANGIAN VIOLATION          "
      "     ',D14.7/1X,'FEASIBILITY VIOLATION              ',D14.7/1X,'DUAL FEASIBILITY VIOLA"
      "TION         ',D14.7/1X,'OPTIMIZER RUNTIME SEC''S            ',E14.7)";
  // The order of the items must follow the fields of ftot, which serves both outputs. The first
  // item is a view into reason, so that string has to live until the last write.
  const std::initializer_list<rt::Item> tot = {std::string_view(reason),
                                               o.NFEVAL,
                                               o.NGFEVAL,
                                               ncsum,
                                               ncgsum,
                                               o.SCF,
                                               o.GFN,
                                               o.B2N,
                                               o.UPSI,
                                               dualviol,
                                               o.RUNTIME};
  if (screen) rt::write(rt::CONSOLE, ftot, tot);
  if (prot) rt::write(o.PROTUNIT, ftot, tot);

  // 6. Solution.
  for (int32_t unit : {rt::CONSOLE, o.PROTUNIT}) {
    if (unit == rt::CONSOLE ? !screen : !prot) continue;
    rt::write(unit, "(//1X,'OPTIMAL VALUE OF F =  ',D21.15)", {o.FX});
    rt::write(unit, "(/1X,'OPTIMAL SOLUTION  X =  '/(1X,3(D21.15,1X)))", {first_n(o.X, N)});
  }

  // 7. Multipliers and evaluations per restriction.
  if (o.NRESTR != 0 && prot) {
    // Four items per restriction fill one line of the first format, and two fill one bracket of
    // the second, where the colon stops the output once the items run out.
    std::vector<rt::Item> mult, evals;
    for (int32_t i = 1; i <= o.NRESTR; ++i) {
      mult.insert(mult.end(), {i, o.RESVAL[i], o.GRADRESN[i], o.U[i]});
      evals.insert(evals.end(), {o.NCEVAL[i], o.NCGEVAL[i]});
    }
    for (int32_t unit : {o.PROTUNIT, rt::CONSOLE}) {
      // This block is reached only with prot set, so the screen copy of the multipliers also
      // depends on the print level, unlike the totals above.
      if (unit == rt::CONSOLE && !o.ECHOSCREEN) continue;
      rt::write(unit,
                "(/2X,'MULTIPLIERS ARE RELATIVE TO SCF=1'/2X,'NR.    CONSTRAINT      NORMGRAD "
                "(OR 1)   MULTIPLIER'/(1X,I4,1X,3(D15.8,2X)))",
                mult);
      rt::write(unit,
                "(/1X,'EVALUATIONS OF RESTRICTIONS AND THEIR GRADIENTS'/(5(:,' (',I6,',',I6,"
                "')')))",
                evals);
    }
  }

  // 8. The last step computed no correction.
  if (o.ITERNO > 1 && o.OPTITE == 0.0f) o.ITERNO -= 1;

  // 9. Condition estimates and counts.
  if (prot) {
    // Goes back to the latest row with a nonzero estimate in column 14, stopping at row 1. If rows
    // 12 and 11 hold 0 and row 10 holds 35, then 35 is printed for ITERNO 12.
    int32_t r = std::clamp(o.ITERNO, 0, MAXIT);
    while (o.ITERINFO(r, 14) == 0.0 && r > 1) --r;
    rt::write(o.PROTUNIT, "('LAST ESTIMATE OF CONDITION OF ACTIVE GRADIENTS',E11.4)",
              {info(o.ITERNO, 13)});
    rt::write(o.PROTUNIT, "('LAST ESTIMATE OF CONDITION OF APPROX. HESSIAN ',E11.4)",
              {o.ITERINFO(r, 14)});
    rt::write(o.PROTUNIT, "('ITERATIVE STEPS TOTAL          ',I5)", {o.ITERNO});
    rt::write(o.PROTUNIT, "('# OF RESTARTS                  ',I5)", {nrestart});
    rt::write(o.PROTUNIT, "('# OF FULL REGULAR UPDATES      ',I5)", {nregupd});
    rt::write(o.PROTUNIT, "('# OF UPDATES                   ',I5)", {nupd});
    rt::write(o.PROTUNIT, "('# OF FULL REGULARIZED SQP-STEPS',I5)", {nfull});
    // The screen versions differ slightly in wording, and the Hessian figure is read at row ITERNO
    // itself, without the search back used for the protocol.
    if (o.ECHOSCREEN) {
      rt::write(rt::CONSOLE, "('LAST ESTIMATE OF COND.NR. OF ACTIVE GRADIENTS ',E11.4)",
                {info(o.ITERNO, 13)});
      rt::write(rt::CONSOLE, "('LAST ESTIMATE OF COND.NR. OF APPROX.  HESSIAN ',E11.4)",
                {info(o.ITERNO, 14)});
      rt::write(rt::CONSOLE, "('ITERATIVE STEPS TOTAL           ',I5)", {o.ITERNO});
      rt::write(rt::CONSOLE, "('# OF RESTARTS                   ',I5)", {nrestart});
      rt::write(rt::CONSOLE, "('# OF FULL REGULAR UPDATES       ',I5)", {nregupd});
      rt::write(rt::CONSOLE, "('# OF UPDATES                    ',I5)", {nupd});
      rt::write(rt::CONSOLE, "('# OF REGULARIZED FULL SQP-STEPS ',I5)", {nfull});
    }
  }

  // 10. The per-iteration table.
  if (o.OPTITE < 0.0f) o.FINALTABLE = true;
  // The order decides: a negative OPTITE switches the table on, but SILENT is tested afterwards
  // and wins. The print level plays no part in this section.
  if (o.SILENT) o.FINALTABLE = false;
  if (!o.FINALTABLE) return;
  for (int32_t i = 1; i <= std::min(o.ITERNO, MAXIT); ++i) {
    auto c = [&](int32_t col) { return o.ITERINFO(i, col); };
    rt::write(
        o.PROTUNIT,
        "(I4,'  FX=',E14.7,' SCF=',E14.7,' PSI=',E14.7,' UPS=',E14.7/4X,' DEL=',E14.7,"
        "' B20=',E14.7,' B2N=',E14.7,'  NR=',I5,9X/4X,'  SI=',I4,10X,'  U-=',E14.7,"
        "' C-R=',E14.7,' C-D=',E14.7/4X,'  XN=',E14.7,'  DN=',E14.7,' PHA=',I4,10X,"
        "'  CL=',I14/4X,' SKM=',E14.7,' SIG=',E14.7,' CF+=',I5,9X,' DIR=',E14.7/4X,"
        "' DSC=',E14.7,' COS=',E14.7,' VIO=',I5/4X,' UPD=',I5,9X,'  TK=',E14.7,"
        "' XSI=',E14.7)",
        {itrunc(c(1)), c(2),          c(3),          c(4),          c(5),  c(6),          c(7),
         c(8),         itrunc(c(9)),  itrunc(c(10)), c(11),         c(13), c(14),         c(16),
         c(17),        itrunc(c(18)), itrunc(c(19)), c(20),         c(21), itrunc(c(22)), c(23),
         c(24),        c(25),         itrunc(c(26)), itrunc(c(27)), c(28), c(29)});
    // Columns 30 to 32 are added only for steps marked as full SQP in column 10.
    if (c(10) == 1.0)
      rt::write(o.PROTUNIT, "(4X,' QPT=',E14.1,' TQP=',E14.7,' SLA=',E14.7)",
                {c(30), c(31), c(32)});
  }
}

// Writes one console line for the current step, governed by SHORTLOG and SILENT alone; ECHOSCREEN
// has no effect on it.
void O8SHMS() {
  const O8Storage& o = O8;
  if (!o.SHORTLOG || o.SILENT) return;
  rt::write(rt::CONSOLE,
            "(I5,' FX=',D15.7,' UPSI=',D9.2,' B2N=',D9.2,' UMI=',D9.2,' NR',I4,' SI',I2)",
            {o.ITERNO, o.FX, o.UPSI, o.B2N, info(o.ITERNO, 11), o.NR, itrunc(info(o.ITERNO, 10))});
}

// DETAILLOG is the only switch tested for the whole routine. ICASE picks the report, and the
// values are those in O8 at the moment of the call, so the solver has to store them before
// calling.
void O8INFO(int32_t ICASE) {
  O8Storage& o = O8;
  if (!o.DETAILLOG) return;
  const int32_t N = o.N;
  const int32_t nact = o.ACTLIST[0];
  switch (ICASE) {
    // Besides case 1, any number without a label of its own prints this iteration header.
    default:
      both(
          "(///80('=')/10X,I4,'-TH ITERATION STEP'/'   SCF=',D12.5,' PSIST=',D12.5,'   PSI=',"
          "D12.5,'  UPSI=',D12.5/'  FXST=',D12.5,'    FX=',D12.5/'  X='/6(1X,D12.5))",
          {o.ITERNO, o.SCF, o.PSIST, o.PSI, o.UPSI, o.FXST, o.FX, first_n(o.X, N)});
      both_list({" VALID PERMUTATION OF X"});
      both("((/20(I3,1X)))", {first_n(o.PERM, N)});
      if (o.PHASE >= 0 && o.MATRIXLOG)
        O8MDRU(o.QNMAT, N, N, "QUASI-NEWTON-MATRIX FULL UPDATE", o.PROTUNIT, false);
      break;
    case 2:
      both("(//'  DEL=',D13.6,'  B2N0=',D13.6,'   B2N=',D13.6,'   GFN=',D13.6)",
           {o.DEL, o.B2N0, o.B2N, o.GFN});
      if (nact > 0) {
        both("(//1X,'VALUES OF RESTRICTIONS',(/1X,2(:,'(',I4,2X,D12.5,2X,D12.5,')',2X)))",
             active_values());
        // The diagonal comes from the decomposition of the active gradients and is left out while
        // FULLSQP is set.
        if (!o.FULLSQP) both("(//1X,'  DIAG(R)='/6(1X,D12.5))", {first_n(o.DIAG, nact)});
        if (o.MATRIXLOG) {
          for (int32_t l = 1; l <= nact; ++l) {
            const int32_t j = o.ACTLIST[l];
            const rt::View1<double> g = o.GRADRES.col(j);
            // The span covers N consecutive values from the start of the column view, which relies
            // on a column of GRADRES being contiguous in memory.
            both("(//1X,'GRADIENT OF RESTRICTION NR.',I4/(1X,5(D12.5,2X)))",
                 {j, std::span<const double>(g.data(), static_cast<std::size_t>(N))});
          }
        }
      }
      break;
    case 3:
      if (o.NR > 0 && o.PHASE != -1)
        multipliers("(/'  MULTIPLIERS: FIRST ESTIMATE'/'  U ='/4(1X,I4,1X,D12.5))", false);
      break;
    case 4:
      if (o.NR > 0 && o.PHASE != -1)
        multipliers("(/'  MULTIPLIERS: SECOND ESTIMATE'/'  U ='/4(1X,I4,1X,D12.5))", false);
      break;
    case 5:
      both_list({"  CONDITION NUMBER OF R     ", info(o.ITERNO, 13)});
      if (o.PHASE != -1) both_list({"  CONDITION NUMBER OF A     ", info(o.ITERNO, 14)});
      break;
    // These two numbers need labels of their own, or they would end in the default case and print
    // the iteration header.
    case 6:
    case 22:
      break;
    case 7:
      phase_and_direction();
      break;
    case 8:
      // PHI is formed here as FX * SCF + PSI and not read from O8: FX 2, SCF 0.5 and PSI 3 print
      // as 4.
      both(
          "(//1X,'START UNIMIN'//'    PHI=',D12.5,'   DPHI=',D12.5,'    PSI=',D12.5,"
          "' TAU0/2=',D12.5/'     FX=',D12.5,'  DSCAL=',D12.5,'    SCF=',D12.5,'   UPSI=',"
          "D12.5)",
          {o.FX * o.SCF + o.PSI, o.DIRDER, o.PSI, o.TAU0 / 2.0, o.FX, o.DSCAL, o.SCF, o.UPSI});
      break;
    case 9:
      both("('    SIG=',D12.5,'     FX=',D12.5,'    PSI=',D12.5,'   UPSI=',D12.5)",
           {o.SIG, o.FXTRIAL, o.PSITRIAL, o.UPSITRIAL});
      break;
    case 10: {
      // Element 0 of HITLIST is its length. A vector that has no elements yet counts as a list of
      // length zero, and NONE is then printed.
      const int32_t nhit = o.HITLIST.empty() ? 0 : o.HITLIST[0];
      both(
          "(//1X,'END UNIMIN'//1X,'SIG=',D12.5,'  NUM. F-EVALUATIONS',I2/1X,"
          "'LIST OF INACTIVE HIT CONSTRAINTS'/(13(I4,2X)))",
          {o.SIG, o.NFSEARCH, first_n(o.HITLIST, nhit)});
      if (nhit == 0) both_list({"NONE"});
      break;
    }
    case 11:
      both_list({"ADDITIONAL INCREASE OF ETA DUE TO LARGE CLOW"});
      break;
    case 12:
      both("(//2X,'CURRENT SCALING,  SCF = ',D12.5,' CLOW = ',I12,' ETA = ',D12.5)",
           {o.SCF, o.CLOW, o.ETA});
      if (o.NRESTR > 0) both("(//2X,'SCALRES='/6(1X,D12.5))", {first_n(o.WEIGHT, o.NRESTR)});
      break;
    // Here 0 means suppressed and -1 a restart, and any other value is reported as an update, with
    // columns 27 to 29 as its figures.
    case 13: {
      const double kind = info(o.ITERNO, 27);
      if (kind == 0.0) {
        both_list({"UPDATE SUPPRESSED"});
      } else if (kind == -1.0) {
        both_list({"RESTART WITH SCALED UNIT MATRIX"});
      } else {
        both_list({"BFGS-UPDATE"});
        both("(' TYPE =',D15.7)", {info(o.ITERNO, 27)});
        both("('  NY  =',D15.7)", {info(o.ITERNO, 28)});
        both("(' THET =',D15.7)", {info(o.ITERNO, 29)});
      }
      break;
    }
    // Reads the same code more narrowly than case 13: only 1 is an update, and whatever is neither
    // 0 nor 1 is reported as a restart.
    case 14: {
      const double kind = info(o.ITERNO, 27);
      if (kind == 0.0) {
        both_list({"UPDATE SUPPRESSED"});
      } else if (kind == 1.0) {
        rt::write_list(o.PROTUNIT, {"BFGS-UPDATE AS IN PANTOJA AND MAYNE"});
        if (o.ECHOSCREEN) rt::write_list(rt::CONSOLE, {"BFGS-UPDATE"});
        both("('  TK  =',D15.7)", {info(o.ITERNO, 28)});
        both("(' XSIK =',D15.7)", {info(o.ITERNO, 29)});
      } else {
        both_list({"RESTART WITH SCALED UNIT MATRIX"});
      }
      break;
    }
    case 15:
      both("(///' SINGULAR CASE : FULL REGULARIZED SQP')");
      both_list({"  DEL =", o.DEL});
      both("(//2X,'VALUES OF RESTRICTIONS',(/2X,2(:,'(',I4,2X,D12.5,2X,D12.5,')',2X)))",
           active_values());
      both("(//2X,'SCALRES='/6(1X,D12.5))", {first_n(o.WEIGHT, o.NRESTR)});
      if (o.MATRIXLOG)
        O8MDRU(o.GRADRES, N, o.NRESTR, "GRADIENTS OF CONSTRAINTS", o.PROTUNIT, false);
      break;
    // Reports the outcome of the full SQP step from columns 30 to 32, then the direction. The
    // multipliers are listed for all restrictions and not just for the active ones.
    case 16:
      both_list({"EXIT FROM FULL SQP"});
      both(
          "('            TERMINATION REASON ',E8.1/'          FINAL VALUE OF TAUQP ',E11.4/"
          "'      SUM NORM OF SLACK VECTOR ',E11.4)",
          {info(o.ITERNO, 30), info(o.ITERNO, 31), info(o.ITERNO, 32)});
      phase_and_direction();
      if (o.NRESTR > 0)
        multipliers("(/'  MULTIPLIERS: FIRST ESTIMATE'/'  U ='/4(1X,I4,1X,D12.5))", true);
      break;
    case 17:
      both_list({"SMALL DIRECTIONAL DERIVATIVE ", o.DIRDER, ": FINISH"});
      break;
    case 18:
      both_list({"SMALL CORRECTION FROM FULL REGULARIZED SQP,FINISH"});
      break;
    case 19:
      both_list({"QP-SOLVER TERMINATED UNSUCCESSFULLY"});
      break;
    case 20:
      both_list({"RESTART WITH SCALED UNIT MATRIX"});
      break;
    case 21:
      both_list({"NO INCREASE IN DUAL QP: QP TERMINATED"});
      break;
  }
}

// Numbers outside 1 to 25 and print levels below 2 are ignored without a trace. Output goes to
// MSGUNIT alone and is never echoed, and SILENT is not consulted.
void O8MSG(int32_t NUM) {
  if (NUM < 1 || NUM > 25 || CTLCOM.print_level < 2) return;
  const O8Storage& o = O8;
  const int32_t u = o.MSGUNIT;
  const int32_t n = o.ITERNO;
  auto line = [u](std::initializer_list<rt::Item> items) { rt::write_list(u, items); };
  // Messages from 22 on are headed STEP without the equals sign, and message 5 has no step line at
  // all.
  if (NUM >= 22)
    line({"STEP", n});
  else if (NUM != 5)
    line({"STEP=", n});
  switch (NUM) {
    case 1:
      line({"RANKDEFICIENCY OF GRAD'S OF ACTIVE CONSTR.!"});
      line({"ON THE BASIS OF DELMIN!"});
      break;
    case 2:
      line({"RESCALING OF OBJECTIVE FUNCTION SCF=", o.SCF});
      break;
    case 3:
    case 4:
      line({"RANKDEFICIENCY OF GRAD'S OF ACTIVE CONSTR.!"});
      line({" DEL=", o.DEL});
      break;
    case 5:
      line({"QPTERM<0: NO DIR. OF. DESC., TAUQP MAX"});
      break;
    case 6:
      line({"SECOND ORDER CORRECTION SUPPRESSED! "});
      break;
    case 7:
      line({"RETRY NEXT STEP WITH A=ID "});
      break;
    case 8:
      line({"SOME CONSTRAINT HAS GRADIENT EQUAL TO ZERO "});
      line({"RESULTING D MAY BE NO DIRECTION OF DESCENT"});
      break;
    case 9:
      line({"TRY REGULARIZED SQP WITH INCREASED WEIGHTS"});
      line({"SINCE DNORM SMALL OR INFEASIBILITY LARGE"});
      break;
    case 10:
      line({"QPSOLVER DID NOT COMPLETE, TRY D ANYWAY, MAY FAIL"});
      break;
    case 11:
      line({"DIRECT. DERIV. POSITIVE! MAY BE DUE TO INACCURATE"});
      line({"GRADIENTS OR EXTREME ILLCONDITIONING"});
      line({"DIRDER= ", o.DIRDER});
      break;
    case 12:
      line({"CALL OF MATDRU SUPPRESSED, MAT TOO LARGE"});
      break;
    case 13:
      line({"STARTVALUE CORRECTED IN ORDER TO FIT BOUNDS"});
      break;
    case 14:
      line({"TRY FULL SQP DUE TO SLOW PROGRESS IN X "});
      break;
    case 15:
      line({"TRY FULL SQP DUE TO SMALL STEPSIZES WHILE"});
      line({"INFEASIBILITY LARGE"});
      break;
    case 16:
      line({"ON EXIT FROM O8QPDU DIR. DERIV. POSITIVE!"});
      line({"TRY INCREASED TAUQP"});
      break;
    case 17:
      line({"TRY REGULARIZED SQP WITH INCREASED WEIGHTS"});
      line({"NO DECREASE OF WEIGHTS POSSIBLE"});
      line({"AND INCOMPATIBILITY LARGE"});
      break;
    case 18:
      line({"TRY REGULARIZED SQP WITH INCREASED WEIGHTS"});
      line({"SINCE NO DIRECTION OF DESCENT HAS BEEN OBTAINED"});
      break;
    case 19: {
      const O8QPStorage& q = O8QP;
      // DEGWSLIST counts from 1, so its last usable index is size minus 1. The clamp keeps the
      // printed list within that, while the length line below shows DEGWSLEN unchanged.
      const int32_t len = std::clamp(q.DEGWSLEN, 0, static_cast<int32_t>(q.DEGWSLIST.size()) - 1);
      line({"DEGENERACY IN DUAL QP"});
      line({"RESTR. ", q.DEGRESTR, " TO BE ADDED"});
      line({"NEW RII=", q.DEGRII});
      line({"LENGTH OF CURRENT WORKING SET=", q.DEGWSLEN});
      line({"WORKING SET"});
      rt::write(u, "(15(I4,1X))", {first_n(q.DEGWSLIST, len)});
      line({"PRIMAL FEASIBILITY VIOLATION IS=", q.DEGVIOL});
      break;
    }
    case 20:
      line({"DUAL QP SEEMINGLY INFEASIBLE "});
      line({"THEORETICALLY IMPOSSIBLE"});
      break;
    case 21:
      line({"NO UPDATE SINCE DG=0"});
      break;
    case 22:
      line({"FUNCTION EVALUATION RETURNS ERR=.TRUE."});
      break;
    case 23:
      line({"CONTRAINT EVALUATION RETURNS ERR=.TRUE."});
      break;
    case 24:
      line({"CURRENT POINT CANNOT BE CHANGED IN CURRENT"});
      line({"DIRECTION DUE TO ERROR-MESSAGE FROM FUNCTION"});
      line({"EVALUATION"});
      break;
    case 25:
      line({"REDUCE STEPSIZE DUE TO ERROR-INDICATOR SET"});
      line({"BY USERS FUNCTION EVALUATION"});
      break;
  }
}

// Prints rows 1 to ME and columns 1 to NE of A. The heading is cut or padded to exactly 40
// characters to fit its field, and FIX selects G instead of D fields.
void O8MDRU(const O8Mat& A, int32_t ME, int32_t NE, std::string_view HEAD, int32_t UNIT, bool FIX) {
  std::string head(HEAD.substr(0, 40));
  head.resize(40, ' ');
  rt::write(UNIT, "(/A40)", {std::string_view(head)});
  // Columns come in blocks of four, matching the repeat count 4 in both formats. NE = 10 gives
  // blocks 1-4, 5-8 and 9-10; NE = 0 prints the heading alone.
  for (int32_t j0 = 1; j0 <= NE; j0 += 4) {
    const int32_t j1 = std::min(j0 + 3, NE);
    std::vector<int32_t> cols;
    for (int32_t j = j0; j <= j1; ++j) cols.push_back(j);
    rt::write(UNIT, "(/'ROW/COLUMN',4(6X,I3,6X))", {std::span<const int32_t>(cols)});
    for (int32_t i = 1; i <= ME; ++i) {
      // The braces matter: they make a list with the row number as its single item, whereas
      // parentheses would ask for i items.
      std::vector<rt::Item> it{i};
      for (int32_t j = j0; j <= j1; ++j) it.push_back(A(i, j));
      rt::write(UNIT, FIX ? "(3X,I4,3X,4(G14.7,1X))" : "(3X,I4,3X,4(D14.7,1X))", it);
    }
  }
}

}  // namespace pellam
