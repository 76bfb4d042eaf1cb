// gendat_test.cpp: generated data: reproducibility and the simulated-data
// file, the order of the draws, the family formulas and the slots they read,
// the category count of the model, missing categories and the refusals.
#include "data/gendat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/fmrg.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class GendatTest : public zuvtest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    reset_fmrg();
  }
  // CA categories, D dimensions, N cases, IVB items.
  void layout(int32_t CA, int32_t D, int32_t N, int32_t IVB) {
    SIMPAR.JSCAT = CA;
    FACINF.FACTORS = D;
    DATDES.NNN = N;
    NTOTAL = N;
    DATDES.IVB = IVB;
    data.assign(std::size_t(N) * std::size_t(IVB + 2), -7);
  }
  // Item j: family code, the generating table's columns from 1 on.
  static void item(int32_t j, int32_t code, std::initializer_list<double> cols) {
    SIMPAR.MODELI[std::size_t(j - 1)] = code;
    int32_t s = 1;
    for (double v : cols) SIMPAR.TPATMX[std::size_t(s++ - 1) * 200 + std::size_t(j - 1)] = v;
  }
  int32_t at(int32_t i, int32_t j) const {
    return data[std::size_t(j - 1) * std::size_t(DATDES.NNN) + std::size_t(i - 1)];
  }
  // Runs GENDAT; returns the window lines.
  std::string gendat(bool& first) {
    ::testing::internal::CaptureStdout();
    GENDAT(first, SEED, data, missflag);
    return ::testing::internal::GetCapturedStdout();
  }
  static double uniform() {
    double u = 0.0;
    FMRGK(u);
    return u;
  }
  // The response of a category draw over P for the uniform U.
  static int32_t category(double u, const std::vector<double>& p) {
    int32_t r = 1;
    for (;;) {
      u -= p[std::size_t(r - 1)];
      if (u <= 0.0 || r >= int32_t(p.size())) return r;
      ++r;
    }
  }
  std::vector<int32_t> data;
  int32_t missflag = -1;
};

TEST_F(GendatTest, SameSeedGivesTheSameDataAndFile) {
  auto run = [&](std::vector<int32_t>& first_rep, std::string& file, std::vector<int32_t>& second) {
    reset_fmrg();
    layout(3, 1, 40, 3);
    item(1, 12, {0.0, 0.0, 0.3, 0.0, 0.0, 1.1});
    item(2, 4, {0.0, 0.0, -0.5, 0.6, 0.0, 1.4});
    item(3, 2, {0.0, 0.0, 0.2, -0.1, 0.0, 0.9});
    SIMOPT.SAVEDATA = 1;
    rt::open_memory(UNIT_SIMDATA);
    bool first = true;
    gendat(first);
    EXPECT_FALSE(first);
    first_rep = data;
    file = rt::contents(UNIT_SIMDATA);
    gendat(first);  // the next replication continues the stream
    second = data;
  };
  std::vector<int32_t> a1, a2, b1, b2;
  std::string fa, fb;
  run(a1, fa, a2);
  run(b1, fb, b2);
  EXPECT_EQ(a1, b1);
  EXPECT_EQ(a2, b2);
  EXPECT_EQ(fa, fb);
  EXPECT_NE(a1, a2);
  // One "(200I2)" record per case.
  EXPECT_EQ(std::count(fa.begin(), fa.end(), '\n'), 40);
  EXPECT_EQ(fa.substr(0, 7), rt::format("(200I2)", {a1[0], a1[40], a1[80]}) + "\n");
}

TEST_F(GendatTest, DrawOrderAndTheDichotomousIntercept) {
  // One dimension: two uniforms for the trait (RANDN with n = 1), then one per
  // item. Slopes 0: item 1 (c 0, b 0) has P = 0.5; item 2 (code 14, c 0.5,
  // intercept 0) has P = 0.75, not the value the lower asymptote as
  // intercept would give.
  layout(2, 1, 200, 2);
  item(1, 11, {0.0, 0.0, 0.0, 0.0, 0.0});
  item(2, 14, {0.5, 0.0, 0.0, 0.0, 0.0});
  SIMPAR.NCATI = {};  // an intercept of 0 leaves the category count unset
  bool first = true;
  const std::string window = gendat(first);
  EXPECT_EQ(window, " Simulating Data\n");
  EXPECT_EQ(missflag, 0);
  double seed = 123456789.0;
  FMRGI(0, seed);
  for (int32_t i = 1; i <= 200; ++i) {
    uniform();
    uniform();
    EXPECT_EQ(at(i, 1), uniform() >= 0.5 ? 1 : 0) << "case " << i;
    EXPECT_EQ(at(i, 2), uniform() >= 1.0 - 0.75 ? 1 : 0) << "case " << i;
  }
  EXPECT_EQ(data[std::size_t(2 * 200)], -7);  // the frequency column is not touched
}

