// labsyn_test.cpp: the LABELS section.
#include "input/labsyn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/option_blocks.h"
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

TEST_F(LabsynTest, OwnNamesLeaveTheFlag) {
  CTLCOM.NVAR = 5;
  run({"V1=V1;", "F1=F1;"});
  EXPECT_FALSE(LABFLG);
  run({"V2=MATH;"});
  EXPECT_TRUE(LABFLG);
}

// Quotes are no part of a name, and a name is known in upper case: the lists
// name 'Abc' as ABC.
TEST_F(LabsynTest, QuotedNamesLoseTheirQuotes) {
  CTLCOM.NVAR = 5;
  run({"V1='Abc';", "V2='read_2';", "F1='Verbal.1';"});
  EXPECT_EQ(entry(1), "ABC");
  EXPECT_EQ(entry(2), "READ_2");
  EXPECT_EQ(entry(7), "VERBAL.1");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

// A name no list can write, a second name of a variable, and a name that
// stands for another variable (a label given twice, or the name ITEMk that
// variable k of text data keeps) are counted errors naming the statement;
// the entry keeps what it had.
TEST_F(LabsynTest, NamesThatCannotStandForTheirVariable) {
  const struct {
    std::vector<std::string> stmts;
    int32_t datkind;
    const char* message;
    int entry;
    const char* kept;
  } cases[] = {
      {{"V2=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD;"},
       1,
       " *** ERROR *** LABELS SECTION: V2=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD;\n"
       "               ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD IS NO VALID NAME.\n"
       "               A NAME BEGINS WITH A LETTER AND HOLDS LETTERS, DIGITS, _ AND . ONLY,\n"
       "               AT MOST 32 OF THEM.\n",
       2,
       ""},
      {{"V5;"}, 1, "               GIVES NO NAME.\n", 5, ""},
      {{"V1='A b';"}, 1, "               A B IS NO VALID NAME.\n", 1, ""},
      {{"V1=2ND;"}, 1, "2ND IS NO VALID NAME.", 1, ""},
      {{"V1=A-B;"}, 1, "A-B IS NO VALID NAME.", 1, ""},
      {{"V1=A;", "V1=B;"}, 1, "V1 IS NAMED ALREADY: ONE NAME A VARIABLE.", 1, "A"},
      {{"V1=SAME;", "V2=SAME;"},
       1,
       " *** ERROR *** LABELS SECTION: V2=SAME;\n"
       "               THE NAME SAME BELONGS TO V1 ALREADY: ONE VARIABLE A NAME.\n",
       1,
       "SAME"},
      {{"V1=X;", "F1=X;"}, 1, "THE NAME X BELONGS TO V1 ALREADY", 1, "X"},
      {{"V1=ITEM2;"},
       2,
       " *** ERROR *** LABELS SECTION: V1=ITEM2;\n"
       "               THE NAME ITEM2 BELONGS TO V2 ALREADY, WHICH KEEPS IT WITHOUT A LABEL\n"
       "               OF ITS OWN: ONE VARIABLE A NAME.\n",
       1,
       "ITEM2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stmts.front());
    SetUp();
    nlab = 0;
    std::fill(lab.begin(), lab.end(), ' ');
    CTLCOM.NVAR = 5;
    DATDES.DATKIND = c.datkind;
    run(c.stmts);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_NE(listing().find(c.message), std::string::npos) << listing();
    EXPECT_EQ(entry(c.entry), c.kept);
  }
  // Names that stand for no other variable: ITEM2 for V2 itself, ITEM2 for
  // V1 once V2 has another name, default names of ZUV data (the file names
  // its variables).
  for (const auto& ok : std::vector<std::pair<std::vector<std::string>, int32_t>>{
           {{"V2=ITEM2;"}, 2}, {{"V1=ITEM2;", "V2=ITEM1;"}, 2}, {{"V1=ITEM2;"}, 1}}) {
    SetUp();
    nlab = 0;
    CTLCOM.NVAR = 5;
    DATDES.DATKIND = ok.second;
    run(ok.first);
    EXPECT_EQ(RUNOPT.ERRCODE, 0) << ok.first.front() << listing();
  }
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
