// Tests of the Mantel-Haenszel DIF test: against stats::mantelhaen.test for
// every row order and group coding, the guards of empty strata with the
// lines that explain their dashes, groups of unequal sizes, and the
// refusals of a run without cases in one of the two groups or with items of
// more than two categories.
#include "diagnostics/mhdif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class MhdifTest : public ::testing::Test {
 protected:
  std::vector<std::vector<int32_t>> cases;  // responses then group code
  std::vector<int32_t> DATA, INDX, g, sc, so;
  std::string LABELS;
  std::vector<MhItem> res;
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
  // Runs the test on CASES (IVB items, codes C1 and C2), item i of
  // CATEGORIES[i - 1] categories (2 where CATEGORIES has no entry).
  void run(int32_t IVB, int32_t c1, int32_t c2, int32_t ngrp = 2,
           const std::vector<int32_t>& categories = {}) {
    const std::size_t R = cases.size();
    DATDES.NNN = int32_t(R);
    DATDES.IVB = IVB;
    GRPCOM.NGRP = ngrp;
    GRPCOM.GCODE[0] = c1;
    GRPCOM.GCODE[1] = c2;
    DATA.assign(R * std::size_t(IVB + 2), 0);
    for (std::size_t r = 0; r < R; ++r) {
      for (int32_t i = 0; i < IVB; ++i) DATA[std::size_t(i) * R + r] = cases[r][std::size_t(i)];
      DATA[std::size_t(IVB) * R + r] = 1;
      DATA[std::size_t(IVB + 1) * R + r] = cases[r][std::size_t(IVB)];
    }
    INDX.clear();
    LABELS.clear();
    for (int32_t i = 1; i <= IVB; ++i) {
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)] =
          std::size_t(i) <= categories.size() ? categories[std::size_t(i - 1)] : 2;
      INDX.push_back(i);
      std::string l = "ITEM" + std::to_string(i);
      LABELS += l + std::string(32 - l.size(), ' ');
    }
    g.assign(R, 0);
    sc.assign(R, 0);
    so.assign(R, 0);
    res.assign(std::size_t(IVB), MhItem{});
    MHDIF(DATA, INDX, LABELS, g, sc, so, res);
  }
  std::vector<std::string> listing() const {
    std::istringstream in(rt::contents(UNIT_LISTING));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(trim(l));
    return out;
  }
  static std::string trim(std::string l) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
  }
};

