// Tests of the correlation stage driver POLY and its listings.
#include "factor/poly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Exercises POLY and CATCHO with the listing and echo units opened in memory, so the printed text
// can be compared as strings. The option blocks and the category table are global, so the fixture
// resets them on both sides of a test, and a test sets flags such as BINFLAG before it calls
// run(). run() derives sizes from the category counts, fills the shared blocks, calls POLY and
// returns the correlations. The category counts, category codes and scratch stay in members, so a
// test can inspect them afterwards. Result arrays start at impossible values, which shows whether
// POLY wrote to them.
class PolyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    ITEM_CATEGORY_TABLE = ItemCategoryTable{};
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_option_blocks();
    ITEM_CATEGORY_TABLE = ItemCategoryTable{};
  }
  // Runs the stage on NV variables with categories K over the case codes
  // (by columns, then a weight column of 1); returns RCOR.
  std::vector<double> run(const std::vector<int32_t>& K, const std::vector<int32_t>& codes,
                          int32_t n, std::size_t scratch_words = 200000) {
    const int32_t nv = int32_t(K.size());
    // IVB and NUSE are equal here, so run() cannot express covariate columns; a test that needs
    // them to differ must call POLY itself.
    DATDES.IVB = nv;
    CTLCOM.NUSE = nv;
    RUNOPT.MAXCAT = 0;
    for (int32_t v = 0; v < nv; ++v) {
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(v)] = K[std::size_t(v)];
      RUNOPT.MAXCAT = std::max(RUNOPT.MAXCAT, K[std::size_t(v)]);
    }
    idata = codes;
    // The codes hold n * nv values by columns, so the resize appends n ones as the weight column;
    // 20 codes for two variables and 10 cases become 30.
    idata.resize(std::size_t(n) * (nv + 1), 1);
    ncat.assign(std::size_t(nv), -1);
    // Stored by columns with nv rows: variable v, category c sits at (v-1) + nv(c-1).
    catcode.assign(std::size_t(nv * RUNOPT.MAXCAT), -1);
    std::vector<int32_t> itemno(static_cast<std::size_t>(nv)), iwp(2 * std::size_t(nv)), spare(64);
    for (int32_t v = 0; v < nv; ++v) itemno[std::size_t(v)] = v + 1;
    // Names occupy 32 characters per variable and are blank padded. ITEM1LONGER is longer than the
    // eight characters the listing prints, so the truncation is tested too.
    labels.assign(32 * std::size_t(nv), ' ');
    for (int32_t v = 0; v < nv; ++v) {
      const std::string l = "ITEM" + std::to_string(v + 1) + "LONGER";
      labels.replace(32 * std::size_t(v), l.size(), l);
    }
    // Packed lower triangle with diagonal. -9 lies outside the range of a correlation, so an
    // untouched element is recognisable.
    std::vector<double> rcor(std::size_t(nv * (nv + 1) / 2), -9.0);
    ints.assign(scratch_words, 0);
    reals.assign(scratch_words / 2, 0.0);
    // Built after both assigns, so it takes the buffers at their final size; the real buffer has
    // half as many elements as the integer one.
    scr = PolyScratch{ints, reals};
    int32_t w0 = 0;
    POLY(RUNOPT.MAXCAT, ncat, idata, n, spare, spare, spare, spare, iwp, rcor, w0, scr, labels,
         spare, catcode, itemno, spare);
    return rcor;
  }
  std::vector<int32_t> idata, ncat, catcode, ints;
  std::vector<double> reals;
  std::string labels;
  PolyScratch scr;
};

