// Tests of the extraction listing FACOUT, the factor printer FACMAT and the
// reflection FACSIGN.
#include "factor/facout.h"

#include <gtest/gtest.h>

#include "factor/factor_fixture_test.h"

namespace pellam {
namespace {

using testref::count_of;

// Each test sets the shared record FACINF and calls FACOUT through run(), which returns the whole
// listing so far and keeps the outputs as members. A test that calls run() again must reopen the
// listing first, or the earlier text is searched too.
class Facout : public ::testing::Test {
 protected:
  void SetUp() override { testref::fresh_records(); }
  // Three variables, F factors, the given last eigenvalue.
  std::string run(int method, int F, double last, bool print = true,
                  std::vector<double> load = {0.8, 0.7, 0.6, 0.1, -0.2, 0.3}) {
    FACINF.METHOD = method;
    FACINF.FACTORS = F;
    testref::Labels labels(3);
    std::vector<double> eig = {1.5, 0.9, last}, cum(3), comm(3);
    FACOUT(eig, load, 3, cum, labels.text, 3.0, comm, 4, true, print, labels.itemno);
    // FACOUT writes into eig in place, so the two leading entries are copied back out for the
    // tests to compare.
    vp = {eig[0], eig[1]};
    this->comm = comm;
    loads = load;
    return rt::contents(UNIT_LISTING);
  }
  std::vector<double> vp, comm, loads;
};

// The single-precision value nearest 0.0005 is about 0.00050000002, so the double -0.0005 falls
// just short of that limit and gets no note, while -0.0006 does.
TEST_F(Facout, NegativeValueNoteFromSinglePrecisionThreshold) {
  struct Case {
    int method;
    double last;
    bool note;
  };
  const Case cases[] = {
      {2, -0.0006, true},  {2, -0.0005, false}, {2, -0.0004, false},
      {4, -0.0006, true},  {3, -0.0006, false},  // ML: work values, not eigenvalues
  };
  for (const Case& c : cases) {
    rt::open_memory(UNIT_LISTING);
    const std::string out = run(c.method, 1, c.last);
    EXPECT_EQ(out.find("NEGATIVE VALUES FOR VARIANCE EXPLAINED") != std::string::npos, c.note)
        << c.method << " " << c.last;
  }
}

TEST_F(Facout, TableRowsAndCommunalities) {
  const std::string out = run(2, 1, -0.0006);
  // VP of factor 1 replaces the eigenvalue; PC lists every row, the
  // negative one without its proportion.
  EXPECT_DOUBLE_EQ(vp[0], 0.8 * 0.8 + 0.7 * 0.7 + 0.6 * 0.6);
  // With F = 1 only the first column (0.8, 0.7, 0.6) counts, so variable 2 has 0.7 * 0.7 = 0.49.
  EXPECT_DOUBLE_EQ(comm[1], 0.49);
  // The newline directly after -0.0006 is what proves that no proportion follows it.
  EXPECT_NE(out.find("\n    3    -0.0006\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" FOR PRINCIPAL COMPONENTS"), std::string::npos);
  EXPECT_NE(out.find("COMMUNALITIES OBTAINED FROM  1 FACTORS AFTER    4 ITERATIONS."),
            std::string::npos);
  // ML shows only the factor rows.
  rt::open_memory(UNIT_LISTING);
  const std::string ml = run(3, 1, -0.0006);
  EXPECT_EQ(ml.find("\n    2 "), std::string::npos) << ml;
}

TEST_F(Facout, CommunalityWarningEvenWithoutPrint) {
  // 1 + 0.0032^2 lies above 1.00001 held in single precision, 1 + 0.0031^2
  // below it.
  const std::string out = run(2, 2, 0.1, false, {1.0, 0.5, 0.5, 0.0032, 0.0, 0.0});
  // With printing off the warning is the entire listing, so an exact comparison also catches stray
  // output.
  EXPECT_EQ(out, "\n *** WARNING *** A COMMUNALITY EXCEEDS ONE.\n\n");
  rt::open_memory(UNIT_LISTING);
  EXPECT_EQ(run(2, 2, 0.1, false, {1.0, 0.5, 0.5, 0.0031, 0.0, 0.0}), "");
}

TEST_F(Facout, BifactorWithTwoFactorsSubstituted) {
  struct Case {
    int rotation, F, want;
    bool note;
  };
  const Case cases[] = {{10, 2, 6, true}, {11, 2, 1, true}, {10, 3, 10, false}, {11, 3, 11, false}};
  for (const Case& c : cases) {
    rt::open_memory(UNIT_LISTING);
    FACINF.ROTATION = c.rotation;
    // Nine loadings fill the three-factor cases, 3 variables by 3 factors.
    std::vector<double> load(9, 0.3);
    const std::string out = run(2, c.F, 0.1, true, load);
    // The substitute code must be stored in FACINF itself, because FACROT reads its rotation from
    // there.
    EXPECT_EQ(FACINF.ROTATION, c.want);
    EXPECT_EQ(out.find("BIFACTOR ROTATION REQUIRES 3 OR MORE FACTORS.") != std::string::npos,
              c.note);
  }
}

TEST(Facsign, ReflectsByFirstLargestEntry) {
  // Column 1: largest magnitude 0.5 twice, first negative; column 2 already
  // positive; column 3 all zero.
  std::vector<double> a = {-0.5, 0.5, 0.1, 0.2, -0.1, 0.3, 0, 0, 0};
  std::vector<double> fc = {1, 0.3, 0.2, 0.3, 1, 0.4, 0.2, 0.4, 1};
  std::vector<double> t = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
  FACSIGN(3, 3, a, fc, t, true, true);
  EXPECT_EQ(a, (std::vector<double>{0.5, -0.5, -0.1, 0.2, -0.1, 0.3, 0, 0, 0}));
  // Turning factor 1 negates its correlations with factors 2 and 3 on both sides of the diagonal;
  // its own entry changes sign twice and stays 1.
  EXPECT_EQ(fc, (std::vector<double>{1, -0.3, -0.2, -0.3, 1, 0.4, -0.2, 0.4, 1}));
  // Storage is by columns, so elements 1, 4 and 7 are row 1 of T: the row of the reflected factor
  // changes, not its column.
  EXPECT_EQ(t, (std::vector<double>{-1, 2, 3, -4, 5, 6, -7, 8, 9}));
}

// Nine is the smallest count that needs a second line, and the wrap must show in the heading, in
// both variable rows and in the VP row.
TEST(Facmat, NineFactorsWrapAtEight) {
  rt::open_memory(UNIT_LISTING);
  testref::Labels labels(2);
  std::vector<double> a(18), vp(9);
  for (int k = 0; k < 9; ++k) {
    a[k * 2] = 0.1 * (k + 1);
    a[k * 2 + 1] = -0.01 * (k + 1);
    vp[k] = k + 1;
  }
  FACMAT(a, vp, labels.text, 2, 9, UNIT_LISTING, labels.itemno);
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_EQ(out,
            "\n               FACTOR\n"
            "                 1       2       3       4       5       6       7       8\n"
            "                 9\n"
            "\n"
            "   1 V1         0.100   0.200   0.300   0.400   0.500   0.600   0.700   0.800\n"
            "                0.900\n"
            "   2 V2        -0.010  -0.020  -0.030  -0.040  -0.050  -0.060  -0.070  -0.080\n"
            "               -0.090\n"
            "\n        VP      1.000   2.000   3.000   4.000   5.000   6.000   7.000   8.000\n"
            "                9.000\n");
}

}  // namespace
}  // namespace pellam
