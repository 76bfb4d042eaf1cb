// pmodop_test.cpp: the MODEL OPTIONS summary and the matrix helpers.
#include "main/pmodop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "main/records.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class PmodopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_records();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  std::string listing() { return rt::contents(UNIT_LISTING); }
};

// A one-dimensional dichotomous MML run with the default technical settings:
// the method line names the method assumed.
TEST_F(PmodopTest, DefaultMmlRun) {
  RUNOPT.ESTIMATE = 1;
  RUNOPT.JMODEL = 1;
  NTOTAL = 20;
  GRPCOM.NGRP = 1;
  GRPCOM.NCASEG[0] = 18;
  PMODOP();
  EXPECT_EQ(listing(),
            "\n\n"
            "    MODEL OPTIONS\n"
            "    THIS IS A UNI-DIMENSIONAL MODEL\n"
            "    THIS IS A DICHOTOMOUS IRT MODEL\n"
            "    ORIGINAL SAMPLE SIZE        20\n"
            "    VALID SAMPLE SIZE           18\n"
            "    ESTIMATION METHOD :        MML    WITH BFGS\n"
            "    DIAGNOSIS PRINT LEVEL :      0\n"
            "    NO OPTIMIZATION OPTION IS SPECIFIED, BFGS IS ASSUMED\n"
            "    CONVERGENCE METHOD : RELATIVE REDUCTION OF -2LOGLIKELIHOOD (L-BFGS-B), CRITERION "
            "=.22204E-08\n");
  EXPECT_EQ(TECOPT.NEWTON, 1);
}

// The optional lines, each with the settings that call for it, in a run
// that estimates nothing: no method line and no optimizer.
TEST_F(PmodopTest, OptionalLines) {
  FACINF.FACTORS = 2;
  RUNOPT.JMODEL = 6;  // Mokken: no family line
  TECOPT.MISTYP = 4;  // no original sample size
  RUNOPT.ESTIMATE = 0;  // no estimation
  TECOPT.NEWTON = 2;
  GRPCOM.NGRP = 2;
  GRPCOM.NCASEG[0] = 10;
  GRPCOM.NCASEG[1] = 15;
  MLRCOM.BSP = 2;
  MLRCOM.KNOTS = 5;
  RUNOPT.PLOTREQ = 1;
  PLTNAM = "plot.zuv";
  RUNOPT.CORRSE = 1;
  RUNOPT.PERSONS = 1;
  RUNOPT.LTRAIT = 1;
  RUNOPT.CURVFIT = 1;
  RUNOPT.ATTACH = 1;
  CTLCOM.print_level = 3;
  TECOPT.CMETHOD = 1;
  PMODOP();
  EXPECT_EQ(listing(),
            "\n\n"
            "    MODEL OPTIONS\n"
            "    THIS IS A MULTI-DIMENSIONAL MODEL\n"
            "    VALID SAMPLE SIZE           25\n"
            " *** NOTE *** THIS RUN ESTIMATES NO MODEL: THE MODEL FILE HAS NO MODEL SECTION.\n"
            "    SPLINE-LINE ESTIMATION WITH DEGREE OF 2 AND 5 KNOTS\n"
            "    A PLOT FILE IS CREATED\n"
            "    FILE NAME : plot.zuv\n"
            "    HOSHINO CORRECTED STANDARD ERRORS ARE COMPUTED\n"
            "    PERSON'S PARAMETER IS COMPUTED AND INCLUDED IN OUTPUT FILE\n"
            "    METHOD OF COMPUTING PERSON'S PARAMETER : ML\n"
            "    CURVE FITTING ALGORITHM IS EMPLOYED TO FILL IN MISSING PERSON'S PARAMETER\n"
            "    PERSON'S PARAMETER IS COMPUTED AND ATTACHED TO DATA FILE\n"
            "    DIAGNOSIS PRINT LEVEL :      3\n");
  EXPECT_EQ(TECOPT.NEWTON, 2);
}

// The Ramsay curve's line gives its degree and knots at their own width,
// every count that KNOTS takes.
TEST_F(PmodopTest, SplineLineWidth) {
  struct Case {
    int32_t degree, knots;
    const char* want;
  };
  const Case cases[] = {
      {3, 7, "    SPLINE-LINE ESTIMATION WITH DEGREE OF 3 AND 7 KNOTS\n"},
      {3, 12, "    SPLINE-LINE ESTIMATION WITH DEGREE OF 3 AND 12 KNOTS\n"},
      {2, 50, "    SPLINE-LINE ESTIMATION WITH DEGREE OF 2 AND 50 KNOTS\n"},
  };
  for (const Case& c : cases) {
    reset_records();
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    RUNOPT.JMODEL = 6;
    RUNOPT.ESTIMATE = 0;
    MLRCOM.BSP = c.degree;
    MLRCOM.KNOTS = c.knots;
    PMODOP();
    const std::string got = listing();
    const std::size_t at = got.find("    SPLINE-LINE");
    ASSERT_NE(at, std::string::npos) << c.knots;
    EXPECT_EQ(got.substr(at, got.find('\n', at) + 1 - at), c.want);
  }
}

