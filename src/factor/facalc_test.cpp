// Tests of the extraction driver FACALC with its matrix preparation FACPRP
// and histogram HISTEIG: principal components, SMC, least squares and
// Little Jiffy against base-R recomputations and psych::smc (generator
// tests/gen/factor_extraction.R, table tests/data/factor/extraction_ref.txt),
// the singular-matrix refusals, the method notes and the factor count.
#include "factor/facalc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "factor/factor_fixture_test.h"

namespace pellam {
namespace {

using testref::count_of;
using testref::Extraction;

// Reads the reference table once, on the first call, and returns it by reference, so the matrices
// that reft hands out stay valid for the whole run.
const std::map<std::string, testref::Mat>& table() {
  static const auto t = testref::load_table("extraction_ref.txt");
  return t;
}
// Looks up one reference matrix. A missing key fails the test but does not stop it, since
// EXPECT_NE goes on; the empty static matrix then gives the returned reference something to refer
// to.
const testref::Mat& reft(const std::string& key) {
  auto it = table().find(key);
  EXPECT_NE(it, table().end()) << key;
  static const testref::Mat none;
  return it == table().end() ? none : it->second;
}

// FACALC reads its settings from global records and rewrites METHOD, ROTATION and FACTORS, so each
// test here starts with fresh ones. Tests that loop over cases call fresh_records again, because
// SetUp runs once per test, not once per case.
class Facalc : public ::testing::Test {
 protected:
  void SetUp() override { testref::fresh_records(); }
};

TEST_F(Facalc, PrincipalComponentsAndSmcMatchR) {
  for (const char* m : {"ability", "harman"}) {
    testref::fresh_records();
    FACINF.METHOD = 2;
    Extraction x(reft(std::string(m) + ".R"));
    const std::string out = x.run();
    const int n = x.n;
    ASSERT_EQ(FACINF.FACTORS, n) << m;  // EIGEN 0: every positive eigenvalue
    testref::expect_columns(x.LOAD, reft(std::string(m) + ".pc_load"), n, n, 1e-10, m);
    const auto& eig = reft(std::string(m) + ".pc_eig");
    const auto& smc = reft(std::string(m) + ".smc");
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(x.EIG[i - 1], eig(i, 1), 1e-10) << m;
      // CE still holds the SMC after the run, because the principal components method leaves it as
      // FACPRP filled it.
      EXPECT_NEAR(x.CE[i - 1], smc(i, 1), 1e-10) << m;
      // With all n components kept, the loadings reproduce R in full, so every communality equals
      // its unit diagonal.
      EXPECT_NEAR(x.COMM[i - 1], 1.0, 1e-10) << m;
    }
    EXPECT_NE(out.find(" FOR PRINCIPAL COMPONENTS"), std::string::npos);
    EXPECT_EQ(RUNOPT.ERRCODE, 0);
  }
}

// The principal-axis iteration ends at the least-squares fit of the
// off-diagonal correlations, which R finds by another route (a bounded
// quasi-Newton search over the uniquenesses): the ability matrix's two
// factors take more than the 25 steps of a 0.001 stop to get there.
TEST_F(Facalc, LeastSquaresReachesTheLeastSquaresFitOfR) {
  for (const char* c : {"ability_ls2", "harman_ls4"}) {
    testref::fresh_records();
    // The part before the underscore names the matrix: ability_ls2 takes its correlations from
    // ability.R and its expected results from the ability_ls2 keys.
    const std::string m = std::string(c).substr(0, std::string(c).find('_'));
    FACINF.METHOD = 4;
    FACINF.FACTORS = int32_t(reft(std::string(c) + ".F")(1, 1));
    Extraction x(reft(m + ".R"));
    const std::string out = x.run();
    const int F = FACINF.FACTORS;
    testref::expect_columns(x.LOAD, reft(std::string(c) + ".load"), x.n, F, 1e-6, c);
    const auto& comm = reft(std::string(c) + ".comm");
    const auto& eig = reft(std::string(c) + ".eig");
    for (int i = 1; i <= x.n; ++i) {
      EXPECT_NEAR(x.COMM[i - 1], comm(i, 1), 1e-6) << c;
      if (i > F) {
        EXPECT_NEAR(x.EIG[i - 1], eig(i, 1), 1e-6) << c;
      }
    }
    EXPECT_EQ(out.find("COMMUNALITIES FAILED TO CONVERGE"), std::string::npos) << c;
    EXPECT_NE(out.find("BY SQUARED MULTIPLE CORRELATIONS"), std::string::npos);
    // The iteration table: the first 25 steps and the last, whose number the
    // communalities line gives.
    const std::size_t at = out.find("FACTORS AFTER");
    ASSERT_NE(at, std::string::npos) << c;
    // The offset 13 is the length of FACTORS AFTER; atoi then skips the blanks before the number.
    const int iter = std::atoi(out.c_str() + at + 13);
    EXPECT_GT(iter, 1) << c;
    char line[80];
    // FACALC prints the row as 1X,I9,F20.5: one blank, the step in nine places, then the blanks
    // that lead the next field. Searching for the padded number with both its ends keeps 26 from
    // matching inside 126 or 260.
    std::snprintf(line, sizeof line, "\n %9d ", iter);
    EXPECT_EQ(count_of(out, line), 1) << c;
    std::snprintf(line, sizeof line, "\n %9d ", 26);
    EXPECT_EQ(count_of(out, line), iter == 26 ? 1 : 0) << c;
  }
}

TEST_F(Facalc, LittleJiffyHarrisAndImageEigenvaluesAsR) {
  for (const char* c : {"ability_lj2", "harman_lj4"}) {
    testref::fresh_records();
    const std::string m = std::string(c).substr(0, std::string(c).find('_'));
    FACINF.METHOD = 1;
    FACINF.FACTORS = int32_t(reft(std::string(c) + ".F")(1, 1));
    Extraction x(reft(m + ".R"));
    const std::string out = x.run();
    const int F = FACINF.FACTORS;
    testref::expect_columns(x.LOAD, reft(std::string(c) + ".load"), x.n, F, 1e-10, c);
    const auto& image = reft(std::string(c) + ".image");
    const auto& smc = reft(m + ".smc");
    for (int i = 1; i <= x.n; ++i) {
      EXPECT_NEAR(x.CS[i - 1], std::sqrt(image(i, 1)), 1e-10) << c;
      EXPECT_NEAR(x.RS[i - 1], 1 / std::sqrt(1 - smc(i, 1)), 1e-10) << c;
      if (i > F) {
        EXPECT_NEAR(x.EIG[i - 1], image(i, 1), 1e-10) << c;
      }
    }
    const auto& harris = reft(std::string(c) + ".harris");
    char line[64];
    // One printed row pairs a Harris eigenvalue with its image eigenvalue. The widths 18 and 20
    // follow FACALC's format, so a shifted column fails as well as a wrong number.
    std::snprintf(line, sizeof line, "\n %18.3f%20.3f\n", harris(1, 1), image(1, 1));
    EXPECT_NE(out.find(line), std::string::npos) << c;
    EXPECT_NE(out.find(" FOR LITTLE JIFFY"), std::string::npos);
  }
}

// Five variables of the ability matrix and a copy of the first.
testref::Mat duplicated() {
  const auto& R = reft("ability.R");
  testref::Mat D;
  D.rows = D.cols = 6;
  // Variable 6 repeats variable 1, so two rows are equal and the rank is 5. Every diagonal element
  // is still 1, and so is the correlation between variables 1 and 6.
  const int src[6] = {1, 2, 3, 4, 5, 1};
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) D.v.push_back(R(src[i - 1], src[j - 1]));
  return D;
}

