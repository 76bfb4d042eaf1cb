// Tests of the outcome report's IRT Model tab and Item Fit tab, written to
// an in-memory unit.
#include "output/irthmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "data/mldata.h"
#include "output/irthitemfit.h"
#include "output/output_test_support.h"

namespace pellam::test {
namespace {

// std::getline drops the newline and adds nothing after a final one, so empty text gives an empty
// vector. That lets the tests below check for no output with empty(). A carriage return would stay
// in the line.
std::vector<std::string> split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
// The match covers the whole line, leading blanks included, so the expected strings also pin the
// indentation of the output.
int count(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += l == line;
  return n;
}
// rfind with start position 0 can match only at the beginning of the line, so this is a
// starts-with test; it serves lines whose tail varies or is not of interest.
int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

// Fixture for the tab writers: the report unit is an in-memory one that lives from SetUp to
// TearDown, as the writers expect a unit that is already open. A test fills the shared model
// records through the helpers, calls a writer and reads the result back with written().
class TabTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    rt::open_memory(UNIT_HTMLRESULT);
  }
  void TearDown() override {
    rt::close(UNIT_HTMLRESULT);
    OutputTest::TearDown();
  }
  // Reading also starts the unit afresh, so each call returns just what was written since the call
  // before. A test that needs the lines more than once has to keep the returned vector.
  std::vector<std::string> written() {
    auto lines = split(rt::contents(UNIT_HTMLRESULT));
    rt::open_memory(UNIT_HTMLRESULT);
    return lines;
  }
  // IVB dichotomous items in NGRP groups, intercept and slope free.
  void dichotomous(int32_t ivb, int32_t ngrp) {
    // The layout has to come first, since the items and values below are placed into it. The list
    // of item variables is rebuilt from empty, so a test may call this after an earlier layout.
    layout(2, 1, ivb, ngrp);
    indx.clear();
    for (int32_t j = 1; j <= ivb; ++j) {
      item(j, 1, 2);
      indx.push_back(j);
      label(j, "ITEM" + std::to_string(j));
    }
    for (int32_t g = 1; g <= ngrp; ++g)
      for (int32_t j = 1; j <= ivb; ++j) {
        // Rows run through the items of group 1, then those of group 2: with three items, item 1
        // of group 2 is row 3 + 1 = 4. With two categories and one factor, slot 3 is the intercept
        // and slot 5 the slope.
        put((g - 1) * ivb + j, 3, 0.1 * j);
        put((g - 1) * ivb + j, 5, 1.0);
        GRPCOM.SDCD[std::size_t(g - 1)] = -1;
      }
    // The count of free parameters follows the number of values stored, so a test that wants
    // another count must set it after this call.
    PARVAL.NFRCE = int32_t(X.size());
  }
};

// Checks the echo for blank lines, an overlong line, a carriage return and characters that need
// escaping, then the two cases that write no section.
TEST_F(TabTest, ModelFileEcho) {
  // The first 11 characters and the 89 x make exactly 100, so the cut must fall just before TAIL;
  // one character too many or too few would show. The carriage return written after this line lies
  // beyond the cut as well.
  const std::string long_line =
      "/TECHNICAL " + std::string(89, 'x') + "TAILTAILTAILTAIL" + std::string(4, 'y');
  {
    // The inner block closes the stream, which flushes the file before the writer opens it by
    // name.
    std::ofstream f("echo.txt");
    f << "/TITLE\n\n     \n" << long_line << "\r\n! a<b & \"c\"\n/END\n";
  }
  MODELFN = "echo.txt";
  IRTHCOMMANDLANGUAGE(UNIT_HTMLRESULT);
  // The empty line and the line of five blanks are both gone, and the escaped line is longer than
  // its source because the cut is made on the unescaped text.
  EXPECT_EQ(written(),
            (std::vector<std::string>{
                "        <p class=\"irttitle\">PROGRAM CONTROL INFORMATION:</p>",
                "        <pre class=\"ers\">", "  /TITLE", "  " + long_line.substr(0, 100),
                "  ! a&lt;b &amp; &quot;c&quot;", "  /END", "        </pre>"}));
  EXPECT_FALSE(rt::is_open(UNIT_MODELREREAD));
  // A blank name: no section. A model file gone: no section, a note.
  MODELFN = "";
  IRTHCOMMANDLANGUAGE(UNIT_HTMLRESULT);
  EXPECT_TRUE(written().empty());
  MODELFN = "gone.txt";
  IRTHCOMMANDLANGUAGE(UNIT_HTMLRESULT);
  EXPECT_TRUE(written().empty());
  EXPECT_FALSE(rt::is_open(UNIT_MODELREREAD));
  EXPECT_EQ(listing(),
            "\n *** NOTE *** THE MODEL FILE COULD NOT BE READ AGAIN FOR THE OUTCOME REPORT:\n"
            "               gone.txt\n");
}

