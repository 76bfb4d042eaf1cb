// submod_test.cpp: the MODEL section parser: keywords, covariate lists,
// item lists and slope layouts, multilevel equations, end steps.
#include "input/submod.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/mleqn.h"
#include "input/patfil.h"
#include "input/readin.h"
#include "input/section_test_support.h"
#include "input/subvar.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class SubmodTest : public ::testing::Test {
 protected:
  std::vector<char> lab;

  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    reset_readin_saved();
    reset_submod_saved();
    labels({"V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8"});
  }
  void TearDown() override { rt::close(UNIT_LISTING); }

  // Variables with these labels, all of them analysed items.
  void labels(std::initializer_list<std::string> names) {
    lab = test::label_table(names);
    test::analysed_items(int32_t(names.size()));
  }
  void run(const std::string& body) {
    const test::StoredText s = test::store_section("/MODEL", body);
    SUBMOD(s.count, s.L(), s.T(), lab);
  }
  static int32_t code(int32_t row, int32_t slot) { return PATTERN_MATRIX.at(row, slot); }
  static int32_t jptype(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }
  static int32_t jitemc(int32_t j) { return ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; }
};

TEST_F(SubmodTest, Keywords) {
  run("PA=2PL,NORMAL; ESTIMATE=MCEM; TR=EAP; DS=YES; TO=NO; TF=NO; RO=OBLIMIN;\n"
      "SE=77; BS=3; CL=4; LC=YES; DE=3.5; BU=100; WEIGHT=XYZ; BI=ALL;");
  EXPECT_EQ(RUNOPT.JNPARA, 2);
  EXPECT_EQ(PARVAL.DSCALE, 1.0);
  EXPECT_EQ(RUNOPT.ESTIMATE, 2);
  EXPECT_EQ(RUNOPT.LTRAIT, 2);
  EXPECT_EQ(RUNOPT.ATTACH, 1);
  EXPECT_EQ(RUNOPT.PERSONS, 0);
  EXPECT_EQ(RUNOPT.CURVFIT, 0);
  EXPECT_EQ(FACINF.ROTATION, 13);
  EXPECT_EQ(RUNOPT.MCSEED, 77);
  EXPECT_EQ(MLRCOM.BSP, 3);
  EXPECT_EQ(RUNOPT.NCLASS, 4);
  EXPECT_EQ(RUNOPT.LCTOGROUPS, 1);
  EXPECT_EQ(RUNOPT.THRANGE, 3.5);
  EXPECT_EQ(TECOPT.ITRELP, 100);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  const struct {
    const char* body;
    int32_t estimate, jnpara;
    double dscale;
  } cases[] = {
      {"ESTIMATE=MCMC;", 3, 2, 1.0}, {"ESTIMATE=MOKKEN;", 4, 2, 1.0},   {"EST=LATENT;", 5, 2, 1.0},
      {"PA=3PL;", 0, 3, 1.0},        {"PA=RASCH,LOGISTIC;", 0, 4, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    run(std::string(c.body) + "BI=ALL;");
    EXPECT_EQ(RUNOPT.ESTIMATE, c.estimate);
    EXPECT_EQ(RUNOPT.JNPARA, c.jnpara);
    EXPECT_EQ(PARVAL.DSCALE, c.dscale);
  }
}

// The normal metric would head logistic estimates "NORMAL OGIVE MODEL": it is
// refused with a note, the parameter type still counts and the metric stays
// logistic.
TEST_F(SubmodTest, NormalMetricRefusedWithNote) {
  const std::string note =
      "\n    THE NORMAL METRIC IS NOT AVAILABLE: THE ESTIMATES ARE THOSE OF THE LOGISTIC MODEL.\n";
  run("PA=2PL,NORMAL;BI=ALL;");
  EXPECT_EQ(PARVAL.DSCALE, 1.0);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(rt::contents(UNIT_LISTING), note);
  EXPECT_EQ(RUNOPT.JNPARA, 2);
  run("PA=2PL,LOGISTIC; BI=ALL;");
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

// A statement the section cannot take would leave a setting as it was, and
// the run would fit another model than the one written (or none): a word
// outside its keyword's list, ESTIMATE with another third letter, and a
// statement that is neither a keyword nor a factor list are counted errors
// that name the statement. Each leaves the setting as it was.
TEST_F(SubmodTest, StatementsOutsideTheLanguageAreErrors) {
  const struct {
    const char* body;
    const char* why;
  } cases[] = {
      {"ESTIMATE=MC;", "ESTIMATE= TAKES MML, MCEM, MCMC, MOKKEN OR LATENT."},
      {"ESTIMATE=NONE;", "ESTIMATE= TAKES MML, MCEM, MCMC, MOKKEN OR LATENT."},
      {"ESIMATE=MML;", "THE KEYWORD ESTIMATE IS WRITTEN WITH T AS ITS THIRD LETTER"},
      {"ES=MML;", "THE KEYWORD ESTIMATE IS WRITTEN WITH T AS ITS THIRD LETTER"},
      {"PARAMETER=3LP;", "PARAMETER= TAKES 1PL, 2PL, 3PL OR RASCH"},
      {"PA=2PL,OGIVE;", "THE METRIC AFTER THE COMMA IS NORMAL OR LOGISTIC."},
      {"TRAIT=EXPECTED;", "TRAIT= TAKES ML, EAP, MAP OR MC."},
      {"ROTATION=PROMAX;", "PROMAX IS NO ROTATION OF THIS SECTION. ROTATION= TAKES VA\n"},
      {"HOSHINO=1;", "HOSHINO= TAKES YES OR NO."},
      {"DSAVE=Y;", "DSAVE= TAKES YES OR NO."},
      {"KDF=ON;", "KDF= TAKES YES OR NO."},
      {"TOUTPUT=ALL;", "TOUTPUT= TAKES YES OR NO."},
      {"TFILL=0;", "TFILL= TAKES YES OR NO."},
      {"LCTOGROUPS=TRUE;", "LCTOGROUPS= TAKES YES OR NO."},
      {"EATIMATE=MML;",
       "EATIMATE IS NOT A KEYWORD OF THIS SECTION; THE NEAREST IS\n               ESTIMATE. ITS"},
      {"BRUN=1000;", "BRUN IS NOT A KEYWORD OF THIS SECTION; THE NEAREST IS BURN. ITS\n"},
      {"BELIEF=1;", "BELIEF IS NOT A KEYWORD OF THIS SECTION. ITS KEYWORDS, EACH KNOWN"},
      {"B1=G10+U1;", "IS A LEVEL-2 EQUATION OF A MULTILEVEL MODEL, BUT NO TH STATEMENT CAME"},
      {"V1,V2;", "AND IT IS NO FACTOR LIST (ITEM1-ITEM4 ON F1;)."},
      {"V1ONX2;", "A FACTOR LIST ENDS WITH ON F AND THE FACTOR'S NUMBER (ON F1)."},
      // The grid's half-width, read by the rule of every real number.
      {"DELTA=1E300;", "DELTA=1E300 IS OUTSIDE ITS RANGE: THE RANGE OF DELTA LIES ABOVE 0"},
      {"DE=-4;", "DE=-4 IS OUTSIDE ITS RANGE"},
      {"DE=4-1;", "DE=4-1 IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    SetUp();
    run("ESTIMATE=MML; PA=2PL; TR=ML; RO=VA; HO=NO;\nDS=NO; TO=NO; TF=YES; LC=NO; BI=ALL;\n" +
        std::string(c.body));
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_NE(
        out.find("\n *** ERROR *** MODEL SECTION, RECORD    4: " + std::string(c.body) + "\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
    EXPECT_EQ(RUNOPT.ESTIMATE, 1);
    EXPECT_EQ(RUNOPT.JNPARA, 2);
    EXPECT_EQ(RUNOPT.LTRAIT, 1);
    EXPECT_EQ(FACINF.ROTATION, 1);
    EXPECT_EQ(RUNOPT.CORRSE + RUNOPT.ATTACH + RUNOPT.PERSONS + RUNOPT.LCTOGROUPS, 0);
    EXPECT_EQ(RUNOPT.CURVFIT, 1);
  }
  // An analysis that names no item (none given), and a group covariate
  // written as a range (a covariate list has none): one error each.
  for (const auto& [body, why] :
       {std::pair{"ESTIMATE=MML;",
                  " *** ERROR *** THE MODEL SECTION NAMES NO ITEM: NAME THEM IN A FAMILY LIST\n"},
        std::pair{"ESTIMATE=MML; GC=V1-V8;",
                  "GROUP COVARIATE V1-V8 IS NOT AMONG THE VARIABLES USED. A\n"
                  "               COVARIATE LIST HAS NO RANGES: NAME EACH COVARIATE.\n"}}) {
    SCOPED_TRACE(body);
    SetUp();
    run(body);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_NE(rt::contents(UNIT_LISTING).find(why), std::string::npos)
        << rt::contents(UNIT_LISTING);
  }
  // Statements without effect are named in a note.
  SetUp();
  run("WEIGHT=1; DELTA=3; BI=ALL;");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** NOTE *** MODEL SECTION, RECORD    2: WEIGHT=1;\n"
            "               THIS STATEMENT HAS NO EFFECT.\n"
            "\n *** NOTE *** MODEL SECTION, RECORD    2: DELTA=3;\n"
            "               THIS STATEMENT HAS NO EFFECT: THE TECHNICAL SECTION SETS THE GRID.\n");
}

TEST_F(SubmodTest, KeywordWithoutEqualsAndTooManyKnots) {
  run("WEIGHT XYZ; KN=51; BI=ALL;");
  EXPECT_EQ(MLRCOM.KNOTS, 5);
  EXPECT_EQ(RUNOPT.ERRCODE, 2);  // SUBERR sets 1, the knot count adds 1
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR IN MODEL SECTION\n"
            "          WEIGHTXYZ;\n"
            "          (RECORD    2 OF THE MODEL FILE)\n"
            "               ERROR: \"=\" NOT FOUND AFTER A KEYWORD\n"
            "                      AN ITEM LIST MAY NOT BEGIN WITH A NAME WHOSE FIRST TWO\n"
            "                      LETTERS ARE A KEYWORD; NAME ANOTHER ITEM OF THE LIST FIRST.\n"
            "\n *** ERROR *** MODEL SECTION, RECORD    2: KN=51;\n"
            " NUMBER OF KNOTS EXCEEDS 50, ABORTED\n");
  RUNOPT.ERRCODE = 0;
  run("KN=50; BI=ALL;");
  EXPECT_EQ(MLRCOM.KNOTS, 50);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

// Statements that are not what they look like. An item list beginning
// with B is an item list (a level-2 equation has B, a digit and "="), also
// before any TH statement; a list that is no factor list is named. An item
// list beginning with a keyword's two letters is a keyword without "=": the
// error says how to write the list.
TEST_F(SubmodTest, ItemListsTakenForOtherStatements) {
  labels({"BENEFIT", "COST", "COMFORT", "WORK"});
  run("BI=ALL; BENEFIT-COSTONF1; WORK,COMFORT ON F2;");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(FACINF.FACTORS, 2);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  run("BI=ALL; BENEFIT,COST;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(
      rt::contents(UNIT_LISTING),
      "\n *** ERROR *** MODEL SECTION, RECORD    2: BENEFIT,COST;\n"
      "               IS NO STATEMENT OF THIS SECTION: ITS FIRST TWO LETTERS ARE NO KEYWORD,\n"
      "               AND IT IS NO FACTOR LIST (ITEM1-ITEM4 ON F1;).\n");
  // After a TH statement a level-2 equation is read, silently.
  RUNOPT.ERRCODE = 0;
  run("BI=ALL; THETA=B0+D1; B0=G00+U0;");
  EXPECT_EQ(MLRCOM.MLNRAND, 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING).find("NOTE"), std::string::npos);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  run("BI=ALL; COMFORT,WORK;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find("          COMFORT,WORK;\n"
                      "          (RECORD    2 OF THE MODEL FILE)\n"
                      "               ERROR: \"=\" NOT FOUND AFTER A KEYWORD\n"
                      "                      AN ITEM LIST MAY NOT BEGIN WITH A NAME WHOSE FIRST "
                      "TWO\n"),
            std::string::npos)
      << rt::contents(UNIT_LISTING);
}

TEST_F(SubmodTest, BsplineDegreeTwoOrThree) {
  const struct {
    const char* body;
    int32_t bsp, errors;
  } cases[] = {
      {"BS=2;", 2, 0}, {"BSPLINE=3;", 3, 0},      {"BSPLINE=1;", 0, 1},
      {"BS=4;", 0, 1}, {"BS=3;BSPLINE=0;", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    TearDown();
    SetUp();
    run(std::string(c.body) + "BI=ALL;");
    EXPECT_EQ(MLRCOM.BSP, c.bsp);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors);
    EXPECT_EQ(rt::contents(UNIT_LISTING).find(" DEGREE OF BSPLINE SHOULD BE 2 OR 3, NOT") !=
                  std::string::npos,
              c.errors == 1);
  }
  // An error, tagged so, under the statement and its record.
  TearDown();
  SetUp();
  run("BS=4; BI=ALL;");
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** MODEL SECTION, RECORD    2: BS=4;\n"
            " DEGREE OF BSPLINE SHOULD BE 2 OR 3, NOT          4, ABORTED\n");
}

TEST_F(SubmodTest, AllItemsOfOneFamily) {
  run("PA=1PL; BI=ALL;");
  for (int32_t j = 1; j <= 8; ++j) EXPECT_EQ(jptype(j), 11);
  EXPECT_EQ(DATDES.IVB, 8);
  run("ESTIMATE=MOKKEN; GR=ALL;");
  for (int32_t j = 1; j <= 8; ++j) EXPECT_EQ(jptype(j), 6);
}

TEST_F(SubmodTest, ExploratoryTriangle) {
  labels({"V1", "V2", "V3", "V4"});
  run("FA=2; BI=ALL;");
  EXPECT_EQ(FACINF.FACTORS, 2);
  const int32_t want[4][2] = {{1, 0}, {2, 5}, {3, 6}, {4, 7}};
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(code(j, 5), want[j - 1][0]) << j;
    EXPECT_EQ(code(j, 6), want[j - 1][1]) << j;
  }
  EXPECT_EQ(PATTERN_MATRIX.RPATMX[0], -1);
  EXPECT_EQ(PATTERN_MATRIX.RPATMX[1], 0);
  EXPECT_EQ(PATTERN_MATRIX.RPATMX[2], -1);
}