// Runs the same matrix of rank 5 through four methods: PC and LS must reach the listing, while ML
// and LJ must stop after FACPRP, before any loadings are printed.
TEST_F(Facalc, SingularMatrixGoesOnForPcAndIsRefusedForMlAndLj) {
  struct Case {
    int method;
    const char* refusal;
  };
  const Case cases[] = {
      {2, nullptr},
      {4, nullptr},
      {3, "MAXIMUM LIKELIHOOD FACTOR ANALYSIS MAY"},
      {1, "KAISERS LITTLE JIFFY MAY"},
  };
  for (const Case& c : cases) {
    testref::fresh_records();
    FACINF.METHOD = c.method;
    FACINF.FACTORS = 2;
    Extraction x(duplicated());
    const std::string out = x.run();
    EXPECT_NE(out.find("\n CORRELATION MATRIX IS SINGULAR.  RANK =    5.  A GENERALIZED "
                       "INVERSE IS COMPUTED.\n"),
              std::string::npos)
        << c.method;
    // The variable to drop follows the singular line.
    EXPECT_LT(out.find("RANK ="), out.find("ELIMINATING THE FOLLOWING VARIABLES"));
    if (c.refusal) {
      EXPECT_NE(out.find(c.refusal), std::string::npos);
      EXPECT_EQ(RUNOPT.ERRCODE, 1);
      EXPECT_EQ(out.find("UNROTATED FACTOR LOADINGS"), std::string::npos);
    } else {
      EXPECT_EQ(RUNOPT.ERRCODE, 0);
      EXPECT_NE(out.find("UNROTATED FACTOR LOADINGS (PATTERN)"), std::string::npos);
      // The variable left out of the inverse counts as perfectly predicted.
      if (c.method == 2) {
        // The inversion leaves out variable 6, its inverse diagonal becomes 0, and FACPRP gives it
        // an SMC of 1. LS is not checked here because its iteration overwrites CE with
        // communalities.
        EXPECT_EQ(x.CE[5], 1.0);
      }
    }
  }
}

