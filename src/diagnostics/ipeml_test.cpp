// Tests of the item logistic fit: the listing of the default grid, the
// all-equal-scores case, and the fit against R's glm.
#include "diagnostics/ipeml.h"

#include <gtest/gtest.h>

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

// Checks the score grid and the logistic fit through the text they list and the values they
// return. Each test starts from reset global option blocks and an in-memory listing, sets the
// options it needs, and then either calls run, which drives IPEML on a small response matrix and
// returns the listing, or calls ipeml_fit directly with reference data.
class IpemlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_option_blocks();
  }
  // Four cases on three items keyed 1, 1, 2; RESP by columns.
  std::string run(const std::vector<double>& resp) {
    DATDES.NNN = 4;
    DATDES.IVB = 3;
    const std::vector<double> key = {1.0, 2.0};
    const std::vector<int32_t> index = {1, 1, 2};
    // COUNT starts at 7 so that the zeros expected in the listing prove that IPEML clears it.
    std::vector<double> rr(15), count(15, 7.0), abil(15, 0.0), devia(4);
    std::vector<int32_t> scores(4);
    IPEML(resp, key, index, rr, count, abil, scores, devia, {}, {});
    return rt::contents(UNIT_LISTING);
  }
};

TEST_F(IpemlTest, DefaultGridEndsAfterTheBoundaries) {
  RUNOPT.NQUAD = 15;
  RUNOPT.THRANGE = 4.0;
  // Scores 3, 1, 0, 2: mean 1.5, SD sqrt(1.25).
  const std::string text = run({1, 1, 0, 1, /**/ 1, 0, 0, 1, /**/ 2, 0, 0, 0});
  // Position 0 requires the lowest sorted score to open the listing, although it belongs to the
  // third case.
  EXPECT_EQ(text.find(" TOTAL(  1)=   0 DTOTAL=      -1.5000\n"), 0u) << text;
  EXPECT_NE(text.find(" TOTAL(  4)=   3 DTOTAL=       1.5000\n"), std::string::npos);
  // The interval is 1.1180 * 4 * 2 / 14 = 0.639, and the first boundary below is -4 * 1.1180 =
  // -4.472.
  EXPECT_NE(text.find(" STANDARD DEVIATION=       1.1180 INTERVAL=       0.639\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" DEVIA=       4.000 NQUART=  15\n rr(i)=      -4.472\n"),
            std::string::npos);
  EXPECT_NE(text.find(" GATHER ABILITY SCORES\n # CORRECT=        0.00"), std::string::npos);
  EXPECT_EQ(text.find("ERROR"), std::string::npos);
  EXPECT_EQ(text.find("Intercept"), std::string::npos);
}

TEST_F(IpemlTest, EqualScoresReachTheFitAndEndOutOfBound) {
  RUNOPT.NQUAD = 15;
  RUNOPT.THRANGE = 4.0;
  // Every case gets the first two items right and misses the third, keyed 2, so all scores are 2
  // and the SD is exactly 0.
  const std::string text = run({1, 1, 1, 1, /**/ 1, 1, 1, 1, /**/ 0, 0, 0, 0});
  EXPECT_NE(text.find(" STANDARD DEVIATION=       0.0000 INTERVAL=       0.000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n OUT OF BOUND ERROR IN ITERATION  1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Intercept"), std::string::npos);
}

TEST_F(IpemlTest, FitMatchesGlm) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/diagnostics/ipeml_glm_ref.txt");
  ASSERT_TRUE(in);
  std::vector<double> x, n, r;
  double a0 = 0, b0 = 0, pearson = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    double u, v, w;
    // The file gives ability, cases and number correct in that order, while ipeml_fit takes number
    // correct first.
    if (tag == "INTERVAL" && s >> u >> v >> w) x.push_back(u), n.push_back(v), r.push_back(w);
    if (tag == "FIT") s >> a0 >> b0 >> pearson;
  }
  ASSERT_EQ(x.size(), 7u);
  TECOPT.CONVCR = 1e-6f;
  double A = 0, B = 0, CHI = 0;
  EXPECT_EQ(ipeml_fit(r, n, x, A, B, CHI), 0);
  EXPECT_NEAR(A, a0, 1e-4);
  EXPECT_NEAR(B, b0, 1e-4);
  // The chi-square is compared relative to its size, within 1 percent, the estimates within an
  // absolute 1e-4.
  EXPECT_NEAR(CHI, pearson, 0.01 * pearson);
  const std::string text = rt::contents(UNIT_LISTING);
  char want[200];
  std::snprintf(want, sizeof want, " Intercept = %12.4f Slope = %12.4f\n", A, B);
  EXPECT_NE(text.find(want), std::string::npos) << text;
  EXPECT_NE(text.find(" Difficulty = "), std::string::npos);
  // Seven intervals less two parameters leave 5 degrees of freedom.
  EXPECT_NE(text.find("Chi-Square (df= 5)="), std::string::npos) << text;
}

}  // namespace
}  // namespace pellam
