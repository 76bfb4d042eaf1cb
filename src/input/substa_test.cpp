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
    reset_substa_saved();
    reset_subfac_saved();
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
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(SUBSTA_SAVED.NERR, 3);
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_EQ(out,
            "\n *** ERROR IN SPECIFICATION SECTION\n"
            "          CO=MAYBE;\n"
            "          (RECORD    2 OF THE MODEL FILE)\n"
            "               ERROR: UNDEFINED SUBKEYWORD IN \"MATRIX\" SECTION\n"
            "          XY=YES;\n"
            "          (RECORD    2 OF THE MODEL FILE)\n"
            "               ERROR: UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS\n"
            "          FAYES;\n"
            "          (RECORD    2 OF THE MODEL FILE)\n"
            "               ERROR: \"=\" NOT FOUND AFTER A KEYWORD\n");
}

TEST_F(StatFacTest, FactorKeywords) {
  const struct {
    const char* body;
    int32_t rotation, factors, target, jmtype, method, nerr;
    float eigen;
  } cases[] = {
      {"RO=VARIMAX;", 1, 1, 0, 1, 0, 0, 0.0f},
      {"RO=PP;", 14, 1, 0, 1, 0, 0, 0.0f},
      {"RO=PROMAX;", 0, 1, 0, 1, 0, 1, 0.0f},  // PR is no rotation word
      {"FA=2; EI=1;", 0, 2, 0, 1, 0, 0, 1.0f},
      {"EI=1.5;", 0, 0, 0, 1, 0, 0, 1.5f},  // an eigenvalue criterion keeps FACTORS 0
      {"TA=T3; MA=PAIR; ME=ML;", 0, 1, 2, 3, 3, 0, 0.0f},
      {"TA=XX; MA=XX; ME=XX;", 0, 1, 0, 1, 0, 2, 0.0f},
      {"LJ=1; PC=ANY;", 0, 1, 0, 1, 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    reset_subfac_saved();
    RUNOPT.ERRCODE = 0;
    fac(c.body);
    EXPECT_EQ(FACINF.ROTATION, c.rotation);
    EXPECT_EQ(FACINF.FACTORS, c.factors);
    EXPECT_EQ(FACINF.TARGET, c.target);
    EXPECT_EQ(FACINF.JMTYPE, c.jmtype);
    EXPECT_EQ(FACINF.METHOD, c.method);
    EXPECT_EQ(FACINF.EIGEN, c.eigen);
    EXPECT_EQ(SUBFAC_SAVED.NERR, c.nerr);
    // The pairwise matrix is refused after the statements (PairwiseMatrixRefused).
    EXPECT_EQ(RUNOPT.ERRCODE, c.nerr > 0 || c.jmtype == 3 ? 1 : 0);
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
            "               TARGET= TAKES NO, T0 OR T3.\n"
            "\n *** NOTE *** FACTOR SECTION, RECORD    2: PC=1;\n"
            "               THIS STATEMENT HAS NO EFFECT (ASK FOR A METHOD WITH METHOD=).\n");
}

// With the FIML matrix the factors are a model's dimensions: at most 26, so
// that their slopes fit a PATTERN MATRIX row. Other matrices have no limit.
TEST_F(StatFacTest, FimlFactorsFitThePatternRows) {
  const struct {
    const char* body;
    int32_t errcode;
  } cases[] = {{"MA=FIML; FA=26;", 0}, {"FA=27; MA=FIML;", 1}, {"MA=COR; FA=40;", 0}};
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