TEST_F(MhdifTest, AgreesWithMantelhaenForEveryOrderAndCoding) {
  // tests/gen/diagnostics_mh_ref.R: two groups of 150, DIF on items 3 and 6,
  // twelve missing responses (9): a case matches on the sum of the items it
  // answered and enters the tables of those items.
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/diagnostics/mh_data.txt");
  std::ifstream ref(std::string(PELLAM_SOURCE_DIR) + "/tests/data/diagnostics/mh_ref.txt");
  ASSERT_TRUE(in.good() && ref.good());
  std::vector<std::vector<int32_t>> data;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    int32_t grp = 0;
    s >> grp;
    std::vector<int32_t> row(8);
    for (auto& v : row) s >> v;
    row.push_back(grp);
    data.push_back(row);
  }
  ASSERT_EQ(data.size(), 300u);
  struct Ref {
    double s3, chi, p, odds;
  };
  std::vector<Ref> want(8);
  for (auto& w : want) {
    int32_t j = 0;
    ref >> j >> w.s3 >> w.chi >> w.p >> w.odds;
  }
  struct Case {
    const char* name;
    bool interleave;
    int32_t c1, c2;
  };
  for (const Case c : {Case{"sorted by group", false, 1, 2}, Case{"interleaved", true, 1, 2},
                       Case{"codes 5 and 7", true, 5, 7}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    cases.clear();
    for (std::size_t k = 0; k < 150; ++k) {
      if (c.interleave) {
        cases.push_back(data[150 + k]);
        cases.push_back(data[k]);
      } else {
        cases.push_back(data[k]);
      }
    }
    if (!c.interleave) cases.insert(cases.end(), data.begin() + 150, data.end());
    for (auto& r : cases) r[8] = r[8] == 1 ? c.c1 : c.c2;
    run(8, c.c1, c.c2);
    const auto lines = listing();
    int marks = 0;
    for (int32_t j = 1; j <= 8; ++j) {
      const MhItem& m = res[std::size_t(j - 1)];
      const Ref& w = want[std::size_t(j - 1)];
      EXPECT_NEAR(std::fabs(m.S3), w.s3, 1e-12 * w.s3) << j;
      // R drops the continuity correction where |S3| < 0.5.
      if (w.s3 >= 0.5) {
        EXPECT_NEAR(m.chi, w.chi, 1e-9 * w.chi) << j;
        EXPECT_NEAR(m.p, w.p, 1e-9 * w.p) << j;
      }
      // The ETS MH D-DIF, -2.35 ln alpha_MH.
      EXPECT_NEAR(m.delta, -2.35 * std::log(w.odds), 1e-9) << j;
      // The item's line: chi-square, p, delta and the mark.
      const std::string want_line =
          rt::format("(5X,I5,2X,A12,F10.3,2F9.3,A1)",
                     {j, "ITEM" + std::to_string(j) + std::string(7, ' '), m.chi, m.p, m.delta,
                      std::string_view(std::fabs(m.delta) > 0.5 ? "@" : " ")});
      EXPECT_NE(std::find(lines.begin(), lines.end(), trim(want_line.substr(0, want_line.find('\n')))),
                lines.end())
          << want_line;
      marks += std::fabs(m.delta) > 0.5;
    }
    EXPECT_GE(marks, 2);
    // Item 3 is harder for group 2 (the focal group), item 6 easier.
    EXPECT_LT(res[2].delta, -0.5);
    EXPECT_GT(res[5].delta, 0.5);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  BALANCED GROUP SIZE    150"), lines.end());
    const auto mark = std::find(lines.begin(), lines.end(), "     @ -- ITEM WITH POSSIBLE DIF EFFECT");
    ASSERT_NE(mark, lines.end());
    // Both conventions are stated under the table.
    const std::vector<std::string> notes(mark + 1, lines.end());
    const std::vector<std::string> want_notes = {
        "",
        "     CHI-SQUARE: MANTEL-HAENSZEL, 1 DF, WITH THE CONTINUITY CORRECTION 0.5,",
        "       STRATA: EVERY TOTAL SCORE THAT BOTH GROUPS SHOW",
        "       TOTAL SCORE: THE SUM OF THE ITEMS A CASE ANSWERED; AN ITEM'S TABLES",
        "       HOLD THE CASES THAT ANSWERED IT",
        "     DELTA: ETS MH D-DIF = -2.35 LN(ALPHA_MH), ALPHA_MH THE COMMON ODDS RATIO",
        "       OF THE REFERENCE GROUP (CODE " + std::to_string(c.c1) +
            ") TO THE FOCAL GROUP (CODE " + std::to_string(c.c2) + ");",
        "       BELOW 0: THE ITEM IS HARDER FOR THE FOCAL GROUP AT THE SAME SCORE"};
    EXPECT_EQ(notes, want_notes);
  }
}