// Runs a node count that is a multiple of five and one that is not, to see where the breaks fall.
TEST_F(TabTest, QuadratureGrids) {
  for (const int32_t n : {15, 13}) {
    RUNOPT.NQUAD = n;
    QUADGR.QNODE[0] = -4.0;
    QUADGR.QNODE[1] = 0.0;
    QUADGR.QWGT[0] = 0.00001;
    QUADGR.QWGT[1] = 0.25;
    IRTHQUADRATURES(UNIT_HTMLRESULT);
    const auto lines = written();
    // Nodes and weights are two separate runs of spans. For 15 the breaks follow entries 5, 10 and
    // 15, three in each run and 6 in all; for 13 they follow 5 and 10 only, which gives 4, with
    // none after the incomplete last row.
    EXPECT_EQ(count(lines, "          <br/>"), n == 15 ? 6 : 4) << n;
    EXPECT_EQ(count_prefix(lines, "          <span>"), 2 * n);
    // The field is 8 wide: -4.0000 takes 7 characters, so one blank precedes it.
    EXPECT_EQ(count(lines, "          <span> -4.0000</span>"), 1);
    // Node 2, the small weight 1 and the nodes and weights left at 0.
    EXPECT_EQ(count(lines, "          <span> +0.0000</span>"), 2 * n - 2);
    EXPECT_EQ(count(lines, "          <span> +0.2500</span>"), 1);
  }
}

// Two groups of three items with a single guessing code, a label that holds markup and distinctive
// codes that can be counted in the output.
TEST_F(TabTest, PatternMatrixTables) {
  dichotomous(3, 2);
  // Set after dichotomous(), which would otherwise overwrite it with the number of stored values.
  PARVAL.NFRCE = 5;
  fix(1, 1, -3);  // a guessing code in group 1
  GRPCOM.MEANCD[1] = 77;
  label(2, "<b>B</b>");
  IRTHPATTERNMATRIX(UNIT_HTMLRESULT, labels, indx);
  auto lines = written();
  EXPECT_EQ(lines[1], "        <p class=\"patternmatrix\">(NUMBER OF FREE PARAMETERS:  5)</p>");
  EXPECT_EQ(count(lines,
                  "          <caption>PATTERN MATRIX FOR GROUP  1: [ &#945;<sub>i</sub> "
                  "&#952; - B<sub>i</sub> ]</caption>"),
            1);
  EXPECT_EQ(count_prefix(lines, "          <caption>PATTERN MATRIX FOR GROUP  2: "), 1);
  // The one code in group 1 gives both groups the guessing column, so the tables keep the same
  // shape.
  EXPECT_EQ(count(lines, "            <th>&#947;</th>"), 2);
  // Every second item row is marked: item 2 of three, once in each group.
  EXPECT_EQ(count(lines, "          <tr class=\"alt\">"), 2);
  EXPECT_EQ(count(lines, "        <table class=\"meansd\">"), 2);
  EXPECT_EQ(count(lines, "            <td>&lt;b&gt;B&lt;/b&gt;</td>"), 2);
  EXPECT_EQ(count(lines, "            <td>-3</td>"), 1);
  EXPECT_EQ(count(lines, "            <td>77</td>"), 1);  // group 2's mean code
  // Item 1 of group 1: label, gamma, B, alpha codes.
  const auto at = std::find(lines.begin(), lines.end(), "            <td>ITEM1</td>");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
            (std::vector<std::string>{"            <td>-3</td>", "            <td>1</td>",
                                      "            <td>2</td>"}));
  // Four digits do not fit the three-character field, which is then filled with asterisks.
  PARVAL.NFRCE = 1000;
  IRTHPATTERNMATRIX(UNIT_HTMLRESULT, labels, indx);
  EXPECT_EQ(written()[1], "        <p class=\"patternmatrix\">(NUMBER OF FREE PARAMETERS:***)</p>");
}

