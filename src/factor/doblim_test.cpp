// Tests of the direct oblimin rotation DOBLIM, alone and as dispatched,
// against GPArotation's oblimin (tests/gen/factor_oblique.R).
#include "factor/doblim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "factor/rotation_test_support.h"
#include "factor/rotout.h"

namespace pellam {
namespace {

using testref::Mat;

// The table is read on the first call and shared by the tests; at() throws on a missing key, so a
// misspelt case fails instead of comparing nothing.
const std::map<std::string, Mat>& ref() {
  static const auto t = testref::load_table("oblique_ref.txt");
  return t;
}

// The last criterion line of a listing.
double last_criterion(const std::string& out) {
  // The search starts before the closing newline and so finds the one that precedes the last line.
  // Adding 7 skips that newline and the six columns of the iteration number. The listing must
  // therefore end in a newline.
  const std::size_t end = out.rfind('\n', out.size() - 2);
  return std::stod(out.substr(end + 7));
}

class Doblim : public ::testing::Test {
 protected:
  void SetUp() override { testref::fresh_records(); }
};

// Runs DOBLIM directly with a very small EPS and many sweeps, so that the remaining difference
// from the reference is small enough for a 1e-6 comparison. ROTOUT then brings the pattern into
// the reference's column order and signs and packs PHI into PP.
TEST_F(Doblim, DirectCallsAgainstGPArotation) {
  struct Case {
    const char* name;
    const char* g;
    double gamma;
  };
  const Case cases[] = {{"harman8", "g0", 0.0}, {"ml74", "g0", 0.0},     {"harman8", "gm05", -0.5},
                        {"ml74", "gm05", -0.5}, {"harman8", "g03", 0.3}, {"ml74", "g03", 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.g);
    const std::string key = std::string(c.name) + "." + c.g;
    const Mat& A = ref().at(std::string(c.name) + ".A");
    const int n = A.rows, m = A.cols;
    // L is a copy, because DOBLIM overwrites it and the reference table is shared.
    std::vector<double> L = A.v, PHI(m * m), W(n), H(n), PP(m * (m + 1) / 2);
    rt::open_memory(UNIT_LISTING);
    EXPECT_EQ(DOBLIM(L, n, m, c.gamma, 1e-12f, 1000, 1, PHI, W, H, UNIT_LISTING), 0);
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_NE(
        out.find(c.gamma == 0.0 ? " DIRECT QUARTIMIN ROTATION" : " DIRECT   OBLIMIN ROTATION"),
        std::string::npos);
    // DOBLIM sums over ordered column pairs without GPArotation's factor 1/4, hence the 4. The
    // tolerance leaves room for the six printed decimals.
    EXPECT_NEAR(last_criterion(out), 4 * ref().at(key + "_f").v[0], 2e-6);
    // Sorted and reflected as listed.
    FACINF.FACTORS = m;
    FACINF.ROTATION = 5;
    testref::Labels labels(n);
    std::vector<double> WT(n * m), VP(n);
    std::span<char> flab(labels.text);
    ROTOUT(L, WT, VP, PHI, PP, labels.text, flab.subspan(2 * n * 32), n, 1, 0, false,
           labels.itemno);
    const Mat& P = ref().at(key + "_L");
    const Mat& phi = ref().at(key + "_phi");
    for (std::size_t t = 0; t < P.v.size(); ++t) EXPECT_NEAR(L[t], P.v[t], 1e-6) << t;
    // PP holds the lower triangle by rows, so a running index follows the loops: (1,1), (2,1),
    // (2,2) are entries 0, 1, 2.
    int at = 0;
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= i; ++j) EXPECT_NEAR(PP[at++], phi(i, j), 1e-6);
  }
}

TEST_F(Doblim, QuartiminAsDispatched) {
  for (const char* name : {"harman8", "ml74"}) {
    SCOPED_TRACE(name);
    const Mat& A = ref().at(std::string(name) + ".A");
    const int n = A.rows, m = A.cols;
    // SetUp runs once per test, so the second data set needs its own reset.
    testref::fresh_records();
    FACINF.ROTATION = 5;
    testref::RotationCall call(A.v, n, m);
    EXPECT_EQ(call.run(), 0);
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_NE(out.find(" FACTOR CORRELATIONS FOR ROTATED FACTORS"), std::string::npos);
    const Mat& P = ref().at(std::string(name) + ".g0_L");
    const Mat& phi = ref().at(std::string(name) + ".g0_phi");
    // No stopping tolerance is passed here, and the agreement asked for is 1e-3 instead of the
    // 1e-6 of the direct calls.
    for (std::size_t t = 0; t < P.v.size(); ++t) EXPECT_NEAR(call.LOAD[t], P.v[t], 1e-3);
    int at = 0;
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= i; ++j) EXPECT_NEAR(call.Q[15][at++], phi(i, j), 1e-3);
  }
}

