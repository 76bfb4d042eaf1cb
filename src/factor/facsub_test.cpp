// Tests of the factor-analysis entry FACSUB: the two layouts against the
// words left, when it rotates, and the factor count it restores.
#include "factor/facsub.h"

#include <gtest/gtest.h>

#include "factor/factor_fixture_test.h"

namespace pellam {
namespace {

const testref::Mat& ability() {
  static const auto t = testref::load_table("extraction_ref.txt");
  return t.at("ability.R");
}

// The first five ability variables.
testref::Mat five() {
  testref::Mat m;
  m.rows = m.cols = 5;
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 5; ++i) m.v.push_back(ability()(i, j));
  return m;
}

struct Entry {
  std::vector<double> R, W;
  testref::Labels labels;
  int64_t count = 0;
  explicit Entry(const testref::Mat& m, std::size_t words)
      : R(testref::packed(m)), W(words / 2), labels(m.rows) {}
  std::string run(int32_t n, int64_t limit, bool rotonly = false, int64_t count_in = 0) {
    DATDES.IVB = n;
    count = count_in;
    FACSUB(n, R, labels.text, W, labels.itemno, false, true, rotonly, limit, count);
    return rt::contents(UNIT_LISTING);
  }
};

// The dispatcher's closing table, listed by every rotation call.
const std::string kCutoff = " AFTER REPLACING LOADINGS LESS THAN";

// The listing holds, after FROM, the factor-number line of a table with F
// factors.
bool table_with(const std::string& out, int F, std::size_t from = 0) {
  if (from == std::string::npos) return false;
  std::string line = std::string(10, ' ');
  for (int k = 1; k <= F; ++k) {
    line += "       ";
    line += std::to_string(k);
  }
  return out.find("\n" + line + "\n", from) != std::string::npos;
}

class Facsub : public ::testing::Test {
 protected:
  void SetUp() override { testref::fresh_records(); }
};

TEST_F(Facsub, LayoutsAgainstTheWordsLeft) {
  // Five variables, three factors: the extraction needs 262 words and 5 of
  // free work space, the rotation 434 (its work vector holds the six packed
  // factor correlations, more than five).
  EXPECT_EQ(extraction_words(5, 2), 262);
  EXPECT_EQ(rotation_words(5, 3, false), 434);
  EXPECT_EQ(rotation_words(5, 3, true), 414);
  struct Case {
    int64_t limit;
    int64_t count;
    bool listed, rotated;
  };
  const Case cases[] = {
      {261, 262, false, false},  // the extraction layout does not fit
      {266, 267, false, false},  // no room for FACALC's integer work
      {433, 434, true, false},   // extracted; the rotation layout does not fit
      {434, 434, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    testref::fresh_records();
    FACINF.METHOD = 2;
    FACINF.FACTORS = 3;
    Entry e(five(), 2000);
    const std::string out = e.run(5, c.limit);
    EXPECT_EQ(e.count, c.count);
    EXPECT_EQ(out.find("UNROTATED FACTOR LOADINGS") != std::string::npos, c.listed);
    EXPECT_EQ(out.find(kCutoff) != std::string::npos, c.rotated);
    if (c.rotated) {
      EXPECT_TRUE(table_with(out, 3, out.find(kCutoff)));
      EXPECT_EQ(RUNOPT.ERRCODE, 0);
    }
  }
  // A LIMIT beyond the segment counts only the words really there.
  testref::fresh_records();
  FACINF.METHOD = 2;
  FACINF.FACTORS = 3;
  Entry e(five(), 300);
  const std::string out = e.run(5, 1000000);
  EXPECT_EQ(e.count, 434);
  EXPECT_EQ(out.find(kCutoff), std::string::npos);
}

TEST_F(Facsub, NoRotationAfterAnExtractionError) {
  // Six variables, the last a copy of the first: ML and LJ are refused.
  testref::Mat m;
  m.rows = m.cols = 6;
  const int src[6] = {1, 2, 3, 4, 5, 1};
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) m.v.push_back(ability()(src[i - 1], src[j - 1]));
  for (int method : {1, 3, 2}) {
    testref::fresh_records();
    FACINF.METHOD = method;
    FACINF.FACTORS = 2;
    Entry e(m, 4000);
    const std::string out = e.run(6, 4000);
    EXPECT_NE(out.find("CORRELATION MATRIX IS SINGULAR.  RANK =    5."), std::string::npos);
    EXPECT_EQ(RUNOPT.ERRCODE, method == 2 ? 0 : 1);
    EXPECT_EQ(out.find(kCutoff) != std::string::npos, method == 2);
  }
}

TEST_F(Facsub, FactorCountRestoredMethodAndRotationKept) {
  FACINF.METHOD = 0;
  FACINF.ROTATION = 4;
  FACINF.FACTORS = 9;  // more than the six variables
  Entry e(ability(), 4000);
  const std::string out = e.run(6, 4000);
  // rotated with the six factors found
  const std::size_t at = out.find(" FACTOR LOADINGS FROM ORTHOBLIQUE ROTATION");
  EXPECT_TRUE(table_with(out, 6, at));
  EXPECT_NE(out.find(kCutoff), std::string::npos);
  EXPECT_EQ(FACINF.FACTORS, 9);
  EXPECT_EQ(FACINF.METHOD, 1);
  EXPECT_EQ(FACINF.ROTATION, 4);
}

TEST_F(Facsub, RotateOnlyNeverExtracts) {
  FACINF.FACTORS = 2;
  FACINF.METHOD = 3;
  FACINF.ROTATION = 4;
  Entry e(ability(), 400);
  e.R.clear();  // never read
  const std::string out = e.run(6, 400, true, 24);
  // Nothing extracted; the dispatcher, told to rotate only, refuses the
  // orthoblique rotation (no scales) and lists the two loading columns.
  EXPECT_EQ(out.find("SQUARED MULTIPLE"), std::string::npos);
  EXPECT_EQ(out.find(" *** NOTE *** ORTHOBLIQUE ROTATION NEEDS THE SCALES"), 1u);
  EXPECT_TRUE(table_with(out, 2, out.find(kCutoff)));
  EXPECT_EQ(e.count, 288);
  EXPECT_EQ(rotation_words(6, 2, true), 288);
  // The loadings themselves do not fit: nothing is done, COUNT unchanged.
  testref::fresh_records();
  FACINF.FACTORS = 2;
  Entry s(ability(), 200);
  EXPECT_EQ(s.run(6, 20, true, 24), "");
  EXPECT_EQ(s.count, 24);
}

}  // namespace
}  // namespace pellam