TEST_F(Facalc, MethodRotationAndFactorCount) {
  // The first four fields are set before the run; the want fields are the records expected after
  // it, and errors is the final ERRCODE. A null text asks for no particular message, but also
  // forbids a NOTE.
  struct Case {
    int method, rotation, factors;
    float eigen;
    int want_method, want_rotation, want_factors, errors;
    const char* text;
  };
  // The rows also fix when FACTORS is rewritten: with EIGEN 5 it becomes 0 before the error is
  // raised, while the unknown method 6 returns earlier and leaves the 2 asked for. Rotation 0 with
  // LJ is kept as it is, without a note.
  const Case cases[] = {
      {1, 1, 2, 0, 1, 4, 2, 0, "LITTLE JIFFY FACTOR METHOD FORCES ORTHOBLIQUE ROTATION."},
      {1, 0, 2, 0, 1, 0, 2, 0, nullptr},
      {2, 4, 2, 0, 1, 4, 2, 0, "ORTHOBLIQUE ROTATION FORCES LITTLE JIFFY FACTOR METHOD."},
      {0, 0, 1, 0, 2, 0, 1, 0, " FOR PRINCIPAL COMPONENTS"},
      {0, 4, 1, 0, 1, 4, 1, 0, " FOR LITTLE JIFFY"},
      {2, 0, 10, 0, 2, 0, 6, 0,                      // FACTORS above N, with a note
       "FACTORS=10 ASKS FOR MORE FACTORS THAN THE   6 VARIABLES:   6 FACTORS ARE EXTRACTED."},
      {2, 0, 3, 1.0f, 2, 0, 2, 0,                    // EIGEN cuts FACTORS, with a note
       "FACTORS=3 IS ASKED FOR, BUT ONLY   2 LEADING EIGENVALUES OF THE\n"
       "              CORRELATION MATRIX\n              EXCEED EIGEN =   1.000:   2 FACTORS "
       "ARE EXTRACTED."},
      {4, 0, 3, 0, 4, 0, 3, 0, nullptr},             // EIGEN 0 with FACTORS
      {2, 0, 0, 1.0f, 2, 0, 2, 0, nullptr},          // two eigenvalues above 1
      {2, 0, 0, 5.0f, 2, 0, 0, 1, "EIGENVALUES ARE ALL TOO SMALL."},
      {6, 0, 2, 0, 6, 0, 2, 1, "FACTOR METHOD  6 IS NOT AVAILABLE."},
  };
  for (const Case& c : cases) {
    testref::fresh_records();
    FACINF.METHOD = c.method;
    FACINF.ROTATION = c.rotation;
    FACINF.FACTORS = c.factors;
    FACINF.EIGEN = c.eigen;
    Extraction x(reft("ability.R"));
    const std::string out = x.run();
    SCOPED_TRACE(testing::Message() << c.method << " " << c.rotation << " " << c.factors);
    EXPECT_EQ(FACINF.METHOD, c.want_method);
    EXPECT_EQ(FACINF.ROTATION, c.want_rotation);
    EXPECT_EQ(FACINF.FACTORS, c.want_factors);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors);
    if (c.text) {
      EXPECT_NE(out.find(c.text), std::string::npos) << out;
    }
    // Works both ways: a note must appear when the expected text contains FORCES or EXTRACTED, and
    // none may appear in the other cases.
    EXPECT_EQ(out.find("NOTE") != std::string::npos,
              c.text != nullptr && (std::string(c.text).find("FORCES") != std::string::npos ||
                                    std::string(c.text).find("EXTRACTED") != std::string::npos));
  }
}