TEST_F(MhdifTest, EmptyStrataAndUndefinedCellsPrintDashes) {
  // Item 1 is answered 1 by everyone: V, S1 and S2 are 0. Item 2 differs
  // between groups only where each stratum holds one row per group.
  // A row of group 3 joins no stratum; a row with a missing response
  // matches on the items it answered and stays out of the missing item's
  // cells.
  cases = {{1, 1, 1, 1}, {1, 0, 1, 2}, {1, 1, 0, 1}, {1, 0, 0, 2},
           {1, 1, 1, 3}, {1, 999, 1, 1}, {1, 1, 1, 2}};
  // Group sizes: three rows of code 1, three of code 2.
  run(3, 1, 2);
  const auto lines = listing();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "         1  ITEM1                -        -        -"),
            lines.end());
  EXPECT_EQ(res[0].V, 0.0);
  // Under the table, each cause of its dashes once: item 1 has no variance
  // and its alpha_MH is 0/0; item 2's alpha_MH is infinite (S1 = 0), item
  // 3's is 0 (S2 = 0).
  const auto legend =
      std::find(lines.begin(), lines.end(), "     @ -- ITEM WITH POSSIBLE DIF EFFECT");
  ASSERT_NE(legend, lines.end());
  const std::vector<std::string> causes(legend + 1, std::find(legend, lines.end(), ""));
  EXPECT_EQ(causes,
            (std::vector<std::string>{
                "     CHI-SQUARE AND P VALUE -: NO STRATUM HOLDS CASES OF BOTH GROUPS WITH",
                "       BOTH RESPONSES TO THE ITEM, SO THE STATISTIC HAS NO VARIANCE",
                "     DELTA -: ALPHA_MH IS 0, DELTA PLUS INFINITY: NO STRATUM HOLDS A CASE OF",
                "       THE REFERENCE GROUP WITH RESPONSE 1 AND ONE OF THE FOCAL GROUP WITH 0",
                "     DELTA -: ALPHA_MH IS INFINITE, DELTA MINUS INFINITY: NO STRATUM HOLDS A",
                "       CASE OF THE REFERENCE GROUP WITH RESPONSE 0 AND ONE OF THE FOCAL GROUP",
                "       WITH 1",
                "     DELTA -: ALPHA_MH IS 0/0: NO STRATUM HOLDS CASES OF BOTH GROUPS THAT",
                "       ANSWERED THE ITEM DIFFERENTLY"}));
  EXPECT_EQ(res[1].S1, 0.0);
  EXPECT_EQ(res[2].S2, 0.0);
  EXPECT_EQ(sc[5], 2);
  EXPECT_EQ(g[4], 0);
  // Item 2, stratum 2 without row 6 (which left it out): row 3 of group 1
  // answers 1, row 2 of group 2 answers 0, T = 2; stratum 3 (rows 1 and 7,
  // both 1) adds nothing.
  EXPECT_EQ(res[1].S3, -0.5);
  EXPECT_EQ(res[1].V, 0.25);
  // Item 3, stratum 2 with row 6: a11 = 1, a12 = 1, a21 = 1, T = 3.
  EXPECT_DOUBLE_EQ(res[2].S3, 1.0 / 3.0);
}

