// scanners_test.cpp: GETKEY, GETVAL, GETLAB, GETTOO, NBLANK, SNGLAB.
#include "input/scanners.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/section_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class ScannersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_readin_saved();
    rt::open_memory(UNIT_LISTING);
  }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
};

// Puts TEXT into the statement buffer as the reader leaves it.
void set_buffer(const std::string& text) {
  STMBUF.statement_buffer.set_blank();
  for (std::size_t k = 0; k < text.size() && k < 80; ++k) STMBUF.statement_buffer[k] = text[k];
  CTLCOM.STMLEN = static_cast<int32_t>(std::min<std::size_t>(text.size(), 80));
}

TEST_F(ScannersTest, GetvalNumbersAndModes) {
  struct Case {
    const char* text;
    int32_t mode;
    char stop1;
    int32_t ival;
    double fval;
    int32_t end;
    int32_t pos;      // position after the call
    int32_t errcode;  // 1 when a GLBERR message is expected
    bool note;        // fractional-part note
  };
  const Case cases[] = {
      {"-+5;", 0, ',', -5, 0.0, 1, 4, 0, false},
      {"+-5;", 0, ',', -5, 0.0, 1, 4, 0, false},
      {"5-;", 0, ',', 5, 0.0, 2, 2, 1, false},  // the hyphen is a syntax error
      {"5-7;", 0, 'T', 5, 0.0, 0, 2, 0, false},  // the hyphen of a range
      {"1.5;", 12, ',', 1, 0.0, 1, 4, 0, true},
      {"1.5;", 0, ',', 1, 0.5, 1, 4, 0, false},
      {"2147483647;", 0, ',', 2147483647, 0.0, 1, 11, 0, false},
      // A real number of many digits is its value (as 2.147483648E9); a
      // whole number beyond int is refused.
      {"2147483648;", 0, ',', 0, 2147483648.0, 1, 11, 0, false},
      {"99999999999.5;", 0, ',', 0, 99999999999.5, 1, 14, 0, false},
      {"99999999999E-2;", 0, ',', 0, 999999999.99, 1, 15, 0, false},
      {"2147483648;", 10, ',', 2147483647, 0.0, 1, 11, 1, false},
      {"2147483648;", 11, ',', 2147483647, 0.0, 1, 11, 1, false},
      // -0 is 0: not negative; nor positive.
      {"-0;", 1, ',', 0, 0.0, 1, 3, 0, false},
      {"-0.0;", 11, ',', 0, 0.0, 1, 5, 0, false},
      {"-0.5;", 11, ',', 0, 0.0, 1, 5, 1, true},
      {"-0;", 2, ',', 0, 0.0, 1, 3, 1, false},
      {"1.5E2;", 0, ',', 150, 0.0, 1, 6, 0, false},
      {"25E-1;", 0, ',', 2, 0.5, 1, 6, 0, false},
      {"3E10;", 0, ',', 0, 3.0E10, 1, 5, 0, false},
      {"1E123;", 0, ',', 0, 1.0E93, 1, 6, 0, false},
      // An integer wanted: beyond 2147483647 after an exponent it is
      // refused (error 16), not taken as its integer part 0.
      {"2E9;", 12, ',', 2000000000, 0.0, 1, 4, 0, false},
      {"1E10;", 10, ',', 2147483647, 0.0, 1, 5, 1, false},
      {"1E10;", 11, ',', 2147483647, 0.0, 1, 5, 1, false},
      {"1E10;", 12, ',', 2147483647, 0.0, 1, 5, 1, false},
      {"-1E10;", 10, ',', 2147483647, 0.0, 1, 6, 1, false},
      {"2.1474836475E9;", 12, ',', 2147483647, 0.0, 1, 15, 1, false},
      {";", 102, ',', 1, 0.0, 1, 1, 0, false},
      {";", 112, ',', 1, 0.0, 1, 1, 0, false},
      {";", 12, ',', 0, 0.0, 1, 1, 1, false},
      {";", 912, ',', 9999, 0.0, 1, 1, 0, false},
      // A value without a digit before its exponent is no number, and an
      // empty one none where no default stands for it.
      {";", 0, ',', 0, 0.0, 1, 1, 1, false},
      {";", 11, ',', 0, 0.0, 1, 1, 1, false},
      {"E5;", 0, ',', 0, 0.0, 1, 3, 1, false},
      {"E5;", 11, ',', 0, 0.0, 1, 3, 1, false},
      {".;", 0, ',', 0, 0.0, 1, 2, 1, false},
      {"+;", 0, ',', 0, 0.0, 1, 2, 1, false},
      {"+;", 102, ',', 0, 0.0, 1, 2, 1, false},
      {"-.;", 12, ',', 0, 0.0, 1, 3, 1, false},
      {".E5;", 0, ',', 0, 0.0, 1, 4, 1, false},
      {"+E5;", 2, ',', 0, 0.0, 1, 4, 1, false},
      {".5;", 0, ',', 0, 0.5, 1, 3, 0, false},
      {"5.;", 0, ',', 5, 0.0, 1, 3, 0, false},
      {"*5;", 0, ',', 5, 0.0, 1, 3, 0, false},
      {"-3;", 1, ',', 3, 0.0, 1, 3, 1, false},
      {"-3;", 2, ',', 3, 0.0, 1, 3, 1, false},
      {"0.25;", 3, ',', 0, 0.25, 1, 5, 0, false},
      {"1.5;", 3, ',', 1, 0.5, 1, 4, 1, false},
      // A fraction is the whole value: one beyond int after an exponent,
      // or not finite, is none.
      {"1E10;", 3, ',', 0, 1.0E10, 1, 5, 1, false},
      {"1E38;", 3, ',', 0, 1.0E38, 1, 5, 1, false},
      {"2.5E-1;", 3, ',', 0, 0.25, 1, 7, 0, false},
      // An exponent letter needs its digits.
      {"1.5E;", 0, ',', 1, 0.5, 1, 5, 1, false},
      {"1.5E+;", 0, ',', 1, 0.5, 1, 6, 1, false},
      {"7X;", 1000, ',', 7, 0.0, 2, 2, 0, false},
      {"7X;", 0, ',', 7, 0.0, 2, 2, 1, false},
      {"5,;", 0, ',', 5, 0.0, 1, 3, 0, false},  // a comma right before the terminator
      {"5,6;", 0, ',', 5, 0.0, -1, 2, 0, false},
      {"12", 0, ',', 12, 0.0, 1, 2, 0, false},  // no terminator: ends at the last position
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string s = c.text;
    int32_t pos = 1, ival = 1, end = -9;
    double fval = -1.0;
    GETVAL(pos, static_cast<int32_t>(s.size()), ival, fval, s, end, c.stop1, ',', ';', c.mode);
    EXPECT_EQ(ival, c.ival) << c.text << " mode " << c.mode;
    EXPECT_EQ(fval, c.fval) << c.text << " mode " << c.mode;
    EXPECT_EQ(end, c.end) << c.text << " mode " << c.mode;
    EXPECT_EQ(pos, c.pos) << c.text << " mode " << c.mode;
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.text << " mode " << c.mode;
    EXPECT_EQ(listing().find("FRACTIONAL PART") != std::string::npos, c.note) << c.text;
  }
}

