// patarg_test.cpp: the PATTERN MATRIX construction, its constraints,
// renumbering, listing and the parameter read-out.
#include "model/patarg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "data/ncaseg.h"
#include "input/subcon.h"
#include "model/conelm.h"
#include "model/getpar.h"
#include "model/patarg_constraints.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Holds the arguments of PATARG and builds a small run for it. A test calls items() first, then
// changes options or adds constraints with element(), then calls run() and reads codes with P,
// start values with F and the text with listing(). The rest of the model lives in global records,
// so each case must start from a reset. The members are public because the limits test changes
// them through a reference from plain lambdas.
class PatargTest : public ::testing::Test {
 public:
  std::vector<int32_t> indx;
  std::string labels;
  // Words 0 and 1 hold the constraint and element counts, and the elements start at word 4. SetUp
  // does not clear this vector or consts, so a test that runs several constrained cases must clear
  // the store itself.
  std::vector<int32_t> constr = std::vector<int32_t>(1000, 0);
  std::vector<float> consts = std::vector<float>(400, 0.0f);
  std::vector<double> beta1, sstart, astart, work = std::vector<double>(100, 0.0);

  // Several tests call TearDown and SetUp by hand between cases: the global records and the
  // listing unit would otherwise carry codes, error counts and text into the next case.
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    reset_case_words();
    reset_mldata_words();
    reset_group_words();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING, false);
    reset_option_blocks();
    reset_model_records();
    reset_case_words();
    reset_mldata_words();
    reset_group_words();
  }

  // N items of model code TYPE with K categories, variables FIRST.., named
  // ITEM<v>; the parser's short layout with free marks in b_1 and a_1.
  void items(int32_t n, int32_t type, int32_t K, int32_t M, int32_t D = 1, int32_t first = 1) {
    // M is the category count of the layout and K that of the items; they differ when a test wants
    // items narrower than the layout.
    RUNOPT.MAXCAT = M;
    FACINF.FACTORS = D;
    DATDES.IVB = n;
    GRPCOM.NGRP = 1;
    indx.assign(std::size_t(n), 0);
    // The label store must reach variable first + n - 1, with 32 characters for each variable; the
    // names are written over blanks.
    labels.assign(std::size_t(first + n) * 32, ' ');
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t v = first + j - 1;
      indx[std::size_t(j - 1)] = v;
      const std::string name = "ITEM" + std::to_string(v);
      labels.replace(std::size_t(v - 1) * 32, name.size(), name);
      set_item(j, type, K);
      // The marks sit where a two-category layout has b_1 and the slopes. With M = 4 the finished
      // matrix has a_1 in slot 7 instead of 5, so these tests also cover the move from the short
      // layout to the full one.
      PATTERN_MATRIX.at(j, 3) = 999;
      for (int32_t d = 1; d <= D; ++d) PATTERN_MATRIX.at(j, 4 + d) = 999;
    }
    // The start value tables are stored by column, all items of one category before the next: item
    // j in column k is at (k-1)*n + j-1.
    beta1.assign(std::size_t(n * M), 0.0);
    sstart.assign(std::size_t(n * M), 0.0);
    astart.assign(std::size_t(n), 0.0);
  }
  void set_item(int32_t j, int32_t type, int32_t K) {
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = type;
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = K;
  }
  // Adds an element to constraint C: GROUP, KIND (1 A .. 4 S), INDEX,
  // variable V; FIXED stores it negated.
  void element(int32_t c, int32_t group, int32_t kind, int32_t index, int32_t v, bool fixed,
               float constant) {
    // The first element gets e = 3 and so words 4 and 5, the same positions that list_constraints
    // reads.
    const int32_t e = constr[1] + 3;
    const int32_t sign = fixed ? -1 : 1;
    // Constraint 1, group 2, kind B, index 1 and variable 1 give the words 10201 and 12001. For a
    // fixed value both words are negated, which is how CONELM tells it from an equality.
    constr[std::size_t(2 * e - 2)] = sign * (c * 10000 + group * 100 + index);
    constr[std::size_t(2 * e - 1)] = sign * (c * 10000 + kind * 1000 + v);
    constr[1] += 1;
    constr[0] = std::max(constr[0], c);
    // There is one constant per constraint, so each further element overwrites it; all elements of
    // a constraint should pass the same value.
    consts[std::size_t(c - 1)] = constant;
  }
  void run() { PATARG(beta1, sstart, astart, work, indx, labels, constr, consts); }

  int32_t P(int32_t r, int32_t s) const { return PATTERN_MATRIX.at(r, s); }
  // Valid for positive codes only. Code 0 and the negative codes of fixed parameters have no entry
  // in FRCE and would index outside it.
  double F(int32_t n) const { return PARVAL.FRCE[std::size_t(n - 1)]; }
  std::string listing() const { return rt::contents(UNIT_LISTING); }
};

TEST_F(PatargTest, DichotomousParameterTypes) {
  struct Case {
    int32_t type, statpres, nfrce;
  };
  // Codes run through c, then b, then a. Five items of type 12 need 5 + 5 = 10, type 13 needs 15
  // with c first, type 11 shares one slope with code 6, and type 14 has its slopes fixed at 1.0 by
  // code -1, leaving 5.
  for (const Case& c :
       {Case{12, 0, 10}, Case{13, 0, 15}, Case{13, 1, 15}, Case{11, 0, 6}, Case{14, 0, 5}}) {
    SCOPED_TRACE(c.type * 10 + c.statpres);
    TearDown();
    SetUp();
    items(5, c.type, 2, 2);
    RUNOPT.STATPRES = c.statpres;
    run();
    EXPECT_EQ(RUNOPT.ERRCODE, 0);
    EXPECT_EQ(PARVAL.NFRCE, c.nfrce);
    for (int32_t j = 1; j <= 5; ++j) {
      const int32_t base = c.type == 13 ? 5 : 0;
      EXPECT_EQ(P(j, 1), c.type == 13 ? j : 0);
      EXPECT_EQ(P(j, 2), 0);
      EXPECT_EQ(P(j, 3), base + j);
      EXPECT_EQ(P(j, 4), 0);
      const int32_t a = c.type == 11 ? 6 : c.type == 14 ? -1 : base + 5 + j;
      EXPECT_EQ(P(j, 5), a);
      // With STATPRES = 1 the intercepts and slopes are not tested against 1.0; of the start
      // values, only that of the lower asymptote is then checked.
      if (c.statpres == 0) {
        EXPECT_EQ(F(P(j, 3)), 1.0);
        if (a > 0) {
          EXPECT_EQ(F(a), 1.0);
        }
      }
      if (c.type == 13) {
        // The expected values are 0.05 and 0.15 as single precision numbers widened to double, so
        // exact comparison works only with these long decimals.
        EXPECT_EQ(F(j), c.statpres ? 0.05000000074505806 : 0.15000000596046448);
      }
    }
    // Code 0 is a mean fixed at 0 and code -1 an SD fixed at 1.0, which gives the single group its
    // scale.
    EXPECT_EQ(GRPCOM.MEANCD[0], 0);
    EXPECT_EQ(GRPCOM.SDCD[0], -1);
  }
}

