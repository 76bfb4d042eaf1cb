// substa_test.cpp: the STATISTICS and FACTOR section parsers.
#include "input/substa.h"

#include <gtest/gtest.h>

#include <string>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/section_test_support.h"
#include "input/subfac.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class StatFacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_readin_saved();
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  static void sta(const std::string& body) {
    const test::StoredText s = test::store_section("/STATISTICS", body);
    SUBSTA(s.count, s.L(), s.T());
  }
  static void fac(const std::string& body) {
    const test::StoredText s = test::store_section("/FACTOR", body);
    SUBFAC(s.count, s.L(), s.T());
  }
};

TEST_F(StatFacTest, StatisticsFlagsAndErrors) {
  RUNOPT.STATDI = 1;
  sta("CO=YES; HS=YES; QU=NO;");
  EXPECT_EQ(RUNOPT.STATCO, 1);
  EXPECT_EQ(RUNOPT.STATHS, 1);
  EXPECT_EQ(RUNOPT.STATQU, 0);
  EXPECT_EQ(RUNOPT.STATDI, 0);  // reset by every call
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  sta("DI=FULL; CO=MAYBE; XY=YES; FA YES;");
  EXPECT_EQ(RUNOPT.STATDI, 1);
  EXPECT_EQ(RUNOPT.STATCO, 1);  // left as it was
  EXPECT_EQ(RUNOPT.ERRCODE, 3);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** STATISTICS SECTION, RECORD    2: CO=MAYBE;\n"
            "               CO= TAKES YES OR NO.\n"
            "\n *** ERROR *** STATISTICS SECTION, RECORD    2: XY=YES;\n"
            "               XY IS NOT A KEYWORD OF THIS SECTION. ITS KEYWORDS, EACH KNOWN BY\n"
            "               ITS FIRST TWO LETTERS, ARE CORRELATIONS, FACTOR, HS, QUINTILES\n"
            "               AND DISPLAY.\n"
            "\n *** ERROR *** STATISTICS SECTION, RECORD    2: FAYES;\n"
            "               HAS NO \"=\": A STATEMENT OF THIS SECTION IS A KEYWORD, \"=\" AND ITS\n"
            "               VALUE (QU=YES;).\n");
  RUNOPT.ERRCODE = 0;
  sta("DI=SHORT;");
  EXPECT_NE(rt::contents(UNIT_LISTING).find("               DI= TAKES FULL OR BRIEF.\n"),
            std::string::npos);
}

TEST_F(StatFacTest, FactorKeywords) {
  const struct {
    const char* body;
    int32_t rotation, factors, target, jmtype, method, errors;
    float eigen;
  } cases[] = {
      {"RO=VARIMAX;", 1, 1, 0, 1, 0, 0, 0.0f},
      {"RO=PP;", 14, 1, 0, 1, 0, 0, 0.0f},
      {"RO=PROMAX;", 0, 1, 0, 1, 0, 1, 0.0f},  // PR is no rotation word
      {"FA=2; EI=1;", 0, 2, 0, 1, 0, 0, 1.0f},
      {"EI=1.5;", 0, 0, 0, 1, 0, 0, 1.5f},  // an eigenvalue criterion keeps FACTORS 0
      {"TA=T3; MA=PAIR; ME=ML;", 0, 1, 2, 3, 3, 1, 0.0f},  // the pairwise matrix is refused
      {"TA=XX; MA=XX; ME=XX;", 0, 1, 0, 1, 0, 3, 0.0f},
      {"LJ=1; PC=ANY;", 0, 1, 0, 1, 0, 0, 0.0f},
      {"XY=1; FA 2;", 0, 1, 0, 1, 0, 2, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    RUNOPT.ERRCODE = 0;
    fac(c.body);
    EXPECT_EQ(FACINF.ROTATION, c.rotation);
    EXPECT_EQ(FACINF.FACTORS, c.factors);
    EXPECT_EQ(FACINF.TARGET, c.target);
    EXPECT_EQ(FACINF.JMTYPE, c.jmtype);
    EXPECT_EQ(FACINF.METHOD, c.method);
    EXPECT_EQ(FACINF.EIGEN, c.eigen);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors);
  }
  EXPECT_EQ(ECHOIO.html_state, 0);
  fac("LS=XX;");
  EXPECT_EQ(ECHOIO.html_state, 1);
  // A target word outside its list is named; so is a keyword without effect.
  RUNOPT.ERRCODE = 0;
  fac("TA=T1; PC=1;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** FACTOR SECTION, RECORD    2: TA=T1;\n"
            "               TA= TAKES NO, T0 OR T3.\n"
            "\n *** NOTE *** FACTOR SECTION, RECORD    2: PC=1;\n"
            "               THIS STATEMENT HAS NO EFFECT (ASK FOR A METHOD WITH METHOD=).\n");
}

