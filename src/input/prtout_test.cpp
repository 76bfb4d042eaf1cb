// prtout_test.cpp: the PRINT section.
#include "input/prtout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "input/first_pass_test_support.h"
#include "input/hitech.h"

namespace pellam {
namespace {

// Runs PRTOUT on small PRINT sections and checks the option blocks, the error code and the listing
// text. The blocks are global, so a test that tries several inputs calls SetUp between them.
class PrtoutTest : public FirstPassTest {
 protected:
  // The /END record gives PRTOUT a change of section to stop at.
  static void run(const std::string& lines) {
    section("/PRINT\n" + lines + "/END\n");
    PRTOUT();
  }
};

TEST_F(PrtoutTest, Keywords) {
  // Each case holds a record, its number of errors and a check of the fields it should set or
  // leave alone. Several put a good statement after a faulty one, as in EI=KEEP,CL=YES; to show
  // that the scan goes on.
  const struct {
    const char* line;
    int errors;
    std::function<bool()> ok;
  } kCases[] = {
      {"LE=3;", 0, [] { return CTLCOM.print_level == 3; }},
      {"EI;", 0, [] { return RUNOPT.KEEPKHF == -1; }},
      {"EI=YES;", 0, [] { return RUNOPT.KEEPKHF == -1; }},
      {"EI=NO;", 0, [] { return RUNOPT.KEEPKHF == 0; }},
      {"EI=YES,CL=YES;", 0, [] { return RUNOPT.KEEPKHF == -1 && RUNOPT.STATCO == 1; }},
      {"EI=KEEP,CL=YES;", 1, [] { return RUNOPT.KEEPKHF == 0 && RUNOPT.STATCO == 1; }},
      {"RO='RETEST.DAT';", 0, [] { return RUNOPT.IRTEST == 1 && PRTNAM.str() == "RETEST.DAT"; }},
      {"ROL=YES;", 0, [] { return ROLFLAG == -1 && RUNOPT.IRTEST == 0; }},
      {"CL=YES,FA=NO;", 0, [] { return RUNOPT.STATCO == 1 && RUNOPT.STATFA == 0; }},
      {"WP=XX;", 0, [] { return JWDIFF == 2; }},
      {"DE=2.5;NP=7;", 0, [] { return RUNOPT.THRANGE == 2.5 && RUNOPT.MCSEED == 7; }},
      // The grid's half-width lies above 0 to 37, as TECHNICAL's does: a
      // grid that runs backwards, or wider than it can weigh, is refused.
      {"DE=-2.5;NP=7;", 1, [] { return RUNOPT.THRANGE == 0.0 && RUNOPT.MCSEED == 7; }},
      {"DE=1E300;", 1, [] { return RUNOPT.THRANGE == 0.0; }},
      {"DE=2.5E;", 1, [] { return RUNOPT.THRANGE == 0.0; }},
      {"TA=NP;FM=BG;KO=YES;FI=ALL;", 0,
       [] { return CTLCOM.TACODE == 2 && FMFLAG == 1 && KOFLAG == 1 && TECOPT.FIFLAG == 1; }},
      {"ZZ=1;", 1, [] { return true; }},
      {"CL;", 1, [] { return true; }},
      {"CL=MAYBE;", 1, [] { return RUNOPT.STATCO == 0; }},
      {"QU=1;", 1, [] { return RUNOPT.STATQU == 0; }},
  };
  for (const auto& c : kCases) {
    // Needed for each case: PRTOUT does not clear IRTEST, so the RO case would otherwise make the
    // ROL case, which wants 0, fail.
    SetUp();
    run(std::string(c.line) + "\n");
    EXPECT_TRUE(c.ok()) << c.line;
    // ERRCODE is compared only with 0 or 1, so the errors column works as a yes or no here.
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors > 0 ? 1 : 0) << c.line;
  }
  SetUp();
  run("DE=1E300;\n");
  EXPECT_TRUE(listing_has(
      "          ERROR: DE=1E300 IS OUTSIDE ITS RANGE: THE RANGE OF DE LIES ABOVE 0 TO\n"
      "                 37.\n"))
      << listing();
  SetUp();
  run("ZZ=1;\n");
  EXPECT_TRUE(listing_has("          ERROR: INVALID KEYWORD FOUND, CHECK THE FIRST THREE CHARACTERS\n"));
  SetUp();
  // The message names the keyword as written, not its two letters. The record is number 2 because
  // the header is 1, and its 22 characters are filled with 58 blanks to the 80 of the echo.
  run("CLASSICAL=MAYBE;TA=NP;\n");
  EXPECT_TRUE(listing_has("     2  CLASSICAL=MAYBE;TA=NP;" + std::string(58, ' ') +
                          "\n"
                          "          ERROR: CLASSICAL= TAKES YES OR NO.\n"
                          "          NOTE: TA= HAS NO EFFECT.\n"))
      << listing();
}

// The second RO= meets IRTEST 1 from the first record, so PRTNAM keeps A.R.
TEST_F(PrtoutTest, SecondRetestOnlyNotesAndLaterPrintResetsDigits) {
  run("RO='A.R';\nRO='X';\n");
  EXPECT_EQ(PRTNAM.str(), "A.R");
  EXPECT_TRUE(listing_has(" *** NOTE *** THE RETEST OPTION IS ALREADY ACTIVE.\n"));
  // A PRINT section after a TECHNICAL section with D=5 leaves JDIGIT 3.
  SetUp();
  rt::set_contents(UNIT_MODEL, "/TECHNICAL\nD=5;\n/PRINT\nLE=0;\n/END\n");
  // Reads the TECHNICAL header, as the reader would before calling a parser. HITECH then stops at
  // the PRINT header, so PRTOUT can follow without another READIN.
  READIN();
  HITECH();
  EXPECT_EQ(CTLCOM.JDIGIT, 5);
  PRTOUT();
  EXPECT_EQ(CTLCOM.JDIGIT, 3);
}

// The level comes from the section being read, and JDIGIT shows the 3 that the first group's reset
// put there.
TEST_F(PrtoutTest, DiagnosisAtLevelTwo) {
  run("LE=2;\n");
  EXPECT_TRUE(listing_has(" JPARA= 0 JPROUT= 0 JPRCOV= 0 JPRCOR= 0\n JDIGIT= 3"));
}

}  // namespace
}  // namespace pellam
