// getcat_test.cpp: category coding (recodings, report lines, MAXCAT), group
// codes and group-covariate levels, the code list bounds, INSORT, SHRINK.
#include "data/getcat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {
namespace {

class GetcatTest : public zuvtest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    reset_model_records();
    reset_getcat_saved();
  }
  // NNN rows, IVB item columns (variables 1..IVB) from COLUMNS, then the
  // frequency column (1) and the group column GROUPS (0 when empty).
  void matrix(const std::vector<std::vector<int32_t>>& columns, std::vector<int32_t> groups = {}) {
    DATDES.IVB = int32_t(columns.size());
    DATDES.NNN = int32_t(columns.empty() ? groups.size() : columns[0].size());
    CTLCOM.NVAR = DATDES.IVB + (groups.empty() ? 0 : 1);
    data.clear();
    for (const auto& c : columns) data.insert(data.end(), c.begin(), c.end());
    data.insert(data.end(), std::size_t(DATDES.NNN), 1);
    if (groups.empty()) groups.assign(std::size_t(DATDES.NNN), 0);
    data.insert(data.end(), groups.begin(), groups.end());
    indx.resize(std::size_t(DATDES.IVB) + 1);
    std::iota(indx.begin(), indx.end(), 1);
    for (int32_t v = 1; v <= DATDES.IVB; ++v) VARCODE.VARCODE[std::size_t(v - 1)] = v;
    labels.assign(std::size_t(32 * (DATDES.IVB + 1)), ' ');
    for (int32_t v = 1; v <= DATDES.IVB; ++v) {
      const std::string name = "ITEM" + std::to_string(v) + "_LONG_NAME";
      std::copy(name.begin(), name.end(), labels.begin() + 32 * (v - 1));
    }
  }
  void getcat() {
    codes.assign(40, -5);
    work.assign(300, -5);
    scratch.assign(std::size_t(DATDES.IVB + TECOPT.NCONT), -5);
    shift.assign(std::size_t(DATDES.IVB + 2), -5);
    GETCAT(data, indx, {}, codes, work, scratch, labels, shift);
  }
  std::vector<int32_t> column(int32_t j) const {
    const auto n = std::size_t(DATDES.NNN);
    return {data.begin() + std::ptrdiff_t(n * std::size_t(j - 1)),
            data.begin() + std::ptrdiff_t(n * std::size_t(j))};
  }
  std::vector<int32_t> data, indx, codes, work, scratch, shift;
  std::vector<char> labels;
};