TEST_F(ScannersTest, GetvalListingLines) {
  std::string s = "2147483648;";
  int32_t pos = 1, ival = 1, end = 0;
  double fval = 0;
  GETVAL(pos, 11, ival, fval, s, end, ',', ',', ';', 10);
  // A whole number beyond int is named: an exponent would not help it.
  EXPECT_EQ(listing(),
            "          2147483648;\n"
            "               ERROR: A WHOLE NUMBER WAS EXPECTED; 2147483648 EXCEEDS\n"
            "                      2147483647 IN SIZE.\n");

  // A value without a digit, named as written; one message.
  for (const char* text : {"ITER=E5;", "ITER=-.;", "ITER=+E5;"}) {
    SetUp();
    s = text;
    pos = 6;
    ival = 1;
    GETVAL(pos, static_cast<int32_t>(s.size()), ival, fval, s, end, ',', ',', ';', 11);
    const std::string value = s.substr(5, s.size() - 6);
    EXPECT_EQ(listing(), "          " + s + "\n               ERROR: " + value +
                             " IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3.\n")
        << text;
  }
  SetUp();
  s = "B=;";
  pos = 3;
  ival = 1;
  GETVAL(pos, 3, ival, fval, s, end, ',', ',', ';', 11);
  EXPECT_EQ(listing(), "          B=;\n               ERROR: A NUMBER WAS EXPECTED BUT NOT FOUND.\n");
  // A character that cannot belong to a number: one message, no word on
  // the sign the value would have had.
  SetUp();
  s = "NP=0x5;";
  pos = 4;
  ival = 1;
  GETVAL(pos, 7, ival, fval, s, end, ',', ',', ';', 12);
  EXPECT_EQ(listing(), "          NP=0x5;\n               ERROR: SYNTAX ERROR IN THE LINE ABOVE.\n");

  SetUp();
  s = "IT=1.5;";  // the echo starts where the caller says (IVAL on entry)
  pos = 4;
  ival = 1;
  GETVAL(pos, 7, ival, fval, s, end, ',', ',', ';', 12);
  EXPECT_EQ(listing(),
            " *** NOTE *** THE FRACTIONAL PART OF THIS NUMBER IS IGNORED--\n"
            "              1.5\n");
}