TEST_F(MhdifTest, GroupSizesAndRefusals) {
  // Rows take part by their group code, so the two groups may differ in
  // size; a run without a second group, or whose second group has no case,
  // gets no table and says why on the listing and the window, and so does a
  // run with items of more than two categories (coded from 1), which have
  // no 2 x 2 table: the window names the first ten of them.
  const std::string poly =
      " *** ERROR *** THE MANTEL-HAENSZEL TEST TAKES DICHOTOMOUS ITEMS ONLY; THESE";
  const std::string poly2 = "               ITEMS HAVE MORE THAN TWO CATEGORIES:";
  const std::string way1 = "               (NAME ONLY DICHOTOMOUS ITEMS IN THE MODEL SECTION, OR";
  const std::string way2 = "               DICHOTOMISE EVERY ITEM WITH SPECIFICATION BINARY=YES.)";
  const auto item = [](int32_t i, int32_t K) {
    return rt::format("(15X,'ITEM',I5,2X,A12,I4,' CATEGORIES')",
                      {i, "ITEM" + std::to_string(i) + std::string(i < 10 ? 7 : 6, ' '), K});
  };
  // A row of N items answered Y, in group G.
  const auto row = [](std::size_t n, int32_t y, int32_t g) {
    std::vector<int32_t> r(n, y);
    r.push_back(g);
    return r;
  };
  std::vector<std::string> twelve = {poly, poly2}, twelve_window = {poly, poly2};
  for (int32_t i = 1; i <= 12; ++i) {
    twelve.push_back(item(i, 3));
    if (i <= 10) twelve_window.push_back(item(i, 3));
  }
  twelve.insert(twelve.end(), {way1, way2});
  twelve_window.insert(twelve_window.end(),
                       {"               AND 2 MORE, NAMED IN THE LISTING", way1, way2});
  struct Case {
    const char* name;
    int32_t ngrp;
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> categories;
    std::vector<std::string> want;    // the listing's last lines
    std::vector<std::string> window;  // the window's lines (WANT when empty)
    int32_t errors;
  };
  const Case kCases[] = {
      {"two against one",
       2,
       {{1, 0, 1}, {0, 1, 1}, {1, 1, 2}},
       {},
       {"  GROUP SIZES      2 (CODE 1) AND      1 (CODE 2)"},
       {},
       0},
      {"one group",
       1,
       {{1, 0, 1}, {0, 1, 1}},
       {},
       {" *** ERROR *** THE MANTEL-HAENSZEL TEST COMPARES TWO GROUPS; THIS RUN HAS ONE",
        "               (SPECIFICATION GROUP= NAMES THE GROUPING VARIABLE)."},
       {},
       1},
      {"group 2 without cases",
       2,
       {{1, 0, 1}, {0, 1, 1}, {1, 1, 3}},
       {},
       {" *** ERROR *** THE MANTEL-HAENSZEL TEST NEEDS CASES IN BOTH GROUPS: GROUP 1",
        "               (CODE 1) HAS 2 CASES, GROUP 2 (CODE 2) HAS 0."},
       {},
       1},
      {"an item of three categories",
       2,
       {{1, 2, 1}, {0, 3, 1}, {1, 1, 2}, {0, 2, 2}},
       {2, 3},
       {poly, poly2, item(2, 3), way1, way2},
       {},
       1},
      {"twelve items of three categories",
       2,
       {row(12, 1, 1), row(12, 2, 2)},
       std::vector<int32_t>(12, 3),
       twelve,
       twelve_window,
       1},
      {"items of five categories and one group",
       1,
       {{1, 5, 4, 1}, {0, 1, 2, 1}},
       {2, 5, 5},
       {poly, poly2, item(2, 5), item(3, 5), way1, way2, "",
        " *** ERROR *** THE MANTEL-HAENSZEL TEST COMPARES TWO GROUPS; THIS RUN HAS ONE",
        "               (SPECIFICATION GROUP= NAMES THE GROUPING VARIABLE)."},
       {poly, poly2, item(2, 5), item(3, 5), way1, way2,
        " *** ERROR *** THE MANTEL-HAENSZEL TEST COMPARES TWO GROUPS; THIS RUN HAS ONE",
        "               (SPECIFICATION GROUP= NAMES THE GROUPING VARIABLE)."},
       2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    cases = c.rows;
    RUNOPT.ERRCODE = 0;
    testing::internal::CaptureStdout();
    run(int32_t(c.rows[0].size()) - 1, 1, 2, c.ngrp, c.categories);
    const std::string window = testing::internal::GetCapturedStdout();
    const auto lines = listing();
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors);
    if (c.errors == 0) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.want[0]), lines.end());
      EXPECT_NE(std::find(lines.begin(), lines.end(), "     MANTEL-HAENSZEL TEST"), lines.end());
      continue;
    }
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "     MANTEL-HAENSZEL TEST"), lines.end());
    ASSERT_GE(lines.size(), c.want.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(c.want.size()), lines.end()),
              c.want);
    std::vector<std::string> shown;
    std::istringstream in(window);
    for (std::string l; std::getline(in, l);) shown.push_back(trim(l));
    EXPECT_EQ(shown, c.window.empty() ? c.want : c.window);
  }
}

}  // namespace
}  // namespace pellam