// Covers two choices of table: which S columns appear when item types are mixed, and what replaces
// the mean and SD table in a multilevel model.
TEST_F(TabTest, NominalAmongRatingScaleItemsAndMultilevel) {
  layout(4, 1, 3);
  indx = {1, 2, 3};
  item(1, 3, 4);
  item(2, 5, 4);
  item(3, 3, 4);
  IRTHPATTERNMATRIX(UNIT_HTMLRESULT, labels, indx);
  auto lines = written();
  // One type 5 item among type 3 items is enough for the full set of S columns, one fewer than the
  // four categories. The prefix would match the single rating-scale heading too, hence the
  // separate check that it is absent.
  EXPECT_EQ(count_prefix(lines, "            <th>S<sub>"), 3);
  EXPECT_EQ(count(lines, "            <th>S<sub>S</sub></th>"), 0);

  // A second, smaller model in the same test; the helper resets the layout and the item list.
  dichotomous(1, 1);
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 2;
  MLRCOM.MLSIZE2 = 3;
  MLRCOM.MLNRAND = 2;  // U0 and U1
  // Row 501 holds the codes of B0, and its first slot is G0. Both the level-1 row and the B0 row
  // of the table read this slot, so the 9 is expected twice.
  fix(501, 1, 9);
  D1CODE = 4;
  // Cleared first so that only the one entry set next is nonzero. The triangle is stored by rows:
  // row 2, column 2 is entry 2 * 1 / 2 + 2 = 3, which is index 2.
  PATTERN_MATRIX.RPATMX = {};
  PATTERN_MATRIX.RPATMX[2] = 6;
  IRTHPATTERNMATRIX(UNIT_HTMLRESULT, labels, indx);
  lines = written();
  EXPECT_EQ(count_prefix(lines, "          <caption>PATTERN MATRIX : "), 1);
  EXPECT_EQ(count(lines, "        <table class=\"meansd\">"), 0);
  const auto at = std::find(lines.begin(), lines.end(), "        <table class=\"multilevel\">");
  ASSERT_NE(at, lines.end());
  // Counting starts at the multilevel table, so equal codes in the item table before it cannot
  // disturb the counts.
  const std::vector<std::string> tail(at, lines.end());
  EXPECT_EQ(count(tail, "            <td>9</td>"), 2);   // L1 row and B0's G0
  EXPECT_EQ(count(tail, "            <td>4</td>"), 1);   // D1
  EXPECT_EQ(count(tail, "            <th>U1</th>"), 1);  // a heading cell and
  EXPECT_EQ(count(tail, "            <th>U2</th>"), 0);  // a row for each random
  EXPECT_EQ(count(tail, "            <td>U1</td>"), 1);  // coefficient
  EXPECT_EQ(count(tail, "            <td>U2</td>"), 0);
  EXPECT_EQ(count(tail, "            <td>6</td>"), 1);  // RPATMX(2,2)
}