// The code sets of the category coding, one item each.
TEST_F(GetcatTest, RecodingTable) {
  struct Case {
    std::vector<int32_t> in;
    int32_t jitemc, shift;
    std::vector<int32_t> out;
    const char* line;  // report line, or nullptr for none
  };
  const Case cases[] = {
      {{1, 2, 2, 1}, 2, 1, {0, 1, 1, 0},
       "  ITEM   1 ITEM1_LONG RESPONSE  1 2 HAVE BEEN CONVERTED TO 0 1"},
      {{0, 1, 1}, 2, 0, {0, 1, 1}, nullptr},
      {{5, 0, 5}, 2, 0, {1, 0, 1},
       "  ITEM   1 ITEM1_LONG RESPONSE  0 5 HAVE BEEN CONVERTED TO 0 1"},
      {{0, 1, 2}, 3, -1, {1, 2, 3},
       "  ITEM   1 ITEM1_LONG RESPONSE  0 1 2 HAVE BEEN CONVERTED TO 1 2 3"},
      {{3, 2, 1}, 3, 0, {3, 2, 1}, nullptr},
      {{2, 3, 5, 2}, 4, 1, {1, 2, 4, 1},
       "  ITEM   1 ITEM1_LONG RESPONSE  2 3 5 HAVE BEEN CONVERTED TO 1 2 4"},
      {{7, 7}, 2, 6, {1, 1}, "  ITEM   1 ITEM1_LONG RESPONSE  7 HAVE BEEN CONVERTED TO 1"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 11, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, nullptr},
      // Two codes more than one apart start at 1 like any item with more
      // than two categories.
      {{2, 5, 2}, 4, 1, {1, 4, 1},
       "  ITEM   1 ITEM1_LONG RESPONSE  2 5 HAVE BEEN CONVERTED TO 1 4"},
      {{3, 4}, 2, 3, {0, 1}, "  ITEM   1 ITEM1_LONG RESPONSE  3 4 HAVE BEEN CONVERTED TO 0 1"},
      // Twelve codes: the repeat count takes two digits.
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}, 13, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13},
       "  ITEM   1 ITEM1_LONG RESPONSE  0 1 2 3 4 5 6 7 8101112 HAVE BEEN CONVERTED TO 1 2 3 4 5 6 "
       "7 8 9111213"},
  };
  for (const auto& cs : cases) {
    SetUp();
    OMITCODES.omitted_code = 98.0;  // special codes outside the item codes
    OMITCODES.second_code = 97.0;
    std::vector<int32_t> in = cs.in;
    in.push_back(99999);  // the special codes move with the column
    in.push_back(98);
    matrix({in});
    getcat();
    SCOPED_TRACE(::testing::PrintToString(cs.in));
    EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], cs.jitemc);
    EXPECT_EQ(shift[0], cs.shift);
    std::vector<int32_t> want = cs.out;
    want.push_back(99999 - cs.shift);
    want.push_back(98 - cs.shift);
    if (cs.jitemc == 2) {  // the top code's image becomes 1
      for (auto* w : {&want[want.size() - 2], &want[want.size() - 1]})
        if (*w == *std::max_element(cs.in.begin(), cs.in.end()) - cs.shift) *w = 1;
    }
    EXPECT_EQ(column(1), want);
    // The layout's category count: the item's categories, at least its
    // distinct codes.
    std::set<int32_t> distinct(cs.in.begin(), cs.in.end());
    EXPECT_EQ(RUNOPT.MAXCAT, std::max(int32_t(distinct.size()), cs.jitemc));
    const std::string out = listing();
    if (cs.line)
      EXPECT_NE(out.find(std::string(cs.line) + "\n"), std::string::npos) << out;
    else
      EXPECT_EQ(out.find("CONVERTED"), std::string::npos) << out;
    EXPECT_EQ(GRPCOM.NGRP, 1);
  }
}

// Items with no codes, with a count given beforehand, covariates, and the
// category codes handed on.
TEST_F(GetcatTest, SkippedItemsAndCodeList) {
  matrix({{99999, 9, 8, 999}, {99999, 9, 8, 999}, {2, 4, 2, 4}, {0, 1, 2, 2}});
  ITEM_CATEGORY_TABLE.JITEMC[1] = 2;  // given, but nothing observed
  ITEM_CATEGORY_TABLE.JITEMC[2] = 4;  // given: the shift of the last column
  getcat();
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], 0);
  EXPECT_EQ(column(1), (std::vector<int32_t>{99999, 9, 8, 999}));
  EXPECT_EQ(column(2), (std::vector<int32_t>{99999, 9, 8, 999}));
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[2], 4);
  EXPECT_EQ(shift[2], 0);
  EXPECT_EQ(column(3), (std::vector<int32_t>{2, 4, 2, 4}));
  EXPECT_EQ(column(4), (std::vector<int32_t>{1, 2, 3, 3}));
  EXPECT_EQ(RUNOPT.MAXCAT, 4);  // the given count of item 3 sizes the layout
  EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 4), (std::vector<int32_t>{1, 2, 3, 0}));

  SetUp();
  matrix({{4, 5}, {0, 2}, {5, 6}});
  RUNOPT.NIRTS[0] = 1;
  COVCOM.NICOVT = 1;
  RUNOPT.JFREQ = 2;
  getcat();
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], -1);
  EXPECT_EQ(column(1), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(column(2), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[1], 0);
  EXPECT_EQ(column(3), (std::vector<int32_t>{0, 1}));
}