TEST_F(PatargTest, RatingScaleItemsShareThresholds) {
  // Shared thresholds b_1, b_2 free, b_3 fixed at 0 (the locations carry
  // the direction that moving every location by c and b_k by -k c leaves
  // free); one location each.
  items(3, 3, 4, 4);
  run();
  // Two shared thresholds and three locations make 5 free parameters. The location is in slot M +
  // D + 3 + 1 = 9; slot 7, the slope, stays 0.
  EXPECT_EQ(PARVAL.NFRCE, 5);
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(P(j, 3), 1);
    EXPECT_EQ(P(j, 4), 2);
    EXPECT_EQ(P(j, 5), 0);
    EXPECT_EQ(P(j, 7), 0);
    EXPECT_EQ(P(j, 9), 2 + j);
    EXPECT_EQ(F(2 + j), 1.0);
  }
  // The thresholds start at -1 + 2k/3 for four categories, about -1/3 and 1/3. The different last
  // digits are single precision rounding, which this exact comparison includes.
  EXPECT_EQ(F(1), -0.3333333134651184);
  EXPECT_EQ(F(2), 0.3333333730697632);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  // A single rating-scale item is refused.
  SetUp();
  items(1, 3, 4, 4);
  run();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(listing().find(" *** ERROR *** A RATING SCALE MODEL NEEDS AT LEAST TWO ITEMS"),
            std::string::npos);
}

TEST_F(PatargTest, RatingScaleItemWithOtherCategoryCountIsCountedError) {
  items(4, 3, 4, 4);
  // The layout keeps four categories while item 4 drops to three, so the shared thresholds cannot
  // fit all items. The run must report this and count it once without throwing.
  set_item(4, 3, 3);
  EXPECT_NO_THROW(run());
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(listing().find(" RSM HAS DIFFERENT NUMBER OF CATEGORIES\n *** ERROR *** RATING SCALE "
                           "ITEMS SHARE THEIR THRESHOLDS: ITEM    1 HAS  4 CATEGORIES, ITEM    4 "
                           "HAS  3.\n"),
            std::string::npos);
}

TEST_F(PatargTest, PartialCreditItems) {
  struct Case {
    int32_t jnpara, a1, a2;
  };
  // Item 1 has three categories and item 2 four, so their intercepts take codes 1..2 and 3..5, and
  // slopes begin at 6. JNPARA = 2 gives each item its own slope, 1 one common slope, and 4 slopes
  // fixed at 1.0.
  for (const Case& c : {Case{2, 6, 7}, Case{1, 6, 6}, Case{4, -1, -1}}) {
    SCOPED_TRACE(c.jnpara);
    TearDown();
    SetUp();
    items(2, 2, 3, 4);
    set_item(2, 2, 4);
    RUNOPT.JNPARA = c.jnpara;
    run();
    EXPECT_EQ(P(1, 3), 1);
    EXPECT_EQ(P(1, 4), 2);
    EXPECT_EQ(P(1, 5), 0);
    EXPECT_EQ(P(2, 3), 3);
    EXPECT_EQ(P(2, 4), 4);
    EXPECT_EQ(P(2, 5), 5);
    EXPECT_EQ(P(1, 7), c.a1);
    EXPECT_EQ(P(2, 7), c.a2);
    EXPECT_EQ(F(1), 0.0);  // -1 + 2/2
    EXPECT_EQ(F(2), 1.0);
  }
  // Five categories start at -0.5, 0.0, 0.5, 1.0.
  TearDown();
  SetUp();
  items(1, 2, 5, 5);
  run();
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(F(P(1, k + 2)), -1.0 + 0.5 * k);
}

TEST_F(PatargTest, NominalSlopesWithoutClassicalValuesStartAtOne) {
  // Two nominal items of four categories (slopes s_k in slots 8 + k): with
  // classical start values a slope takes its own where the classical
  // analysis gives the item any, else 1.0 (all 0 would be a stationary
  // point of the likelihood); without them every slope starts at 1.0.
  for (const int32_t statpres : {1, 0}) {
    SCOPED_TRACE(statpres);
    TearDown();
    SetUp();
    items(2, 5, 4, 4);
    RUNOPT.STATPRES = statpres;
    // Item 2 gets 0.6, 0.9 and 1.2 for categories 2..4, while item 1 stays all zero. Slope s_k
    // starts from the value of category k+1, hence the factor k + 1 in the check below.
    for (int32_t k = 2; k <= 4; ++k) sstart[std::size_t(k - 1) * 2 + 1] = 0.3 * k;  // item 2
    run();
    ASSERT_EQ(RUNOPT.ERRCODE, 0);
    for (int32_t k = 1; k <= 3; ++k) {
      ASSERT_GT(P(1, 8 + k), 0);
      EXPECT_EQ(F(P(1, 8 + k)), 1.0);
      EXPECT_EQ(F(P(2, 8 + k)), statpres ? 0.3 * (k + 1) : 1.0);
    }
  }
}

TEST_F(PatargTest, TwoGroupsWithoutConstraints) {
  items(5, 12, 2, 2);
  GRPCOM.NGRP = 2;
  run();
  // Two groups of five items with an intercept and a slope each give 20. Group 2 occupies rows
  // 6..10 and its numbers go on from 10: intercepts 11..15, slopes 16..20.
  EXPECT_EQ(PARVAL.NFRCE, 20);
  for (int32_t j = 1; j <= 5; ++j) {
    EXPECT_EQ(P(5 + j, 3), 10 + j);
    EXPECT_EQ(P(5 + j, 5), 15 + j);
    EXPECT_EQ(P(5 + j, 1), 0);
  }
  // With no constraint in the store the later group keeps the fixed mean and SD of the first,
  // unlike the constrained runs, where they take the last numbers.
  EXPECT_EQ(GRPCOM.MEANCD[1], 0);
  EXPECT_EQ(GRPCOM.SDCD[1], -1);
}