// The Item Fit tab over given arrays.
TEST_F(TabTest, ItemFitTab) {
  // Scoring 0 and 4: the one line.
  for (const int32_t method : {0, 4}) {
    // With these two methods the arrays may be empty, since the tab ends with its one line.
    RUNOPT.LTRAIT = method;
    item_fit_tab(UNIT_HTMLRESULT, {}, 0, X, indx, labels, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(written(), (std::vector<std::string>{
                             "        <p class=\"irttitle\"> Results are not available. </p>"}));
  }
  // Five items, two groups of 7 and 4 patterns, EAP.
  dichotomous(5, 2);
  RUNOPT.LTRAIT = 2;
  label(1, "  LEAD");
  GRPCOM.NPATG[0] = 7;
  GRPCOM.NPATG[1] = 4;
  const int32_t NPAT = 11;
  // Responses are stored by columns, one column of NPAT entries per item, with one more column
  // after the five items. Item 2 of pattern 4 is therefore at NPAT + 3.
  std::vector<int32_t> IY(std::size_t(NPAT) * 6, 0);
  for (int32_t p = 1; p <= NPAT; ++p) IY[std::size_t(p - 1)] = p % 2;  // item 1
  IY[std::size_t(NPAT) + 3] = 998;                                     // item 2, pattern 4
  std::vector<double> theta(std::size_t(NPAT) * 3, 0.0), thse(std::size_t(NPAT) * 3, 0.3);
  theta[0] = -0.5;
  theta[1] = 100.0;
  thse[0] = 12.0;
  std::vector<double> q1(10, 1.5), bock(10, 2.0), mills(10, 0.0), sx2(10, 3.25), sg2(10, 4.0);
  // The fit arrays keep the groups of an item together: index (item - 1) * 2 + (group - 1), so
  // item 5 of group 2 is 4 * 2 + 1 = 9.
  q1[1] = 1.0E7;  // item 1, group 2
  sg2[9] = HUGE_VAL;  // item 5, group 2: not a finite number
  item_fit_tab(UNIT_HTMLRESULT, IY, NPAT, X, indx, labels, theta, thse, q1, bock, mills, sx2, sg2);
  const auto lines = written();
  EXPECT_EQ(count(lines, "            <th colspan=\"5\">Pattern</th>"), 2);
  EXPECT_EQ(count(lines, "            <th colspan=\"2\">Trait(EAP[&#952;])</th>"), 2);
  EXPECT_EQ(count(lines, "            <th colspan=\"2\">Scores</th>"), 2);
  EXPECT_EQ(count(lines, "          <caption>Latent Trait for Group 2</caption>"), 1);
  // The leading blanks of the label survive in the headings but are stripped in the item-fit
  // tables, so the two strings are counted apart.
  EXPECT_EQ(count(lines, "            <td>  LEAD</td>"), 2);  // latent-trait headings
  EXPECT_EQ(count(lines, "            <td>LEAD</td>"), 2);    // item-fit tables
  // Rows: 7 + 4 patterns of 9 cells, 5 + 5 items of 7 cells.
  int rows = 0;
  // Counts data rows only: a row is skipped when its first cell has a subscript or its second cell
  // holds the label of item 1. The pattern rows have 5 responses, 2 trait cells and 2 score cells,
  // 9 in all.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "          <tr>" && lines[i + 1].rfind("            <td>", 0) == 0 &&
        lines[i + 1].find("sub") == std::string::npos &&
        lines[i + 2].find("LEAD") == std::string::npos) {
      int cells = 0;
      for (std::size_t k = i + 1; lines[k] != "          </tr>"; ++k) ++cells;
      EXPECT_TRUE(cells == 9 || cells == 7) << i << " " << cells;
      ++rows;
    }
  EXPECT_EQ(rows, 11 + 10);
  // Pattern 1: responses, theta -0.50, SE 12.00, Obs. 1.00; pattern 2:
  // theta 100 and Q1 1E7 in cells as wide as they need (no overflow
  // filler); pattern 4's missing response marked "omitted"; the infinite S-G2 a
  // dash, with the line that says why.
  const auto p1 = std::find(lines.begin(), lines.end(), "            <td>Exp.</td>");
  ASSERT_NE(p1, lines.end());
  // The heading row ends after Exp., so the offset of 3 steps over its closing tag and the next
  // opening tag to the first response.
  EXPECT_EQ(std::vector<std::string>(p1 + 3, p1 + 11),
            (std::vector<std::string>{"            <td>1</td>", "            <td>0</td>",
                                      "            <td>0</td>", "            <td>0</td>",
                                      "            <td>0</td>", "            <td>-0.50</td>",
                                      "            <td>12.00</td>", "            <td>1.00</td>"}));
  EXPECT_EQ(count(lines, "            <td>100.00</td>"), 1);
  EXPECT_EQ(count(lines, "            <td>998</td>"), 0);
  EXPECT_EQ(count(lines, "            <td>omitted</td>"), 1);
  EXPECT_EQ(count(lines, "            <td>10000000.00</td>"), 1);
  EXPECT_EQ(count(lines, "            <td>3.25</td>"), 10);
  EXPECT_EQ(count(lines, "            <td>-</td>"), 1);
  for (const std::string& l : lines) EXPECT_EQ(l.find('*'), std::string::npos) << l;
  EXPECT_EQ(
      count(lines,
            "        <p>-: NOT A FINITE NUMBER: AN OBSERVED RESPONSE HAS AN EXPECTED PROPORTION "
            "TOO SMALL FOR DOUBLE PRECISION (PARAMETERS THAT ALL BUT RULE IT OUT); THE "
            "STATISTIC AND ITS P-VALUE ARE NOT GIVEN</p>"),
      1);
  // Two dimensions scored by ML: the trait heading spans 4.
  FACINF.FACTORS = 2;
  RUNOPT.LTRAIT = 1;
  item_fit_tab(UNIT_HTMLRESULT, IY, NPAT, X, indx, labels, theta, thse, q1, bock, mills, sx2, sg2);
  EXPECT_EQ(count(written(), "            <th colspan=\"4\">Trait(ML[&#952;])</th>"), 2);
}