// Covers both endings of the histogram: the first list ends below zero and gets no condition
// number, while the second stays positive and gets one.
TEST(Histeig, BarsTooSmallLineAndConditionNumber) {
  rt::open_memory(UNIT_LISTING);
  const std::vector<double> a = {2.0, 1.0, 0.5, 0.008, 0.004, 0.002, 0.001, 0.0009, 0.0008, -0.1};
  HISTEIG(a, int32_t(a.size()), UNIT_LISTING);
  std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("   1  2.00000     " + std::string(60, '*') + "\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("   2  1.00000     " + std::string(30, '*') + "\n"), std::string::npos);
  EXPECT_NE(out.find("   3 0.500000     " + std::string(15, '*') + "\n"), std::string::npos);
  // 60 * 0.008 / 2 + 0.5 < 1: the drawing ends, the rest six a line.
  EXPECT_NE(out.find("\n REMAINING EIGENVALUES ARE TOO SMALL TO APPEAR.  THEY ARE--\n"),
            std::string::npos);
  // The three bars make 60 + 30 + 15 = 105, so no asterisk belongs to an eigenvalue listed as a
  // number.
  EXPECT_EQ(count_of(out, "*"), 105);
  // Seven eigenvalues are left, from 0.008 on: six fill the first line and -0.1 goes to the
  // second.
  EXPECT_NE(out.find("\n  0.800000E-02 0.400000E-02 0.200000E-02 0.100000E-02 0.900000E-03 "
                     "0.800000E-03\n -0.100000    \n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("CONDITION NUMBER"), std::string::npos);

  rt::open_memory(UNIT_LISTING);
  const std::vector<double> b = {4.0, 1.0, 0.25};
  HISTEIG(b, 3, UNIT_LISTING);
  out = rt::contents(UNIT_LISTING);
  // The ratio is 4 / 0.25 = 16. The smallest bar has length 60 * 0.25 / 4 + 0.5 = 4.25, cut to 4
  // asterisks, so the line for small eigenvalues is not written.
  EXPECT_NE(out.find(" CONDITION NUMBER =    16.00    "), std::string::npos) << out;
  EXPECT_EQ(out.find("TOO SMALL"), std::string::npos);
}

}  // namespace
}  // namespace pellam