// A later replication draws its cases from the same data as read: an item
// whose count the first call set keeps that call's coding, whichever of its
// codes the new cases show; a count given beforehand keeps its own rule.
TEST_F(GetcatTest, LaterReplicationsCodeAsTheFirst) {
  matrix({{2, 3, 5, 2}, {0, 5, 0, 5}, {3, 4, 4, 3}, {1, 2, 3, 3}});
  ITEM_CATEGORY_TABLE.JITEMC[3] = 3;  // given beforehand
  getcat();
  EXPECT_EQ(column(1), (std::vector<int32_t>{1, 2, 4, 1}));
  EXPECT_EQ(column(2), (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_EQ(column(3), (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(column(4), (std::vector<int32_t>{1, 2, 3, 3}));

  // Replication 2: a new draw of the raw cases.
  data = {3, 5, 5, 3, /**/ 0, 0, 0, 0, /**/ 4, 3, 3, 3, /**/ 2, 2, 3, 1, /**/ 1, 1, 1, 1,
          0, 0, 0, 0};
  getcat();
  EXPECT_EQ(std::vector<int32_t>(ITEM_CATEGORY_TABLE.JITEMC.begin(),
                                 ITEM_CATEGORY_TABLE.JITEMC.begin() + 4),
            (std::vector<int32_t>{4, 2, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(shift.begin(), shift.begin() + 4),
            (std::vector<int32_t>{1, 0, 3, 0}));
  EXPECT_EQ(column(1), (std::vector<int32_t>{2, 4, 4, 2}));
  EXPECT_EQ(column(2), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(column(3), (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(column(4), (std::vector<int32_t>{2, 2, 3, 1}));
}

TEST_F(GetcatTest, GroupCodes) {
  matrix({{0, 1, 1, 0}}, {3, 1, 3, 2});
  GRPCOM.GINDEX = 2;
  getcat();
  EXPECT_EQ(GRPCOM.NGRP, 3);
  EXPECT_EQ(std::vector<int32_t>(GRPCOM.GCODE.begin(), GRPCOM.GCODE.begin() + 4),
            (std::vector<int32_t>{1, 2, 3, 0}));
}

// The levels of a group covariate are counted in the first call only; its
// column is never recoded.
TEST_F(GetcatTest, GroupCovariateLevelsOnce) {
  matrix({{0, 1, 0, 1}, {5, 7, 5, 6}});
  COVCOM.NGCOVT = 1;
  COVCOM.GCOVT[0] = 2;
  for (int call = 1; call <= 2; ++call) {
    getcat();
    SCOPED_TRACE(call);
    EXPECT_EQ(COVCOM.GCOVT[0], 3002);
    EXPECT_EQ(column(2), (std::vector<int32_t>{5, 7, 5, 6}));
    EXPECT_EQ(std::vector<int32_t>(GRPCOM.GCODE.begin(), GRPCOM.GCODE.begin() + 3),
              (std::vector<int32_t>{5, 6, 7}));
    // Kept for the levels of the pattern table, whatever later uses GCODE.
    EXPECT_EQ(std::vector<int32_t>(COVCOM.gc_codes.begin(), COVCOM.gc_codes.begin() + 3),
              (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(COVCOM.gc_variable, 2);
  }
}

// Diagnosis lines: the inputs with the first and last ten rows at level 1,
// the results, and at level 2 the covariate levels and twenty rows a side.
TEST_F(GetcatTest, DiagnosisLines) {
  std::vector<int32_t> a(25), b(25, 5);
  for (int32_t i = 0; i < 25; ++i) a[std::size_t(i)] = 1 + i % 2;
  b[3] = 6;
  auto run = [&](int32_t level) {
    matrix({a, b, {4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}});
    reset_getcat_saved();
    reset_model_records();
    COVCOM.NGCOVT = 1;
    COVCOM.GCOVT[0] = 3;
    CTLCOM.print_level = level;
    rt::open_memory(UNIT_LISTING);
    getcat();
    return rt::contents(UNIT_LISTING);
  };
  EXPECT_EQ(run(0).find("<GETCAT>"), std::string::npos);

  const std::string one = run(1);
  for (const char* want :
       {" <GETCAT> JNDX:\n\n", " <GETCAT> JITEMC:\n     0    0    0\n",
        " <GETCAT> VARCODE:\n     1    2    3\n", " <GETCAT> NICOVT=  0  NIRTS:\n",
        " <GETCAT> NGCOVT=  1  GCOVT:    3\n",
        // Row 4 on entry: items 2 and 6, covariate 4, frequency 1, group 0.
        " <GETCAT> ROW      4:      2      6      4      1      0\n", " <GETCAT> ROW     10:",
        " <GETCAT> ROW     16:", " <GETCAT> CATEGORY CODES:\n     5    6\n",
        " <GETCAT> INDX:\n     1    2    3\n", " <GETCAT> JITEMC:\n     2    2    0\n"})
    EXPECT_NE(one.find(want), std::string::npos) << want << "\n---\n" << one;
  for (const char* absent : {" <GETCAT> ROW     11:", " <GETCAT> ROW     15:", "LEVELS"})
    EXPECT_EQ(one.find(absent), std::string::npos) << absent;

  const std::string two = run(2);
  for (const char* want :
       {" <GETCAT> GROUP COVARIATE LEVELS:\n     4    6\n", " <GETCAT> GCOVT:    2003\n",
        // Row 4 recoded: 2 -> 1, 6 -> 1.
        " <GETCAT> ROW      4:      1      1      4      1      0\n", " <GETCAT> ROW     13:"})
    EXPECT_NE(two.find(want), std::string::npos) << want << "\n---\n" << two;
}

// More codes than the lists hold: a listing error and a stop.
TEST_F(GetcatTest, CodeListBounds) {
  std::vector<int32_t> many(41);
  std::iota(many.begin(), many.end(), 10);
  matrix({many});
  EXPECT_THROW(getcat(), rt::Stop);
  EXPECT_TRUE(listed(" *** ERROR *** ITEM   1 HAS MORE THAN 40 DIFFERENT RESPONSES."));
  EXPECT_EQ(RUNOPT.ERRCODE, 1);

  SetUp();
  many.pop_back();
  matrix({many});
  getcat();
  EXPECT_EQ(RUNOPT.MAXCAT, 40);

  SetUp();
  std::vector<int32_t> groups(301);
  std::iota(groups.begin(), groups.end(), 1);
  matrix({std::vector<int32_t>(301, 0)}, groups);
  GRPCOM.GINDEX = 2;
  EXPECT_THROW(getcat(), rt::Stop);
  EXPECT_TRUE(listed(" *** ERROR *** THE GROUPING VARIABLE   2 HAS MORE THAN 300 DIFFERENT CODES."));
  SetUp();
  groups.pop_back();
  matrix({std::vector<int32_t>(300, 0)}, groups);
  GRPCOM.GINDEX = 2;
  getcat();
  EXPECT_EQ(GRPCOM.NGRP, 300);
  EXPECT_EQ(GRPCOM.GCODE[299], 300);
}

// Long columns: a code that first comes late (in a later run of 64
// responses, or in the last short one) or lies beyond 63 counts as a code
// seen at the start, and the special codes never count, whatever their size.
TEST_F(GetcatTest, CodesFirstSeenLateInALongColumn) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> late;  // (position, code) over a column of 2s
    int32_t jitemc, shift, maxcat;
  };
  const Case cases[] = {
      {{{0, 1}, {700, 3}}, 3, 0, 3},               // 1, 2, 3
      {{{63, 1}, {64, 3}, {1000, 4}}, 4, 0, 4},    // across a run's edge, the last run
      {{{130, 70}, {131, 71}}, 70, 1, 70},        // beyond 63: far apart (refused below)
      {{{5, 9}, {900, 8}, {901, 1}}, 2, 1, 2},     // 9 and 8 are special codes here
      {{{2, -4}}, 2, -5, 2},                       // a negative code
  };
  for (const Case& c : cases) {
    SetUp();
    OMITCODES.omitted_code = 9.0;
    OMITCODES.second_code = 8.0;
    std::vector<int32_t> column(1003, 2);
    for (const auto& [at, code] : c.late) column[std::size_t(at)] = code;
    matrix({column});
    getcat();
    SCOPED_TRACE(::testing::PrintToString(c.late));
    if (c.jitemc > 40) {  // refused, left alone
      EXPECT_TRUE(listed("ITEM1_LONG RESPONSES          2 TO         71 MAKE         70"));
      EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], 0);
      continue;
    }
    EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], c.jitemc);
    EXPECT_EQ(shift[0], c.shift);
    EXPECT_EQ(RUNOPT.MAXCAT, c.maxcat);
  }
}

// Codes far apart: the category count the layout uses sets MAXCAT, and an
// item whose codes make more categories than an item holds is refused with
// a listed error, neither counted nor recoded; the other items go on.
TEST_F(GetcatTest, CategoryCountOfCodesFarApart) {
  matrix({{2, 5, 2}, {0, 1, 1}});
  getcat();
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], 4);
  EXPECT_EQ(RUNOPT.MAXCAT, 4);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  for (const int32_t top : {101, 99998, INT32_MAX - 1}) {
    SetUp();
    matrix({{10, top, 10}, {0, 1, 1}});
    TECOPT.MISCODE = INT32_MAX;
    getcat();
    SCOPED_TRACE(top);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], 0);
    EXPECT_EQ(column(1), (std::vector<int32_t>{10, top, 10}));
    EXPECT_EQ(RUNOPT.MAXCAT, 2);
    EXPECT_TRUE(listed(" *** ERROR *** ITEM   1 ITEM1_LONG RESPONSES         10 TO"));
    EXPECT_TRUE(listed("CATEGORIES; AN ITEM HOLDS AT MOST 40.  RECODE THE RESPONSES."));
    EXPECT_EQ(listing().find("CONVERTED"), std::string::npos);
  }

  // Codes at the bottom of the 32-bit range.
  SetUp();
  matrix({{INT32_MIN, INT32_MIN}, {-3, -2}});
  TECOPT.MISCODE = INT32_MAX;
  getcat();
  EXPECT_EQ(column(1), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[1], 0);  // codes of no known coding
}

// Responses equal to an omitted code that continues an item's codes draw a
// note on the first call, before any recoding line: the codes may be meant
// as responses. Omitted codes beyond 63, and an item with more codes than
// the code list holds (noted, then the stop), are found the same way.
TEST_F(GetcatTest, OmittedCodesThatContinueAnItemsCodes) {
  const std::string closing =
      "               TO KEEP SUCH CODES AS RESPONSES, SET OMITTED= AND RESPONSE= (SPECIFICATION)\n"
      "               TO CODES THE DATA DO NOT HOLD.\n";
  auto note = [](int32_t item, int32_t n, const std::string& which, int32_t lo, int32_t hi) {
    return rt::format("(' *** NOTE *** ITEM',I4,1X,A10,I9,' RESPONSES OF CODE ',A,' ARE READ "
                      "AS'/15X,'MISSING, THOUGH WITH THE ITEM''S OTHER CODES',I6,' TO',I6,"
                      "' THEY RUN WITHOUT A GAP.')",
                      {item, "ITEM" + std::to_string(item) + "_LONG", n, which, lo, hi});
  };
  std::vector<int32_t> wide(60, 99999);  // 9 and the codes 10 .. 59
  std::iota(wide.begin() + 1, wide.begin() + 51, 10);
  wide[0] = 9;
  struct Case {
    double omitted, response;
    std::vector<std::vector<int32_t>> items;  // columns, padded with missing codes
    std::vector<std::string> notes;
    bool stops;
  };
  const Case cases[] = {
      {9, 8,
       {{2, 1, 2, 1},                       // recoded 1 2 -> 0 1; no omitted code
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 9},     // 1 .. 7, then 8 and 9
        {1, 2, 1, 9},                       // 9 after a gap: not noted
        {9, 9, 8, 8},                       // no code of its own
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 999}},  // 0 .. 7, then 8; 999 is missing
       {note(2, 3, "9 (OMITTED=) AND 8 (RESPONSE=)", 1, 7),
        note(5, 1, "8 (RESPONSE=)", 0, 7)},
       false},
      {70, 70, {{65, 66, 67, 68, 69, 70, 70}, {0, 1, 70}}, {note(1, 2, "70 (OMITTED=)", 65, 69)},
       false},
      {9, 8, {{0, 1, 0}, wide}, {note(2, 1, "9 (OMITTED=)", 10, 59)}, true},
  };
  for (const Case& c : cases) {
    SetUp();
    OMITCODES.omitted_code = c.omitted;
    OMITCODES.second_code = c.response;
    std::vector<std::vector<int32_t>> items = c.items;
    std::size_t n = 0;
    for (const auto& y : items) n = std::max(n, y.size());
    for (auto& y : items) y.resize(n, 99999);
    matrix(items);
    SCOPED_TRACE(c.omitted);
    if (c.stops) {
      EXPECT_THROW(getcat(), rt::Stop);
    } else {
      getcat();
    }
    const std::string out = listing();
    std::string notes;
    for (const std::string& line : c.notes) notes += "\n" + line + "\n";
    notes += closing;
    const std::size_t at = out.find(notes);
    EXPECT_NE(at, std::string::npos) << out;
    // The notes come first, and once a run.
    EXPECT_GT(out.find("CONVERTED"), at) << out;
    EXPECT_GT(out.find("ERROR"), at) << out;
    EXPECT_EQ(out.find("NOTE", at + notes.size()), std::string::npos) << out;
    if (c.stops) {
      EXPECT_TRUE(listed(" *** ERROR *** ITEM   2 HAS MORE THAN 40 DIFFERENT RESPONSES."));
      continue;
    }
    rt::open_memory(UNIT_LISTING);
    matrix(items);
    getcat();
    EXPECT_EQ(listing().find("NOTE"), std::string::npos) << listing();
  }
}