TEST_F(PolyTest, FrequencyTableAndPartition) {
  // a binary variable (codes 0/1) and a four-category one (1..4, with codes
  // outside counted in the first and last category)
  const int32_t n = 10;
  // The second variable has one 1 plus the stray 0, giving 2 in category 1, and two 4s plus the
  // stray 9, giving 3 in category 4.
  const std::vector<int32_t> codes{0, 1, 1, 0, 1, 1, 0, 1, 1, 1,  //
                                   1, 2, 3, 4, 4, 0, 9, 2, 3, 3};
  const auto rcor = run({2, 4}, codes, n);
  const std::string out = rt::contents(UNIT_LISTING);
  const std::string want =
      "\n\n\n   YOUR MODEL HAS SPECIFIED CATEGORICAL VARIABLES\n\n"
      "        TOTAL NUMBER OF VARIABLES ARE         2\n\n\n\n"
      "        INFORMATION ON DISCRETE VARIABLES\n\n   VARIABLE\n"
      "  NO.    NAME   CATEGORIES    CODE   FREQUENCY   PERCENT\n\n"
      "    1   ITEM1LON    2           0           3    30.000\n"
      "                                1           7    70.000\n\n"
      "    2   ITEM2LON    4           1           2    20.000\n"
      "                                2           2    20.000\n"
      "                                3           3    30.000\n"
      "                                4           3    30.000\n";
  EXPECT_EQ(out.substr(0, want.size()), want) << out;
  EXPECT_EQ(ncat, (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(catcode[0], 0);  // (1, 1): code 0 of the binary variable
  EXPECT_EQ(catcode[2], 1);  // (1, 2)
  EXPECT_EQ(catcode[3], 2);  // (2, 2)
  EXPECT_NE(out.find("\n\n  RESULTS OF POLYCHORIC PARTITION\n\n\n   VARIABLE\n"
                     "  NO.    NAME       AVERAGE THRESHOLDS\n\n    1   ITEM1LON "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  POLYCHORIC CORRELATION MATRIX BETWEEN DISCRETE VARIABLES\n"),
            std::string::npos);
  // Packed positions 0 and 2 are the diagonal (1,1) and (2,2); position 1 is the pair (2,1).
  EXPECT_EQ(rcor[0], 1.0);
  EXPECT_EQ(rcor[2], 1.0);
  EXPECT_TRUE(std::fabs(rcor[1]) < 1.0);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(TECOPT.SAMPN, 10.0);
}

TEST_F(PolyTest, BinaryErrors) {
  CTLCOM.BINFLAG = -1;
  const int32_t n = 6;
  // Two of the three variables, with 3 and 4 categories, break the binary setting, which makes the
  // single message checked below meaningful. The untouched -9 shows that no correlation was
  // stored.
  const auto rcor = run({2, 3, 4}, {0, 1, 0, 1, 1, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 1}, n);
  const std::string out = rt::contents(UNIT_LISTING);
  const std::string err =
      "\n *** ERROR *** A BINARY CATEGORICAL VARIABLE (ABOVE)\n               HAS MORE THAN TWO "
      "GROUPS.\n";
  ASSERT_NE(out.find(err), std::string::npos) << out;
  EXPECT_EQ(out.find(err), out.rfind(err));  // once
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(out.find("TETROCHORIC"), std::string::npos);
  EXPECT_EQ(rcor[1], -9.0);
}

TEST_F(PolyTest, TetrachoricListing) {
  CTLCOM.BINFLAG = -1;
  const auto rcor = run({2, 2, 2}, {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1}, 6);
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("\nTETROCHORIC CORRELATION\n"), std::string::npos) << out;
  EXPECT_EQ(rcor[0], 1.0);
  EXPECT_NE(rcor[1], -9.0);
}

// One variable: thresholds from its own proportions and the 1 x 1 matrix.
TEST_F(PolyTest, OneVariable) {
  // The category counts are 2, 2 and 4; three categories need just two thresholds.
  const auto rcor = run({3}, {1, 2, 2, 3, 3, 3, 3, 1}, 8);
  EXPECT_EQ(rcor[0], 1.0);
  const std::string out = rt::contents(UNIT_LISTING);
  // cumulative proportions 2/8 and 4/8
  EXPECT_NE(out.find("    1   ITEM1LON   -0.6745   0.0000\n"), std::string::npos) << out;
}

TEST_F(PolyTest, RefusalsAndShortfall) {
  // covariate columns: fewer analysed variables than items
  DATDES.IVB = 3;
  CTLCOM.NUSE = 2;
  // POLY is called directly because run() would set IVB and NUSE to the same value.
  std::vector<int32_t> nc(3), cc(12), it{1, 2, 3}, sp(16), dat(30, 1);
  std::vector<double> rc(6, -9.0);
  PolyScratch s{ints, reals};
  int32_t w0 = 0;
  POLY(4, nc, dat, 10, sp, sp, sp, sp, sp, rc, w0, s, std::string(96, ' '), sp, cc, it, sp);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(DATDES.IVB, 3);
  EXPECT_EQ(rc[1], -9.0);
  EXPECT_NE(rt::contents(UNIT_LISTING).find(" *** ERROR *** "), std::string::npos);
  // a scratch too small for the pair arrays: nothing computed
  RUNOPT.ERRCODE = 0;
  // run() sets IVB and NUSE anew, so the mismatch above does not carry over; only ERRCODE had to
  // be cleared by hand.
  const auto rcor = run({4, 4}, std::vector<int32_t>(20, 2), 10, 400);
  EXPECT_GT(scr.NEEDED, 400);
  EXPECT_EQ(rcor[1], -9.0);
}

// With the echo file open the average thresholds also go there.
TEST_F(PolyTest, ThresholdsOnTheEchoFile) {
  rt::open_memory(UNIT_ECHO);
  CTLCOM.NUSE = 2;
  // Row 1 reads -5, -0.5, 5, 0 and row 2 reads -5, 0.25, 1.5, 5. The outer -5 and 5 are end
  // points, and the 0 pads the shorter row; only the interior values are expected in the output.
  const std::vector<double> thr{-5, -5, -0.5, 0.25, 5, 1.5, 0, 5};  // 2 x 4 by columns
  std::vector<double> rpoly{1, 0.5, 1}, w(4);
  std::vector<int32_t> ncat{2, 3}, iw(4), itemno{1, 2};
  CATCHO(thr, rpoly, ncat, 2, std::string(64, 'A'), w, iw, itemno);
  EXPECT_EQ(rt::contents(UNIT_ECHO),
            ">AVERAGE THRESHOLDS OF DISCRETE VARIABLES\nD              2       2\n"
            " -0.50000    \n  0.25000       1.5000    \n");
  // TearDown closes only the listing unit, so the echo unit must be closed here.
  rt::close(UNIT_ECHO);
}

// The scratch of the tetrachoric path with the weight matrix: triples and
// quadruples counted up to 1,000,000 each (quadruples capped from 72
// variables on, triples from 183 on); a scratch too small reports the need.
TEST_F(PolyTest, TetrachoricScratchCounts) {
  CTLCOM.BINFLAG = -1;
  DATDES.DMETHOD = 2;
  // Expected need in integer words: responses, then pair, triple and quadruple tables of 4, 8 and
  // 16 cells, rounded up to an even count, then the weight matrix and the derivatives at two words
  // per double.
  auto need = [](int64_t nu, int64_t c3, int64_t c4) {
    const int64_t nt = nu * (nu + 1) / 2, g = nu * (nu - 1) / 2;
    int64_t at = nu + 4 * nt + 8 * c3 + 16 * c4;
    at += at % 2;
    return at + 2 * (g * (g + 1) / 2) + 2 * nt;
  };
  // The division is exact at each step because r is then itself a binomial coefficient: choose(5,
  // 3) goes 3, 6, 10.
  auto choose = [](int64_t n, int64_t k) {
    int64_t r = 1;
    for (int64_t i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
  };
  struct Case {
    int32_t nu;
    int64_t c3, c4;
  };
  // The cases straddle both caps: 71 variables give 971,635 quadruples and 72 give 1,028,790; 182
  // give 988,260 triples and 183 give 1,004,731.
  for (const Case& c : {Case{71, choose(71, 3), choose(71, 4)}, Case{72, choose(72, 3), 1000000},
                        Case{182, choose(182, 3), 1000000}, Case{183, 1000000, 1000000}}) {
    std::vector<int32_t> codes(std::size_t(c.nu) * 3, 1);
    run(std::vector<int32_t>(std::size_t(c.nu), 2), codes, 3, 4000);
    EXPECT_EQ(scr.NEEDED, need(c.nu, c.c3, c.c4)) << c.nu;
    // A shortfall is reported through NEEDED alone and leaves the error code at 0.
    EXPECT_EQ(RUNOPT.ERRCODE, 0);
  }
}

}  // namespace
}  // namespace pellam
