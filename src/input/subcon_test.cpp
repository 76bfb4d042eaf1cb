// subcon_test.cpp: the CONSTRAINTS parser and its constraint store.
#include "input/subcon.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/section_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using Element = std::pair<int32_t, int32_t>;
constexpr float kNone = 1.0E+30f;

class SubconTest : public ::testing::Test {
 protected:
  std::vector<int32_t> store = std::vector<int32_t>(CONSTR_WORDS, 7);
  std::vector<float> consts = std::vector<float>(CONSTS_WORDS, -5.0f);

  void SetUp() override {
    reset_option_blocks();
    PATTERN_MATRIX = PatternMatrixRecord{};
    ITEM_CATEGORY_TABLE = ItemCategoryTable{};
    reset_readin_saved();
    test::analysed_items(6);
  }
  void TearDown() override { rt::close(UNIT_LISTING); }

  void run(const std::string& body) {
    const test::StoredText s = test::store_section("/CONSTRAINTS", body);
    SUBCON(s.count, s.L(), s.T(), {}, store, consts);
  }
  std::vector<Element> elements() const {
    std::vector<Element> out;
    for (int32_t e = 1; e <= store[1]; ++e)
      out.emplace_back(store[std::size_t(2 * e + 2)], store[std::size_t(2 * e + 3)]);
    return out;
  }
  std::vector<float> constants() const {
    return std::vector<float>(consts.begin(), consts.begin() + store[0]);
  }
};

TEST_F(SubconTest, StatementsGiveTheirElementsAndConstants) {
  const struct {
    const char* text;
    int32_t ngrp;
    std::vector<Element> elements;
    std::vector<float> constants;
  } cases[] = {
      {"$1A1=1.0;", 0, {{-10101, -11001}}, {1.0f}},
      {"$1A1=0.8*;", 0, {{10101, 11001}}, {0.8f}},
      {"$1A1=-0.5;", 0, {{-10101, -11001}}, {-0.5f}},
      {"$1-3A1=1.5;",
       0,
       {{-10101, -11001}, {-20101, -21002}, {-30101, -31003}},
       {1.5f, 1.5f, 1.5f}},
      {"$1-3A1=$4-6A1;",
       0,
       {{10101, 11001},
        {20101, 21002},
        {30101, 31003},
        {10101, 11004},
        {20101, 21005},
        {30101, 31006}},
       {kNone, kNone, kNone}},
      {"G1$2B1=G2$2B1;", 2, {{10101, 12002}, {10201, 12002}}, {kNone}},
      {"$1A1=$2A1=$3A1;", 0, {{10101, 11001}, {10101, 11002}, {10101, 11003}}, {kNone}},
      {"$2C3=0.25;$3S2=1;", 0, {{-10103, -13002}, {-20102, -24003}}, {0.25f, 1.0f}},
      // An item range of three items in two groups: item by item, group by group.
      {"GX$4-6B1;",
       2,
       {{10101, 12004},
        {10201, 12004},
        {20101, 22005},
        {20201, 22005},
        {30101, 32006},
        {30201, 32006}},
       {kNone, kNone, kNone}},
      // A single-group run has no group count; GX still names group 1.
      {"GX$1A2=1;", 0, {{-10102, -11001}}, {1.0f}},
  };
  for (const auto& c : cases) {
    SetUp();
    GRPCOM.NGRP = c.ngrp;
    run(c.text);
    EXPECT_EQ(elements(), c.elements) << c.text;
    EXPECT_EQ(constants(), c.constants) << c.text;
    EXPECT_EQ(RUNOPT.ERRCODE, 0) << c.text;
  }
}

TEST_F(SubconTest, GlobalItemsTakeTheAnalysedVariables) {
  // Items are variables 2, 4 and 5: $X runs over them, one number each.
  VARCODE.VARCODE.fill(0);
  VARCODE.VARCODE[0] = 2;
  VARCODE.VARCODE[1] = 4;
  VARCODE.VARCODE[2] = 5;
  DATDES.IVB = 3;
  GRPCOM.NGRP = 2;
  run("GX$XB1;");
  EXPECT_EQ(elements(), (std::vector<Element>{{10101, 12002},
                                              {10201, 12002},
                                              {20101, 22004},
                                              {20201, 22004},
                                              {30101, 32005},
                                              {30201, 32005}}));
  EXPECT_EQ(store[0], 3);
}