TEST_F(GendatTest, PolytomousFamiliesReadTheirSlots) {
  // No dimensions: z = T = 0, one uniform per item. CA = 3, so column 3 is
  // b_1, 4 b_2, 7 the rating-scale location (CA + D + 4).
  const double ln2 = std::log(2.0);
  struct Case {
    int32_t code;
    std::initializer_list<double> cols;
    std::vector<double> p;
  };
  const Case cases[] = {
      {2, {0, 0, ln2, 0}, {0.4, 0.2, 0.4}},                         // E = (1/2, 1)
      {3, {0, 0, ln2, 0, 0, 0, ln2}, {2.0 / 3, 1.0 / 6, 1.0 / 6}},  // E = (1/4, 1/4)
      {5, {0, 0, ln2, 0}, {0.25, 0.5, 0.25}},                       // E = (2, 1)
      {4, {0, 0, -ln2, ln2}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},          // B = (1/3, 2/3)
  };
  for (const Case& c : cases) {
    reset_fmrg();
    SIMPAR = Simpar{};
    layout(3, 0, 300, 1);
    item(1, c.code, c.cols);
    bool first = true;
    gendat(first);
    double seed = 123456789.0;
    FMRGI(0, seed);
    std::vector<int> counts(3, 0);
    for (int32_t i = 1; i <= 300; ++i) {
      ASSERT_EQ(at(i, 1), category(uniform(), c.p)) << "code " << c.code << " case " << i;
      counts[std::size_t(at(i, 1) - 1)] += 1;
    }
    for (int k = 0; k < 3; ++k) EXPECT_GT(counts[std::size_t(k)], 0) << "code " << c.code;
    EXPECT_EQ(missflag, 0);
  }
}

TEST_F(GendatTest, CategoryCountComesFromTheModel) {
  // A graded item whose last boundary is 0: three categories all the same;
  // the first is (nearly) never drawn, which the window reports.
  layout(3, 0, 100, 1);
  item(1, 4, {0.0, 0.0, -50.0, 0.0});
  SIMPAR.NCATI[0] = 2;
  bool first = true;
  const std::string window = gendat(first);
  std::vector<int> counts(4, 0);
  for (int32_t i = 1; i <= 100; ++i) counts[std::size_t(at(i, 1))] += 1;
  EXPECT_EQ(counts[0] + counts[1], 0);
  EXPECT_GT(counts[2], 0);
  EXPECT_GT(counts[3], 0);
  EXPECT_EQ(missflag, 1);
  EXPECT_NE(window.find(" Warning: Item            1  has missing categories!\n"),
            std::string::npos)
      << window;
}

TEST_F(GendatTest, SimulatedDataRecord) {
  // Responses 1, 0 and 4: six characters, a blank before each digit.
  layout(4, 0, 2, 3);
  item(1, 11, {1.0, 0.0, 0.0});                 // c = 1: always 1
  item(2, 11, {0.0, 0.0, 50.0});                // P about e^-50: always 0
  item(3, 4, {0.0, 0.0, -50.0, -50.0, -50.0});  // the last category
  SIMOPT.SAVEDATA = 1;
  rt::open_memory(UNIT_SIMDATA);
  bool first = true;
  gendat(first);
  EXPECT_EQ(rt::contents(UNIT_SIMDATA), " 1 0 4\n 1 0 4\n");

  // Without SAVEDATA the file stays empty.
  rt::open_memory(UNIT_SIMDATA);
  SIMOPT.SAVEDATA = 0;
  gendat(first);
  EXPECT_EQ(rt::contents(UNIT_SIMDATA), "");
  EXPECT_EQ(at(2, 3), 4);
}

