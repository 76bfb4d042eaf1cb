// Tests of the estimate report: title, metric, convergence and fit lines,
// the tables of a group, the population and B-spline sections, the notes.
#include "output/ptpoly.h"

#include <gtest/gtest.h>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "output/output_test_support.h"

namespace pellam::test {
namespace {

class PtpolyTest : public OutputTest {
 protected:
  std::vector<double> fval = {250.0, 500.0};

  // Two dichotomous items of model code TYPE (variables 1 and 2), one group
  // unless NGRP is given; the latent scale fixed at mean 0, SD 1.
  void two_items(int32_t type, int32_t ngrp = 1) {
    layout(2, 1, 2, ngrp);
    RUNOPT.JMODEL = 1;
    PARVAL.DSCALE = 1.0;
    for (int32_t g = 1; g <= ngrp; ++g) {
      item(1, type, 2), item(2, type, 2);
      for (int32_t j = 1; j <= 2; ++j) {
        const int32_t r = (g - 1) * 2 + j;
        put(r, 3, 0.5 * j);
        put(r, 5, 1.0 + 0.25 * j);
      }
      GRPCOM.MEANCD[std::size_t(g - 1)] = 0;
      GRPCOM.SDCD[std::size_t(g - 1)] = -1;
      GRPCOM.NCASEG[std::size_t(g - 1)] = 40 + g;
    }
    label(1, "ITEM1"), label(2, "ITEM2");
    indx = {1, 2};
    PATTERN_MATRIX.RPATMX[0] = -1;
    PARVAL.NFRCE = int32_t(X.size());
    NTOTAL = 100;
  }
  std::string report(int32_t niter = 5, int32_t method = 1) {
    const std::vector<double> SE(X.size(), 0.01);
    PTPOLY(X, fval, SE, indx, labels, method, niter);
    return listing();
  }
};

TEST_F(PtpolyTest, FitLinesAndInformationCriteria) {
  two_items(12);
  PARVAL.NFRCE = 10;
  report();
  EXPECT_TRUE(has_line("    A DICHOTOMOUS IRT MODEL"));
  EXPECT_TRUE(has_line("  -2 LOG LIKELIHOOD FUNCTION        500.000"));
  EXPECT_TRUE(has_line("  ITEM AIC           520.000"));
  EXPECT_TRUE(has_line("  ITEM BIC           546.052"));
  EXPECT_TRUE(has_line("  ITEM CAIC          556.052"));
  EXPECT_TRUE(has_line("                                  PARAMETERS"));
  EXPECT_TRUE(has_line("              ------------------LOGISTIC METRIC------------------"));
  EXPECT_TRUE(has_line("    ITEM  NAMES     TYPE       B_1       a_1       f_1"));
  EXPECT_TRUE(has_line("       1  ITEM1      2PL    -0.500     1.250     0.592"));
  EXPECT_TRUE(has_line("    ITEM  NAMES     TYPE       b_1       a_1       f_1"));
  EXPECT_TRUE(has_line("       1  ITEM1      2PL     0.400     1.250     0.592"));
  EXPECT_TRUE(has_line("          Note: b = -B/a"));
  EXPECT_TRUE(has_line("   MEAN                     0.0000"));
  EXPECT_TRUE(has_line("   STANDARD DEVIATION       1.0000"));
  EXPECT_TRUE(has_line(" NOTE FOR BINARY MODEL"));
  EXPECT_TRUE(has_line(" Logit function in display is \"a\xce\xb8 + B\", f_x are factor loadings"));
  EXPECT_EQ(listing().find("  RM"), std::string::npos) ;  // a 2PL test has no Rasch form
  EXPECT_EQ(listing().find("GROUP"), std::string::npos);
  EXPECT_EQ(listing().find("with several traits"), std::string::npos);
}

// With two traits the difficulty table divides by the length of the slopes
// (3 and -4: 5), and a second note line says so.
TEST_F(PtpolyTest, SeveralTraitsNameTheirDifficultyForm) {
  two_items(12);
  layout(2, 2, 2);
  for (int32_t j = 1; j <= 2; ++j) put(j, 5, 3.0), put(j, 6, -4.0);
  PATTERN_MATRIX.RPATMX[2] = -1;
  PARVAL.NFRCE = int32_t(X.size());
  report();
  EXPECT_NE(listing().find("\n       1  ITEM1      2PL     0.100     3.000    -4.000"),
            std::string::npos)
      << listing();
  EXPECT_TRUE(has_line("          Note: b = -B/a"));
  EXPECT_TRUE(has_line("                with several traits b = -B/sqrt(a_1^2 + ... + a_D^2), the "
                       "multidimensional difficulty"));
}

// With seven decimals the cells are 12 columns wide, and every heading's
// names end where their columns' numbers do, the s.e. line and the factor
// block's heads too.
TEST_F(PtpolyTest, HeadingsFollowTheWidthOfTheCells) {
  two_items(12);
  CTLCOM.JDIGIT = 7;
  TECOPT.ARBADF = 1;
  report();
  EXPECT_TRUE(has_line("    ITEM  NAMES     TYPE         B_1         a_1         f_1"));
  EXPECT_TRUE(has_line("       1  ITEM1      2PL  -0.5000000   1.2500000   0.5923904"));
  EXPECT_TRUE(has_line("                    s.e.   0.0100000   0.0100000"));
  EXPECT_TRUE(has_line("    ITEM  NAMES     TYPE         b_1         a_1         f_1"));
  EXPECT_TRUE(has_line("       1  ITEM1      2PL   0.4000000   1.2500000   0.5923904"));
  EXPECT_TRUE(has_line("                    F1"));
  EXPECT_TRUE(has_line("        F1           1"));
}

// Dichotomous items without a parameter type (code 10) are estimated with
// their own slopes: both tables list them as 2PL items, as with code 12.
TEST_F(PtpolyTest, ItemsWithoutParameterTypeAreListedAs2pl) {
  for (const int32_t type : {12, 10}) {
    SCOPED_TRACE(type);
    two_items(type);
    report();
    EXPECT_TRUE(has_line("       1  ITEM1      2PL    -0.500     1.250     0.592"));
    EXPECT_TRUE(has_line("       1  ITEM1      2PL     0.400     1.250     0.592"));
    rt::open_memory(UNIT_LISTING);
  }
}

TEST_F(PtpolyTest, MetricLineFollowsTheSinglePrecisionScale) {
  struct Case {
    double dscale;
    const char* line;
  };
  const Case cases[] = {
      {double(1.7f), "             PARAMETER ESTIMATES -- MML/EM (NORMAL OGIVE MODEL)"},
      {1.7, "             PARAMETER ESTIMATES -- MML/EM (LOGISTIC MODEL)"},
      {1.0, "             PARAMETER ESTIMATES -- MML/EM (LOGISTIC MODEL)"},
  };
  for (const Case& c : cases) {
    SetUp();
    two_items(12);
    TECOPT.NEWTON = 2;
    PARVAL.DSCALE = c.dscale;
    report();
    EXPECT_TRUE(has_line(c.line)) << c.dscale;
    TearDown();
  }
}

TEST_F(PtpolyTest, MetricLineNamesTheEstimator) {
  struct Case {
    int32_t method, estimate, newton;
    const char* line;
  };
  const Case cases[] = {
      {1, 1, 1, "             PARAMETER ESTIMATES -- MML/BFGS (LOGISTIC MODEL)"},
      {1, 1, 2, "             PARAMETER ESTIMATES -- MML/EM (LOGISTIC MODEL)"},
      {1, 1, 3, "             PARAMETER ESTIMATES -- MML/UNCMIN (LOGISTIC MODEL)"},
      {1, 1, 7, "             PARAMETER ESTIMATES -- MML/SQP (LOGISTIC MODEL)"},
      {2, 2, 1, "             PARAMETER ESTIMATES --  MCEM  (LOGISTIC MODEL)"},
      {2, 3, 1, "             PARAMETER ESTIMATES --  MCMC  (LOGISTIC MODEL)"},
  };
  for (const Case& c : cases) {
    SetUp();
    two_items(12);
    RUNOPT.ESTIMATE = c.estimate;
    TECOPT.NEWTON = c.newton;
    report(5, c.method);
    EXPECT_TRUE(has_line(c.line)) << c.line;
    TearDown();
  }
}

TEST_F(PtpolyTest, ConvergenceLines) {
  // The solver's own stop (converged 0 with its reason) overrides the
  // iteration count: "CONVERGED" only after the method's stop rule. Every
  // not-converged line has its reason (the iteration limit when no other);
  // a converged one the end-point test's note, when it made one.
  struct Case {
    int32_t estimate, itrelp, niter, converged;
    const char* reason;
    const char* note;
    const char* line;
    const char* second;
  };
  const Case cases[] = {
      {1, 0, 100, 1, "", "", "  ESTIMATION MAY NOT CONVERG AT  100 ITERATIONS",
       "  SOLVER STOPPED: ITERATION LIMIT REACHED"},
      {1, 0, 99, 1, "", "", "  ESTIMATION CONVERGED AT   99 ITERATIONS WITH A MAXIMUM OF   100",
       nullptr},
      {1, 0, 30, 1, "", "A STEP OF THE LIKELIHOOD",
       "  ESTIMATION CONVERGED AT   30 ITERATIONS WITH A MAXIMUM OF   100",
       "  NOTE: A STEP OF THE LIKELIHOOD"},
      {1, 0, 12, 0, "ABNORMAL_TERMINATION_IN_LNSRCH", "",
       "  ESTIMATION MAY NOT CONVERG AT   12 ITERATIONS",
       "  SOLVER STOPPED: ABNORMAL_TERMINATION_IN_LNSRCH"},
      {1, 0, 100, 0, "ITERATION LIMIT REACHED", "",
       "  ESTIMATION MAY NOT CONVERG AT  100 ITERATIONS",
       "  SOLVER STOPPED: ITERATION LIMIT REACHED"},
      {3, 500, 100, 1, "", "", "  MCMC ESTIMATION PERFORMS  1000 RUNS WITH  500 BURN-INS", nullptr},
      {3, 1000, 7, 1, "", "", "  MCMC ESTIMATION PERFORMS  2000 RUNS WITH 1000 BURN-INS", nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    two_items(12);
    RUNOPT.ESTIMATE = c.estimate;
    TECOPT.ITRELP = c.itrelp;
    SOLVER_END.converged = c.converged;
    SOLVER_END.reason = c.reason;
    SOLVER_END.note = c.note;
    const std::string text = report(c.niter);
    EXPECT_TRUE(has_line(c.line)) << c.line;
    if (c.second) {
      EXPECT_TRUE(has_line(c.second)) << c.second;
    }
    const std::string second = c.second ? c.second : "";
    EXPECT_EQ(text.find("SOLVER STOPPED") != std::string::npos,
              second.starts_with("  SOLVER STOPPED"))
        << c.line;
    EXPECT_EQ(text.find("NOTE: ") != std::string::npos, second.starts_with("  NOTE")) << c.line;
    EXPECT_EQ(text.find(" CONVERGED AT") != std::string::npos,
              c.converged == 1 && c.niter < 100 && c.estimate == 1)
        << c.line;
    SOLVER_END = SolverEnd{};
    TearDown();
  }
  // Counts of more than five digits are written in full.
  for (const int32_t niter : {4464, 200000}) {
    SetUp();
    two_items(12);
    RUNOPT.ESTIMATE = 1;
    TECOPT.ITENOR = 200000;
    SOLVER_END.converged = 1;
    report(niter);
    EXPECT_TRUE(has_line(niter < 200000
                             ? "  ESTIMATION CONVERGED AT 4464 ITERATIONS WITH A MAXIMUM OF 200000"
                             : "  ESTIMATION MAY NOT CONVERG AT 200000 ITERATIONS"))
        << niter;
    SOLVER_END = SolverEnd{};
    TearDown();
  }
}

TEST_F(PtpolyTest, GroupsRaschFormAndSuspendedErrors) {
  two_items(11, 2);
  TECOPT.ARBADF = 1;
  const std::string text = report();
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count("-2 LOG LIKELIHOOD FUNCTION"), 1u);
  EXPECT_EQ(count("LOGISTIC METRIC"), 1u);
  EXPECT_TRUE(has_line("   GROUP  1: N=      41"));
  EXPECT_TRUE(has_line("   GROUP  2: N=      42"));
  EXPECT_EQ(count("   MEAN "), 2u);
  // General table with errors; derived tables without, each but the
  // Rasch form followed by the note; the Rasch rows with unit slopes.
  EXPECT_TRUE(has_line("                    s.e.     0.010     0.010"));
  EXPECT_EQ(count("s.e."), 4u);
  EXPECT_EQ(count("STANDARD ERRORS NEED TO BE CONVERTED. PRINTING OF SE IS TEMPORARILY SUSPENDED"),
            2u);
  EXPECT_TRUE(has_line("       1  ITEM1       RM    -0.500     1.000     0.507"));
  EXPECT_TRUE(has_line("        F1     2.250"));
  EXPECT_EQ(TECOPT.ARBADF, 1);
}

TEST_F(PtpolyTest, NominalTablesCentreTheLastTableOnly) {
  layout(3, 1, 1);
  RUNOPT.JMODEL = 5;
  item(1, 5, 3);
  put(1, 3, 1.0), put(1, 4, 3.0), put(1, 6, 1.0), put(1, 8, 0.5), put(1, 9, 2.0);
  label(1, "N1");
  indx = {1};
  PARVAL.NFRCE = 5;
  NTOTAL = 10;
  RUNOPT.STATHS = 0;
  report();
  // The plain form comes back for the next group's first table.
  EXPECT_EQ(RUNOPT.STATHS, 0);
  EXPECT_TRUE(has_line("    ITEM  NAMES     TYPE       B_1       B_2       a_1       S_1       S_2"));
  EXPECT_TRUE(has_line("       1  N1         NRM    -2.000    -1.333     1.000     0.500     1.500"));
  // Centred: B = (0, 1, 3) - 4/3, s = (0, 0.5, 2) - 5/6.
  EXPECT_TRUE(has_line("       1  N1         NRM    -1.333    -0.333     1.667     1.000"
                       "    -0.833    -0.333     1.167"));
  EXPECT_TRUE(has_line(" NOTE FOR NOMINAL RESPONSE MODEL"));
}

TEST_F(PtpolyTest, EveryFamilyListedHasItsNote) {
  // A 2PL, a partial credit and a rating scale item (MAXCAT 3): a note for
  // each family with the formula its printed parameters enter; the rating
  // scale item's location has its standard error, its last threshold
  // (fixed at 0 by the layout) shows 0.000.
  layout(3, 1, 3);
  RUNOPT.JMODEL = 2;
  PARVAL.DSCALE = 1.0;
  item(1, 12, 2), item(2, 2, 3), item(3, 3, 3);
  put(1, 3, -0.5), put(1, 6, 1.2);
  put(2, 3, 0.4), put(2, 4, 1.0), put(2, 6, 0.8);
  put(3, 3, -0.7), fix(3, 4, 0), put(3, 8, 0.25);
  label(1, "B1"), label(2, "P2"), label(3, "R3");
  indx = {1, 2, 3};
  GRPCOM.SDCD[0] = -1;
  PATTERN_MATRIX.RPATMX[0] = -1;
  PARVAL.NFRCE = int32_t(X.size());
  NTOTAL = 10;
  TECOPT.ARBADF = 1;
  report();
  // One heading names every family's columns; each row's values stand under
  // them, a dash under the others' (the partial credit item's loading and
  // Location, the rating scale item's location under S_1 with its s.e.).
  EXPECT_TRUE(has_line(
      "    ITEM  NAMES     TYPE       B_1       B_2       a_1       f_1  Location       S_1"));
  EXPECT_TRUE(has_line("       1  B1         2PL     0.500         -     1.200     0.577         -         -"));
  EXPECT_TRUE(has_line("       2  P2        GPCM     0.400     1.000     0.800     0.426     0.700         -"));
  EXPECT_TRUE(has_line("       3  R3         RSM    -0.700     0.000         -         -         -     0.250"));
  EXPECT_TRUE(has_line("                    s.e.     0.010         -         -         -         -     0.010"));
  // The b table: the partial credit item by its intersections 0.4/0.8 and
  // (1.0 - 0.4)/0.8, with its loading.
  EXPECT_TRUE(has_line("       2  P2        GPCM     0.500     0.750     0.800     0.426"));
  EXPECT_TRUE(has_line("                GPCM items: b_1 = B_1/a, b_k = (B_k - B_(k-1))/a, their intersections"));
  const std::string t = "\xce\xb8";
  for (const std::string& line : std::vector<std::string>{
           " NOTE FOR BINARY MODEL", " P(1) = 1/(1 + exp(-(a" + t + " + B)))",
        " NOTE FOR GENERALIZED PARTIAL CREDIT MODEL",
        " Logit function in display is \"k*a" + t + " - B(k)\", category k against category 0",
        " NOTE FOR RATING SCALE MODEL",
        " Logit function in display is \"k*(" + t + " - S_1) - B(k)\", category k against category 0"})
    EXPECT_TRUE(has_line(line)) << line;
  EXPECT_EQ(listing().find("NOTE FOR GRADED"), std::string::npos);
}

TEST_F(PtpolyTest, SplineCoefficientsAndCurveFileNames) {
  two_items(12);
  for (int32_t k = 1; k <= 12; ++k) X.push_back(0.5 * k);
  PARVAL.NFRCE = int32_t(X.size());
  MLRCOM.BSP = 3;
  MLRCOM.KNOTS = 12;
  MODELFN = "C:\\run\\model.cmd";
  report();
  EXPECT_TRUE(has_line(" KNOTS          1         2         3         4         5         6"
                       "         7         8         9        10"));
  EXPECT_TRUE(has_line(" KNOTS         11        12"));
  EXPECT_TRUE(has_line("             5.50      6.00"));
  EXPECT_TRUE(has_line(" B-SPLINE curve data is written in    C:\\run\\modelRC312.ZUV"));
  EXPECT_TRUE(has_line("                                      C:\\run\\modelRC312.DAT"));
  EXPECT_TRUE(has_line(" The R script to plot BSP curve is in C:\\run\\modelRC312.R"));
}

}  // namespace
}  // namespace pellam::test