// With the listing's degrees of freedom the item-fit rows carry the same
// columns as its ITEM FITS table: DFS, the three interval fits, DF, and each
// summed-score statistic with its p value; an item with DF below 1 gets
// dashes and the line that explains them.
TEST_F(TabTest, ItemFitRowsCarryDegreesAndPValues) {
  dichotomous(2, 1);
  RUNOPT.LTRAIT = 1;
  label(1, "FIRST");
  label(2, "SECOND");
  GRPCOM.NPATG[0] = 1;
  const int32_t NPAT = 1;
  std::vector<int32_t> IY = {1, 0, 5};
  std::vector<double> theta(3, 0.25), thse(3, 0.5);
  // Every statistic has its own value for each item, so a swapped column or item would change the
  // expected rows.
  std::vector<double> q1{1.5, 2.5}, bock{1.25, 2.25}, mills{1.75, 2.75}, sx2{3.5, 4.5},
      sg2{3.75, 4.75};
  // Item 2 has 0 degrees of freedom; its p values of 0.9 are supplied on purpose, to see that they
  // are replaced by dashes while the statistics stay.
  const std::vector<int32_t> dfs{8, 8}, df{4, 0};
  const std::vector<double> px{0.4776, 0.9}, pg{0.0123, 0.9};
  const ItemFitDegrees degrees{dfs, df, px, pg};
  item_fit_tab(UNIT_HTMLRESULT, IY, NPAT, X, indx, labels, theta, thse, q1, bock, mills, sx2, sg2,
               &degrees);
  const auto lines = written();
  // Returns the cells after the label, without their 12 blanks of indentation. The search begins
  // at the item-fit heading because the item labels occur earlier too, in the latent-trait
  // headings.
  const auto row = [&](std::string_view name) {
    const auto fits = std::find(lines.begin(), lines.end(),
                                "        <p class=\"irttitle\">Item Fit Statistics: </p>");
    const auto at = std::find(fits, lines.end(), "            <td>" + std::string(name) + "</td>");
    EXPECT_NE(at, lines.end()) << name;
    std::vector<std::string> cells;
    for (auto k = at + 1; k != lines.end() && *k != "          </tr>"; ++k)
      cells.push_back(k->substr(12));
    return cells;
  };
  EXPECT_EQ(row("FIRST"),
            (std::vector<std::string>{"<td>8</td>", "<td>1.50</td>", "<td>1.25</td>",
                                      "<td>1.75</td>", "<td>4</td>", "<td>3.50</td>",
                                      "<td>0.478</td>", "<td>3.75</td>", "<td>0.012</td>"}));
  EXPECT_EQ(row("SECOND"),
            (std::vector<std::string>{"<td>8</td>", "<td>2.50</td>", "<td>2.25</td>",
                                      "<td>2.75</td>", "<td>0</td>", "<td>4.50</td>", "<td>-</td>",
                                      "<td>4.75</td>", "<td>-</td>"}));
  // One p-value heading for each of the two summed-score statistics. The whole-line match keeps
  // the DFS heading out of the DF count.
  EXPECT_EQ(count(lines, "            <th>P-VALUE</th>"), 2);
  EXPECT_EQ(count(lines, "            <th>DF</th>"), 1);
  // ML scores at an end of the scoring range carry the listing's marks.
  for (const int32_t side : {-1, 1}) {
    // The fifth member gives a side for each pattern, -1 for the lower end and 1 for the upper.
    // Scores of -4 and 4 then show as <-4.00 and >4.00, with the sign escaped in the output.
    const std::vector<int32_t> bound{side};
    const ItemFitDegrees marked{dfs, df, px, pg, bound};
    std::vector<double> at_end(3, side * 4.0);
    item_fit_tab(UNIT_HTMLRESULT, IY, NPAT, X, indx, labels, at_end, thse, q1, bock, mills, sx2,
                 sg2, &marked);
    EXPECT_EQ(count(written(),
                    side < 0 ? "            <td>&lt;-4.00</td>" : "            <td>&gt;4.00</td>"),
              1)
        << side;
  }
  // Looks at the lines saved before the loop, as the loop's calls of written() have replaced the
  // content of the unit since.
  EXPECT_EQ(count(lines, "        <p>P-VALUE -: DF BELOW 1, TOO FEW SCORE CLASSES WITH CASES FOR "
                         "THE ITEM'S FREE PARAMETERS</p>"),
            1);
}

}  // namespace
}  // namespace pellam::test