// A latent class analysis names its model (classes, not an IRT model), its
// EM, where the classes go and its own convergence rule (the defaults unless
// TECHNICAL gives ITER and TOL); no IRT model and no optimizer of an MML fit
// unless the classes are fitted as groups, and then under a line that says
// so.
TEST_F(PmodopTest, LatentClassRun) {
  struct Case {
    bool attach, given, groups;
    std::string want;
    int32_t iterations = 5000;  // TECHNICAL ITER, when given
  };
  const std::string head =
      "\n\n    MODEL OPTIONS\n    THIS IS A  3-CLASS LATENT CLASS MODEL\n"
      "    ORIGINAL SAMPLE SIZE       319\n"
      "    VALID SAMPLE SIZE          319\n"
      "    ESTIMATION METHOD :      LATENT CLASS MODEL BY EM\n"
      "    THE CLASS OF EVERY PATTERN IS LISTED WITH ITS POSTERIORS\n";
  const std::string file = "    THE CLASS OF EVERY CASE IS WRITTEN TO LCCLASS2KDF.TMP BESIDE THE LISTING\n";
  const std::string level = "    DIAGNOSIS PRINT LEVEL :      0\n";
  const Case cases[] = {
      {true, false, false,
       {head + file + level +
        "    CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =  1.00E-12, AT MOST"
        "    1000 ITERATIONS\n"}},
      {false, true, false,
       {head + level +
        "    CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =  1.00E-07, AT MOST"
        "    5000 ITERATIONS\n"}},
      // A limit of more than eight digits in full (it was eight stars).
      {false, true, false,
       {head + level +
        "    CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =  1.00E-07, AT MOST"
        " 2147483647 ITERATIONS\n"},
       2147483647},
      {false, false, true,
       {head + level +
        "    CONVERGENCE METHOD : RELATIVE CHANGE OF THE LOG-LIKELIHOOD, TOL =  1.00E-12, AT MOST"
        "    1000 ITERATIONS\n"
        "    THE CLASSES ARE THEN FITTED AS THE GROUPS OF AN MML MODEL:\n"
        "    THIS IS A UNI-DIMENSIONAL MODEL\n"
        "    THIS IS A DICHOTOMOUS IRT MODEL\n"
        "    NO OPTIMIZATION OPTION IS SPECIFIED, BFGS IS ASSUMED\n"
        "    CONVERGENCE METHOD : RELATIVE REDUCTION OF -2LOGLIKELIHOOD (L-BFGS-B), CRITERION "
        "=.22204E-08\n"}},
  };
  for (const Case& c : cases) {
    reset_records();
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ESTIMATE = 5;
    RUNOPT.NCLASS = 3;
    RUNOPT.JMODEL = 1;
    NTOTAL = 319;
    GRPCOM.NGRP = 1;
    GRPCOM.NCASEG[0] = 319;
    if (c.attach) RUNOPT.ATTACH = RUNOPT.PERSONS = 1;
    if (c.given) {
      TECOPT.TOL = 1.0e-7f;
      TECOPT.TOL_GIVEN = true;
      TECOPT.ITENOR = c.iterations;
      TECOPT.ITENOR_GIVEN = true;
    }
    RUNOPT.LCTOGROUPS = c.groups ? 1 : 0;
    PMODOP();
    EXPECT_EQ(listing(), c.want);
  }
}

// The method line names the analysis and its MML method, and the
// optimizer's lines stand only in an MML run (the BFGS line only when no
// method was chosen); the valid size of a run without groups.
TEST_F(PmodopTest, MethodLinesByAnalysis) {
  struct Case {
    int32_t estimate, newton;
    const char* line;  // the method line, or nullptr for none
    bool optimizer, assumed;
  };
  const Case cases[] = {
      {1, 0, "    ESTIMATION METHOD :        MML    WITH BFGS", true, true},
      {1, 1, "    ESTIMATION METHOD :        MML    WITH BFGS", true, false},
      {1, 2, "    ESTIMATION METHOD :        MML    WITH EM  ", true, false},
      {1, 3, "    ESTIMATION METHOD :        MML    WITH UNCMIN", true, false},
      {1, 7, "    ESTIMATION METHOD :        MML    WITH SQP ", true, false},
      {2, 0, "    ESTIMATION METHOD :        MCEM  ", false, false},
      {3, 0, "    ESTIMATION METHOD :        MCMC  ", false, false},
      {4, 0, "    ESTIMATION METHOD :        MOKKEN", false, false},
      {0, 0, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.estimate << " " << c.newton);
    reset_records();
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ESTIMATE = c.estimate;
    TECOPT.NEWTON = c.newton;
    GRPCOM.NCASEG[0] = 9;
    PMODOP();
    const std::string text = listing();
    if (c.line)
      EXPECT_NE(text.find(std::string(c.line) + "\n"), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("ESTIMATION METHOD"), std::string::npos) << text;
    EXPECT_EQ(text.find("CONVERGENCE METHOD") != std::string::npos, c.optimizer) << text;
    EXPECT_EQ(text.find("BFGS IS ASSUMED") != std::string::npos, c.assumed) << text;
    EXPECT_NE(text.find("    VALID SAMPLE SIZE            9\n"), std::string::npos);
    EXPECT_EQ(TECOPT.NEWTON, c.newton == 0 ? 1 : c.newton);
  }
}