TEST_F(Doblim, OneFactorAndDegenerateOblimin) {
  // PHI starts at 7 to show that its content on entry is ignored.
  std::vector<double> L = {0.5, -0.6, 0.7}, PHI(1, 7.0), W(3), H(3);
  EXPECT_EQ(DOBLIM(L, 3, 1, 0.0, 1e-5f, 50, 1, PHI, W, H, UNIT_LISTING), 0);
  // With one column there are no cross products, so the criterion is exactly 0. The first pass
  // compares it with 1e30 and goes on, the second finds no change and stops: two lines.
  EXPECT_EQ(testref::count_of(rt::contents(UNIT_LISTING), "        0.000000\n"), 2);
  EXPECT_EQ(PHI[0], 1.0);
  EXPECT_NEAR(L[1], -0.6, 1e-15);
  // A zero column (B3 = 0 for its pairs) is left alone.
  rt::open_memory(UNIT_LISTING);
  std::vector<double> Z = {0.6, 0.5, -0.4, 0.0, 0.0, 0.0}, PZ(4), WZ(3), HZ(3);
  // NORM 0 avoids the scaling round trip, so exact equality can be asked for. With p the zero
  // column B3 is 0 and the pair is skipped; with p the other column the cubic is d^3 + 0.5d, whose
  // root 0 changes nothing.
  EXPECT_EQ(DOBLIM(Z, 3, 2, 0.0, 1e-5f, 50, 0, PZ, WZ, HZ, 0), 0);
  EXPECT_EQ(Z, (std::vector<double>{0.6, 0.5, -0.4, 0.0, 0.0, 0.0}));
  EXPECT_EQ(PZ, (std::vector<double>{1.0, 0.0, 0.0, 1.0}));
  // Direct oblimin (gamma 1) on Harman8 ends near a singular factor
  // correlation; on four ML factors of Harman74.cor it runs away: it stops
  // with finite values and a note, and nothing undefined is listed.
  struct Case {
    const Mat* A;
    bool note;
  };
  static const auto ext = testref::load_table("extraction_ref.txt");
  const Case cases[] = {{&ref().at("harman8.A"), false}, {&ext.at("harman_ml4.load"), true}};
  for (const Case& c : cases) {
    testref::fresh_records();
    FACINF.ROTATION = 6;
    testref::RotationCall call(c.A->v, c.A->rows, c.A->cols);
    EXPECT_EQ(call.run(), 0);
    const std::string out = rt::contents(UNIT_LISTING);
    // Comparing two booleans checks both that the note appears when due and that it is absent
    // otherwise.
    EXPECT_EQ(out.find(" *** NOTE *** THE OBLIMIN SOLUTION IS DEGENERATE") != std::string::npos,
              c.note);
    EXPECT_EQ(out.find("NaN"), std::string::npos);
    // Four asterisks mark a number too wide for its field; the note itself has runs of three and
    // does not match.
    EXPECT_EQ(out.find("****"), std::string::npos) << out;
    for (double x : call.LOAD) EXPECT_TRUE(std::isfinite(x));
    for (double x : call.Q[15]) EXPECT_TRUE(std::isfinite(x));
  }
}

}  // namespace
}  // namespace pellam