// $X is the items of the model: an analysed variable that the MODEL
// section names as an item, subject or group covariate is none of them.
TEST_F(SubconTest, GlobalItemsLeaveOutTheCovariates) {
  struct Case {
    const char* kind;
    int32_t cov;  // the covariate variable
  };
  for (const Case& c : {Case{"subject", 4}, Case{"item", 2}, Case{"group", 5}}) {
    SetUp();
    VARCODE.VARCODE.fill(0);
    VARCODE.VARCODE[0] = 2;
    VARCODE.VARCODE[1] = 4;
    VARCODE.VARCODE[2] = 5;
    VARCODE.VARCODE[3] = 7;
    DATDES.IVB = 4;
    GRPCOM.NGRP = 1;
    if (c.kind[0] == 's') {
      COVCOM.NSCOVT = 1;
      COVCOM.JCOVT[0] = c.cov;
    } else if (c.kind[0] == 'i') {
      COVCOM.NICOVT = 1;
      RUNOPT.NIRTS[0] = c.cov;
    } else {
      COVCOM.NGCOVT = 1;
      COVCOM.GCOVT[0] = 2000 + c.cov;
    }
    run("$XA1;");
    std::vector<int32_t> items;
    for (const Element& e : elements()) items.push_back(e.second % 1000);
    std::vector<int32_t> want;
    for (int32_t v : {2, 4, 5, 7})
      if (v != c.cov) want.push_back(v);
    EXPECT_EQ(items, want) << c.kind;
    EXPECT_EQ(RUNOPT.ERRCODE, 0) << c.kind;
    COVCOM = Covcom{};
    RUNOPT.NIRTS.fill(0);
  }
}

// The store remembers the statement of every constraint number, for the
// messages of the parameter layout.
TEST_F(SubconTest, ConstraintNumbersKnowTheirStatements) {
  run("$1-3A1=$4-6A1;\n$5B1=1.0;");
  EXPECT_EQ(store[0], 4);
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(constraint_statement(n), 0) << n;
  EXPECT_EQ(constraint_statement(4), 1);
  EXPECT_EQ(constraint_statement(5), -1);
  EXPECT_EQ(SUBCON_SAVED.text, (std::vector<std::string>{"$1-3A1=$4-6A1;", "$5B1=1.0;"}));
  EXPECT_EQ(SUBCON_SAVED.record, (std::vector<int32_t>{2, 3}));
}

TEST_F(SubconTest, FaultyTokensAreCountedAndStoreNothing) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"A1=1.0;", R"( *** ERROR, NO "$" CHARACTER FOUND)"},
      {"$1=1.0;", " *** ERROR, Parameter character is not one of A, B, C, or S characters"},
      {"$7A1=1.0;", " *** ERROR, ITEM   7 IS NOT AN ANALYSED VARIABLE"},
      {"$3-1A1=1.0;", " *** ERROR, ITEM RANGE   3 -   1 IS NOT IN ORDER"},
      {"$1000A1=1.0;",
       " *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT IS OUT OF RANGE"},
      {"$1-2000000000A1=1.0;",
       " *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT IS OUT OF RANGE"},
      {"$1A100=1.0;",
       " *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT IS OUT OF RANGE"},
      {"G100$1A1=1.0;",
       " *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT IS OUT OF RANGE"},
      // Tokens pair their items: a short token would leave items unpaired.
      {"$1-3A1=$4A1;", "               ITS TOKENS NAME 3 AND 1 ITEMS: TOKENS PAIR THEIR ITEMS"},
      {"$1A1=$2-3A1=$4-5A1;", "ITS TOKENS NAME 1 AND 2 ITEMS"},
      // Values single precision cannot hold, and an asymptote the model
      // cannot take.
      {"$1A1=1E400;", "               THE VALUE 1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT\n"},
      {"$1A1=3.4028236E38;", "THE VALUE 3.4028236E38 IS NOT A FINITE NUMBER"},
      {"$1A1=7E-46;", "THE VALUE 7E-46 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT"},
      {"$1A1=-1E39*;", "THE VALUE -1E39 IS NOT A FINITE NUMBER"},
      {"$1C1=1.5;", "               THE VALUE 1.5 IS NO LOWER ASYMPTOTE:\n"
                    "               A FIXED ONE LIES FROM 0 TO 0.99.\n"},
      {"$1-2C1=-0.1;", "THE VALUE -0.1 IS NO LOWER ASYMPTOTE"},
      // A start value lies in its parameter's range as a fixed one does,
      // and a statement says one thing only.
      {"$1C1=1.2*;", "THE VALUE 1.2 IS NO LOWER ASYMPTOTE:\n               A START VALUE LIES FROM 0 TO 0.99."},
      {"$1A1==1.0;", R"(IT HOLDS "==": ONE "=" STANDS BETWEEN TWO PARTS OF A STATEMENT.)"},
      {"$1A1=$2A1==1.0;", R"(IT HOLDS "==")"},
      {"$1A1=1.0*2;", R"(TEXT FOLLOWS THE "*" OF THE START VALUE 1.0: A START VALUE ENDS WITH "*;".)"},
      {"$1A1=**;", R"(TEXT FOLLOWS THE "*": A START VALUE ENDS WITH "*;".)"},
      // A value is one number and nothing else: these fixed nothing (the
      // parameter left free) or were taken in part.
      {"$1A1=1.5-2;", "               THE VALUE 1.5-2 IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3.\n"},
      {"$1A1=--1;", "THE VALUE --1 IS NOT ONE NUMBER"},
      {"$1A1=1-;", "THE VALUE 1- IS NOT ONE NUMBER"},
      {"$1A1=1.5E;", "THE VALUE 1.5E IS NOT ONE NUMBER"},
      {"$1A1=1.5.3;", "THE VALUE 1.5.3 IS NOT ONE NUMBER"},
      {"$1A1=1.5E-*;", "THE VALUE 1.5E- IS NOT ONE NUMBER"},
      {"$1A1=;", R"(NO NUMBER FOLLOWS THE "=".)"},
  };
  for (const auto& c : cases) {
    SetUp();
    // The faulty statement between two sound ones: numbers stay consecutive.
    run(std::string("$1A1=1.0;") + c.text + "$2A1=2.0;");
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << c.text;
    // The statement heads its message.
    const std::string listing = rt::contents(UNIT_LISTING);
    const std::size_t head =
        listing.find(std::string(" *** ERROR *** CONSTRAINTS SECTION, RECORD    2: ") + c.text);
    EXPECT_NE(head, std::string::npos) << listing;
    EXPECT_NE(listing.find(c.message, head), std::string::npos) << c.text << "\n" << listing;
    EXPECT_EQ(elements(), (std::vector<Element>{{-10101, -11001}, {-20101, -21002}})) << c.text;
    EXPECT_EQ(constants(), (std::vector<float>{1.0f, 2.0f})) << c.text;
  }
}