TEST_F(SubmodTest, FactorListMarksItsSlopeSlot) {
  run("PA=2PL; BI=ALL; V1,V2,V5-V8ONF2;");
  EXPECT_EQ(FACINF.FACTORS, 2);
  EXPECT_NE(SUBMOD_SAVED.JTYPE, 0);
  // Confirmatory numbering of the marked slope slot of factor 2 (slot 6).
  const int32_t want[8] = {1, 2, 0, 0, 3, 4, 5, 6};
  for (int32_t j = 1; j <= 8; ++j) {
    EXPECT_EQ(code(j, 6), want[j - 1]) << j;
    EXPECT_EQ(code(j, 5), 0) << j;
    EXPECT_EQ(jptype(j), 12) << j;
  }
}

TEST_F(SubmodTest, ConfirmatoryRaschAndOnePlSlopes) {
  run("PA=RASCH; BI=ALL; V1-V4ONF1; V5-V8ONF2;");
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(code(j, 5), -1);
  for (int32_t j = 5; j <= 8; ++j) EXPECT_EQ(code(j, 6), -1);
  reset_model_records();
  run("PA=1PL; BI=ALL; V1-V4ONF1; V5-V8ONF2;");
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(code(j, 5), 1);  // one common slope
  for (int32_t j = 5; j <= 8; ++j) EXPECT_EQ(code(j, 6), 1);
}

