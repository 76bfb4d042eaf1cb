// labsyn_test.cpp: the LABELS section.
#include "input/labsyn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/first_pass_test_support.h"
#include "input/scanners.h"
#include "input/section_test_support.h"

namespace pellam {
namespace {

class LabsynTest : public FirstPassTest {
 protected:
  std::vector<char> lab = std::vector<char>(32 * 20, '#');
  int32_t nlab = 0;
  int32_t room = 20;
  void run(const std::vector<std::string>& stmts) {
    const test::StoredText s = test::join_statements(stmts);
    LABSYN(s.count, s.L(), s.T(), lab, nlab, room);
  }
  std::string entry(int j) const {
    std::string e(lab.data() + (j - 1) * 32, 32);
    return e.substr(0, static_cast<std::size_t>(NBLANK(e)));
  }
};

TEST_F(LabsynTest, EntriesAndUserFlag) {
  CTLCOM.NVAR = 5;
  run({"V1=V1;", "V3=MATH;", "V999=CASE;", "F2=VERBAL;"});
  EXPECT_EQ(entry(1), "V1");
  EXPECT_EQ(entry(2), "");  // skipped entries are blanked
  EXPECT_EQ(entry(3), "MATH");
  EXPECT_EQ(entry(6), "CASE");
  EXPECT_EQ(entry(7), "");
  EXPECT_EQ(entry(8), "VERBAL");
  EXPECT_EQ(nlab, 8);
  EXPECT_TRUE(LABFLG);
  EXPECT_EQ(lab[32 * 8], '#');  // nothing written behind the last entry
}

TEST_F(LabsynTest, OwnNamesLeaveTheFlagAndLongLabelsAreCut) {
  CTLCOM.NVAR = 5;
  run({"V1=V1;", "F1=F1;"});
  EXPECT_FALSE(LABFLG);
  run({"V2=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD;"});
  EXPECT_EQ(entry(2), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  run({"V5;"});
  EXPECT_EQ(entry(5), "");
  EXPECT_TRUE(LABFLG);
}

TEST_F(LabsynTest, IgnoredStatementsWarnOnceAndRoomIsKept) {
  CTLCOM.NVAR = 5;
  run({"V7=X;", "E1=X;", "V2=B;"});
  EXPECT_EQ(count_in_listing("SOME LABELS WERE IGNORED"), 1);
  EXPECT_EQ(entry(2), "B");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  room = 4;
  run({"V3=C;", "F1=Y;", "V4=D;"});
  EXPECT_EQ(room, -1);
  EXPECT_EQ(entry(3), "C");
  EXPECT_EQ(nlab, 3);
}

// A factor number at the integer limit is past the room (not an entry that
// wrapped round), however many variables there are.
TEST_F(LabsynTest, FactorNumbersAtTheLimitArePastTheRoom) {
  for (const int32_t nvar : {2, 5, 2147483647}) {
    CTLCOM.NVAR = nvar;
    room = 20;
    nlab = 0;
    run({"F2147483647=(2147483647,2147483647);"});
    EXPECT_EQ(room, -1) << nvar;
    EXPECT_EQ(nlab, 0) << nvar;
  }
}

}  // namespace
}  // namespace pellam