TEST_F(PatargTest, ItemDifTableKeepsLaterGroupMeansAtZero) {
  // Equal slopes, intercepts free in each group: the mean of group 2 would
  // shift with all its intercepts, so only its SD is free.
  items(5, 12, 2, 2);
  GRPCOM.NGRP = 2;
  GRPCOM.DIFREQ = 1;
  GRPCOM.DIFTEST = 1;
  element(1, 1, 1, 1, 1, false, CONSTR_NO_VALUE);
  element(1, 2, 1, 1, 1, false, CONSTR_NO_VALUE);
  run();
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  // The mean keeps code 0, so the SD alone is numbered after the item parameters and has the
  // highest number, with start value 1.0.
  EXPECT_EQ(GRPCOM.MEANCD[1], 0);
  EXPECT_EQ(GRPCOM.SDCD[1], PARVAL.NFRCE);
  EXPECT_EQ(F(PARVAL.NFRCE), 1.0);
  EXPECT_EQ(P(1, 5), P(6, 5));
}

TEST_F(PatargTest, EqualInterceptAcrossGroupsIsRenumbered) {
  items(5, 12, 2, 2);
  GRPCOM.NGRP = 2;
  element(1, 1, 2, 1, 1, false, CONSTR_NO_VALUE);
  element(1, 2, 2, 1, 1, false, CONSTR_NO_VALUE);
  run();
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  // One shared intercept leaves 19 item parameters. A shared parameter gets a temporary code above
  // the ordinary ones, so renumbering in ascending order puts it last, at 19. The rest close up:
  // group 1 has 1..4 and 5..9, group 2 has 10..13 and 14..18, and the mean and SD follow as 20 and
  // 21.
  EXPECT_EQ(P(1, 3), 19);
  EXPECT_EQ(P(6, 3), 19);
  for (int32_t j = 2; j <= 5; ++j) {
    EXPECT_EQ(P(j, 3), j - 1);
    EXPECT_EQ(P(5 + j, 3), 8 + j);
  }
  for (int32_t j = 1; j <= 5; ++j) {
    EXPECT_EQ(P(j, 5), 4 + j);
    EXPECT_EQ(P(5 + j, 5), 13 + j);
  }
  EXPECT_EQ(GRPCOM.MEANCD[1], 20);
  EXPECT_EQ(GRPCOM.SDCD[1], 21);
  EXPECT_EQ(PARVAL.NFRCE, 21);
  // Start values follow: the shared b_1 keeps item 1's start, the first
  // group's parameters theirs, the later group's mean and SD start at 0, 1.
  EXPECT_EQ(F(19), 1.0);
  for (int32_t n = 1; n <= 9; ++n) EXPECT_EQ(F(n), 1.0);
  EXPECT_EQ(F(20), 0.0);
  EXPECT_EQ(F(21), 1.0);
  const std::string out = listing();
  EXPECT_NE(out.find(" PATTERN MATRIX WITH CONSTRAINTS\n NUMBER OF FREE PARAMETERS    21\n"),
            std::string::npos);
  // The 18 blanks at the end of each line come from the padding to 64 characters in
  // list_constraints, and the second element has no constraint number.
  EXPECT_NE(out.find("\n  CONSTRAINT   1 GROUP  1 ITEM1    B_1         " + std::string(18, ' ') +
                     "\n" + std::string(17, ' ') + "GROUP  2 ITEM1    B_1         " +
                     std::string(18, ' ') + "\n"),
            std::string::npos)
      << out;
}

// Diagnosis lines: the classical start values and the rows before the
// constraints from level 2, the renumbered codes at level 3 only.
TEST_F(PatargTest, DiagnosisOfStartValuesAndConstraints) {
  // Opens a fresh listing for each level so that the text returned belongs to that run alone. The
  // constraint store is cleared as well, since element() appends.
  auto run_at = [&](int32_t level) {
    reset_option_blocks();
    reset_model_records();
    rt::open_memory(UNIT_LISTING);
    items(2, 12, 2, 2);
    GRPCOM.NGRP = 2;
    RUNOPT.STATPRES = 1;
    beta1 = {0.25, -1.5, 2.0, 0.0};  // (item, column): column 1 then column 2
    std::fill(constr.begin(), constr.end(), 0);
    element(1, 1, 2, 1, 1, false, CONSTR_NO_VALUE);
    element(1, 2, 2, 1, 1, false, CONSTR_NO_VALUE);
    CTLCOM.print_level = level;
    run();
    return listing();
  };
  const std::string quiet = run_at(0);
  for (const char* absent : {"<BETA1>", "BEFORE CONSTRAINTS", " K="})
    EXPECT_EQ(quiet.find(absent), std::string::npos) << absent;

  const std::string two = run_at(2);
  EXPECT_NE(two.find("<BETA1>    0.25    2.00\n<BETA1>   -1.50    0.00\n"), std::string::npos)
      << two;
  // Group 2's copies are numbered on from 4; its mean and SD wait for
  // their numbers (placeholder 1).
  EXPECT_NE(two.find("BEFORE CONSTRAINTS ARE INSERTED\n"
                     " GROUP  1  MEAN=    0  S.D.=   -1\n"
                     "ITEM   1 >   0   0   1   0   3\n"
                     "ITEM   2 >   0   0   2   0   4\n"
                     " GROUP  2  MEAN=    1  S.D.=    1\n"
                     "ITEM   3 >   0   0   5   0   7\n"
                     "ITEM   4 >   0   0   6   0   8\n"),
            std::string::npos)
      << two;
  EXPECT_EQ(two.find(" K="), std::string::npos);

  // The shared b_1 (temporary 801) takes the highest number, 7.
  const std::string three = run_at(3);
  // The list goes through group 1 and then group 2, intercepts before slopes. The old codes 801,
  // 2, 3, 4, 801, 6, 7, 8 become 7, 1, 2, 3, 7, 4, 5, 6: the gap left by code 5 closes and 801
  // comes last in both groups.
  EXPECT_NE(three.find("\n K=    7    1    2    3    7    4    5    6\n"), std::string::npos)
      << three;
}