// A Rasch item's slope is fixed at 1: a start value or an equality on it
// would free it (a 2PL fit under the Rasch name), so it is a counted error
// that stores nothing. A fixed slope, and an intercept, are taken.
TEST_F(SubconTest, RaschSlopesStayFixed) {
  const struct {
    const char* text;
    int32_t jptype, errcode;
  } cases[] = {
      {"$1-4A1=1.0*;", 14, 1}, {"$1A1=$2A1;", 14, 1}, {"$XA1=0.8*;", 14, 1},
      {"$1A1=1.0;", 14, 0},    {"$1B1=0.5*;", 14, 0}, {"$1-4A1=1.0*;", 12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    for (int32_t j = 0; j < 6; ++j) ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j)] = c.jptype;
    run(c.text);
    EXPECT_EQ(RUNOPT.ERRCODE > 0, c.errcode == 1);  // one error a Rasch token
    EXPECT_EQ(elements().empty(), c.errcode == 1);
    if (c.errcode == 1) {
      EXPECT_NE(
          rt::contents(UNIT_LISTING)
              .find(" *** ERROR, ITEM   1 IS A RASCH ITEM: ITS SLOPE IS FIXED AT 1, AND A START\n"),
          std::string::npos)
          << rt::contents(UNIT_LISTING);
    }
  }
}

TEST_F(SubconTest, StoreBoundsAreNeverPassed) {
  test::analysed_items(200);
  // 3 x 200 elements do not fit the 498 of the store: refused whole.
  GRPCOM.NGRP = 3;
  run("GX$XA1;$1A2=1;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("MORE THAN 498 CONSTRAINT ELEMENTS OR 400"),
            std::string::npos);
  EXPECT_EQ(elements(), (std::vector<Element>{{-10102, -11001}}));

  // 400 constraint numbers fit, the 401st does not.
  SetUp();
  test::analysed_items(200);
  run("$1-200A1=1;$1-200B1=1;");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(store[0], 400);
  SetUp();
  test::analysed_items(200);
  run("$1-200A1=1;$1-200B1=1;$1C1=0.2;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(store[0], 400);
  EXPECT_EQ(store[1], 400);
  EXPECT_EQ(consts[399], 1.0f);  // the last of the second statement

  // A store handed over shorter than the design: nothing written past it.
  SetUp();
  std::vector<int32_t> small(10, 7);
  std::vector<float> few(2, -5.0f);
  const test::StoredText s = test::store_section("/CONSTRAINTS", "$1-3A1=1;$1-4B1=1;$1-2C1=0.2;");
  SUBCON(s.count, s.L(), s.T(), {}, std::span<int32_t>(small).first(8),
         std::span<float>(few).first(1));
  EXPECT_EQ(small[8], 7);
  EXPECT_EQ(small[9], 7);
  EXPECT_EQ(few[1], -5.0f);
  EXPECT_EQ(small[0], 0);  // every statement was refused
  EXPECT_EQ(RUNOPT.ERRCODE, 3);
}

TEST_F(SubconTest, RatingScaleNeedsGlobalItems) {
  ITEM_CATEGORY_TABLE.JPTYPE[2] = 3;
  run("$XB1=0.5;");
  EXPECT_EQ(store[1], 6);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  try {
    run("$1A1=1.0;");
    FAIL() << "the run goes on";
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.status, 1);
  }
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(R"(    RSM REQUIRES GLOBAL VARIABLE CONSTRAINTS, THE CONSTRAINT IS)"
                      R"( INCORRECT.  TRY TO USE "$X")"),
            std::string::npos);
}

