// no_value_keywords_test.cpp: the keywords that take no value, walked from
// the parsers' keyword tables, read by one rule: KW; sets what it sets,
// KW=YES is KW, KW=NO is as if not written, any other value is one message
// naming the keyword; and the statement after it on the record is read.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "input/first_pass_test_support.h"
#include "input/hitech.h"
#include "input/infsyn.h"
#include "input/prtout.h"
#include "input/savsyn.h"

namespace pellam {
namespace {

struct Section {
  const char* header;
  std::string_view keywords;  // two letters each
  bool (*takes_no_value)(int32_t);
  void (*parse)();
  // A statement of another keyword, and whether its effect is there.
  const char* next;
  bool (*next_read)();
  // What the section's keywords set, compared whole.
  std::vector<int32_t> (*state)();
};

std::vector<int32_t> print_state() {
  return {RUNOPT.KEEPKHF, RUNOPT.STATCO, RUNOPT.STATFA, RUNOPT.STATQU, CTLCOM.print_level};
}

std::vector<int32_t> output_state() {
  std::vector<int32_t> out(STMBUF.output_flags.begin(), STMBUF.output_flags.end());
  for (char c : OUTDATFN.trimmed()) out.push_back(c);
  return out;
}

const Section kSections[] = {
    {"/PRINT", PRINT_KEYWORDS, [](int32_t k) { return print_keyword_takes_no_value(k); }, PRTOUT,
     "CL=YES;", [] { return RUNOPT.STATCO == 1; }, print_state},
    {"/OUTPUT", OUTPUT_KEYWORDS, [](int32_t k) { return output_keyword_takes_no_value(k); },
     INFSYN, "DA='X.DAT';", [] { return OUTDATFN.trimmed() == "X.DAT"; }, output_state},
};

class NoValueKeywordTest : public FirstPassTest {
 protected:
  // The state after the section with LINE, and the errors it drew.
  std::vector<int32_t> run(const Section& s, const std::string& line) {
    SetUp();
    section(std::string(s.header) + "\n" + line + "\n/END\n");
    s.parse();
    return s.state();
  }
};

TEST_F(NoValueKeywordTest, YesIsTheKeywordNoIsNothingOtherValuesAreRefusedByName) {
  int walked = 0;
  for (const Section& s : kSections) {
    for (std::size_t i = 0; i + 1 < s.keywords.size(); i += 2) {
      const int32_t number = static_cast<int32_t>(i / 2) + 1;
      if (!s.takes_no_value(number)) continue;
      ++walked;
      const std::string kw(s.keywords.substr(i, 2));
      // The keyword as a user writes it: its two letters and a few more.
      const std::string word = kw + "XYZ";
      SCOPED_TRACE(std::string(s.header) + " " + word);

      const std::vector<int32_t> none = run(s, s.next);
      ASSERT_TRUE(s.next_read());
      const std::vector<int32_t> alone = run(s, word + ";" + s.next);
      EXPECT_EQ(RUNOPT.ERRCODE, 0) << listing();
      EXPECT_TRUE(s.next_read());
      EXPECT_NE(alone, none) << "the keyword alone sets nothing";

      for (const char* yes : {"YES", "YE", "YESPLEASE"}) {
        EXPECT_EQ(run(s, word + "=" + yes + ";" + s.next), alone) << yes;
        EXPECT_EQ(RUNOPT.ERRCODE, 0) << listing();
        EXPECT_TRUE(s.next_read()) << yes;
      }
      EXPECT_EQ(run(s, word + "=NO;" + s.next), none);
      EXPECT_EQ(RUNOPT.ERRCODE, 0) << listing();
      EXPECT_TRUE(s.next_read());
      // At the record's end without its ";", as any statement of the section.
      EXPECT_EQ(run(s, std::string(s.next) + word + "=YES"), alone);
      // A comma ends the statement as ";" does: the keyword, then the next.
      EXPECT_EQ(run(s, word + "," + s.next), alone);
      EXPECT_EQ(RUNOPT.ERRCODE, 0) << listing();
      EXPECT_TRUE(s.next_read()) << "the statement after the comma is read";
      EXPECT_EQ(run(s, word + "=YES," + s.next), alone);
      EXPECT_TRUE(s.next_read());

      for (const char* other : {"5", "KEEP", "'YES'", "", "Y"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(run(s, word + "=" + other + ";" + s.next), none);
        EXPECT_EQ(RUNOPT.ERRCODE, 1);
        EXPECT_TRUE(s.next_read()) << "the statement after the refused one is read";
        const std::string message = word + " TAKES NO VALUE, OR YES OR NO: " + word + "=" +
                                    other + " IS NOT READ.";
        EXPECT_EQ(count_in_listing(message), 1) << listing();
        EXPECT_EQ(count_in_listing("ERROR"), 1) << listing();
      }
    }
  }
  // PRINT's EI and the OUTPUT keywords but DA.
  EXPECT_EQ(walked, 1 + 17);
}

// A keyword that takes a value, ended by a comma before its "=", on a
// record of TECHNICAL, PRINT, SAVE or OUTPUT: one message naming it, and
// the statement after the comma read (once, the keyword took the next
// statement's value and the next statement was lost).
TEST_F(NoValueKeywordTest, CommaBeforeTheValueRefusesTheKeywordAndReadsTheNext) {
  const struct {
    const char* header;
    const char* line;
    const char* keyword;
    void (*parse)();
    bool (*next_read)();
  } cases[] = {
      {"/TECHNICAL", "ITER,C=0.01;", "ITER", HITECH,
       [] { return TECOPT.CONVCR_GIVEN && !TECOPT.ITENOR_GIVEN; }},
      {"/TECHNICAL", "SE,ST=YES;", "SE", HITECH, [] { return RUNOPT.STATQU == 1; }},
      {"/TECHNICAL", "ITERATIONS,ST=YES;", "ITERATIONS", HITECH, [] { return RUNOPT.STATQU == 1; }},
      {"/PRINT", "LE,CL=YES;", "LE", PRTOUT, [] { return RUNOPT.STATCO == 1; }},
      {"/PRINT", "CLASSICAL,QU=YES;", "CLASSICAL", PRTOUT,
       [] { return RUNOPT.STATQU == 1 && RUNOPT.STATCO == 0; }},
      {"/SAVE", "LABELS,CONTENT=PARA; FILE='P.ZUV';", "LABELS", SAVSYN,
       [] { return SAVOPT.CONTENT == 2; }},
      {"/OUTPUT", "DATA,PARAMETERS;", "DATA", INFSYN,
       [] { return STMBUF.output_flags[0] == 1 && OUTDATFN.trimmed() == "KOVOUT.DAT"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    section(std::string(c.header) + "\n" + c.line + "\n/END\n");
    c.parse();
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << listing();
    EXPECT_TRUE(c.next_read()) << listing();
    EXPECT_EQ(count_in_listing(std::string(c.keyword) +
                               " TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS"),
              1)
        << listing();
    EXPECT_EQ(count_in_listing("ERROR"), 1) << listing();
  }
  // QUADRATURE, whose value ends at its ")", is ended by a comma too.
  SetUp();
  section("/TECHNICAL\nQ=(5,21),ITER=7;\n/END\n");
  HITECH();
  EXPECT_EQ(RUNOPT.ERRCODE, 0) << listing();
  EXPECT_EQ(RUNOPT.NQUAD, 21);
  EXPECT_EQ(TECOPT.ITENOR, 7);
}

}  // namespace
}  // namespace pellam