TEST_F(ScannersTest, GetvalNamesAWholeNumberBeyondInt) {
  // The echo from the caller's position (IVAL on entry), the number as
  // written, its sign too, in the message.
  struct Case {
    const char* text;
    int32_t pos;   // the number's first position
    int32_t from;  // the echo's
    const char* echo;
    const char* number;
  };
  const Case cases[] = {
      {"ITER=1E10;", 6, 1, "          ITER=1E10;", "1E10"},
      {"FA=-2.5E+12;", 4, 4, "          -2.5E+12;", "-2.5E+12"},
      {"12E9", 1, 1, "          12E9", "12E9"},  // no terminator: the number runs to the end
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string s = c.text;
    int32_t pos = c.pos, ival = c.from, end = 0;
    double fval = 0;
    GETVAL(pos, static_cast<int32_t>(s.size()), ival, fval, s, end, ',', ',', ';', 10);
    EXPECT_EQ(listing(), std::string(c.echo) +
                             "\n               ERROR: A WHOLE NUMBER WAS EXPECTED; " + c.number +
                             " EXCEEDS\n                      2147483647 IN SIZE.\n")
        << c.text;
  }
}

TEST_F(ScannersTest, GetvalStaysInsideTheStatement) {
  // A last position beyond the characters given, and a position past it.
  const std::string s = "12";
  int32_t pos = 1, ival = 1, end = 0;
  double fval = 0;
  GETVAL(pos, 500, ival, fval, s, end, ',', ',', ';', 0);
  EXPECT_EQ(ival, 12);
  EXPECT_EQ(pos, 2);
  pos = 40;
  ival = 1;
  GETVAL(pos, 500, ival, fval, s, end, ',', ',', ';', 102);
  EXPECT_EQ(ival, 1);
  EXPECT_EQ(end, 1);
  const std::string e = "1E";  // exponent cut short
  pos = 1;
  ival = 1;
  GETVAL(pos, 2, ival, fval, e, end, ',', ',', ';', 0);
  EXPECT_EQ(ival, 1);
}

TEST_F(ScannersTest, GetkeyValueLists) {
  set_buffer("YE,NO;");
  std::string word = "xx";
  int32_t pos = 1, end = -1;
  GETKEY(word, pos, 0, end);
  EXPECT_EQ(word, "YE");
  EXPECT_EQ(end, 0);
  EXPECT_EQ(pos, 3);
  pos += 1;
  GETKEY(word, pos, 0, end);
  EXPECT_EQ(word, "NO");
  EXPECT_EQ(end, 1);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  set_buffer("YE=3;");
  pos = 1;
  GETKEY(word, pos, 0, end);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(end, 0);
  EXPECT_NE(listing().find("MORE THAN ONE EQUAL-SIGN"), std::string::npos);

  // A value without its ";" ends at STMLEN; a call there returns at once.
  set_buffer("YES");
  pos = 1;
  GETKEY(word, pos, 0, end);
  EXPECT_EQ(word, "YE");
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(end, 0);
  word = "ZZ";
  GETKEY(word, pos, 0, end);
  EXPECT_EQ(word, "ZZ");
  EXPECT_EQ(end, 0);

  set_buffer("N;");
  pos = 1;
  GETKEY(word, pos, 0, end);
  EXPECT_EQ(word, "N;");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(end, 1);
}

// Label array: V1..V10 (NVAR 10), V999, then F1 and F2.
std::vector<char> make_lab() {
  std::vector<std::string> names;
  for (int i = 1; i <= 10; ++i) names.push_back(std::string("V").append(std::to_string(i)));
  names.push_back("V999");
  names.push_back("F1");
  names.push_back("F2");
  names.push_back("ABC");  // factor 3
  return test::label_table(names);
}