// With continuous variables the item category table and the used-variable
// list go into item order, continuous variables after the items.
TEST_F(GetcatTest, ReorderWithContinuousVariables) {
  matrix({{0, 1}, {1, 2}});
  CTLCOM.NVAR = 3;
  VARCODE.VARCODE = {};
  VARCODE.VARCODE[0] = 1;
  VARCODE.VARCODE[1] = 2;
  VARCODE.VARCODE[2] = 3;
  indx = {1, 3};
  ITEM_CATEGORY_TABLE.JPTYPE[0] = 1;
  ITEM_CATEGORY_TABLE.JPTYPE[1] = 7;
  ITEM_CATEGORY_TABLE.JPTYPE[2] = 2;
  ITEM_CATEGORY_TABLE.JITEMC[1] = 22;
  TECOPT.NCONT = 1;
  const std::vector<int32_t> jndx = {2};
  codes.assign(40, 0);
  work.assign(300, 0);
  scratch.assign(3, 0);
  shift.assign(4, 0);
  GETCAT(data, indx, jndx, codes, work, scratch, labels, shift);
  EXPECT_EQ(std::vector<int32_t>(VARCODE.VARCODE.begin(), VARCODE.VARCODE.begin() + 3),
            (std::vector<int32_t>{1, 3, 2}));
  EXPECT_EQ(std::vector<int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.begin(), ITEM_CATEGORY_TABLE.JPTYPE.begin() + 3),
            (std::vector<int32_t>{1, 2, 7}));
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[2], 22);
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[1], 2);
}