TEST_F(GendatTest, CorrelatedTraitsDrawNothingFromTheUniformGenerator) {
  layout(2, 2, 50, 1);
  item(1, 11, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  FACINF.VARFORM = 1;
  SIMPAR.TRUECOR[0] = 1.0;
  SIMPAR.TRUECOR[1] = 0.5;
  SIMPAR.TRUECOR[2] = 1.0;
  bool first = true;
  gendat(first);
  double seed = 123456789.0;
  FMRGI(0, seed);
  for (int32_t i = 1; i <= 50; ++i) EXPECT_EQ(at(i, 1), uniform() >= 0.5 ? 1 : 0);
}

TEST_F(GendatTest, RefusedSettingsGenerateNothing) {
  struct Case {
    int32_t CA, code, IVB;
    const char* window;
    const char* listing;  // empty: no listing line
  };
  const Case cases[] = {
      {1, 11, 1, " Categories Initialize Error!\n", ""},
      {2, 0, 1, " Simulation Initialize Error!\n",
       " *** ERROR *** SIMULATED ITEM   1 HAS NO GENERATING MODEL (CODE     0)."},
      {2, -3, 1, " Simulation Initialize Error!\n", "(CODE    -3)."},
      {3, 6, 1, " Simulation Initialize Error!\n", "(CODE     6)."},
      {3, 10, 1, " Simulation Initialize Error!\n", "(CODE    10)."},
      {2, 11, 201, " Simulation Initialize Error!\n",
       " *** ERROR ***    201 ITEMS CANNOT BE SIMULATED; THE LIMIT IS 200."},
  };
  for (const Case& c : cases) {
    reset_fmrg();
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ERRCODE = 0;
    SIMPAR = Simpar{};
    layout(c.CA, 1, 5, c.IVB);
    for (int32_t j = 1; j <= std::min(c.IVB, 200); ++j) item(j, 11, {0.0, 0.0, 0.0, 0.0, 1.0});
    SIMPAR.MODELI[0] = c.code;
    bool first = true;
    const std::string window = gendat(first);
    EXPECT_EQ(window, std::string(" Simulating Data\n") + c.window) << c.code;
    EXPECT_TRUE(first);
    EXPECT_EQ(FMRG_STATE.p, 0);  // no seeding, no draw
    EXPECT_EQ(missflag, 0);
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](int32_t v) { return v == -7; }));
    if (*c.listing) {
      EXPECT_TRUE(listed(c.listing)) << listing();
      EXPECT_EQ(RUNOPT.ERRCODE, 1);
    } else {
      EXPECT_EQ(listing(), "");
    }
  }
}