// The keyword scan of the line parsers: the entry of the first two letters,
// the first "=" or ";" behind them, and blanks outside the line.
TEST_F(ScannersTest, LineKeywordsAndWords) {
  struct Case {
    const char* line;
    int32_t q;
    int32_t number;
    int32_t e;
  };
  const Case kCases[] = {
      {"FA=NO;", 1, 2, 3}, {"CO;", 1, 1, 3}, {"FI=1;CO=2;", 6, 1, 8},
      {"ZZ=1;", 1, 0, 3},  {"FA", 1, 2, 0},  {"FA;", 3, 0, 0},  // Q on the ";": blanks
      {"F=A;", 1, 0, 4},  // an "=" among the two letters does not end the keyword
  };
  for (const Case& c : kCases) {
    set_buffer(c.line);
    int32_t number = -1, e = -1;
    line_keyword(c.q, CTLCOM.STMLEN, "COFAFI", number, e);
    EXPECT_EQ(number, c.number) << c.line;
    EXPECT_EQ(e, c.e) << c.line;
  }
  set_buffer("A=YES;");
  EXPECT_EQ(line_char(0, 6), ' ');
  EXPECT_EQ(line_char(6, 6), ';');
  EXPECT_EQ(line_char(7, 6), ' ');
  int32_t p = 3;
  EXPECT_EQ(line_word(p), "YE");
  EXPECT_EQ(p, 6);
  p = 6;
  EXPECT_EQ(line_word(p), "  ");  // at STMLEN: nothing read
}

TEST_F(ScannersTest, GettooNamesAndRanges) {
  const std::vector<char> lab = make_lab();
  const int32_t nlab = static_cast<int32_t>(lab.size() / LABLEN);
  struct Case {
    const char* text;
    int32_t pos;
    int32_t type, n1, n2, end, pos_after, errcode;
  };
  const Case cases[] = {
      {"V1-V5,V8;", 1, 1, 1, 5, -1, 6, 0},
      {"V1-V5,V8;", 7, 1, 8, 8, 1, 9, 0},
      {"V1TOV5;", 1, 0, 0, 0, 0, 1, 1},
      {"V1-V10;", 1, 1, 1, 10, 1, 7, 0},
      {"V5-V2;", 1, 0, 5, 2, 1, 6, 1},
      {"V1-F2;", 1, 0, 1, 2, 1, 6, 1},
      {"V1-V3-V5;", 1, 0, 1, 3, 0, 6, 1},
      {"F1-F2;", 1, 2, 1, 2, 1, 6, 0},
      {"V999;", 1, 1, 999, 999, 1, 5, 0},
      {"'abc';", 1, 2, 3, 3, 1, 6, 0},
      {"V3,;", 1, 1, 3, 3, 1, 4, 0},
      {"V1-XY;", 1, 1, 1, 1, 0, 4, 1},  // second name unknown: V1 alone
      {"V3", 1, 1, 3, 3, 1, 3, 0},      // statement without its ";"
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH;", 1, 0, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    CTLCOM.NVAR = 10;
    const std::string s = c.text;
    int32_t pos = c.pos, type = -1, n1 = 0, n2 = 0, end = 0;
    GETTOO(lab, nlab, s, static_cast<int32_t>(s.size()), 3, pos, type, n1, n2, end);
    EXPECT_EQ(type, c.type) << c.text;
    if (c.type != 0 || c.errcode == 0) {
      EXPECT_EQ(n1, c.n1) << c.text;
      EXPECT_EQ(n2, c.n2) << c.text;
      EXPECT_EQ(end, c.end) << c.text;
    }
    EXPECT_EQ(pos, c.pos_after) << c.text;
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.text;
  }
}

TEST_F(ScannersTest, GettooErrorMessages) {
  const std::vector<char> lab = make_lab();
  CTLCOM.NVAR = 10;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"V5-V2;", "ARE NOT IN ORDER (E.G. V9 TO V5)."},
      {"V1-F2;", "MUST BE OF THE SAME TYPE (VFED)."},
      {"V1-V3-V5;", "X-Y-Z AND X TO Y TO Z ARE DISALLOWED."},
      {"V1TOV5;", "MUST BE A USER-SPECIFIED LABEL"},
  };
  for (const auto& c : cases) {
    SetUp();
    CTLCOM.NVAR = 10;
    const std::string s = c.text;
    int32_t pos = 1, type = 0, n1 = 0, n2 = 0, end = 0;
    GETTOO(lab, 14, s, static_cast<int32_t>(s.size()), 3, pos, type, n1, n2, end);
    EXPECT_EQ(listing().substr(0, 10 + s.size() + 1), std::string(10, ' ') + s + "\n");
    EXPECT_NE(listing().find(c.message), std::string::npos) << c.text;
  }
}