TEST_F(PatargTest, FixedValueConstraints) {
  items(5, 12, 2, 2);
  element(1, 1, 1, 1, 2, true, 1.5f);   // slope of item 2 at 1.5
  element(2, 1, 1, 1, 3, true, 1.0f);   // slope of item 3 at 1.0
  element(3, 1, 2, 1, 4, true, 0.25f);  // intercept B_1 of item 4 at 0.25
  run();
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  // Code -n with n of 2 or more points to FXCE[n-2], so -3 is FXCE[1]. The value 1.0 adds no entry
  // because code -1 already stands for it; the two other values bring NFXCE to 3.
  EXPECT_EQ(P(2, 5), -3);
  EXPECT_EQ(PARVAL.FXCE[1], 1.5);
  EXPECT_EQ(P(3, 5), -1);
  EXPECT_EQ(P(4, 3), -4);
  // A dichotomous item's slot holds the threshold b = -B of a*theta - b.
  EXPECT_EQ(PARVAL.FXCE[2], -0.25);
  EXPECT_EQ(PARVAL.NFXCE, 3);
  // The remaining free codes run 1..7 without gaps.
  EXPECT_EQ(PARVAL.NFRCE, 7);
  // Ten item parameters less the three fixed ones leave 7, numbered through the intercepts first
  // and then the slopes, with the fixed places passed over.
  const std::vector<int32_t> want_b = {1, 2, 3, -4, 4}, want_a = {5, -3, -1, 6, 7};
  for (int32_t j = 1; j <= 5; ++j) {
    EXPECT_EQ(P(j, 3), want_b[std::size_t(j - 1)]);
    EXPECT_EQ(P(j, 5), want_a[std::size_t(j - 1)]);
  }
  EXPECT_NE(listing().find("\n  CONSTRAINT   1 GROUP  1 ITEM2    A_1 FIXED   "), std::string::npos);
}