TEST(INSORT, BuildsAscendingListWithinRoom) {
  std::vector<int32_t> list(4, 0);
  int32_t n = 0;
  for (int32_t x : {5, 3, 5, 9, -1}) INSORT(list, x, n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(list, (std::vector<int32_t>{-1, 3, 5, 9}));
  INSORT(list, 4, n);  // full: counted, not stored
  EXPECT_EQ(n, 5);
  EXPECT_EQ(list, (std::vector<int32_t>{-1, 3, 5, 9}));
  n = 4;
  INSORT(list, 3, n);  // present: nothing changes
  EXPECT_EQ(n, 4);
}

TEST_F(GetcatTest, ShrinkKeepsCompleteCases) {
  RUNOPT.MAXCAT = 2;
  const std::vector<int32_t> source = {1, 99999, 2, 1, /* item 2 */ 2, 1, 999, 2};
  std::vector<int32_t> target(8, -1), kept(4, -1), tlist(2, 0);
  const std::vector<int32_t> slist = {11, 12}, cat = {1, 2};
  int32_t nnew = -1;
  SHRINK(source, target, 4, nnew, 2, kept, tlist, cat, slist);
  EXPECT_EQ(nnew, 2);
  EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.begin() + 2), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(target, (std::vector<int32_t>{0, 0, -1, -1, 1, 1, -1, -1}));
  EXPECT_EQ(tlist, slist);
  EXPECT_TRUE(listed(" nnew - nnn=     2     4\n CATCOD(I)= 1 2\n YNEW= 0 1\n YNEW= 0 1\n"));
}

}  // namespace
}  // namespace pellam