TEST_F(SubmodTest, FamilyListsAndCategories) {
  labels({"ITEM1", "ITEM2", "ITEM3", "ITEM4"});
  run("GR=ITEM1(5),ITEM2,ITEM3; BI=ITEM4;");
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(jptype(j), 4);
    EXPECT_EQ(jitemc(j), 5);
    EXPECT_EQ(code(j, 3), PENDING_FREE);
  }
  EXPECT_EQ(jptype(4), 10);  // dichotomous, JNPARA 0
  EXPECT_EQ(SUBMOD_SAVED.JTYPE, 2);

  reset_model_records();
  run("GR=ITEM1-ITEM3(5);");
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(jptype(j), 4);
    EXPECT_EQ(jitemc(j), 0);  // the count is taken from the first label
  }
  // Item 4 is not used by the model: it leaves the item list.
  EXPECT_EQ(jptype(4), -1);
  EXPECT_EQ(VARCODE.VARCODE[3], 0);
}

// A list naming no variable, a backward range, A-B-C, a "(" without its
// digit, ON F0: each one error naming the statement and its record.
TEST_F(SubmodTest, FaultyListNamesItsRecord) {
  labels({"ITEM1", "ITEM2", "ITEM3"});
  const struct {
    const char* body;
    const char* why;
  } cases[] = {
      {"BI=ITEM1-ITEM9;", "THE ITEM RANGE ITEM1-ITEM9 NAMES ITEM9, WHICH IS NO VARIABLE IN\n"
                          "               USE.\n"},
      {"BI=ITEM3-ITEM1;", "THE ITEM RANGE ITEM3-ITEM1 RUNS BACKWARDS: ITEM3 COMES AFTER\n"},
      {"BI=ITEM1-ITEM2-ITEM3;",
       "ITEM1-ITEM2-ITEM3 IS NO RANGE: A RANGE IS TWO NAMES, THE FIRST\n"
       "               AND THE LAST ITEM (ITEM1-ITEM5).\n"},
      {"BI=ITEM1,ITEM1-ITEM2-ITEM3,ITEM2;", "ITEM1-ITEM2-ITEM3 IS NO RANGE:"},
      {"GR=(X)ITEM1;", "THE NUMBER OF CATEGORIES AFTER \"(\" MUST BE ONE DIGIT"},
      {"BI=ALL; ITEM1-ITEM2ONF0;", "THE FACTOR NUMBER 0 OF THE ITEM LIST IS OUTSIDE 1 TO 26."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    TearDown();
    SetUp();
    labels({"ITEM1", "ITEM2", "ITEM3"});
    const test::StoredText s = test::store_section("/MODEL", c.body);
    SUBMOD(s.count, s.L(), s.T(), lab);
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << out;
    EXPECT_NE(out.find(" *** ERROR *** MODEL SECTION, RECORD    2: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
    // One message: one heading.
    EXPECT_EQ(out.find("*** ERROR ***"), out.rfind("*** ERROR ***")) << out;
  }
  // The entries before and after an A-B-C are applied.
  TearDown();
  SetUp();
  labels({"ITEM1", "ITEM2", "ITEM3"});
  const test::StoredText s = test::store_section("/MODEL", "BI=ITEM1,ITEM1-ITEM2-ITEM3,ITEM2;");
  SUBMOD(s.count, s.L(), s.T(), lab);
  EXPECT_GE(jptype(1), 1);
  EXPECT_GE(jptype(2), 1);
  EXPECT_EQ(VARCODE.VARCODE[2], 0);  // ITEM3 is no item of the model
}

TEST_F(SubmodTest, FaultyListsAreCountedErrors) {
  const struct {
    const char* body;
    int32_t factors;
  } cases[] = {
      {"FA=27; BI=ALL;", 1},
      {"BI=ALL; V1-V3ONF27;", 1},
      {"BI=ALL; V1-V3ONF0;", 1},
      {"BI=V1(X);", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    RUNOPT.ERRCODE = 0;
    run(c.body);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_EQ(FACINF.FACTORS, c.factors);
    EXPECT_NE(rt::contents(UNIT_LISTING).find("*** ERROR ***"), std::string::npos);
  }
  // A label longer than its 32 characters.
  RUNOPT.ERRCODE = 0;
  run("BI=V" + std::string(40, 'X') + ";");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("IS LONGER THAN 32 CHARACTERS"), std::string::npos);
  // ON without F: message, statement dropped, an error counted.
  RUNOPT.ERRCODE = 0;
  run("BI=ALL; V1ONX2;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(rt::contents(UNIT_LISTING).find(" /MODEL - ERROR IN FACTOR SPECIFICATION"),
            std::string::npos);
}

TEST_F(SubmodTest, CovariateLists) {
  labels({"AGE", "AGE2", "SES", "I1", "I2", "I3"});
  run("BI=ALL; GC=AGE;");
  EXPECT_EQ(COVCOM.NGCOVT, 2);
  EXPECT_EQ(COVCOM.GCOVT[0], 1);
  EXPECT_EQ(COVCOM.GCOVT[1], 2);
  EXPECT_EQ(jptype(1), 0);
  EXPECT_EQ(jptype(2), 0);
  EXPECT_EQ(jptype(3), 10);

  GRPCOM.GINDEX = 3;
  run("BI=ALL; GC=AGE;");
  EXPECT_EQ(COVCOM.NGCOVT, 0);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n    MULTIPLE GROUP MODEL CANNOT CO-EXIST WITH GCOVARIATE. THIS STATEMENT IS"
            " IGNORED.\n");
  GRPCOM.GINDEX = 0;

  // I1-I3 is no range and names no variable: a listed error naming it as
  // written, not a model quietly without that covariate.
  run("BI=ALL; IC='SES',I1-I3; SC=I2,I3,;");
  EXPECT_EQ(COVCOM.NICOVT, 1);
  EXPECT_EQ(RUNOPT.NIRTS[0], 3);
  EXPECT_EQ(COVCOM.NSCOVT, 2);
  EXPECT_EQ(COVCOM.JCOVT[0], 5);
  EXPECT_EQ(COVCOM.JCOVT[1], 6);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find("               ITEM COVARIATE I1-I3 IS NOT AMONG THE VARIABLES USED."),
            std::string::npos);
  RUNOPT.ERRCODE = 0;

  // More item covariates than the list holds.
  labels({"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "I1"});
  run("BI=ALL; IC=C1,C2,C3,C4,C5,C6,C7,C8;");
  EXPECT_EQ(COVCOM.NICOVT, 7);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
}

// A covariate that is no item of the model stays among the variables the
// model uses (the parameter layout moves it behind the items later); a
// variable named by no statement leaves them.
TEST_F(SubmodTest, CovariatesOutsideTheItemsStay) {
  for (const char* stmt : {"SC=W;", "IC=W;"}) {
    SetUp();
    labels({"SES", "I1", "I2", "I3", "W"});
    run(std::string("BI=I1-I3; ") + stmt);
    EXPECT_EQ(RUNOPT.ERRCODE, 0) << stmt;
    EXPECT_EQ(DATDES.IVB, 5) << stmt;
    EXPECT_EQ(VARCODE.VARCODE[3], 5) << stmt;  // W behind the three items
    EXPECT_EQ(jptype(4), 0) << stmt;
    EXPECT_EQ(jptype(5), -1) << stmt;
    rt::close(UNIT_LISTING);
  }
}

TEST_F(SubmodTest, GroupCovariateClashStops) {
  labels({"AGE", "I1", "I2"});
  const test::StoredText s = test::store_section("/MODEL", "BI=ALL; GC=AGE; IC=AGE;");
  EXPECT_THROW(SUBMOD(s.count, s.L(), s.T(), lab), rt::Stop);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n<SUBMOD> GROUP COVARIATE CANNOT COEXIST WITH OTHER COVARAITES.\n");
}

TEST_F(SubmodTest, FileNames) {
  MODELDIR = "/data/run/";
  run("PL='results'; PF='Given.par'; BI=ALL;");
  EXPECT_EQ(RUNOPT.PLOTREQ, 1);
  EXPECT_EQ(PLTNAM.str(), "/data/run/results");
  EXPECT_EQ(FILENM[195].str(), "Given.par");
  run("PL='C:\\OUT\\R'; BI=ALL;");
  EXPECT_EQ(PLTNAM.str(), "C:\\OUT\\R");
  // Unquoted: the name ends before the semicolon and takes the folder.
  run("PL=NO; BI=ALL;");
  EXPECT_EQ(PLTNAM.str(), "/data/run/NO");
  run("PLOT=p.zuv; BI=ALL;");
  EXPECT_EQ(PLTNAM.str(), "/data/run/P.ZUV");
  run("PL=/tmp/p.zuv; BI=ALL;");
  EXPECT_EQ(PLTNAM.str(), "/TMP/P.ZUV");
  // A relative name with a folder part lies beside the model file too.
  run("PL='../p.zuv'; BI=ALL;");
  EXPECT_EQ(PLTNAM.str(), "/data/run/../p.zuv");
  run("PL='sub\\p.zuv'; BI=ALL;");
  EXPECT_EQ(PLTNAM.str(), "/data/run/sub\\p.zuv");
  // A long folder in front of a long name: the plot name is kept whole.
  const std::string folder = "/" + std::string(200, 'f') + "/";
  const std::string name(60, 'n');
  MODELDIR = folder;
  run("PL='" + name + "'; BI=ALL;");
  EXPECT_EQ(PLTNAM.str(), folder + name);
}

TEST_F(SubmodTest, MultilevelEquations) {
  labels({"AGE", "SES", "SIZE", "I1", "I2", "I3"});
  run("BI=ALL; THETA=B0+B1*AGE+B2*SES+D1; B1=G10+G11*SIZE+U1;");
  EXPECT_EQ(MLRCOM.MLFLAG, 1);
  EXPECT_EQ(MLRCOM.MLSIZE1, 3);
  EXPECT_EQ(MLRCOM.MLDIST, 1);
  EXPECT_EQ(MLRCOM.MLSIZE2, 2);
  // U1 is the random part of B1: dimension 2, whatever came before it; B0
  // has none.
  EXPECT_EQ(MLRCOM.MLNRAND, 2);
  EXPECT_EQ(PATTERN_MATRIX.RPATMX[0], 0);
  EXPECT_EQ(PATTERN_MATRIX.RPATMX[2], 2);
  EXPECT_EQ(code(500, 1), 1);
  EXPECT_EQ(code(500, 2), 2);
  EXPECT_EQ(code(500, 3), 3);
  EXPECT_EQ(code(502, 1), 2);
  EXPECT_EQ(code(502, 2), 2);
  // B0 and B2 have no level-2 equation: fixed, as if B0=G00; B2=G20;.
  EXPECT_EQ(code(501, 1), 1);
  EXPECT_EQ(code(501, 2), 0);
  EXPECT_EQ(code(503, 1), 3);
  EXPECT_EQ(code(503, 2), 0);
  // Level-1 covariates: row 500 + 1 + 3 holds count 2, AGE, SES.
  EXPECT_EQ(code(504, 1), 2);
  EXPECT_EQ(code(504, 2), 1);
  EXPECT_EQ(code(504, 3), 2);
  // SIZE in the list of B1 (row 504 + 2): count 1, variable 3.
  EXPECT_EQ(code(506, 1), 1);
  EXPECT_EQ(code(506, 2), 3);
  // AGE and SES leave the items; the rest closes up.
  EXPECT_EQ(DATDES.IVB, 4);
  const int32_t items[4] = {3, 4, 5, 6};
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(VARCODE.VARCODE[std::size_t(j - 1)], items[j - 1]);
  EXPECT_EQ(VARCODE.VARCODE[4], 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(SubmodTest, MultilevelEdgeCases) {
  labels({"AGE", "I1", "I2"});
  run("BI=ALL; B0=G00+U0; THETA=B0+B1*AGE;");
  EXPECT_EQ(MLRCOM.MLNRAND, 0);        // the level-2 equation came before TH
  // The last term's covariate is read as any other's: AGE leaves the items.
  EXPECT_EQ(code(500 + 1 + 2, 1), 1);
  EXPECT_EQ(code(500 + 1 + 2, 2), 1);
  EXPECT_EQ(DATDES.IVB, 2);
  // A U term names the random part of its coefficient: written again, it is
  // the same part, not one more.
  std::string body = "BI=ALL; THETA=B0+D1;";
  for (int32_t k = 0; k < 31; ++k) body += "\nB0=G00+U0;";
  RUNOPT.ERRCODE = 0;
  run(body);
  EXPECT_EQ(MLRCOM.MLNRAND, 1);
  EXPECT_EQ(PATTERN_MATRIX.RPATMX[0], 1);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  // Each U term on its coefficient's dimension (B1 on 2), in any order of
  // the equations; a coefficient without one keeps the code 0.
  struct Row {
    const char* eqs;
    int32_t u0, u1;
  };
  for (const Row& r : {Row{"B0=G00; B1=G10+U1;", 0, 2}, Row{"B1=G10+U1; B0=G00;", 0, 2}}) {
    PATTERN_MATRIX.RPATMX.fill(0);
    run(std::string("BI=ALL; THETA=B0+B1*AGE+D1; ") + r.eqs);
    EXPECT_EQ(PATTERN_MATRIX.RPATMX[0], r.u0) << r.eqs;
    EXPECT_EQ(PATTERN_MATRIX.RPATMX[2], r.u1) << r.eqs;
    EXPECT_EQ(code(501, 1), 1) << r.eqs;
    EXPECT_EQ(code(502, 1), 2) << r.eqs;
  }
  // A malformed level-2 equation is a counted error.
  RUNOPT.ERRCODE = 0;
  run("BI=ALL; THETA=B0+D1; BX=G00;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
}

TEST_F(SubmodTest, DiagnosisLines) {
  labels({"AGE", "SES", "I1", "I2", "I3"});
  CTLCOM.print_level = 2;
  run("PA=2PL; BI=ALL;\nTHETA=B0+B1*AGE+B2*SES+D1;\nB1=G10+G11*SES+U1;");
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "<SUBMOD> NFACTR=   1 EFA= F\n"
            "<SUBMOD> JCAT=  0\n"
            " QUADRATURE =    0.000     0\n"
            " ESTIMATE (MML,MCEM,MCMC,NMML)    0\n"
            " PARAMETER TYPE (1PML, 2PL, 3PL, RASCH) =    2\n"
            " LATENT TRAIT (ML, EAP, MAP, JMLE)=    0\n"
            " MODEL (BIN,PCM,RSM,GRM,NRM,CON) =    1\n"
            " ITEM MODEL TYPE (JPTYPE)\n"
            "  12 12 12 12 12\n"
            "<SUBMOD-3122>   0   0   0   0   0\n"
            "<SUBMOD-3122>   0   0   0   0   0\n"
            "<SUBMOD-3122>   0   0   0   0   0\n"
            "<SUBMOD-3122>   0   0   0   0   0\n"
            "<SUBMOD-3122>   0   0   0   0   0\n"
            "<SUBMOD> IVDIS =   1   2   3   4   5\n"
            "<SUBMOD> DEGREE OF BSPLINE = 0\n"
            "<SUBMOD> NUMBER OF KNOTS =  5\n"
            "\n\n<SUBMOD> -- MULTILEVEL MODELING\n"
            "L1 - B0 + n(covariates)\n"
            "     1   2   3   0   0   0   0   0   0   0\n"
            "  VARIANCE   1\n"
            "  L1 COVARIATES  3\n"
            "  COVARIATE ITEMS =   1   2\n"
            "  COVARIATE =AGE       SES       \n"
            "L2\n"
            "     1   0   0\n"
            "     2   2   0\n"
            "     3   0   0\n"
            "  VARIANCE   2\n"
            "  L2 COVARIATES  2\n"
            "  COVARIATE =SES       \n"
            "  U\n"
            "     0\n"
            "     0   2\n");
}

TEST_F(SubmodTest, CompactionAndListScanDiagnosis) {
  labels({"V1", "V2", "V3"});
  const std::string body = "PA=2PL; BI=V1,V3; V1ONF1;";
  CTLCOM.print_level = 0;
  run(body);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");

  reset_submod_saved();
  labels({"V1", "V2", "V3"});
  CTLCOM.print_level = 1;
  run(body);
  const std::string out = rt::contents(UNIT_LISTING);
  // V2 is named by no list: compaction moves V3 up behind V1 (row 3 keeps
  // its old codes; only its entries of the lists are cleared). J is the
  // position of the "," or ";" that ends the label.
  for (const char* want : {
           "         J=  6 CLAB2=V1                              \n",
           "         J=  9 CLAB2=V3                              \n",
           "<SUBMOD> CLAB2=V1                              \n",
           "<SUBMOD> SPECIAL MODEL IS  F\n"
           "IVDIS =  1  3  0\n"
           "JPTYPE=  1  1 -1\n"
           " INITIAL PATTERN MATRIX (c b0 b1 b2 a1)\n"
           "   0   0 999   0 999\n"
           "   0   0 999   0   0\n"
           "   0   0 999   0   0\n"
           "\n         REGULAR MODEL\n"
           "JNPARA=   2 IVB= 3\n"
           "JPTYPE=   1   1  -1\n"
           "IVDIS =   1   3   0\n"
           "JITEMC=   0   0   0\n"
           "JTYPE=   3 EFA=F\n"
           "NFACTR=   1\n"
           " FRCE=  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0\n"
           " FXCE=  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0\n"
           " END JPTYPE=  12  12  -1\n"
           "<SUBMOD-IPATMX>   0   0 999   0 999\n"
           "<SUBMOD-IPATMX>   0   0 999   0   0\n"
           "<SUBMOD-IPATMX>   0   0 999   0   0\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n---\n" << out;
}

// Random statements built from the section's own words and symbols: every
// parser ends normally, with counted errors, or with its stop.
TEST_F(SubmodTest, RandomStatementsEndCleanly) {
  const char* words[] = {"BI", "GR", "=",     "ALL", "V1", "V8", "-",  ",",  "(",  "9",  ")",  "ON",
                         "F",  "27", "THETA", "B",   "G",  "U",  "D",  "+",  "*",  "IC", "GC", "SC",
                         "MO", "FU", "0",     "1",   "'",  "PL", "PF", "KN", "FA", "30", ";"};
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1), len(1, 14);
  for (int t = 0; t < 200; ++t) {
    std::string body;
    for (int s = 0; s < 4; ++s) {
      std::string st;
      for (int w = len(gen); w > 0; --w) st += words[pick(gen)];
      body += st.substr(0, 70) + ";\n";
    }
    SCOPED_TRACE(body);
    PATTERN_MATRIX = PatternMatrixRecord{};
    ITEM_CATEGORY_TABLE = ItemCategoryTable{};
    RUNOPT.ERRCODE = 0;
    labels({"V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8"});
    try {
      run(body);
    } catch (const rt::Stop&) {
    }
    FACINF.FACTORS = 1 + t % 40;
    const test::StoredText s = test::store_section("/VARIANCES", body);
    SUBVAR(s.count, s.L(), s.T(), lab);
    EXPECT_LE(PARVAL.FRCE[499], 600.0);
  }
}

}  // namespace
}  // namespace pellam