// A rotation, extraction or matrix value is read by its first two letters.
// One that is a name of the method it selects is taken silently; one that
// begins with a code but names no method of it runs that method with a
// note naming it (and the method it names, if any); one that begins with no
// code is refused, listing the words taken. The keyword is named as written.
TEST_F(StatFacTest, MethodWordsNameWhatRuns) {
  const struct {
    const char* body;
    int32_t rotation, method, jmtype, errors;
    const char* lines;  // the listing after the statement's heading line
  } cases[] = {
      {"RO=OB;", 13, 0, 1, 0, ""},
      {"ROTATION=OBLISIM;", 13, 0, 1, 0, ""},
      {"RO=GEOMIN;", 9, 0, 1, 0, ""},
      {"RO=LOWERTRIANGULAR;", 12, 0, 1, 0, ""},
      {"ME=ML; MA=CORRELATION;", 0, 3, 1, 0, ""},
      {"MA=COR;", 0, 0, 1, 0, ""},
      {"RO=OBLIMIN;", 13, 0, 1, 0,
       "               OBLIMIN IS NO ROTATION NAME: ITS FIRST TWO LETTERS, OB, ASK FOR\n"
       "               THE OBLISIM ROTATION, WHICH RUNS. (FOR DIRECT OBLIMIN: RO=DO;)\n"},
      {"ROT=QUARTIMIN;", 2, 0, 1, 0,
       "               QUARTIMIN IS NO ROTATION NAME: ITS FIRST TWO LETTERS, QU, ASK FOR\n"
       "               THE QUARTIMAX ROTATION, WHICH RUNS. (FOR DIRECT QUARTIMIN:\n"
       "               ROT=DQ;)\n"},
      {"RO=ORTHOSIM;", 4, 0, 1, 0,
       "               ORTHOSIM IS NO ROTATION NAME: ITS FIRST TWO LETTERS, OR, ASK FOR\n"
       "               THE ORTHOBLIQUE ROTATION, WHICH RUNS. (FOR ORTHOSIM: RO=OS;)\n"},
      {"ME=MLE;", 0, 3, 1, 0,
       "               MLE IS NO EXTRACTION NAME: ITS FIRST TWO LETTERS, ML, ASK FOR THE\n"
       "               MAXIMUM LIKELIHOOD EXTRACTION, WHICH RUNS.\n"},
      {"MA=COVARIANCE;", 0, 0, 1, 0,
       "               COVARIANCE IS NO MATRIX NAME: ITS FIRST TWO LETTERS, CO, ASK FOR\n"
       "               THE CORRELATION MATRIX, WHICH RUNS.\n"},
      {"RO=PROMAX;", 0, 0, 1, 1,
       "               PROMAX IS NO ROTATION OF THIS SECTION. RO= TAKES VA (VARIMAX), QU\n"
       "               (QUARTIMAX), EQ (EQUAMAX), OR (ORTHOBLIQUE), DQ (DIRECT\n"
       "               QUARTIMIN), DO (DIRECT OBLIMIN), OS (ORTHOSIM), BC (BCONCAVE), GE\n"
       "               (GEOMIN), BO (OBLIQUE BIFACTOR), BF (ORTHOGONAL BIFACTOR), LO\n"
       "               (LOWER TRIANGULAR), OB (OBLISIM) OR PP (PRIMARY PRODUCT\n"
       "               FUNCTION-PLANE).\n"},
      {"METHOD=MINRES;", 0, 0, 1, 1,
       "               MINRES IS NO EXTRACTION OF THIS SECTION. METHOD= TAKES LJ (LITTLE\n"
       "               JIFFY), PC (PRINCIPAL COMPONENTS), ML (MAXIMUM LIKELIHOOD), LS\n"
       "               (LEAST SQUARES) OR EF (MINIMUM-TRACE SMOOTHED).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ERRCODE = 0;
    fac(c.body);
    EXPECT_EQ(FACINF.ROTATION, c.rotation);
    EXPECT_EQ(FACINF.METHOD, c.method);
    EXPECT_EQ(FACINF.JMTYPE, c.jmtype);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors);
    const std::string out = rt::contents(UNIT_LISTING);
    if (*c.lines == 0) {
      EXPECT_EQ(out, "");
    } else {
      const std::string head = std::string(c.errors ? "\n *** ERROR ***" : "\n *** NOTE ***") +
                               " FACTOR SECTION, RECORD    2: " + c.body + "\n";
      EXPECT_EQ(out, head + c.lines);
    }
  }
}