// The generating table is checked before anything is generated: present,
// with a model word for every item and as many slopes as the model has
// dimensions, every asymptote in [0, 1) and every intercept and slope a
// finite number of magnitude at most 100. Each bad value is named (item,
// value) on the listing and the window; the first ten are listed.
TEST_F(GendatTest, GeneratingTableIsCheckedFirst) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int32_t CA, DI, D;
    double gamma, intercept, slope;
    int32_t code2;        // model code of item 2; -1 no table, -2 no model words
    const char* listing;  // the first line listed; empty: the table is usable
  };
  const Case cases[] = {
      {"valid", 2, 1, 1, 0.0, -1.0, 1.2, 12, ""},
      {"limits", 2, 1, 1, 0.999, 100.0, -100.0, 12, ""},
      {"more dimensions than the model", 2, 2, 1, 0.2, 0.5, 1.0, 13, ""},
      {"no CA", 0, 1, 1, 0.0, 0.0, 1.0, 12,
       " *** ERROR *** TYPE=GENERATE NEEDS CATEGORIES (CA=2 OR MORE), DIMENSIONS (DI=)"},
      {"no DI", 2, 0, 1, 0.0, 0.0, 1.0, 12,
       " *** ERROR *** TYPE=GENERATE NEEDS CATEGORIES (CA=2 OR MORE), DIMENSIONS (DI=)"},
      {"no table", 2, 1, 1, 0.0, 0.0, 1.0, -1,
       " *** ERROR *** TYPE=GENERATE NEEDS CATEGORIES (CA=2 OR MORE), DIMENSIONS (DI=)"},
      {"a table without any model word", 2, 1, 1, 0.0, 0.0, 1.0, -2,
       " *** ERROR *** TRUE TABLE, ITEM    1: NO MODEL WORD."},
      {"a row without its word", 2, 1, 1, 0.0, 0.0, 1.0, 0,
       " *** ERROR *** TRUE TABLE, ITEM    2: NO MODEL WORD."},
      {"fewer dimensions than the model", 2, 1, 2, 0.0, 0.0, 1.0, 12,
       " *** ERROR *** THE TRUE TABLE HAS SLOPES FOR  1 DIMENSIONS, THE MODEL  2."},
      {"asymptote 1", 2, 1, 1, 1.0, 0.0, 1.0, 13,
       " *** ERROR *** TRUE TABLE, ITEM    1: LOWER ASYMPTOTE 1.0000E+00 IS OUTSIDE 0 TO BELOW 1."},
      {"asymptote below 0", 2, 1, 1, -0.1, 0.0, 1.0, 13,
       " *** ERROR *** TRUE TABLE, ITEM    1: LOWER ASYMPTOTE-1.0000E-01 IS OUTSIDE 0 TO BELOW 1."},
      {"asymptote NaN", 2, 1, 1, nan, 0.0, 1.0, 13,
       " *** ERROR *** TRUE TABLE, ITEM    1: LOWER ASYMPTOTE NOT FINITE IS OUTSIDE 0 TO BELOW 1."},
      {"intercept", 3, 1, 1, 0.0, 100.5, 1.0, 4,
       " *** ERROR *** TRUE TABLE, ITEM    1: INTERCEPT  1 1.0050E+02 IS OUTSIDE -100 TO 100."},
      {"slope", 2, 1, 1, 0.0, 0.0, -inf, 12,
       " *** ERROR *** TRUE TABLE, ITEM    1: SLOPE  1 BEYOND ANY NUMBER HELD (1.8E+308) IS "
       "OUTSIDE -100 TO 100."},
      {"slope of three exponent digits", 2, 1, 1, 0.0, 0.0, -1e120, 12,
       " *** ERROR *** TRUE TABLE, ITEM    1: SLOPE  1 -1.0000E+120 IS OUTSIDE -100 TO 100."},
  };
  for (const Case& c : cases) {
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ERRCODE = 0;
    SIMPAR = Simpar{};
    layout(c.CA, c.D, 5, 2);
    SIMPAR.SIMNDIM = c.DI;
    // Item 1 takes the case's values in every intercept and slope column;
    // item 2 is a valid row with the case's model code.
    std::vector<double> row(std::size_t(std::max(c.CA, 2) + std::max(c.DI, 1) + 2), 0.0);
    row[0] = c.gamma;
    for (int32_t k = 1; k <= c.CA - 1; ++k) row[std::size_t(k + 1)] = c.intercept;
    for (int32_t d = 1; d <= c.DI; ++d) row[std::size_t(c.CA + 1 + d)] = c.slope;
    SIMPAR.true_rows = c.code2 == -1 ? 0 : 2;
    item(1, c.code2 < 0 ? 0 : c.CA > 2 ? 4 : 13, {});
    for (std::size_t s = 0; s < row.size(); ++s) SIMPAR.TPATMX[s * 200] = row[s];
    item(2, c.code2 < 0 ? 0 : c.code2, {0.0, 0.0, 0.5, 0.5, 1.0, 1.0});
    ::testing::internal::CaptureStdout();
    const bool usable = generating_table_usable();
    const std::string window = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(usable, *c.listing == '\0') << c.what;
    EXPECT_EQ(RUNOPT.ERRCODE, usable ? 0 : 1) << c.what;
    if (usable) {
      EXPECT_EQ(listing(), "") << c.what;
    } else {
      EXPECT_TRUE(listed(std::string(c.listing) + "\n")) << c.what << "\n" << listing();
      EXPECT_NE(window.find(std::string(c.listing) + "\n"), std::string::npos) << c.what;
    }
  }
  // Bad values of many items: ten are named, then one line for the rest.
  rt::open_memory(UNIT_LISTING);
  RUNOPT.ERRCODE = 0;
  SIMPAR = Simpar{};
  layout(2, 1, 5, 12);
  SIMPAR.SIMNDIM = 1;
  SIMPAR.true_rows = 12;
  for (int32_t j = 1; j <= 12; ++j) item(j, 13, {2.0, 0.0, 0.0, 0.0, 1.0});
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(generating_table_usable());
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listed("ITEM   10: LOWER ASYMPTOTE")) << listing();
  EXPECT_FALSE(listed("ITEM   11:")) << listing();
  EXPECT_TRUE(listed(" *** ERROR *** FURTHER VALUES OF THE TRUE TABLE ARE NOT LISTED.\n"));
}

}  // namespace
}  // namespace pellam
