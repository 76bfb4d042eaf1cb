// Tests of the DIF constraints: the element words of every build, the room
// check, the per-group count and the debug lines.
#include "diagnostics/difcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/subcon.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class DifconTest : public ::testing::Test {
 protected:
  std::vector<int32_t> store = std::vector<int32_t>(CONSTR_WORDS, -7);
  std::vector<int32_t> INDX;
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_option_blocks();
    reset_model_records();
  }
  // Items of the given categories and model codes, variables 2, 4, 6, ...
  void items(std::vector<std::pair<int32_t, int32_t>> kinds, int32_t groups) {
    DATDES.IVB = int32_t(kinds.size());
    GRPCOM.NGRP = groups;
    INDX.clear();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      ITEM_CATEGORY_TABLE.JITEMC[k] = kinds[k].first;
      ITEM_CATEGORY_TABLE.JPTYPE[k] = kinds[k].second;
      INDX.push_back(int32_t(2 * k + 2));
    }
  }
  // (first word, second word) of every element.
  std::vector<std::pair<int32_t, int32_t>> elements() const {
    std::vector<std::pair<int32_t, int32_t>> e;
    for (int32_t k = 1; k <= store[1]; ++k)
      e.push_back({store[std::size_t(2 * k + 2)], store[std::size_t(2 * k + 3)]});
    return e;
  }
};

TEST_F(DifconTest, BuildsTheConstraintsOfEachTest) {
  using E = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* name;
    int32_t test, type, groups, mode;
    std::vector<std::pair<int32_t, int32_t>> items;  // categories, model code
    int32_t constraints;
    E want;
  };
  const Case cases[] = {
      {"LM: 3PL item C, B, A",
       0,
       3,
       2,
       1,
       {{2, 13}},
       3,
       {{10101, 13002},
        {10201, 13002},
        {20101, 22002},
        {20201, 22002},
        {30101, 31002},
        {30201, 31002}}},
      {"LM: other dichotomous B, A",
       0,
       2,
       2,
       0,
       {{2, 12}},
       2,
       {{10101, 12002}, {10201, 12002}, {20101, 21002}, {20201, 21002}}},
      {"LM: five categories B1..B4, A",
       0,
       2,
       1,
       1,
       {{5, 4}},
       5,
       {{10101, 12002}, {20102, 22002}, {30103, 32002}, {40104, 42002}, {50101, 51002}}},
      {"LM: three groups in group order",
       0,
       2,
       3,
       1,
       {{2, 12}},
       2,
       {{10101, 12002},
        {10201, 12002},
        {10301, 12002},
        {20101, 21002},
        {20201, 21002},
        {20301, 21002}}},
      // Only the parameters an item has: a rating scale item's last
      // threshold is fixed at 0 and it has a location instead of a slope;
      // a nominal item has category slopes.
      {"LM: rating scale B1, B2, S1",
       0,
       2,
       1,
       1,
       {{4, 3}},
       3,
       {{10101, 12002}, {20102, 22002}, {30101, 34002}}},
      {"LM: nominal B1, B2, S1, S2",
       0,
       2,
       1,
       1,
       {{3, 5}},
       4,
       {{10101, 12002}, {20102, 22002}, {30101, 34002}, {40102, 44002}}},
      {"SI, 2PL: the slopes only",
       1,
       2,
       2,
       2,
       {{2, 12}, {4, 4}},
       2,
       {{10101, 11002}, {10201, 11002}, {20101, 21004}, {20201, 21004}}},
      {"SI, 3PL: the slopes only", 1, 3, 2, 1, {{2, 13}}, 1, {{10101, 11002}, {10201, 11002}}},
      {"SI, no parameter type (a slope per item): the slopes only",
       1,
       0,
       2,
       1,
       {{2, 10}, {4, 4}},
       2,
       {{10101, 11002}, {10201, 11002}, {20101, 21004}, {20201, 21004}}},
      {"SI, no parameter type: a nominal item has no slope",
       1,
       0,
       2,
       1,
       {{3, 5}, {2, 10}},
       1,
       {{10101, 11004}, {10201, 11004}}},
      {"SI, 1P: nothing", 1, 1, 2, 1, {{2, 12}, {3, 2}}, 0, {}},
      {"SI, RA: nothing", 1, 4, 2, 1, {{2, 12}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::fill(store.begin(), store.end(), -7);
    items(c.items, c.groups);
    GRPCOM.DIFTEST = c.test;
    RUNOPT.JNPARA = c.type;
    int32_t total = -1;
    std::vector<float> consts(CONSTS_WORDS, -5.0f);
    DIFCON(store, c.mode, {}, total, INDX, consts);
    EXPECT_EQ(store[0], c.constraints);
    // Equalities without a value: each starts from its parameters' own.
    for (int32_t n = 0; n < CONSTS_WORDS; ++n)
      EXPECT_EQ(consts[std::size_t(n)], n < c.constraints ? CONSTR_NO_VALUE : -5.0f) << n;
    EXPECT_EQ(store[1], int32_t(c.want.size()));
    EXPECT_EQ(elements(), c.want);
    EXPECT_EQ(store[2], -7);  // words 3 and 4 untouched
    EXPECT_EQ(total, -1);
    EXPECT_EQ(RUNOPT.ERRCODE, 0);
    EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  }
}

// The DIF tests' constraints replace a CONSTRAINTS section's, and the
// listing says so (a latent-class refit, without a DIF section, does not).
TEST_F(DifconTest, AConstraintsSectionIsNotUsed) {
  for (const int32_t difreq : {1, 0}) {
    SetUp();
    items({{2, 12}}, 2);
    GRPCOM.DIFREQ = difreq;
    SUBCON_SAVED = {{"$1A1=1.0;"}, {9}, {0}, {}};
    int32_t total = 0;
    DIFCON(store, 1, {}, total, INDX);
    EXPECT_EQ(rt::contents(UNIT_LISTING),
              difreq ? "\n NOTE: THE DIF TEST SETS THE CONSTRAINTS ACROSS THE GROUPS ITSELF: THE "
                       "CONSTRAINTS SECTION IS NOT USED.\n"
                     : "");
    EXPECT_EQ(constraint_statement(1), -1);  // the store's constraints are the test's
  }
}

TEST_F(DifconTest, ElementWordsOfConstraintSevenInGroupTwo) {
  // The item table of seven 2PL items in three groups: constraint 7 is the
  // slope of the seventh item, here variable 12.
  items(std::vector<std::pair<int32_t, int32_t>>(7, {2, 12}), 3);
  INDX[6] = 12;
  GRPCOM.DIFTEST = 1;
  RUNOPT.JNPARA = 2;
  int32_t total = 0;
  DIFCON(store, 1, {}, total, INDX);
  const auto e = elements();
  ASSERT_EQ(e.size(), 21u);
  EXPECT_EQ(e[19], std::make_pair(7 * 10000 + 2 * 100 + 1, 7 * 10000 + 1 * 1000 + 12));
}

TEST_F(DifconTest, TooManyElementsAreRefusedBeforeTheStore) {
  // 100 dichotomous items in three groups: 200 constraints, 600 elements.
  items(std::vector<std::pair<int32_t, int32_t>>(100, {2, 12}), 3);
  int32_t total = 0;
  DIFCON(store, 1, {}, total, INDX);
  EXPECT_EQ(store[0], 0);
  EXPECT_EQ(store[1], 0);
  EXPECT_EQ(store[4], -7);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            " *** ERROR, MORE THAN 498 CONSTRAINT ELEMENTS OR 400 CONSTRAINT NUMBERS\n");
  // 83 items in three groups fill 498 elements exactly.
  items(std::vector<std::pair<int32_t, int32_t>>(83, {2, 12}), 3);
  DIFCON(store, 1, {}, total, INDX);
  EXPECT_EQ(store[1], 498);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
}

