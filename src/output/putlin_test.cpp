// Tests of the estimate rows and the factor block.
#include "output/putlin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "core/option_blocks.h"
#include "output/output_test_support.h"

namespace pellam::test {
namespace {

class PutlinTest : public OutputTest {
 protected:
  // One 2PL item, variable 7 labelled V7, with the free intercept value x
  // (printed as B = -x) and slope a.
  void one_item(double x, double a) {
    layout(2, 1, 1);
    item(1, 12, 2);
    put(1, 3, x), put(1, 5, a);
    label(7, "V7");
    indx = {7};
    PATTERN_MATRIX.RPATMX[0] = -1;
  }
  std::string print(int32_t IOPT, int32_t ISE, const std::vector<double>& SE = {}) {
    EstimateTables T(DATDES.IVB, RUNOPT.MAXCAT, FACINF.FACTORS);
    build_item_tables(T, 1, X, SE);
    PUTLIN(T.guessing, indx, labels, T, T.BTAB, IOPT, ISE, X, SE);
    return listing();
  }
};

TEST_F(PutlinTest, GeneralRowWithLoadingAndFactorBlock) {
  one_item(0.25, 1.2);
  EXPECT_EQ(print(1, 0),
            "       7  V7         2PL    -0.250     1.200     0.577\n"
            "\n"
            "   FACTOR VARIANCE/COVARIANCE\n"
            "                  F1\n"
            "        F1         1\n");
}

TEST_F(PutlinTest, NumberFormatDashesAndStandardErrors) {
  struct Case {
    const char* what;
    double x, a;
    int32_t digits;
    const char* row;
  };
  const Case cases[] = {
      {"five decimals", 0.25, 1.2, 5, "       7  V7         2PL  -0.25000   1.20000   0.57668"},
      // B above 1.0E30 is a dash; B of exactly -1.0E30 is a value, too wide
      // for F10.3: its cell takes E notation.
      {"dash above 1e30", -2e30, 1.2, 3, "       7  V7         2PL         -     1.200     0.577"},
      {"value at 1e30", -1e30, 1.2, 3, "       7  V7         2PL 1.000E+30     1.200     0.577"},
      // Seven decimals widen the cells to 12 columns; a slope of 100 or
      // more keeps them.
      {"seven decimals", 0.0744544, 1.6176755, 7,
       "       7  V7         2PL  -0.0744544   1.6176755   0.6893485"},
      {"a steep slope", 0.0744544, 123.4567891, 7,
       "       7  V7         2PL  -0.0744544 123.4567891   0.9999052"},
      // A value too wide for its decimals keeps its cell with fewer.
      {"fewer decimals", 12345.678, 1.2, 6,
       "       7  V7         2PL -12345.678   1.200000   0.576683"},
      // A value that is not finite is undefined: the dash, as above 1.0E30.
      {"not finite", std::numeric_limits<double>::infinity(), 1.2, 3,
       "       7  V7         2PL         -     1.200     0.577"},
  };
  for (const Case& c : cases) {
    SetUp();
    one_item(c.x, c.a);
    CTLCOM.JDIGIT = c.digits;
    EXPECT_EQ(print(1, 0).substr(0, std::string(c.row).size() + 1), std::string(c.row) + "\n")
        << c.what;
    TearDown();
  }
  // A slope fixed at 0 (missing) is a dash as wide as any cell, and so is
  // its loading: each cell ends under its heading.
  SetUp();
  one_item(0.25, 1.2);
  PATTERN_MATRIX.at(1, 5) = 0;
  const std::string row = "       7  V7         2PL    -0.250         -         -\n";
  EXPECT_EQ(print(1, 0).substr(0, row.size()), row);
  TearDown();
  SetUp();
  // Standard errors without a guessing column start with the intercept's.
  one_item(0.25, 1.2);
  const std::string text = print(1, 1, {0.125, 0.25});
  EXPECT_NE(text.find("\n                    s.e.     0.125     0.250\n"), std::string::npos)
      << text;
}

// At every DIGITS the cells of a row stay apart and hold no asterisks: each
// is one field that reads back as its value, to the decimals it shows.
TEST_F(PutlinTest, EveryDigitsKeepsTheCellsApart) {
  const double values[] = {0.0, -0.0744544, 1.6176755, 123.4567891, -1234.5678, 98765.4321, 3.2e12};
  for (int32_t digits = 0; digits <= 9; ++digits) {
    for (double x : values) {
      SetUp();
      one_item(-x, std::abs(x) + 0.5);
      CTLCOM.JDIGIT = digits;
      const std::string text = print(1, 0);
      const std::string row = text.substr(0, text.find('\n'));
      SCOPED_TRACE(row);
      EXPECT_EQ(row.find('*'), std::string::npos);
      std::istringstream in(row.substr(24));
      std::string cell;
      std::vector<std::string> cells;
      while (in >> cell) cells.push_back(cell);
      ASSERT_EQ(cells.size(), 3u);
      const double want[] = {x, std::abs(x) + 0.5};
      for (int k = 0; k < 2; ++k) {
        const std::string& c = cells[std::size_t(k)];
        const std::size_t point = c.find('.'), e = c.find('E');
        const int shown = point == std::string::npos ? 0
                          : e == std::string::npos   ? int(c.size() - point - 1)
                                                     : int(e - point - 1);
        // E notation shows significant digits, F notation decimals.
        const double scale = e == std::string::npos ? 1.0 : std::pow(10.0, std::stoi(c.substr(e + 1)));
        const double unit = std::pow(10.0, -shown) * scale;
        EXPECT_NEAR(std::stod(c), want[k], 0.5 * unit + 1e-12) << c;
        if (std::abs(want[k]) < 10.0) {
          EXPECT_EQ(shown, digits) << c;
        }
      }
      EXPECT_EQ(int(row.size()), 24 + 3 * estimate_cell_width());
      TearDown();
    }
  }
}

// A value derived from cells has no value when a cell it comes from has
// none: the location of a partial-credit item whose slope of 0 leaves its
// intersections undefined, and the centred intercepts of an item whose
// intercept has no value, print the dash.
TEST_F(PutlinTest, DerivedValuesWithoutValue) {
  layout(3, 1, 1);
  item(1, 2, 3);
  put(1, 3, 1.0), put(1, 4, 2.0), put(1, 6, 0.0);
  label(1, "P1");
  indx = {1};
  PATTERN_MATRIX.RPATMX[0] = -1;
  EstimateTables T(DATDES.IVB, RUNOPT.MAXCAT, FACINF.FACTORS);
  build_item_tables(T, 1, X, {});
  gpcm_intersections(T);
  PUTLIN(T.guessing, indx, labels, T, T.BTAB, 3, 0, X, {});
  const std::string gpcm = "       1  P1        GPCM         -         -     0.000         -\n";
  EXPECT_EQ(listing().substr(0, gpcm.size()), gpcm) << listing();
  TearDown();
  SetUp();
  one_item(-2e30, 1.2);
  RUNOPT.STATHS = 1;
  const std::string centred = "       7  V7         2PL         -         -     1.200     0.577\n";
  EXPECT_EQ(print(1, 0).substr(0, centred.size()), centred);
}

TEST_F(PutlinTest, RaschSwitchGpcmLocationAndFixedCorrelations) {
  // 1PL under the Rasch switch: "  RM", unit slope, block shows a^2.
  layout(2, 1, 1);
  item(1, 11, 2);
  put(1, 3, 0.5), put(1, 5, 1.5);
  label(1, "I1");
  indx = {1};
  EXPECT_EQ(print(2, 3),
            "       1  I1          RM    -0.500     1.000     0.507\n"
            "\n"
            "   FACTOR VARIANCE/COVARIANCE\n"
            "                  F1\n"
            "        F1     2.250\n");
  TearDown();
  SetUp();
  // A GPCM row among dichotomous rows: its loadings under f_1, f_2 and its
  // location under Location, where the 2PL row has a dash; two dimensions
  // with a fixed correlation of 0.3; a multilevel model has no block.
  layout(3, 2, 2);
  item(1, 2, 3), item(2, 12, 2);
  put(1, 3, 1.0), put(1, 4, 2.0), put(1, 6, 1.0), put(1, 7, 0.5);
  put(2, 3, 0.25), put(2, 6, 1.0), fix(2, 7, 0);
  label(1, "P1"), label(2, "D2");
  indx = {1, 2};
  PARVAL.FXCE[0] = 0.3;
  PATTERN_MATRIX.RPATMX[0] = -1, PATTERN_MATRIX.RPATMX[1] = -2, PATTERN_MATRIX.RPATMX[2] = -1;
  EXPECT_EQ(print(1, 0),
            "       1  P1        GPCM     1.000     2.000     1.000     0.500     0.491     0.246     1.500\n"
            "       2  D2         2PL    -0.250         -     1.000         -     0.507         -         -\n"
            "\n"
            "   FACTOR VARIANCE/COVARIANCE\n"
            "                  F1        F2\n"
            "        F1         1\n"
            "        F2     0.300         1\n");
  TearDown();
  SetUp();
  one_item(0.25, 1.2);
  MLRCOM.MLFLAG = 1;
  EXPECT_EQ(print(1, 0), "       7  V7         2PL    -0.250     1.200     0.577\n");
}

}  // namespace
}  // namespace pellam::test