// Nine variables: columns 1 to 7 for rows 1 to 9, then columns 8 and 9.
TEST_F(PmodopTest, PrtmatBlocksOfSeven) {
  const int32_t n = 9;
  std::vector<char> labels(32 * n, ' ');
  std::vector<int32_t> index(n);
  for (int32_t j = 1; j <= n; ++j) {
    const std::string l = "VAR" + std::to_string(j);
    std::copy(l.begin(), l.end(), labels.begin() + 32 * (j - 1));
    index[std::size_t(j - 1)] = j;
  }
  std::vector<double> a(n * (n + 1) / 2);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = 0.001 * double(k + 1);
  PRTMAT(n, labels, index, a, {}, 1);
  const std::string out = listing();
  EXPECT_EQ(out.rfind("\n\n TETRACHORIC CORRELATIONS\n", 0), 0u);
  EXPECT_NE(out.find("\n              VAR1      VAR2      VAR3      VAR4      VAR5      VAR6      "
                     "VAR7    \n"),
            std::string::npos);
  EXPECT_NE(out.find("\n              VAR8      VAR9    \n"), std::string::npos);
  // Row 9 of the second block: elements (9,8) and (9,9), packed 44 and 45.
  EXPECT_NE(out.find("\n    VAR9         0.044     0.045\n"), std::string::npos);
  EXPECT_NE(out.find("\n    VAR1         0.001\n"), std::string::npos);
}

TEST(ModcatTest, ShiftsAndBinaryItems) {
  reset_records();
  DATDES.NNN = 3;
  DATDES.IVB = 2;
  ITEM_CATEGORY_TABLE.JITEMC[0] = 2;
  ITEM_CATEGORY_TABLE.JITEMC[1] = 4;
  std::vector<int32_t> iy = {1, 2, 3, 2, 3, 4};
  const std::vector<int32_t> shift = {1, 1};
  MODCAT(iy, shift);
  EXPECT_EQ(iy, (std::vector<int32_t>{0, 1, 1, 1, 2, 3}));
}

// The convergence line names the rule of the estimator that runs: EM's is
// CONVERGENCE with CMETHOD; the others stop by tests of their own, and a
// CONVERGENCE given has no effect on them, which a note says.
TEST_F(PmodopTest, ConvergenceLineByEstimator) {
  struct Case {
    int32_t newton;
    bool given;
    const char* line;
    const char* note;  // nullptr: none
  };
  const Case cases[] = {
      {1, false,
       "    CONVERGENCE METHOD : RELATIVE REDUCTION OF -2LOGLIKELIHOOD (L-BFGS-B), CRITERION "
       "=.22204E-08\n",
       nullptr},
      {1, true, "(L-BFGS-B), CRITERION =.22204E-08\n",
       " *** NOTE *** CONVERGENCE = 1.00E+01 HAS NO EFFECT ON L-BFGS-B (OPT=1):\n"
       "               IT STOPS BY THE TESTS ABOVE. CONVERGENCE SETS THE CRITERION OF EM (OPT=2).\n"},
      {2, true, "    CONVERGENCE METHOD : DIFFERENCES IN -2LOGLIKELIHOOD, CRITERION =.10000E+02\n",
       nullptr},
      {3, true,
       "    CONVERGENCE METHOD : SCALED GRADIENT OR STEP (UNCMIN), CRITERION =.10000E-06\n",
       "HAS NO EFFECT ON THE UNCONSTRAINED MINIMISER (OPT=3):"},
      {7, true, "    CONVERGENCE METHOD : THE SOLVER'S OWN TESTS (SQP)\n",
       "HAS NO EFFECT ON SQP (OPT=7):"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newton << " " << c.given);
    reset_records();
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ESTIMATE = 1;
    TECOPT.NEWTON = c.newton;
    TECOPT.CONVCR = c.given ? 10.0f : 0.001f;
    TECOPT.CONVCR_GIVEN = c.given;
    PMODOP();
    const std::string text = listing();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    if (c.note)
      EXPECT_NE(text.find(c.note), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("HAS NO EFFECT"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace pellam