TEST_F(ScannersTest, GettooAfterEarlierErrorReadsNoRange) {
  const std::vector<char> lab = make_lab();
  CTLCOM.NVAR = 10;
  RUNOPT.ERRCODE = 1;
  const std::string s = "V1-V5;";
  int32_t pos = 1, type = 0, n1 = 0, n2 = 0, end = -1;
  GETTOO(lab, 14, s, 6, 3, pos, type, n1, n2, end);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 1);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(pos, 3);  // on the hyphen
  EXPECT_EQ(listing(), "");
}

TEST_F(ScannersTest, GetlabStopSetsAndEmptyLabels) {
  const std::vector<char> lab = make_lab();
  CTLCOM.NVAR = 10;
  const std::string s = "V2,V3;";
  int32_t pos = 1, type = 0, num = 0, end = 0;
  GETLAB(lab, 14, s, 6, 6, pos, type, num, end);  // set 6: single names
  EXPECT_EQ(type, 1);
  EXPECT_EQ(num, 2);
  EXPECT_EQ(end, -1);
  EXPECT_EQ(pos, 3);

  pos = 1;
  GETLAB(lab, 0, s, 6, 6, pos, type, num, end);  // no labels
  EXPECT_EQ(type, 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);

  SetUp();
  CTLCOM.NVAR = 10;
  const std::string r = "V2-V3;";  // set 6 has no range
  pos = 1;
  GETLAB(lab, 14, r, 6, 6, pos, type, num, end);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(pos, 1);
  // More entries claimed than the array holds: only those present are read.
  pos = 4;
  GETLAB(lab, 1000, r, 6, 6, pos, type, num, end);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(num, 3);
}

TEST_F(ScannersTest, RandomStatementsStayInBounds) {
  std::mt19937 gen(777);
  const std::string alphabet = "0123456789.+-*EDTV,;=' XYZ\"!/()";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> len(0, 90), mode(0, 1999), start(-2, 95);
  const std::vector<char> lab = make_lab();
  for (int trial = 0; trial < 3000; ++trial) {
    SetUp();
    CTLCOM.NVAR = 10;
    std::string s;
    const int n = len(gen);
    for (int k = 0; k < n; ++k) s.push_back(alphabet[pick(gen)]);
    set_buffer(s);
    std::string word = "  ";
    const int32_t from = start(gen);
    int32_t pos = from, end = 0;
    GETKEY(word, pos, 0, end);
    EXPECT_LE(pos, std::max(from, 80));  // a call at or past STMLEN leaves POS
    EXPECT_EQ(word.size(), 2u);

    const int32_t last = static_cast<int32_t>(s.size()) + (trial % 3) - 1;
    pos = start(gen);
    int32_t ival = start(gen);
    double fval = 0;
    GETVAL(pos, last, ival, fval, s, end, trial % 2 ? 'T' : ',', ',', ';', mode(gen));
    EXPECT_LE(pos, std::max<int32_t>(static_cast<int32_t>(s.size()), 95));
    int32_t type = 0, n1 = 0, n2 = 0;
    pos = start(gen);
    GETTOO(lab, 14, s, last, 1 + trial % 9, pos, type, n1, n2, end);
    if (type != 0) {
      EXPECT_LE(n1, n2 == 0 ? n1 : std::max(n1, n2));
    }
  }
}

TEST(NblankTest, TrailingBlanksCrLf) {
  EXPECT_EQ(NBLANK(""), 0);
  EXPECT_EQ(NBLANK("    "), 0);
  EXPECT_EQ(NBLANK("AB\r"), 2);
  EXPECT_EQ(NBLANK("AB \r\n  "), 2);
  EXPECT_EQ(NBLANK(" A B "), 4);
  EXPECT_EQ(NBLANK("ABC  ", 2), 2);
  EXPECT_EQ(NBLANK("ABC", 0), 0);
  EXPECT_EQ(NBLANK("ABC", 99), 3);
}

TEST(SnglabTest, Forms) {
  const struct {
    int32_t num, kind, align;
    const char* want;
  } cases[] = {
      {7, 0, 2, "V7  "}, {123, -1, 2, "F123"}, {7, 0, 1, "  V7"},
      {12, 0, 0, " V12"}, {45, -1, 2, "F45 "}, {1000, 0, 2, "V***"},
  };
  for (const auto& c : cases) {
    std::string label;
    SNGLAB(c.num, label, c.kind, c.align);
    EXPECT_EQ(label, c.want);
  }
}

}  // namespace
}  // namespace pellam