// Statements act in order on the slopes of four items: an equality joins
// whatever its parameters are held equal to (by a statement or by the
// model's common 1PL slope); a fixed value fixes the parameters it names
// alone; a start value frees them; an equality with a fixed parameter fixes
// its partners at that value. The slopes read as "a", "b", ... (one letter
// a free parameter) and "=v" (fixed at v); the list of constraints marks
// FIXED the parameters that end fixed.
TEST_F(PatargTest, ConstraintsActInTheOrderOfTheStatements) {
  struct Element {
    int32_t item;
    bool fixed;
  };
  // The position of a statement in the list is its constraint number, and its constant is passed
  // with each of its elements.
  struct Statement {
    std::vector<Element> elements;
    float constant;
  };
  struct Case {
    const char* name;
    int32_t type;
    std::vector<Statement> statements;
    const char* slopes;
    const char* note;
  };
  const float none = CONSTR_NO_VALUE;
  const Case cases[] = {
      {"equal", 12, {{{{1, false}, {2, false}}, none}}, "a a b c", ""},
      {"a later fixed value fixes that one alone",
       12,
       {{{{1, false}, {2, false}, {3, false}}, none}, {{{2, true}}, 1.0f}},
       "a =1 a b",
       ""},
      {"a fixed value inside a chain",
       12,
       {{{{1, false}, {2, false}}, none}, {{{2, true}}, 1.0f}, {{{2, false}, {3, false}}, none}},
       "a =1 =1 b",
       "  NOTE: CONSTRAINT   3 MAKES PARAMETERS EQUAL TO A FIXED ONE: ALL ARE FIXED AT 1.0000\n"},
      {"the fixed value second",
       12,
       {{{{3, true}}, 1.5f}, {{{4, false}, {3, false}}, none}},
       "a b =1.5 =1.5",
       "  NOTE: CONSTRAINT   2 MAKES PARAMETERS EQUAL TO A FIXED ONE: ALL ARE FIXED AT 1.5000\n"},
      {"a later start value frees",
       12,
       {{{{1, true}}, 1.5f}, {{{1, false}}, 0.8f}},
       "a b c d",
       "  NOTE: CONSTRAINT   1: A LATER START VALUE FREES ITEM1 A1\n"},
      {"the common slope stays common", 11, {{{{1, false}, {2, false}}, none}}, "a a a a", ""},
      {"a start value starts the common slope", 11, {{{{3, false}}, 0.8f}}, "a a a a", ""},
      {"one slope of a 1PL fixed", 11, {{{{3, true}}, 1.5f}}, "a a =1.5 a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::fill(constr.begin(), constr.end(), 0);
    items(4, c.type, 2, 2);
    // Types 11 and 12 need the matching JNPARA values 1 and 2 for the model to have a common slope
    // or separate slopes.
    RUNOPT.JNPARA = c.type - 10;
    int32_t n = 0;
    for (const Statement& st : c.statements) {
      ++n;
      for (const Element& e : st.elements) element(n, 1, 1, 1, e.item, e.fixed, st.constant);
    }
    run();
    ASSERT_EQ(RUNOPT.ERRCODE, 0) << listing();
    std::string slopes;
    std::vector<int32_t> seen;
    for (int32_t j = 1; j <= 4; ++j) {
      const int32_t code = P(j, 5);
      if (!slopes.empty()) slopes += ' ';
      if (code < 0) {
        // Turns a fixed code back into its value: -1 is 1.0, and -3 reads FXCE[1]. A value other
        // than 1 or 1.5 prints as a question mark and so fails the comparison.
        const double v = code == -1 ? 1.0 : PARVAL.FXCE[std::size_t(-code - 2)];
        slopes += "=" + std::string(v == 1.5 ? "1.5" : v == 1.0 ? "1" : "?");
        continue;
      }
      // Letters are given in order of first appearance, so the test checks which slopes are equal
      // and does not depend on the numbers they received.
      const auto at = std::find(seen.begin(), seen.end(), code);
      if (at == seen.end()) seen.push_back(code);
      slopes += char('a' + (std::find(seen.begin(), seen.end(), code) - seen.begin()));
    }
    EXPECT_EQ(slopes, c.slopes);
    const std::string out = listing();
    // An empty note means that no note at all may appear. The search after it then succeeds
    // trivially, because an empty text is found everywhere.
    EXPECT_EQ(out.find("NOTE:") != std::string::npos, *c.note != '\0') << out;
    EXPECT_NE(out.find(c.note), std::string::npos) << out;
    // FIXED where the slope ended fixed, and only there.
    for (int32_t j = 1; j <= 4; ++j) {
      // Looks for the opposite marking and demands that it is absent. A slope that no constraint
      // names has no line, so it passes without a separate case.
      const std::string name = "ITEM" + std::to_string(j) + "    A_1 ";
      EXPECT_EQ(out.find(name + (P(j, 5) < 0 ? "     " : "FIXED")), std::string::npos) << j;
    }
  }
}

// Two fixed values cannot be one parameter: the equality is refused under
// its statement.
TEST_F(PatargTest, EqualityOfTwoFixedValuesIsRefused) {
  items(4, 12, 2, 2);
  element(1, 1, 1, 1, 1, true, 1.0f);
  element(2, 1, 1, 1, 2, true, 2.0f);
  element(3, 1, 1, 1, 1, false, CONSTR_NO_VALUE);
  element(3, 1, 1, 1, 2, false, CONSTR_NO_VALUE);
  // These records tie each constraint to its statement: constraint 3 has index 2, which leads to
  // the third text and to record 13 in the expected message.
  SUBCON_SAVED.text = {"$1A1=1.0;", "$2A1=2.0;", "$1A1=$2A1;"};
  SUBCON_SAVED.record = {11, 12, 13};
  SUBCON_SAVED.statement = {0, 1, 2};
  run();
  // The fixture does not reset the saved statements, so they are cleared here before another test
  // could list its faults under them.
  reset_subcon_saved();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(listing().find(" *** ERROR *** CONSTRAINTS SECTION, RECORD   13: $1A1=$2A1;\n"
                           "               IT MAKES PARAMETERS EQUAL THAT ARE FIXED AT DIFFERENT "
                           "VALUES, 1.0000 AND 2.0000\n"),
            std::string::npos)
      << listing();
}

// A graded item's fixed intercepts must fall by 0.01 a step, the free ones
// between them counted, and no two of its intercepts may be one
// parameter: each is refused under the statement that fixed or joined the
// later one. Item 2 of four graded items of four categories.
TEST_F(PatargTest, GradedInterceptsThatCannotFallAreRefused) {
  struct Case {
    std::vector<std::pair<int32_t, float>> statements;  // (intercept k, value or CONSTR_NO_VALUE)
    const char* error;                                   // nullptr: accepted
  };
  const Case cases[] = {
      {{{1, 0.5f}, {2, 1.0f}}, "B2 (1.0000) IS NOT AT LEAST 0.01 BELOW B1 (0.50000): A GRADED ITEM'S"},
      {{{1, 0.5f}, {3, 0.495f}}, "B3 (0.49500) IS NOT AT LEAST 0.02 BELOW B1 (0.50000): A GRADED"},
      {{{1, 0.5f}, {3, 0.47f}}, nullptr},
      {{{2, 0.5f}, {3, -0.5f}}, nullptr},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    constr.assign(1000, 0);
    items(4, 4, 4, 4);
    int32_t n = 0;
    // Each value is a constraint of its own and names intercept k of item 2. Constraint numbers
    // follow the order of the list.
    for (const auto& [k, v] : c.statements) element(++n, 1, 2, k, 2, true, v);
    run();
    if (c.error == nullptr) {
      EXPECT_EQ(RUNOPT.ERRCODE, 0) << listing();
      continue;
    }
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_NE(listing().find(c.error), std::string::npos) << listing();
  }
  TearDown();
  SetUp();
  constr.assign(1000, 0);
  items(4, 4, 4, 4);
  // One equality over B1 and B2 of the same item would give both the same code, which leaves no
  // room for a fall between them.
  element(1, 1, 2, 1, 2, false, CONSTR_NO_VALUE);
  element(1, 1, 2, 2, 2, false, CONSTR_NO_VALUE);
  run();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(listing().find(" B2 IS MADE EQUAL TO B1: A GRADED ITEM'S INTERCEPTS FALL"), std::string::npos)
      << listing();
}

// The parameters of every family: what a constraint may name.
TEST_F(PatargTest, ParametersOfEachFamily) {
  struct Case {
    int32_t type, K, D;
    const char* has;  // every parameter the item has among A1 A2 B1..B5 C1 C2 S1..S5
  };
  const Case cases[] = {
      {12, 2, 1, "A1 B1"},           {13, 2, 1, "A1 B1 C1"},     {14, 2, 2, "A1 A2 B1"},
      {4, 5, 1, "A1 B1 B2 B3 B4"},   {2, 3, 1, "A1 B1 B2"},      {3, 5, 1, "B1 B2 B3 S1"},
      {5, 4, 1, "B1 B2 B3 S1 S2 S3"}, {11, 2, 2, "A1 A2 B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    items(1, c.type, c.K, 6, c.D);
    std::string has;
    for (const auto& [kind, letter] : {std::pair{1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'S'}})
      for (int32_t index = 0; index <= 5; ++index)
        if (missing_parameter(1, kind, index).empty())
          has += (has.empty() ? "" : " ") + std::string(1, letter) + std::to_string(index);
    EXPECT_EQ(has, c.has);
  }
  // M is 6 while the item has 5 categories: the limit on B comes from the item's own categories
  // and not from the layout.
  items(1, 4, 5, 6);
  EXPECT_EQ(missing_parameter(1, 2, 5), "ITS 5 CATEGORIES HAVE THE INTERCEPTS B1 TO B4");
  EXPECT_EQ(missing_parameter(1, 3, 1), "ONLY 3PL ITEMS HAVE A LOWER ASYMPTOTE");
  EXPECT_EQ(missing_parameter(1, 1, 2), "THE MODEL HAS ONE DIMENSION: ITS SLOPE IS A1");
}

TEST_F(PatargTest, RenumberingCoversEveryFamily) {
  // Five 2P items and a sixth variable that is a subject covariate; items 1
  // and 2 share b_1 with start value 0.8.
  items(6, 12, 2, 2);
  COVCOM.NSCOVT = 1;
  COVCOM.JCOVT[0] = 6;
  element(1, 1, 2, 1, 1, false, 0.8f);
  element(1, 1, 2, 1, 2, false, 0.8f);
  run();
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(DATDES.IVB, 5);
  // Variable 6 leaves the items, so five items give 10 parameters, one fewer for the shared
  // intercept, and the covariate effect makes 10 again. The shared code comes last, which puts the
  // effect at 9.
  EXPECT_EQ(PARVAL.NFRCE, 10);
  std::set<int32_t> codes;
  for (int32_t j = 1; j <= 5; ++j) {
    codes.insert(P(j, 3));
    codes.insert(P(j, 5));
  }
  codes.insert(COVCOM.SCCODE[0]);
  EXPECT_EQ(P(1, 3), P(2, 3));
  // Ten different codes that start at 1 and end at 10 leave neither a gap nor a duplicate. This
  // holds only if the covariate effect was renumbered together with the item slots.
  EXPECT_EQ(codes.size(), 10u);
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 10);
  EXPECT_EQ(COVCOM.SCCODE[0], 9);
  EXPECT_EQ(F(9), 0.5);
  EXPECT_EQ(F(P(1, 3)), -double(0.8f));  // the intercept 0.8 as the threshold slot holds it
  EXPECT_EQ(F(P(3, 3)), 1.0);
}

TEST_F(PatargTest, ConstraintOnAVariableThatIsNoItemIsRefused) {
  items(6, 12, 2, 2);
  COVCOM.NSCOVT = 1;
  COVCOM.JCOVT[0] = 6;
  // Variable 6 has a label and was handed in among the items, but as a subject covariate it is
  // taken out before the constraints are checked.
  element(1, 1, 2, 1, 6, false, CONSTR_NO_VALUE);
  run();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(listing().find("VARIABLE 6 IS NOT AN ITEM OF THE MODEL"), std::string::npos);
}

TEST_F(PatargTest, LimitsAreRefusedBeforeTheTablesOverflow) {
  struct Case {
    const char* name;
    void (*setup)(PatargTest&);
    const char* text;
  };
  // Each setup goes past one limit and names the text that must follow. Where a run breaks
  // several, the earlier check answers: 200 items in 4 groups exceed the free parameter limit too,
  // yet the row limit is the one reported.
  const Case cases[] = {
      {"items", [](PatargTest& t) { t.items(201, 12, 2, 2); }, "NUMBER OF ITEMS"},
      {"slots", [](PatargTest& t) { t.items(3, 2, 14, 14); }, "PARAMETER SLOTS OF AN ITEM"},
      // An item with more categories than the layout's count (codes far
      // apart): its intercepts would land on the slopes or past the row.
      {"categories",
       [](PatargTest& t) {
         // The layout has two categories but item 2 is given 92, so the fault lies with the single
         // item and not with MAXCAT.
         t.items(3, 2, 2, 2);
         t.set_item(2, 2, 92);
       },
       "CATEGORIES OF AN ITEM"},
      {"rows",
       [](PatargTest& t) {
         t.items(200, 14, 2, 2);
         GRPCOM.NGRP = 4;
       },
       "ITEM ROWS (GROUPS X ITEMS)"},
      {"groups",
       [](PatargTest& t) {
         t.items(1, 14, 2, 2);
         GRPCOM.NGRP = 301;
       },
       "NUMBER OF GROUPS"},
      {"parameters",
       [](PatargTest& t) {
         // 200 items with an intercept and a slope in two groups make 800 parameters, above the
         // 600 that can be held.
         t.items(200, 12, 2, 2);
         GRPCOM.NGRP = 2;
       },
       "NUMBER OF FREE PARAMETERS"},
      {"step 7",
       [](PatargTest& t) {
         t.items(200, 12, 2, 2, 2);
         // Clearing the second slope on half the items leaves 200 + 200 + 100 = 500 marked
         // parameters. That is below 600, so the refusal must come from the step that numbers the
         // correlation marked at RPATMX[1].
         for (int32_t j = 101; j <= 200; ++j) PATTERN_MATRIX.at(j, 6) = 0;
         PATTERN_MATRIX.RPATMX = {};
         PATTERN_MATRIX.RPATMX[1] = 999;
       },
       "NUMBER OF FREE PARAMETERS BEFORE THE LATENT CORRELATIONS"},
      {"item covariates",
       [](PatargTest& t) {
         t.items(3, 12, 2, 2);
         COVCOM.NICOVT = 8;
       },
       "NUMBER OF ITEM COVARIATES"},
      {"levels",
       [](PatargTest& t) {
         t.items(3, 12, 2, 2);
         COVCOM.NGCOVT = 1;
         // The level count is the part above the thousands, here 11; GCEFF has room for 10 entries
         // per item.
         COVCOM.GCOVT[0] = 11 * 1000 + 9;
       },
       "LEVELS OF A GROUP COVARIATE"},
      {"knots",
       [](PatargTest& t) {
         t.items(3, 12, 2, 2);
         MLRCOM.BSP = 3;
         MLRCOM.KNOTS = 51;
       },
       "NUMBER OF SPLINE COEFFICIENTS"},
      {"constraints",
       [](PatargTest& t) {
         t.items(3, 12, 2, 2);
         t.consts.resize(2);
         t.element(1, 1, 2, 1, 1, false, CONSTR_NO_VALUE);
         // The store claims three constraints while only two constants exist, so reading the third
         // would go past the end of the constants.
         t.constr[0] = 3;
       },
       "NUMBER OF CONSTRAINTS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The stores are refilled at full size for every case, because a setup may shrink or fill
    // them.
    consts.assign(400, 0.0f);
    constr.assign(1000, 0);
    c.setup(*this);
    run();
    // Exactly one error shows that PATARG stops at the first broken limit instead of going on with
    // tables that cannot hold the run.
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_NE(listing().find(std::string(" *** ERROR *** ") + c.text), std::string::npos)
        << listing();
  }
}

TEST_F(PatargTest, CovariateVariablesLeaveTheItems) {
  items(5, 12, 2, 2, 1, 11);
  COVCOM.NSCOVT = 2;
  COVCOM.JCOVT[0] = 11;
  COVCOM.JCOVT[1] = 12;
  NCOVT = 2;
  run();
  EXPECT_EQ(DATDES.IVB, 3);
  // Covariates 11 and 12 move behind the remaining items, whose order is kept. INDX still lists
  // all five variables, but only the first IVB = 3 are items.
  EXPECT_EQ(indx, (std::vector<int32_t>{13, 14, 15, 11, 12}));
  for (int32_t r = 4; r <= 5; ++r)
    for (int32_t s = 1; s <= 5; ++s) EXPECT_EQ(P(r, s), 0);
  // Three items use codes 1..6, so the two covariate effects are 7 and 8.
  EXPECT_EQ(COVCOM.SCCODE[0], 7);
  EXPECT_EQ(COVCOM.SCCODE[1], 8);
  // A variable that is both an item and a subject covariate counts once.
  TearDown();
  SetUp();
  items(4, 12, 2, 2);
  COVCOM.NICOVT = 1;
  RUNOPT.NIRTS[0] = 4;
  COVCOM.NSCOVT = 1;
  // Variable 4 is named here as a subject covariate and also by the item covariate settings. It is
  // removed from the four items once, which leaves 3; NIDUP counts the overlap.
  COVCOM.JCOVT[0] = 4;
  run();
  EXPECT_EQ(COVCOM.NIDUP, 1);
  EXPECT_EQ(DATDES.IVB, 3);
  EXPECT_NE(listing().find(" ITEM COVARIATES   1\n"), std::string::npos);
}

TEST_F(PatargTest, ExploratorySlopesAndGroupCovariates) {
  items(4, 12, 2, 2, 2);
  FACINF.FACPRES = 1;
  FACINF.JMTYPE = 2;
  run();
  // Intercepts take 1..4 and the first slopes 5..8. The second dimension is numbered from item 2
  // on, as 9..11, because the first item gets no number there.
  for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(P(j, 5), 4 + j);
  EXPECT_EQ(P(1, 6), 999);  // left as it was
  for (int32_t j = 2; j <= 4; ++j) EXPECT_EQ(P(j, 6), 7 + j);

  TearDown();
  SetUp();
  items(4, 12, 2, 2);
  COVCOM.NGCOVT = 1;
  // 3009 means three levels and so two effects per item. GCEFF holds 10 entries per item, which
  // gives the stride below; the effects follow the 8 item parameters as 9..12 and 13..16.
  COVCOM.GCOVT[0] = 3 * 1000 + 9;
  run();
  for (int32_t j = 1; j <= 4; ++j) {
    const int32_t g1 = COVCOM.GCEFF[std::size_t(j - 1) * 10];
    const int32_t g2 = COVCOM.GCEFF[std::size_t(j - 1) * 10 + 1];
    EXPECT_EQ(g1, 8 + j);
    EXPECT_EQ(g2, 12 + j);
    EXPECT_EQ(F(g1), 0.5);
    EXPECT_EQ(F(g2), 0.5);
  }
  EXPECT_NE(listing().find(" GROUP COVARIATE EFFECT  1: PARAMETER NUMBERS OF ITEMS 1 TO   4\n" +
                           std::string(5, ' ') + "   9  10  11  12\n"),
            std::string::npos);
  EXPECT_EQ(listing().find("<PATARG>"), std::string::npos);
}

TEST_F(PatargTest, SplineCoefficientsComeLast) {
  items(5, 12, 2, 2);
  MLRCOM.BSP = 3;
  MLRCOM.KNOTS = 10;
  element(1, 1, 2, 1, 1, false, CONSTR_NO_VALUE);
  element(1, 1, 2, 1, 2, false, CONSTR_NO_VALUE);
  run();
  // Ten item parameters less one shared intercept make 9, and the ten spline coefficients follow
  // as 10..19. They must be numbered after the renumbering, or the closed gap would leave them one
  // too high.
  EXPECT_EQ(PARVAL.NFRCE, 19);
  for (int32_t k = 1; k <= 10; ++k) EXPECT_EQ(MLRCOM.IKNOTS[std::size_t(k - 1)], 9 + k);
}

TEST_F(PatargTest, ListingOfASingleGroup) {
  items(2, 12, 2, 2);
  run();
  // The whole listing is compared, so any change to a blank, a blank line or a title shows here.
  // The print level is left at its reset value, and the information block ends before the codes.
  const std::string want =
      "\n I R T    M O D E L   INFORMATION\n\n"
      " CATEGORIES         2\n"
      " COLUMN OF GAMMA    1\n"
      " COLUMN OF BETA     3\n"
      " COLUMN OF ALPHA    1\n"
      "\n\n PATTERN MATRIX\n"
      " NUMBER OF FREE PARAMETERS     4\n\n"
      "           c_1 b_0 b_1 b_2 a_1\n"
      "  ITEM1      0   0   1   0   3\n"
      "  ITEM2      0   0   2   0   4\n"
      "\n  MEAN =    0\n"
      "  S.D. =   -1\n";
  EXPECT_EQ(listing(), want);
}

TEST_F(PatargTest, ListingOfTwoGroupsAndFactorSuppression) {
  items(1, 12, 2, 2);
  GRPCOM.NGRP = 2;
  run();
  const std::string out = listing();
  EXPECT_NE(out.find(" NUMBER OF GROUPS   2\n"), std::string::npos);
  EXPECT_NE(out.find("\n PATTERN MATRIX FOR GROUP  2\n\n           c_1 b_0 b_1 b_2 a_1\n"
                     "  ITEM1      0   0   3   0   4\n\n  GROUP MEAN =    0\n"
                     "  GROUP S.D. =   -1\n"),
            std::string::npos)
      << out;

  TearDown();
  SetUp();
  items(1, 12, 2, 2);
  FACINF.FACPRES = 1;
  FACINF.JMTYPE = 1;
  run();
  // A factor run with JMTYPE other than 2 writes neither the information block nor the matrix, so
  // nothing at all is expected.
  EXPECT_EQ(listing(), "");
}

TEST_F(PatargTest, MultilevelCodesAndLayout) {
  items(3, 12, 2, 2);
  GRPCOM.NGRP = 5;
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 2;
  MLRCOM.MLSIZE2 = 2;
  MLRCOM.MLNRAND = 1;
  for (int32_t m = 1; m <= 2; ++m) {
    // The codes put in here are local and start at 1 in each part. PATARG moves them behind the 6
    // item parameters.
    PATTERN_MATRIX.at(500, m) = m;
    PATTERN_MATRIX.at(500 + m, 1) = 1;
    PATTERN_MATRIX.at(500 + m, 2) = 2;
  }
  PATTERN_MATRIX.at(503, 2) = 2;  // B1 is named after variable 2
  PATTERN_MATRIX.RPATMX[0] = 1;
  D1CODE = 1;
  run();
  // In a multilevel run the five groups become clusters, and the item parameters are built for one
  // group.
  EXPECT_EQ(NCLUST, 5);
  EXPECT_EQ(GRPCOM.NGRP, 1);
  // Six item parameters, two level-1 coefficients (7, 8), D1 (9), two further level-2 coefficients
  // (10, 11) and the random effect (12). The first code of each level-2 row repeats its level-1
  // coefficient and adds nothing.
  EXPECT_EQ(PARVAL.NFRCE, 12);
  EXPECT_EQ(D1CODE, 9);
  EXPECT_EQ(PATTERN_MATRIX.RPATMX[0], 12);
  const std::string want =
      "\n\n  MULTILEVEL MODEL\n"
      "\n               B0 B1 D1\n"
      "    L1: THETA   7  8  9\n"
      "\n               G0 G1\n"
      "    L2:    B0   7 10\n"
      "    L2:    B1   8 ITEM2    11 ITEM2   \n"
      "\n    L2:        U0\n"
      "           U0  12\n";
  const std::string out = listing();
  ASSERT_GE(out.size(), want.size());
  // The layout is the last thing written, so only the end of the listing is compared; the size
  // check before it keeps the subtraction from wrapping.
  EXPECT_EQ(out.substr(out.size() - want.size()), want) << out;
}

TEST(ConelmTest, DecodesElements) {
  reset_option_blocks();
  DATDES.IVB = 3;
  const std::vector<int32_t> indx = {4, 5, 6};
  int32_t c, g, j, kind, index;
  bool eq;
  // The words are 10203 and 12005: constraint 1, group 2, index 3, kind 2 and variable 5. Variable
  // 5 is the second entry of indx, so the item comes out as 2.
  const std::vector<int32_t> w1 = {1 * 10000 + 2 * 100 + 3, 1 * 10000 + 2 * 1000 + 5};
  CONELM(w1, c, g, j, kind, index, eq, indx);
  EXPECT_EQ(std::vector<int32_t>({c, g, j, kind, index}), std::vector<int32_t>({1, 2, 2, 2, 3}));
  EXPECT_TRUE(eq);
  // Negated words mark a fixed value, so eq is false. Variable 7 is not in indx and gives item 0,
  // while constraint_variable still returns 7 for use in a message.
  const std::vector<int32_t> w2 = {-(1 * 10000 + 1 * 100 + 1), -(1 * 10000 + 1 * 1000 + 7)};
  CONELM(w2, c, g, j, kind, index, eq, indx);
  EXPECT_EQ(std::vector<int32_t>({c, g, j, kind, index}), std::vector<int32_t>({1, 1, 0, 1, 1}));
  EXPECT_FALSE(eq);
  EXPECT_EQ(constraint_variable(w2), 7);
  reset_option_blocks();
}

TEST(ConelmTest, RenumbersCodes) {
  // The distinct codes 2, 5, 9 and 801 become 1..4. MAKEUQ leaves the old codes in partner,
  // position by position, and IGPATN uses the pair to turn an old code into its new number, or 0
  // when the code does not occur.
  std::vector<int32_t> list = {2, 2, 5, 9, 9, 9, 801}, partner(7), iv(7);
  int32_t count = 0;
  SORTUQ(7, list, count, iv);
  EXPECT_EQ(count, 4);
  MAKEUQ(list, partner, 7);
  EXPECT_EQ(list, (std::vector<int32_t>{1, 1, 2, 3, 3, 3, 4}));
  EXPECT_EQ(partner, (std::vector<int32_t>{2, 2, 5, 9, 9, 9, 801}));
  EXPECT_EQ(IGPATN(9, list, partner, 7), 3);
  EXPECT_EQ(IGPATN(801, list, partner, 7), 4);
  EXPECT_EQ(IGPATN(7, list, partner, 7), 0);

  // Unsorted input shows that SORTUQ orders the list before MAKEUQ numbers it, and that both
  // copies of 801 end with the same number 4.
  list = {801, 2, 3, 801, 4};
  partner.assign(5, 0);
  iv.assign(5, 0);
  SORTUQ(5, list, count, iv);
  EXPECT_EQ(list, (std::vector<int32_t>{2, 3, 4, 801, 801}));
  EXPECT_EQ(count, 4);
  MAKEUQ(list, partner, 5);
  EXPECT_EQ(list, (std::vector<int32_t>{1, 2, 3, 4, 4}));

  list = {1, 2, 3, 4};
  partner.assign(4, 0);
  MAKEUQ(list, partner, 4);
  EXPECT_EQ(list, (std::vector<int32_t>{1, 2, 3, 4}));
  std::vector<int32_t> empty;
  SORTUQ(0, empty, count, empty);
  // An empty list still reports a count of 1, so the count alone does not tell a caller that there
  // were no codes.
  EXPECT_EQ(count, 1);
}

TEST(GetparTest, ReadsClassicalParameters) {
  reset_option_blocks();
  reset_model_records();
  RUNOPT.MAXCAT = 2;
  FACINF.FACTORS = 1;
  DATDES.IVB = 3;
  // 2P item, 3P item with fixed c, Rasch item.
  PATTERN_MATRIX.at(1, 3) = 4;
  PATTERN_MATRIX.at(1, 5) = 9;
  PATTERN_MATRIX.at(2, 1) = -3;
  PARVAL.FXCE[1] = 0.2;
  PATTERN_MATRIX.at(2, 3) = 1;
  PATTERN_MATRIX.at(2, 5) = 2;
  PATTERN_MATRIX.at(3, 3) = 3;
  PATTERN_MATRIX.at(3, 5) = -1;
  // X holds the value of free code n at n-1, so code 4 reads 0.4. Negative codes do not use X: -3
  // takes 0.2 from FXCE[1] and -1 gives the slope 1.0.
  const std::vector<double> X = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  std::vector<double> B(3), A(3), G(3);
  bool found = false;
  GETPAR(X, B, A, G, found);
  EXPECT_EQ(B, (std::vector<double>{0.4, 0.1, 0.3}));
  EXPECT_EQ(A, (std::vector<double>{0.9, 0.2, 1.0}));
  EXPECT_EQ(G, (std::vector<double>{0.0, 0.2, 0.0}));
  EXPECT_TRUE(found);
  // With the code of item 2 cleared no item has a lower asymptote left, and found turns false; a
  // fixed asymptote was enough to make it true before.
  PATTERN_MATRIX.at(2, 1) = 0;
  GETPAR(X, B, A, G, found);
  EXPECT_FALSE(found);
  reset_option_blocks();
  reset_model_records();
}

}  // namespace
}  // namespace pellam