TEST_F(SubconTest, EachCallStartsTheStoreAfresh) {
  run("$1A1=1;$2A1=1;");
  run("$3B1=2;");
  EXPECT_EQ(store[0], 1);
  EXPECT_EQ(elements(), (std::vector<Element>{{-10101, -12003}}));
  EXPECT_EQ(store[6], 0);  // the words of the earlier second element are cleared
}

TEST_F(SubconTest, DiagnosisLines) {
  CTLCOM.print_level = 1;
  run("$1A1=1.0;");
  const std::string out = rt::contents(UNIT_LISTING);
  for (const char* line :
       {"<SUBCON> LINE  1  $1A1=1.0;\n", "LOOP 400\n", "         TOKEN 1=$1A1\n",
        "CONS= 1 GROUP= 1 ITEM=  1 TYPE=1 PARAM=1 PFREE=F\n", " CONST=      -10101       -11001\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(SubconTest, TokenPartsAndConstraintForms) {
  GRPCOM.NGRP = 2;
  const std::string body = "$2-3A1=1.5; GX$XB1; $XC1=0.2*;";
  CTLCOM.print_level = 0;
  run(body);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");

  CTLCOM.print_level = 1;
  run(body);
  const std::string out = rt::contents(UNIT_LISTING);
  for (const char* want : {
           // $2-3A1: no G, "$" at 1, letter A, "2-3" after the "$".
           "         KPIG\n"
           "             GROUP= 0 $>0 1 PARA=A - =2-3\n"
           "ITEM=                                 2     3\n",
           " NON-GLOBAL CONSTRAINTS\n NG  KIL=   2 KIH=   3\n NG  KGL=   1 KGH=   1\n",
           // GX$XB1: every analysed variable (1..6) in both groups.
           "             GROUP= 1 $>0 3 PARA=B - =X.B\n"
           "ITEM=                                 1     6\n",
           " GLOBAL CONSTRAINTS\n GI  KIL=   1 KIH=   6\n GI  KGL=   1 KGH=   2\n",
           " NON-GLOBAL CONSTRAINTS\n NGI KIL=   1 KIH=   6\n NGI KGL=   1 KGH=   1\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n---\n" << out;
}

// Random statements: every write stays inside the store, every run ends.
TEST_F(SubconTest, RandomStatementsStayInBounds) {
  std::mt19937 gen(7);
  const std::string alphabet = "$GX0123456789-=;.*ABCS";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), len(1, 24);
  std::vector<int32_t> small(40, 7);
  std::vector<float> few(8, -5.0f);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> stmts;
    for (int k = 0; k < 6; ++k) {
      std::string s;
      for (std::size_t n = len(gen); n > 0; --n) s.push_back(alphabet[pick(gen)]);
      s.push_back(';');
      stmts.push_back(s);
    }
    const test::StoredText text = test::join_statements(stmts);
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ERRCODE = 0;
    GRPCOM.NGRP = round % 4;
    ITEM_CATEGORY_TABLE.JPTYPE[0] = round % 5 == 0 ? 3 : 1;
    try {
      SUBCON(text.count, text.L(), text.T(), {}, std::span<int32_t>(small).first(36),
             std::span<float>(few).first(6));
    } catch (const rt::Stop&) {
    }
    ASSERT_EQ(small[36], 7);
    ASSERT_EQ(few[6], -5.0f);
    ASSERT_LE(small[1], 16);
    ASSERT_LE(small[0], 6);
  }
}

}  // namespace
}  // namespace pellam