// The factors are a model's dimensions: at most 26, so that their slopes
// fit a PATTERN MATRIX row, with every matrix (the parameter layout of a
// run refuses more in any case); the largest int is named as it is.
TEST_F(StatFacTest, FimlFactorsFitThePatternRows) {
  const struct {
    const char* body;
    int32_t errcode;
  } cases[] = {{"MA=FIML; FA=26;", 0},
               {"FA=27; MA=FIML;", 1},
               {"MA=COR; FA=40;", 1},
               {"MA=COR; FA=26;", 0},
               {"FA=2147483647;", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    RUNOPT.ERRCODE = 0;
    fac(c.body);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode);
    EXPECT_EQ(rt::contents(UNIT_LISTING).find("IS OUTSIDE 1 TO 26") != std::string::npos,
              c.errcode > 0);
  }
}

// No stage analyses the pairwise matrix: MA=PAIR is a counted error with its
// reason on the listing (and the window), not a run that quietly does nothing.
TEST_F(StatFacTest, PairwiseMatrixRefused) {
  fac("MA=PAIR; FA=2;");
  EXPECT_EQ(FACINF.JMTYPE, 3);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** THE FACTOR ANALYSIS OF A PAIRWISE MATRIX (MATRIX=PAIR) IS NOT "
            "AVAILABLE.\n");
}

TEST_F(StatFacTest, FimlWithoutFactorsStops) {
  const test::StoredText s = test::store_section("/FACTOR", "MA=FIML; EI=1;");
  try {
    SUBFAC(s.count, s.L(), s.T());
    FAIL() << "no stop";
  } catch (const rt::Stop& st) {
    EXPECT_EQ(st.status, 1);
  }
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n\n YOU MUST SPECIFY NUMBER OF FACTORS WITH FIML FACTOR ANALYSIS\n"
            " PLEASE ADD \"FACTORS = N;\" TO THE COMMAND\n"
            " PROGRAM STOPPED\n");
}

TEST_F(StatFacTest, FactorSettingsListedAtPrintLevel) {
  CTLCOM.print_level = 1;
  fac("FA=2;");
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            " LINE  1 FA=2;\n"
            " EIGEN VALUE=       0.000\n"
            " # OF FACTOR=   2\n"
            " F LOADING=       0.000\n"
            " JMTYPE(COR-FIML-PAIR) =   1\n"
            " ROTATION= 0\n"
            " EXTRATION= 0\n");
}

}  // namespace
}  // namespace pellam
