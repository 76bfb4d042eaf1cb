// subvar_test.cpp: the VARIANCES section parser.
#include "input/subvar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/section_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Runs SUBVAR on short section texts and checks the records it leaves behind. Each test stores a
// body with run, then reads the codes through R, the start values through frce, and the error
// count and listing directly. These records are global, so what one run leaves is visible to the
// next until SetUp clears it. Tests that loop over cases therefore either call SetUp again or
// reset the fields they compare.
class SubvarTest : public ::testing::Test {
 protected:
  // Three factors give packed positions 1..6, with the variances at 1, 3 and 6 and the covariances
  // at 2, 4 and 5.
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    reset_readin_saved();
    FACINF.FACTORS = 3;
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  // LAB is passed empty because SUBVAR does not use it.
  static void run(const std::string& body) {
    const test::StoredText s = test::store_section("/VARIANCES", body);
    SUBVAR(s.count, s.L(), s.T(), {});
  }
  // Takes the 1-based packed position, so element (3,2) is R(5): IIHPI(3) = 3 codes precede row 3,
  // plus column 2.
  static int32_t R(int32_t pos) { return PATTERN_MATRIX.RPATMX[std::size_t(pos - 1)]; }
  static double frce(int32_t i) { return PARVAL.FRCE[std::size_t(i - 1)]; }
};

