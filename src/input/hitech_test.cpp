// hitech_test.cpp: the TECHNICAL section and the quadrature grid.
#include "input/hitech.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "input/first_pass_test_support.h"

namespace pellam {
namespace {

class HitechTest : public FirstPassTest {
 protected:
  static void run(const std::string& lines) {
    section("/TECHNICAL\n" + lines + "/END\n");
    HITECH();
  }
};

TEST_F(HitechTest, EmptySectionBuildsDefaultGrid) {
  run("");
  EXPECT_EQ(RUNOPT.NQUAD, 15);
  EXPECT_EQ(RUNOPT.NQWGT, 15);
  EXPECT_EQ(RUNOPT.THRANGE, 4.0);
  EXPECT_EQ(TECOPT.CMETHOD, 2);
  EXPECT_EQ(QUADGR.QNODE[7], 0.0);
  EXPECT_EQ(QUADGR.QNODE[14], 4.0);
  EXPECT_EQ(QUADGR.QNODE[0], -4.0);
  // The normal density at the nodes times the spacing (sum 0.9999859),
  // normalised to sum 1.
  EXPECT_EQ(rt::format("(1PE13.6)", {QUADGR.QWGT[0]}), " 7.647549E-05");
  EXPECT_EQ(rt::format("(1PE13.6)", {QUADGR.QWGT[14]}), " 7.647549E-05");
  EXPECT_EQ(rt::format("(1PE13.6)", {QUADGR.QWGT[7]}), " 2.279702E-01");
  double sum = 0.0;
  for (int i = 0; i < 15; ++i) sum += QUADGR.QWGT[static_cast<std::size_t>(i)];
  EXPECT_NEAR(sum, 1.0, 1e-15);
  // The section ends on the next header, which stays current for the reader.
  EXPECT_EQ(CTLCOM.section_code, SEC_END);
}

TEST_F(HitechTest, QuadratureKeywordSetsRangeAndPoints) {
  run(" Q=(6,31);\n");
  EXPECT_EQ(RUNOPT.THRANGE, 6.0);
  EXPECT_EQ(RUNOPT.NQUAD, 31);
  EXPECT_NEAR(QUADGR.QWGT[15], 0.15957691223046153, 1e-16);
  EXPECT_EQ(QUADGR.QNODE[15], 0.0);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(HitechTest, KeywordsByTheirFirstLetters) {
  const struct {
    const char* line;
    std::function<bool()> ok;
  } kCases[] = {
      {"ITER=100,CRIT=0.0005;", [] { return TECOPT.ITENOR == 100 && TECOPT.CONVCR == 0.0005f; }},
      {"C=1E-4;", [] { return TECOPT.CONVCR == 0.0001f; }},
      {"TOL=0.5;", [] { return TECOPT.TOL == 0.5f; }},
      {"L=Q3;", [] { return TECOPT.LDMETH == 3; }},
      {"LD=PH;", [] { return TECOPT.LDMETH == 2; }},
      {"O=7;", [] { return TECOPT.NEWTON == 7; }},
      {"OPT=BFGS1;", [] { return TECOPT.NEWTON == 1; }},
      {"CM=M1;", [] { return TECOPT.CMETHOD == 1; }},
      {"A=YES,NO;", [] { return TECOPT.ADAPTIVE == 0; }},
      {"ADAPT=YES;", [] { return TECOPT.ADAPTIVE == 1; }},
      {"SE=YES,NO;", [] { return TECOPT.ARBADF == 1; }},
      {"SE=YES;I=50;", [] { return TECOPT.ARBADF == 1 && TECOPT.ITENOR == 50; }},
      {"ST=YES;SU=YES;", [] { return RUNOPT.STATQU == 1 && RUNOPT.STATHS == 1; }},
      {"SL=3;", [] { return RUNOPT.TECSL == 3; }},
      {"G=YES;B=20;", [] { return TECOPT.IGRADN == 1 && TECOPT.ITRELP == 20; }},
      {"D=5;", [] { return CTLCOM.JDIGIT == 5; }},
      {"TR='ABCD';",
       [] { return TECOPT.TRANSLEN == 4 && TECOPT.TRANSFLAG == 1 && FILENM[189].str() == "ABCD"; }},
      {"K='XY';", [] { return FILENM[190].str() == "XY"; }},
  };
  for (const auto& c : kCases) {
    SetUp();
    run(std::string(c.line) + "\n");
    EXPECT_TRUE(c.ok()) << c.line;
    EXPECT_EQ(RUNOPT.ERRCODE, 0) << c.line;
  }
}

TEST_F(HitechTest, ResetsAtEverySection) {
  TECOPT.ARBADF = 1;
  TECOPT.CMETHOD = 3;
  TECOPT.LDMETH = 2;
  TECOPT.ITENOR = 77;
  run("");
  EXPECT_EQ(TECOPT.ARBADF, 0);
  EXPECT_EQ(TECOPT.CMETHOD, 2);
  EXPECT_EQ(TECOPT.LDMETH, 0);
  EXPECT_EQ(TECOPT.ITENOR, 77);  // kept
}

TEST_F(HitechTest, ErrorsAreCounted) {
  const struct {
    const char* line;
    int messages_1, messages_2;  // "NOT FOLLOWED", "INVALID KEYWORD"
    const char* other;
  } kCases[] = {
      // An unknown keyword's value is passed over with it, not read as a
      // keyword of its own (X=500; drew a second error on 500;).
      {"X=5;", 0, 1, nullptr},
      {"X=500;", 0, 1, nullptr},
      // Text without "=" is an error wherever it stands on the record.
      {"ITER 5", 1, 0, nullptr},
      {"IT", 1, 0, nullptr},
      {"ITER=5;SE", 1, 0, nullptr},
      // A comma inside one number; one before a keyword ends a statement.
      {"ITER=7,5;", 0, 0, "ERROR: 7,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA."},
      {"D=3,5;", 0, 0, "ERROR: 3,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA."},
      {"C=1,5;", 0, 0, "ERROR: C=1,5 IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA."},
      {"TOL=0.99999999999;", 0, 0, "ERROR: TOL=0.99999999999 IS 1 IN SINGLE PRECISION"},
      {"Q=(1E-46,15);", 0, 0, "ERROR: Q=(1E-46 IS TOO SMALL A RANGE"},
      {"Q=(4,15", 0, 0, "ERROR: Q= TAKES (RANGE,POINTS), SUCH AS (4,15)."},
      {"Q=(4,1,5);", 0, 0, "ERROR: Q= TAKES (RANGE,POINTS), SUCH AS (4,15)."},
      {"ITER;", 1, 0, nullptr},
      {"T=1;", 0, 0, "FRACTION"},
      {"I=-3;", 0, 0, "NON-NEGATIVE"},
      {"Q=(4,200);", 0, 0, "MAY NOT EXCEED 150"},
      {"Q=(4,1);", 0, 0, "MUST BE AT LEAST 2"},
      {"D=12;", 0, 0, "NUMBER OF DIGITS (D) MAY NOT EXCEED 9"},
      // A word outside the keyword's list would leave the setting as it was.
      {"LD=XX;", 0, 0, "ERROR: LD= TAKES CH, PH OR Q3."},
      {"O=0;", 0, 0, "ERROR: O= TAKES A WORD THAT ENDS IN A DIGIT (1, 2, 3 OR 7)."},
      {"CM=1;", 0, 0, "ERROR: CM= TAKES A WORD WHOSE SECOND CHARACTER IS 1, 2 OR 3."},
      {"SE=MAYBE;", 0, 0, "ERROR: SE= TAKES YES OR NO."},
      {"ADAPTIVE=1;", 0, 0, "ERROR: ADAPTIVE= TAKES YES OR NO."},
      {"G=1;", 0, 0, "ERROR: G= TAKES YES OR NO."},
      // A value without its parentheses is no grid; it was passed over
      // (the default grid kept) when it ended its record.
      {"Q=20;", 0, 0, "ERROR: Q= TAKES (RANGE,POINTS), SUCH AS (4,15)."},
      {"QUADRATURE=200;", 0, 0, "ERROR: QUADRATURE= TAKES (RANGE,POINTS), SUCH AS (4,15)."},
      // A whole number beyond int, and a burn-in whose chain would pass
      // it, are refused by name (the first two were taken as 0).
      {"ITER=1E10;", 0, 0, "ERROR: A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS"},
      {"Q=(4,1E10);", 0, 0, "ERROR: A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS"},
      {"B=2147483000;", 0, 0,
       "          ERROR: THE BURN-IN 2147483000 IS ABOVE 2147482647: THE CHAIN (THE\n"
       "                 BURN-IN AND 1000 ITERATIONS MORE) HOLDS AT MOST 2147483647\n"
       "                 ITERATIONS.\n"},
      // A statement after QUADRATURE is named with the rule, and read.
      {"Q=(5,21);ITER=77;", 0, 0,
       "          ERROR: THE TECHNICAL SECTION TAKES QUADRATURE AS THE LAST STATEMENT OF ITS\n"
       "                 RECORD: Q=(5,21); IS FOLLOWED BY ITER=77; PUT QUADRATURE LAST,\n"
       "                 OR ON A RECORD OF ITS OWN.\n"},
  };
  for (const auto& c : kCases) {
    SetUp();
    run(std::string(c.line) + "\n");
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << c.line;
    EXPECT_EQ(count_in_listing("NOT FOLLOWED BY"), c.messages_1) << c.line;
    EXPECT_EQ(count_in_listing("INVALID KEYWORD"), c.messages_2) << c.line;
    if (c.other != nullptr) {
      EXPECT_TRUE(listing_has(c.other)) << c.line << "\n" << listing();
    }
  }
  EXPECT_EQ(RUNOPT.NQUAD, 21);
  EXPECT_EQ(TECOPT.ITENOR, 77);
  // Refused values leave the earlier settings and the grid sound.
  SetUp();
  run("Q=(4,200);D=12;\n");
  EXPECT_EQ(RUNOPT.NQUAD, 15);
  EXPECT_EQ(CTLCOM.JDIGIT, 3);
}

// The real numbers of the section are read by the rule of every real
// number: one number and nothing else, in its keyword's range (single
// precision for the criteria, which must not round to 0 there; a grid
// whose end points carry weight). A refused value names the keyword and
// the range, and the setting keeps its value.
TEST_F(HitechTest, RealNumbersByOneRuleAndRange) {
  const struct {
    const char* line;
    const char* message;  // nullptr: taken
  } kCases[] = {
      {"C=1E-46;", "ERROR: C=1E-46 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT ROUNDS"},
      {"C=7E-46;", "ERROR: C=7E-46 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT ROUNDS"},
      {"C=7.1E-46;", nullptr},
      {"C=3.4028235E38;", nullptr},
      {"C=3.40282347E38;", nullptr},
      {"C=3.40282356779733661637539395458142568447E38;", nullptr},
      {"C=3.40282356779733661637539395458142568448E38;", "IS NOT A FINITE\n"},
      {"C=3.4028236E38;", "ERROR: C=3.4028236E38 IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT"},
      {"CONV=1E400;", "ERROR: CONV=1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT ROUNDS"},
      {"C=1E39;", "C=1E39 IS NOT A FINITE NUMBER OF SINGLE PRECISION"},
      {"C=1.5E;", "ERROR: C=1.5E IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3."},
      {"C=1.5-2;", "ERROR: C=1.5-2 IS NOT ONE NUMBER"},
      {"C=--1;", "ERROR: C=--1 IS NOT ONE NUMBER"},
      {"C=1.5.3;", "ERROR: C=1.5.3 IS NOT ONE NUMBER"},
      {"C=;", "ERROR: C= GIVES NO NUMBER."},
      {"C=0;", "A POSITIVE NUMBER WAS EXPECTED"},
      {"TOL=2;", "A FRACTION BETWEEN ZERO AND ONE WAS EXPECTED"},
      {"TOL=1E10;", "A FRACTION BETWEEN ZERO AND ONE WAS EXPECTED"},
      {"TOL=1E38;", "A FRACTION BETWEEN ZERO AND ONE WAS EXPECTED"},
      {"TOL=1E400;", "A FRACTION BETWEEN ZERO AND ONE WAS EXPECTED"},
      {"TOL=1E-50;", "ERROR: TOL=1E-50 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT:"},
      {"TOL=0.5E;", "ERROR: TOL=0.5E IS NOT ONE NUMBER"},
      {"Q=(1E300,15);", "ERROR: Q=(1E300 IS OUTSIDE ITS RANGE: THE RANGE OF Q LIES ABOVE 0 TO"},
      {"Q=(1E10,15);", "ERROR: Q=(1E10 IS OUTSIDE ITS RANGE"},
      {"QUAD=(38,15);", "ERROR: QUAD=(38 IS OUTSIDE ITS RANGE: THE RANGE OF QUAD LIES ABOVE 0 TO\n"
                          "                 37.\n"},
      {"Q=(4E,15);", "ERROR: Q=(4E IS NOT ONE NUMBER"},
      {"Q=(-4,15);", "A POSITIVE NUMBER WAS EXPECTED"},
      {"C=1E-40;", nullptr},
      {"C=3.4E38;", nullptr},
      {"TOL=0.999;", nullptr},
      {"Q=(37,15);", nullptr},
      {"Q=(.5,15);", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    SetUp();
    run(std::string(c.line) + "\n");
    if (c.message == nullptr) {
      EXPECT_EQ(RUNOPT.ERRCODE, 0) << listing();
      EXPECT_TRUE(TECOPT.CONVCR_GIVEN || TECOPT.TOL_GIVEN || RUNOPT.THRANGE != 4.0);
      continue;
    }
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_TRUE(listing_has(c.message)) << listing();
    EXPECT_FALSE(TECOPT.CONVCR_GIVEN);
    EXPECT_FALSE(TECOPT.TOL_GIVEN);
    EXPECT_EQ(RUNOPT.THRANGE, 4.0);
  }
  // A number below the midpoint of the largest single and 2^128 is that
  // single, however near the midpoint (its nearest double is the
  // midpoint, which a second rounding would take to infinity); 7.1E-46 is
  // the smallest single above 0.
  for (const char* line : {"C=3.4028235E38;", "C=3.4028235677973366E38;",
                           "C=3.40282356779733661637539395458142568447E38;"}) {
    SCOPED_TRACE(line);
    SetUp();
    run(std::string(line) + "\n");
    EXPECT_EQ(TECOPT.CONVCR, FLT_MAX);
  }
  SetUp();
  run("C=7.1E-46;\n");
  EXPECT_EQ(TECOPT.CONVCR, std::numeric_limits<float>::denorm_min());
}

TEST_F(HitechTest, QuadratureWithoutCommaStopsTheRun) {
  section("/TECHNICAL\nQ=(4);\n/END\n");
  EXPECT_THROW(HITECH(), rt::Stop);
  EXPECT_TRUE(listing_has("\n QUADRATURE SYNTAX ERROR\n")) << listing();
  EXPECT_EQ(RUNOPT.THRANGE, 4.0);
}

TEST_F(HitechTest, DiagnosisLinesAtPrintLevelTwo) {
  CTLCOM.print_level = 2;
  run("I=50;\n");
  EXPECT_TRUE(listing_has(" ITENOR=  50 ITRELP=   0 IGRADN=   0 NEWTON=   0 ARBADF=   0\n"));
  EXPECT_TRUE(listing_has(" TOL=   0.00000 CONVCR=   0.00100\n"));
  SetUp();
  CTLCOM.print_level = 3;
  run("I=50;\n");
  EXPECT_FALSE(listing_has("ITENOR="));
}

TEST_F(HitechTest, DefaultGridOnlyWhenNoneWasBuilt) {
  EXPECT_TRUE(build_default_grid());
  EXPECT_EQ(RUNOPT.NQUAD, 15);
  EXPECT_EQ(QUADGR.QNODE[7], 0.0);
  RUNOPT.NQUAD = 31;
  EXPECT_FALSE(build_default_grid());
  // The builder never writes past the grid's room.
  RUNOPT.NQUAD = 400;
  build_quadrature_grid();
  EXPECT_EQ(RUNOPT.NQUAD, 150);
  RUNOPT.NQUAD = 1;
  build_quadrature_grid();
  EXPECT_EQ(QUADGR.QWGT[0], 1.0);
}

TEST_F(HitechTest, GarbageLinesEndCleanly) {
  const char* kLines[] = {"=;=;=;", "A=", "O=,,,,;", "SE=,", "Q=(", "Q=(,", "K=", "TR=",
                          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                          "A=Y,N,Y,N,Y,N,Y", "O=1,2,3,4,5,6,7,8,9"};
  for (const char* l : kLines) {
    SetUp();
    section("/TECHNICAL\n" + std::string(l) + "\n/END\n");
    try {
      HITECH();
    } catch (const rt::Stop&) {
      continue;  // the quadrature syntax stop
    }
    EXPECT_GE(RUNOPT.NQUAD, 2) << l;
    EXPECT_LE(RUNOPT.NQUAD, 150) << l;
  }
}

}  // namespace
}  // namespace pellam
