// Tests of the outcome report's cells and formulas and of its Parameter
// Estimation tab, written to an in-memory unit.
#include "output/irthparest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "data/mldata.h"
#include "output/hgetparest.h"
#include "output/output_test_support.h"

namespace pellam::test {
namespace {

// Splits at newlines. Text that ends in a newline gives no empty last entry, so lines.back() is
// the last line written, which MultilevelTable relies on.
std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Fixture for a whole tab. A test gives each cell a code: positive codes number the entries of X
// and of se alike, 0 and -1 stand for the fixed values 0 and 1, and lower codes pick a fixed value
// from PARVAL.FXCE. The order needed is layout, then the put and fix calls, then finish, then
// single changes to se, then tab.
class ParestTest : public OutputTest {
 protected:
  // Parallel to X: a parameter's code finds its value in X and its standard error at the same
  // position here.
  std::vector<double> se;
  // Minus the log likelihood, so the -2LOG cell shows 2 * 12.5 = 25.000.
  double f = 12.5;

  void SetUp() override {
    OutputTest::SetUp();
    rt::open_memory(UNIT_HTMLRESULT);
    NTOTAL = 100;
  }
  // The unit is closed before the base class takes down its own state, the reverse of SetUp.
  void TearDown() override {
    rt::close(UNIT_HTMLRESULT);
    OutputTest::TearDown();
  }
  // A dichotomous test: IVB items of type TYPE in NGRP groups, intercept and
  // slope free in every row, standard errors 0.1 each; items labelled.
  void dichotomous(int32_t ivb, int32_t ngrp, int32_t type = 12) {
    layout(2, 1, ivb, ngrp);
    indx.clear();
    for (int32_t j = 1; j <= ivb; ++j) {
      item(j, type, 2);
      indx.push_back(j);
      label(j, "ITEM" + std::to_string(j));
    }
    for (int32_t g = 1; g <= ngrp; ++g) {
      // Rows are stacked by group: with two items, item 1 of group 2 is row 3. Values depend on
      // the item alone, so every group shows the same figures; item 2 has intercept 0.5 and slope
      // 2.0.
      for (int32_t j = 1; j <= ivb; ++j) {
        // Slot 3 holds the first B. The first slope sits in slot 3 + MAXCAT: 5 here with two
        // categories, 6 with three, 7 with four.
        put((g - 1) * ivb + j, 3, 0.25 * j);
        put((g - 1) * ivb + j, 5, 1.0 + 0.5 * j);
      }
      // Group 1 has its mean fixed at 0, while each later group gets a free mean of 0.3 and so one
      // more entry in X. The SD code -1 fixes the SD at 1 in every group.
      GRPCOM.MEANCD[std::size_t(g - 1)] = g == 1 ? 0 : put(600, 1, 0.3);
      GRPCOM.SDCD[std::size_t(g - 1)] = -1;
    }
    finish();
  }
  // Takes the number of free parameters and the length of se from X, so it must follow the last
  // put; a test that adds a parameter later calls it again. It sets every error back to 0.1, so a
  // test's own error value has to be assigned afterwards.
  void finish() {
    PARVAL.NFRCE = int32_t(X.size());
    se.assign(X.size(), 0.1);
  }
  // Opens the memory unit anew before writing, because several tests call this more than once and
  // count lines; text left from an earlier call would add to their counts.
  std::vector<std::string> tab() {
    rt::open_memory(UNIT_HTMLRESULT);
    IRTHPAREST(UNIT_HTMLRESULT, X, f, se, indx, labels);
    return lines_of(rt::contents(UNIT_HTMLRESULT));
  }
  // Compares whole lines, indentation and padding included, so a cell with leading blanks is not
  // counted as the same figure without them.
  static int count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
  }
  // The lines after the first line equal to FROM, N of them.
  static std::vector<std::string> after(const std::vector<std::string>& lines,
                                        const std::string& from, std::size_t n) {
    // Only the first match counts, and fewer than N lines come back when the text ends early.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == from)
        return {lines.begin() + std::ptrdiff_t(i + 1),
                lines.begin() + std::ptrdiff_t(std::min(lines.size(), i + 1 + n))};
    // A missing FROM line gives an empty result, so a comparison with the expected lines fails; a
    // caller that indexes the result must first know that the line exists.
    return {};
  }
};

// Checks the conversion of one code to cell text, for values and for errors. These texts still
// carry the blanks of the F8.3 field, which the tab strips from most cells.
TEST_F(ParestTest, CellTexts) {
  // Code -3 reads FXCE[1] and code -4 reads FXCE[2]: a code -n below -1 uses the zero-based index
  // n - 2.
  PARVAL.FXCE[1] = 0.5;
  const std::vector<double> x = {1.25, -2.5};
  std::string cell;
  HGETPAREST(-3, cell, x);
  EXPECT_EQ(cell, "   0.500");
  HGETPAREST(2, cell, x);
  EXPECT_EQ(cell, "  -2.500");
  HGETPAREST(3, cell, x);  // past the vector: no value, the dash
  EXPECT_EQ(cell, "       -");
  // A fixed 0 held as -0, and a value that rounds to 0, show no sign.
  PARVAL.FXCE[2] = -0.0;
  HGETPAREST(-4, cell, x);
  EXPECT_EQ(cell, "   0.000");
  // With three decimals -0.0004 rounds to zero, and the cell must then read 0.000 without a minus
  // sign.
  PARVAL.FXCE[2] = -0.0004;
  HGETPAREST(-4, cell, x);
  EXPECT_EQ(cell, "   0.000");
  // The numeric counterpart resolves the same code to the number itself instead of a text.
  EXPECT_EQ(FGETPAREST(-3, x), 0.5);
  struct Case {
    int32_t code;
    double se;
    const char *value, *error;
  };
  // For a free parameter the error is shown from 0.0001 upwards, although that prints as 0.000;
  // 0.00009, zero and negative errors give a non-breaking space, and NaN gives the dash.
  // 123456.000 needs ten characters, so the eight-wide field fills with asterisks.
  const Case cases[] = {
      {1, 0.0, "   1.250", "&#160;"},
      {1, std::nan(""), "   1.250", "-"},
      {1, 0.0001, "   1.250", "   0.000"},
      {1, 0.0002, "   1.250", "   0.000"},
      {1, 0.00009, "   1.250", "&#160;"},
      {1, -1.0, "   1.250", "&#160;"},
      // A fixed parameter has no standard error: the dash, as in the listing.
      {0, 0.5, "0", "-"},
      {-1, 0.5, "1", "-"},
      {-3, 0.5, "   0.500", "-"},
      {1, 123456.0, "   1.250", "********"},
  };
  for (const Case& c : cases) {
    const std::vector<double> s = {c.se};
    HGETPAREST(c.code, cell, x);
    EXPECT_EQ(cell, c.value) << c.code << " " << c.se;
    HGETPARSE(c.code, cell, s);
    EXPECT_EQ(cell, c.error) << c.code << " " << c.se;
  }
}

// The common model number is 0 unless all items agree, and one differing item among four is enough
// for the mixed text; so is an empty test. Type 12 is reported as model 1. Type 6 is common to its
// items yet has no formula, and type 3 has the same formula in both forms.
TEST_F(ParestTest, CommonModelAndFormulas) {
  struct Case {
    std::vector<int32_t> types;
    int32_t icom;
    const char *f1, *f2;
  };
  const char* mixed = "Mixed Type Items. See Document for Parameter Definition.";
  const Case cases[] = {
      {{4, 4, 4, 4},
       4,
       "[ &#945;<sub>i</sub> &#952; - B<sub>ih</sub> ]",
       "[ &#945;<sub>i</sub> (&#952; - b<sub>ih</sub>) ]"},
      {{1, 11}, 0, mixed, mixed},
      {std::vector<int32_t>(12, 12), 1, "[ &#945;<sub>i</sub> &#952; - B<sub>i</sub> ]",
       "[ &#945;<sub>i</sub> (&#952; - b<sub>i</sub>) ]"},
      {{5, 5, 3, 5}, 0, mixed, mixed},
      {{3, 3},
       3,
       "[ h ( &#952; - S<sub>i</sub>)  - B<sub>h</sub> ]",
       "[ h ( &#952; - S<sub>i</sub>)  - B<sub>h</sub> ]"},
      {{2},
       2,
       "[ h &#945;<sub>i</sub> &#952; - B<sub>ih</sub> ]",
       "[ &#8721;<sub>j=1</sub><sup>h</sup> &#945;<sub>i</sub>(&#952; - b<sub>ij</sub>) ]"},
      {{6, 6}, 6, "[ No Definition ]", "[ No Definition ]"},
      {{}, 0, mixed, mixed},
  };
  for (const Case& c : cases) {
    // IVB alone sets how many items count. The cases run without a reset between them, so {3, 3}
    // must give model 3 although item 4 was last set to type 5.
    DATDES.IVB = int32_t(c.types.size());
    for (std::size_t j = 0; j < c.types.size(); ++j) item(int32_t(j + 1), c.types[j], 2);
    // A value no case expects, so a call that left icom unset would fail the comparison.
    int32_t icom = -9;
    std::string f1, f2;
    HGETSPATTERN(icom, f1, f2);
    EXPECT_EQ(icom, c.icom) << c.types.size();
    EXPECT_EQ(f1, c.f1);
    EXPECT_EQ(f2, c.f2);
  }
}

TEST_F(ParestTest, ModelFitCells) {
  dichotomous(1, 1);
  // No cell has a code for this entry; it only raises NFRCE from 2 to 3 once finish has counted
  // again.
  X.push_back(0.0);  // three free parameters
  finish();
  const auto lines = tab();
  // With 2F = 25, three free parameters and 100 cases: AIC = 25 + 2 * 3 = 31, BIC = 25 + 3 *
  // ln(100) = 25 + 13.816 = 38.816, and CAIC = 38.816 + 3 = 41.816.
  const std::vector<std::string> want = {"          <tr>",
                                         "            <td>25.000</td>",
                                         "            <td>31.000</td>",
                                         "            <td>38.816</td>",
                                         "            <td>41.816</td>",
                                         "          </tr>",
                                         "        </table>",
                                         "        <p class=\"irttitle\">PARAMETER ESTIMATES:</p>"};
  EXPECT_EQ(after(lines, "            <th>CAIC</th>", 9),
            (std::vector<std::string>{"          </tr>", want[0], want[1], want[2], want[3],
                                      want[4], want[5], want[6], want[7]}));
  EXPECT_EQ(lines.front(), "        <p class=\"irttitle\">MODEL FIT:</p>");
  // Values too wide for F16.3 show asterisks; NTOTAL 0 leaves BIC and CAIC
  // without a finite value: the dash.
  f = 1.0E13;
  // 2F is now 2.0E13, which with three decimals takes 18 characters against a width of 16. The
  // terms added for the criteria are far too small to change that, so all four cells overflow.
  EXPECT_EQ(count(tab(), "            <td>****************</td>"), 4);
  f = 12.5;
  // ln(0) is minus infinity, which reaches BIC and, through it, CAIC; -2LOG and AIC do not use
  // NTOTAL and keep their figures.
  NTOTAL = 0;
  EXPECT_EQ(count(tab(), "            <td>-</td>"), 2);
}

// The B values are cumulative, so each difficulty is the difference of neighbouring Bs over the
// slope: 0.5 / 2 = 0.25, (1.7 - 0.5) / 2 = 0.6 and (1.1 - 1.7) / 2 = -0.3. The last one is below
// the second: difficulties are shown as they come out, not sorted.
TEST_F(ParestTest, PartialCreditDifficulties) {
  layout(4, 1, 1);
  item(1, 2, 4);
  indx = {1};
  label(1, "PC");
  put(1, 3, 0.5);  // B1
  put(1, 4, 1.7);  // B2
  put(1, 5, 1.1);  // B3
  put(1, 7, 2.0);  // a
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  finish();
  const auto lines = tab();
  EXPECT_EQ(count(lines,
                  "          <caption>[ &#8721;<sub>j=1</sub><sup>h</sup> "
                  "&#945;<sub>i</sub>(&#952; - b<sub>ij</sub>) ]</caption>"),
            1);
  // The second table's row: b1 = B1/a, b2 = (B2-B1)/a, b3 = (B3-B2)/a, a.
  const auto row = after(lines, "            <td>PC</td>", 5);
  // ASSERT rather than EXPECT, because the lines below index into row, which is empty when the
  // item's line was not found.
  ASSERT_EQ(count(lines, "            <td>PC</td>"), 2);
  std::vector<std::string> second;
  // The item's line occurs in both the intercept and the difficulty table, and after() would stop
  // at the first, so the second occurrence is sought by hand.
  for (std::size_t i = 0, seen = 0; i < lines.size(); ++i)
    if (lines[i] == "            <td>PC</td>" && ++seen == 2)
      second.assign(lines.begin() + std::ptrdiff_t(i + 1), lines.begin() + std::ptrdiff_t(i + 5));
  EXPECT_EQ(second, (std::vector<std::string>{
                        "            <td>0.250</td>", "            <td>0.600</td>",
                        "            <td>-0.300</td>", "            <td>2.000</td>"}));
  EXPECT_EQ(row[0], "            <td>0.500</td>");
}

// Errors appear when ARBADF is 1 and no rotation takes effect, which means either ROTATION is 0 or
// there is a single factor. Two s.e. rows are the two items in the intercept table, as the
// difficulty table has none; the two "(s.e." cells belong to the mean and the SD.
TEST_F(ParestTest, StandardErrorRowsOnlyWithoutRotationAndWithArbadf) {
  dichotomous(2, 1);
  struct Case {
    int32_t rotation, factors, arbadf;
    bool rows;
  };
  // A single factor is never rotated: its errors stand.
  for (const Case& c : {Case{0, 1, 1, true}, Case{1, 2, 1, false}, Case{1, 1, 1, true},
                        Case{0, 1, 0, false}}) {
    FACINF.ROTATION = c.rotation;
    FACINF.FACTORS = c.factors;
    TECOPT.ARBADF = c.arbadf;
    const auto lines = tab();
    EXPECT_EQ(count(lines, "            <td>s.e.</td>"), c.rows ? 2 : 0) << c.rotation;
    EXPECT_EQ(count(lines, "            <td>(s.e.</td>"), c.rows ? 2 : 0);
    EXPECT_EQ(count(lines, "            <td>(s.e..</td>"), 0);
    // Item 2's intercept is 0.25 * 2 = 0.500 and its slope 1 + 0.5 * 2 = 2.000, so 0.500 finds the
    // end of its row. Mean and SD of the only group are both fixed, hence two "-)" cells.
    if (c.rows) {
      // The s.e. row of item 2 takes the row class of item 2; the mean's
      // error is that of a fixed parameter.
      EXPECT_EQ(
          after(lines, "            <td>0.500</td>", 4),
          (std::vector<std::string>{"            <td>2.000</td>", "          </tr>",
                                    "          <tr class=\"alt\">", "            <td>s.e.</td>"}));
      EXPECT_EQ(count(lines, "            <td>-)</td>"), 2);
    }
  }
}

// The items are of a dichotomous type that would get a difficulty table in one dimension. With two
// slopes per item there is no single slope to divide the intercept by, so that table is left out.
TEST_F(ParestTest, TwoDimensionsHaveNoDifficultyTable) {
  layout(2, 2, 2);
  indx = {1, 2};
  for (int32_t j = 1; j <= 2; ++j) {
    item(j, 1, 2);
    put(j, 3, 0.1);
    put(j, 5, 1.0);
    put(j, 6, 0.5);
  }
  finish();
  const auto lines = tab();
  EXPECT_EQ(count(lines, "            <th>&#945;<sub>1</sub></th>"), 1);
  EXPECT_EQ(count(lines, "            <th>&#945;<sub>2</sub></th>"), 1);
  // fit, intercepts, the latent variances and correlation; no difficulties
  EXPECT_EQ(count(lines, "        <table class=\"parestimation\">"), 3);
  EXPECT_EQ(count(lines, "          <caption>FACTOR VARIANCE/COVARIANCE</caption>"), 1);
  EXPECT_EQ(count(lines, "            <th>b<sub>1</sub></th>"), 0);
}

// A model of two traits: the listing's FACTOR VARIANCE/COVARIANCE table,
// the variances fixed at 1 and the free correlation with its standard
// error, in every group.
TEST_F(ParestTest, TwoTraitsShowTheirCorrelation) {
  layout(2, 2, 2, 2);
  indx = {1, 2};
  for (int32_t r = 1; r <= 4; ++r) {
    // Row r is item 1 or 2 of its group, and each item loads on one trait only: odd rows have
    // their slope in slot 5, even rows in slot 6.
    item((r - 1) % 2 + 1, 12, 2);
    put(r, 3, 0.1);
    put(r, 4 + (r - 1) % 2 + 1, 1.0);
  }
  PATTERN_MATRIX.RPATMX = {};
  // The codes form a packed lower triangle: variance of trait 1, correlation of traits 2 and 1,
  // variance of trait 2. The correlation is put last, so it is the last entry of X.
  PATTERN_MATRIX.RPATMX[0] = -1;
  PATTERN_MATRIX.RPATMX[1] = put(600, 1, 0.197);
  PATTERN_MATRIX.RPATMX[2] = -1;
  finish();
  TECOPT.ARBADF = 1;
  // The last entry is the correlation, and its distinct error can be told from the 0.1 of the
  // others. It must come after finish, which would overwrite it.
  se.back() = 0.061;
  const auto lines = tab();
  EXPECT_EQ(count(lines, "          <caption>FACTOR VARIANCE/COVARIANCE</caption>"), 2);
  // The F2 row holds the free correlation and then the fixed variance 1.000; in the error row
  // below it the variance has the dash, since a fixed parameter has no error.
  const std::vector<std::string> want = {
      "            <td>0.197</td>",   "            <td>1.000</td>", "          </tr>",
      "          <tr class=\"alt\">", "            <td>s.e.</td>",  "            <td>0.061</td>",
      "            <td>-</td>"};
  EXPECT_EQ(after(lines, "            <td>F2</td>", 7), want);
}

TEST_F(ParestTest, GuessingColumnFollowsGroupOne) {
  for (const int32_t guessing_group : {1, 2}) {
    // Each pass builds its own state, so the guessing code of the first cannot carry into the
    // second. The test framework also calls SetUp and TearDown around the whole body, so both have
    // to bear repeated calls.
    SetUp();
    dichotomous(2, 2);
    // Row 1 or row 3: item 1 of the chosen group. With the value in group 2 only, no table gets
    // the column and 0.2 is not shown.
    put((guessing_group - 1) * 2 + 1, 1, 0.2);
    finish();
    const auto lines = tab();
    // Both groups' intercept and difficulty tables, or none.
    EXPECT_EQ(count(lines, "            <th>&#947;</th>"), guessing_group == 1 ? 4 : 0);
    // An item without a guessing value has no figure in that column (both
    // intercept and difficulty table), as in the listing.
    EXPECT_EQ(count(lines, "            <td>0</td>"), 0);
    // Two tables in each of two groups, with two items each, make eight gamma cells. Item 1 of
    // group 1 fills two of them, which leaves six dashes.
    EXPECT_EQ(count(lines, "            <td>-</td>"), guessing_group == 1 ? 6 : 0);
    TearDown();
  }
}

// The fit table is written once, ahead of the groups, while the parameter table and the latent
// mean repeat for each. The captions are cut at 50 characters, just inside the formula, so only
// the group number and its spacing are compared.
TEST_F(ParestTest, ThreeGroupsInTurn) {
  dichotomous(1, 3);
  const auto lines = tab();
  std::vector<std::string> captions;
  for (const std::string& l : lines)
    if (l.find("<caption>PARAMETERS") != std::string::npos) captions.push_back(l.substr(0, 50));
  EXPECT_EQ(captions,
            (std::vector<std::string>{"          <caption>PARAMETERS FOR GROUP  1: [ &#94",
                                      "          <caption>PARAMETERS FOR GROUP  2: [ &#94",
                                      "          <caption>PARAMETERS FOR GROUP  3: [ &#94"}));
  EXPECT_EQ(count(lines, "            <th>-2LOG</th>"), 1);
  EXPECT_EQ(count(lines, "            <td>Group Mean</td>"), 3);
  EXPECT_EQ(count(lines, "            <td>0.300</td>"), 2);  // means of groups 2 and 3
}

TEST_F(ParestTest, RatingScaleLocationKeepsItsBlanks) {
  layout(3, 1, 2);
  indx = {1, 2};
  for (int32_t j = 1; j <= 2; ++j) {
    item(j, 3, 3);
    put(j, 3, -0.5);
    put(j, 4, 0.5);
    // The slope is fixed at 1, so it has no error; the location in slot 8 is the free parameter
    // this test looks at.
    fix(j, 6, -1);
    put(j, 8, 0.2 * j);
  }
  GRPCOM.SDCD[0] = -1;
  TECOPT.ARBADF = 1;
  finish();
  const auto lines = tab();
  EXPECT_EQ(count(lines, "            <th>S<sub>S</sub></th>"), 1);
  EXPECT_EQ(count(lines, "            <td>   0.200</td>"), 1);
  // Only the location's errors keep the blanks; those of the B columns read 0.100 without them and
  // are not counted here.
  EXPECT_EQ(count(lines, "            <td>   0.100</td>"), 2);            // its s.e. in both rows
  EXPECT_EQ(count(lines, "        <table class=\"parestimation\">"), 2);  // no b table
}

// The cells where the listing has no figure show the dash: the slope of a
// rating-scale item (code 0), a threshold beyond an item's own categories,
// the guessing of an item without one, an item covariate's effect that is
// not estimated; a covariate's estimated effect stands with its error in
// a column headed by its label.
TEST_F(ParestTest, DashesWhereTheListingHasNoFigureAndCovariateColumns) {
  layout(3, 1, 2);
  indx = {1, 2};
  label(1, "ITEM1");
  label(2, "ITEM2");
  label(3, "AGE<5");
  item(1, 3, 3);  // rating scale, three categories
  item(2, 3, 2);  // two categories of three
  for (int32_t j = 1; j <= 2; ++j) {
    put(j, 3, -0.5);
    put(j, 8, 0.2 * j);
  }
  put(1, 4, 0.75);
  put(2, 4, 9.0);  // beyond item 2's categories: no figure
  COVCOM.NICOVT = 1;
  // The covariate is variable 3, whose label heads the column. Its effects are coded per item:
  // free for item 1, and 0, meaning not estimated, for item 2.
  RUNOPT.NIRTS[0] = 3;
  ITEM_CATEGORY_TABLE.at(1, 3) = put(600, 3, 0.554);
  ITEM_CATEGORY_TABLE.at(2, 3) = 0;
  GRPCOM.SDCD[0] = -1;
  TECOPT.ARBADF = 1;
  finish();
  // The effect was the last put, so this is its error; the value differs from 0.1 so that the cell
  // can be recognised.
  se.back() = 0.175;
  const auto lines = tab();
  EXPECT_EQ(count(lines, "            <th>AGE&lt;5</th>"), 1);
  // Item 1: B1, B2, the slope's dash, the location, the effect; its errors.
  EXPECT_EQ(after(lines, "            <td>ITEM1</td>", 12),
            (std::vector<std::string>{
                "            <td>-0.500</td>", "            <td>0.750</td>",
                "            <td>-</td>", "            <td>   0.200</td>",
                "            <td>0.554</td>", "          </tr>", "          <tr>",
                "            <td>s.e.</td>", "            <td>0.100</td>",
                "            <td>0.100</td>", "            <td>-</td>",
                "            <td>   0.100</td>"}));
  EXPECT_EQ(count(lines, "            <td>0.175</td>"), 1);
  // Item 2: its second threshold and its effect have no figure.
  EXPECT_EQ(after(lines, "            <td>ITEM2</td>", 5),
            (std::vector<std::string>{"            <td>-0.500</td>", "            <td>-</td>",
                                      "            <td>-</td>", "            <td>   0.400</td>",
                                      "            <td>-</td>"}));
  // HGETPAREST turns code 0 into the text "0", so the tab itself has to replace it with the dash
  // in these cells.
  EXPECT_EQ(count(lines, "            <td>0</td>"), 0);
}

TEST_F(ParestTest, MultilevelTable) {
  dichotomous(1, 1);
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 2;  // NB
  MLRCOM.MLSIZE2 = 3;  // NG
  MLRCOM.MLNRAND = 2;  // the random coefficients U0 and U1
  put(501, 1, 1.5);
  put(501, 2, 2.5);
  // G2 of B0 is fixed at 1, yet its cell shows the dash like the slots never set, because this
  // table gives figures for estimated coefficients only. D1CODE = -1 has the same effect on D1.
  fix(501, 3, -1);
  put(502, 1, -0.5);
  D1CODE = -1;
  PATTERN_MATRIX.RPATMX = {};
  // The covariance codes are packed as a lower triangle as well: the fixed U0 variance and the
  // empty covariance show dashes, and only the U1 variance, 0.750, has a figure.
  PATTERN_MATRIX.RPATMX[0] = -1;
  PATTERN_MATRIX.RPATMX[2] = put(600, 5, 0.75);
  finish();
  const auto lines = tab();
  EXPECT_EQ(count(lines, "            <td>Group Mean</td>"), 0);
  // Two lines past the title, after the table tag, comes the caption. Its first 41 characters show
  // that a multilevel model gets a wording without a group number.
  EXPECT_EQ(lines[std::size_t(std::find(lines.begin(), lines.end(),
                                        "        <p class=\"irttitle\">PARAMETER ESTIMATES:</p>") -
                              lines.begin() + 2)]
                .substr(0, 41),
            "          <caption>PARAMETER Estimation: ");
  const std::vector<std::string> want = {"          <caption>MULTILEVEL</caption>",
                                         "          <tr>",
                                         "            <th> </th>",
                                         "            <th> </th>",
                                         "            <th>B0</th>",
                                         "            <th>B1</th>",
                                         "            <th>D1</th>",
                                         "          </tr>",
                                         "          <tr>",
                                         "            <td>L1: </td>",
                                         "            <td>&#952;</td>",
                                         "            <td>1.500</td>",
                                         "            <td>-0.500</td>",
                                         "            <td>-</td>",
                                         "          </tr>",
                                         "          <tr>",
                                         "            <th> </th>",
                                         "            <th> </th>",
                                         "            <th>G0</th>",
                                         "            <th>G1</th>",
                                         "            <th>G2</th>",
                                         "          </tr>",
                                         "          <tr>",
                                         "            <td>L2: </td>",
                                         "            <td>B0</td>",
                                         "            <td>1.500</td>",
                                         "            <td>2.500</td>",
                                         "            <td>-</td>",
                                         "          </tr>",
                                         "          <tr>",
                                         "            <td>L2: </td>",
                                         "            <td>B1</td>",
                                         "            <td>-0.500</td>",
                                         "            <td>-</td>",
                                         "            <td>-</td>",
                                         "          </tr>",
                                         "          <tr>",
                                         "            <td>L2: </td>",
                                         "            <th> </th>",
                                         "            <th>U0</th>",
                                         "            <th>U1</th>",
                                         "          </tr>",
                                         "          <tr>",
                                         "            <td> </td>",
                                         "            <td>U0</td>",
                                         "            <td>-</td>",
                                         "          </tr>",
                                         "          <tr>",
                                         "            <td> </td>",
                                         "            <td>U1</td>",
                                         "            <td>-</td>",
                                         "            <td>0.750</td>",
                                         "          </tr>",
                                         "        </table>"};
  EXPECT_EQ(after(lines, "        <table class=\"multilevel\">", want.size()), want);
  EXPECT_EQ(lines.back(), "        </table>");  // no <br/> after it
}

// The count is 2 because the label stands in the intercept and in the difficulty table. The
// ampersands made by escaping must not be escaped again, or "&lt;" would come out as "&amp;lt;".
TEST_F(ParestTest, LabelsAreEscaped) {
  dichotomous(1, 1);
  label(1, "<i>x</i> & \"q\"");
  const auto lines = tab();
  EXPECT_EQ(count(lines, "            <td>&lt;i&gt;x&lt;/i&gt; &amp; &quot;q&quot;</td>"), 2);
}

}  // namespace
}  // namespace pellam::test