TEST_F(SubvarTest, Statements) {
  const struct {
    const char* body;
    int32_t pos;   // element freed (0 none)
    double start;  // its start value
    int32_t varform;
  } cases[] = {
      {"F2=*;", 3, 0.5, -1},       {"F2=1.5*;", 3, 1.5, -1},    {"F2=1;", 0, 0.0, -1},
      {"F1,F2=0.3*;", 2, 0.3, -1}, {"F2,F1=0.3*;", 2, 0.3, -1}, {"F2,F1=*;", 2, 0.5, -1},
      {"F2,F1=0;", 0, 0.0, -1},    {"U0=*;", 1, 0.5, -1},       {"U0,U1=*;", 2, 0.5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The marker -7 differs from every start value expected here, so a start that was never
    // written cannot pass as one.
    PARVAL.FRCE.fill(-7.0);
    run(c.body);
    EXPECT_EQ(FACINF.VARFORM, c.varform);
    // Scans all 30 rows, 465 codes, and not just the three factors in use, so a stray write
    // anywhere in the triangle fails.
    for (int32_t i = 1; i <= 30; ++i)
      for (int32_t k = 1; k <= i; ++k) {
        const int32_t p = IIHPI(i) + k;
        // For F2=*; position 3 must be 999, although it lies on the diagonal, where every other
        // code stays -1.
        const int32_t want = p == c.pos ? 999 : (i == k ? -1 : 0);
        ASSERT_EQ(R(p), want) << i << "," << k;
      }
    // FRCE(500) is 500 plus the number of values kept, so one freed element gives 501 and a fixed
    // one 500.
    EXPECT_EQ(frce(500), c.pos ? 501.0 : 500.0);
    if (c.pos) {
      EXPECT_EQ(frce(501), c.start);
    }
    EXPECT_EQ(RUNOPT.ERRCODE, 0);
  }
}

// Each element starts from its own statement's value, whatever the order
// of the statements (the parameter layout takes the start values in packed
// order); a covariance's start may be negative, a variance's not.
TEST_F(SubvarTest, StartValuesFollowTheirElements) {
  // In the second case the statements name positions 5, 2 and 1, so the packed order turns -0.2,
  // 0.4, 2 into 2, 0.4, -0.2.
  const struct {
    const char* body;
    std::vector<double> starts;  // FRCE(501..) in packed order
    int32_t errors;
  } cases[] = {
      {"F1=*; F2=*; F2,F1=0.3*;", {0.5, 0.3, 0.5}, 0},
      {"F3,F2=-0.2*; F2,F1=0.4*; F1=2*;", {2.0, 0.4, -0.2}, 0},
      {"F2,F3=-0.9*;", {-0.9}, 0},
      {"F1=2*; F1=3*;", {3.0}, 0},
      {"F2=-1*;", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Errors add up across runs, so the count must start from zero for each case to be compared
    // with its own number.
    SetUp();
    PARVAL.FRCE.fill(-7.0);
    run(c.body);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors) << rt::contents(UNIT_LISTING);
    if (c.errors > 0) {
      EXPECT_NE(rt::contents(UNIT_LISTING).find("A NON-NEGATIVE NUMBER WAS EXPECTED"),
                std::string::npos);
      continue;
    }
    // A repeated element counts once: F1=2*; F1=3*; gives 501, not 502.
    EXPECT_EQ(frce(500), 500.0 + double(c.starts.size()));
    for (std::size_t i = 0; i < c.starts.size(); ++i)
      EXPECT_EQ(frce(501 + int32_t(i)), c.starts[i]) << i;
  }
}

TEST_F(SubvarTest, WholeMatrixForms) {
  PARVAL.FRCE.fill(-7.0);
  run("MO=FU;");
  EXPECT_EQ(FACINF.VARFORM, 1);
  // Packed order is (1,1), (2,1), (2,2), (3,1), (3,2), (3,3): the diagonal keeps -1 and the three
  // covariances become free.
  const int32_t want[6] = {-1, 999, -1, 999, 999, -1};
  for (int32_t p = 1; p <= 6; ++p) EXPECT_EQ(R(p), want[p - 1]) << p;
  EXPECT_EQ(frce(500), 503.0);
  for (int32_t i = 501; i <= 503; ++i) EXPECT_EQ(frce(i), 0.5);
  // The marker survives just past the third value, so nothing is written beyond the covariances
  // freed.
  EXPECT_EQ(frce(504), -7.0);

  FACINF.FACTORS = 2;
  // The covariance freed first must not survive the closing MO=ID;, which puts code 0 back at
  // position 2.
  run("F2,F1=*; MO=ID;");
  EXPECT_EQ(FACINF.VARFORM, 0);
  EXPECT_EQ(R(1), -1);
  EXPECT_EQ(R(2), 0);
  EXPECT_EQ(R(3), -1);
}

TEST_F(SubvarTest, TablesAreNotOverrun) {
  // 30 factors: 435 covariances do not fit FRCE(501..600).
  FACINF.FACTORS = 30;
  // The first 100 covariances fill FRCE(501..600), so FRCE(500) ends at 600; the 335 left over
  // raise one error together, not one each.
  run("MO=FU;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(frce(500), 600.0);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("MORE THAN 100 FREE VARIANCES"), std::string::npos);

  // A FACTOR section may leave more factors than RPATMX holds.
  RUNOPT.ERRCODE = 0;
  FACINF.FACTORS = 40;
  run("MO=ID;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);

  FACINF.FACTORS = 3;
  // U30 is dimension 31, one past the table, just as F31 is; F0 lies below it, and the pairs put
  // the bad name second.
  const char* bad[] = {"F31=*;", "F0=*;", "U30=*;", "F1,F31=*;", "F1,X2=*;"};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    // Reset by hand, since this loop does not call SetUp and each statement must add exactly one
    // error.
    RUNOPT.ERRCODE = 0;
    run(b);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_EQ(frce(500), 500.0);
  }
}

// Statements that would leave the latent matrix other than written are
// counted errors naming the statement; the element stays as it was.
TEST_F(SubvarTest, StatementsWithoutTheirEffectAreErrors) {
  const struct {
    const char* body;
    const char* line;
  } cases[] = {
      {"F2=1.5;",
       " *** ERROR *** VARIANCES SECTION, RECORD    2: F2=1.5;\n"
       "               A FIXED VARIANCE IS 1: FREE IT WITH * (F1=*; OR F1=2*;).\n"},
      {"F2,F1=0.3;", "A FIXED COVARIANCE IS 0: FREE IT WITH *"},
      {"MO=FU;F1=*;",
       " *** ERROR *** VARIANCES SECTION, RECORD    2: MO=FU;\n"
       "               MODEL= COMES BEFORE OTHER STATEMENTS, WHICH UNDO IT"},
      {"MO=DIAGONAL;", "MODEL= TAKES FULL OR IDENTITY."},
      {"V1=*;", "IT BEGINS WITH NEITHER F, U NOR MODEL=."},
      {"F1*;", "A STATEMENT OF THIS SECTION IS Fn=...; OR Fn,Fm=...;."},
      // The rule of every statement value (CONSTRAINTS' too), and the
      // range of a start.
      {"F2=1E400*;", "THE VALUE 1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION"},
      {"F2,F1=-1E39*;", "THE VALUE -1E39 IS NOT A FINITE NUMBER OF SINGLE PRECISION"},
      {"F2=0*;", "THE VALUE 0 IS NO VARIANCE: A START VALUE LIES ABOVE 0."},
      {"F2=2*3;", R"(TEXT FOLLOWS THE "*" OF THE START VALUE 2: A START VALUE ENDS WITH "*;".)"},
      {"F2=1.5-2*;", "THE VALUE 1.5-2 IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3."},
      {"F2=1.5E*;", "THE VALUE 1.5E IS NOT ONE NUMBER"},
      {"F2,F1=--0.2*;", "THE VALUE --0.2 IS NOT ONE NUMBER"},
      {"F2=1E-46*;", "THE VALUE 1E-46 IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT"},
      {"F2,F1=1*;", "THE VALUE 1 IS NO CORRELATION OF TWO VARIANCES FIXED AT 1:\n"
                    "               A START VALUE LIES ABOVE -1 AND BELOW 1."},
      {"F2,F1=-1.5*;", "THE VALUE -1.5 IS NO CORRELATION"},
      // A dimension number beyond int is named whole, not cut to its first
      // nine digits and named as another dimension.
      {"F4294967297=*;", "A WHOLE NUMBER WAS EXPECTED; 4294967297 EXCEEDS"},
      {"F1,F4294967297=*;", "A WHOLE NUMBER WAS EXPECTED; 4294967297 EXCEEDS"},
      // A factor the model (of three) lacks.
      {"F4=*;", "THE MODEL HAS 3 DIMENSIONS: F4 IS NONE OF THEM."},
      {"F1,F4=0.2*;", "THE MODEL HAS 3 DIMENSIONS: F4 IS NONE OF THEM."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    SetUp();
    run(c.body);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_NE(rt::contents(UNIT_LISTING).find(c.line), std::string::npos)
        << rt::contents(UNIT_LISTING);
    // 4294967297 is 2^32 + 1, which would wrap to dimension 1 in 32 bits; this check rules out a
    // message built from its first nine digits.
    EXPECT_EQ(rt::contents(UNIT_LISTING).find("DIMENSION  429496729"), std::string::npos);
    EXPECT_EQ(FACINF.VARFORM, -1);
    // Positions 2 and 3 are the covariance (2,1) and the variance (2,2), the elements that most of
    // these statements name.
    EXPECT_EQ(R(2), 0);
    EXPECT_EQ(R(3), -1);
  }
}

TEST_F(SubvarTest, ListingAtPrintLevel2) {
  CTLCOM.print_level = 2;
  FACINF.FACTORS = 2;
  // The whole listing is compared, so column widths, the blank line and the absence of other
  // output all matter; row 2 shows the freed code before its diagonal.
  run("F2,F1=0.25*;");
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "<SUBVAR> FACTOR COVARIANCE MATRIX\n"
            "    IIHPI    -1\n"
            "    IIHPI   999   -1\n"
            "\n"
            "          0.25\n");
}

}  // namespace
}  // namespace pellam