TEST_F(DifconTest, CountModeCountsFreeCodesPerGroup) {
  items({{2, 12}, {3, 2}}, 2);
  RUNOPT.MAXCAT = 3;
  FACINF.FACTORS = 1;
  // Slots 1..MAXCAT+FACTORS+2 = 1..6 count; slot 7 does not.
  PATTERN_MATRIX.at(1, 3) = 1;
  PATTERN_MATRIX.at(1, 6) = 2;
  PATTERN_MATRIX.at(2, 3) = 3;
  PATTERN_MATRIX.at(2, 4) = 4;
  PATTERN_MATRIX.at(2, 7) = 9;
  PATTERN_MATRIX.at(3, 3) = 1;  // shared with group 1: counted again
  PATTERN_MATRIX.at(3, 6) = 5;
  PATTERN_MATRIX.at(4, 1) = -1;
  GRPCOM.MEANCD[1] = 6;
  GRPCOM.SDCD[1] = 7;
  GRPCOM.SDCD[0] = -1;
  std::vector<int32_t> npg(2, -1);
  int32_t total = -1;
  DIFCON(store, 2, npg, total, INDX);
  EXPECT_EQ(npg, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(total, 8);
  EXPECT_EQ(store[0], -7);  // the store is not touched
  // The item table builds whatever the mode.
  GRPCOM.DIFTEST = 1;
  RUNOPT.JNPARA = 2;
  DIFCON(store, 2, npg, total, INDX);
  EXPECT_EQ(store[0], 2);
}

TEST_F(DifconTest, DebugLinesAbovePrintLevelThree) {
  for (const int32_t level : {3, 4}) {
    SetUp();
    items({{2, 12}, {2, 12}}, 2);
    CTLCOM.NVAR = 4;
    VARCODE.VARCODE[0] = 2;
    VARCODE.VARCODE[1] = 4;
    CTLCOM.print_level = level;
    int32_t total = 0;
    DIFCON(store, 1, {}, total, INDX);
    EXPECT_EQ(rt::contents(UNIT_LISTING),
              level == 3 ? ""
                         : "<DIFCON> NRAWVR=    4\n"
                           "<DIFCON> IVDIS =  2  4  0  0\n"
                           "<DIFCON> JITEMC=  2  2  0  0\n"
                           "<DIFCON> INDX=  2  4\n");
  }
}

}  // namespace
}  // namespace pellam
