// Tests of PRMUIV and the labelled matrix printer PRISYM.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "numerics/prisym.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Checks PRMUIV and PRISYM by what they leave in their arrays and write to the listing, which the
// fixture keeps in memory. The fixture saves CTLCOM before each test and puts it back afterwards,
// because the tests set JPROUT and JDIGIT there. print12 makes a printout of order 12, and
// lines_of and block_widths cut it into lines and column counts for the layout tests.
const char* kNotPerm =
    "\n ***  ERROR  ***' VECTOR I IS NOT A PERMUTATION IN SUBROUTINE PRMUIV.\n";

// The newline ending the last line adds no empty entry, so line counts can be compared exactly.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CTLCOM;
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    CTLCOM = saved_;
    rt::close(UNIT_LISTING);
  }
  Ctlcom saved_;
};

TEST_F(PrintTest, PrmuivPermutesOrReports) {
  struct Case {
    std::vector<int32_t> iv, ip, want_iv, want_ip;
    bool error;
  };
  // In the broken cycle, position 1 takes the 20 from position 2, then position 2 copies itself
  // and finds its own mark -2, which ends the walk; the saved 10 is not put back. In the last case
  // entry 1 is already marked when the 4 is met.
  const Case cases[] = {
      {{10, 20, 30}, {3, 1, 2}, {30, 10, 20}, {3, 1, 2}, false},
      {{1, 2, 3, 4, 5}, {2, 1, 3, 5, 4}, {2, 1, 3, 5, 4}, {2, 1, 3, 5, 4}, false},
      {{7}, {5}, {7}, {5}, false},                   // N = 1: nothing
      {{10, 20, 30}, {2, 2, 3}, {20, 20, 30}, {-2, -2, 3}, true},  // broken cycle
      {{10, 20, 30}, {1, 4, 3}, {10, 20, 30}, {-1, 4, 3}, true},   // out of range
  };
  for (const auto& c : cases) {
    // Opened anew for each case, so that the last case is compared with its own message only.
    rt::open_memory(UNIT_LISTING);
    auto iv = c.iv, ip = c.ip;
    PRMUIV(iv, int32_t(iv.size()), ip);
    EXPECT_EQ(iv, c.want_iv);
    EXPECT_EQ(ip, c.want_ip);
    EXPECT_EQ(rt::contents(UNIT_LISTING), c.error ? kNotPerm : "");
  }
}

struct Printed {
  std::vector<std::string> lines;
};

// Element values are 0.5 times the zero-based position, so 1-based position p prints as 0.5(p-1).
// IORD is 0, so W is printed as it stands and passing it as A too does no harm.
Printed print12(int32_t jprout, int32_t jdigit) {
  const int n = 12;
  CTLCOM.JPROUT = jprout;
  CTLCOM.JDIGIT = jdigit;
  std::vector<std::string> labels;
  for (int k = 1; k <= n; ++k) labels.push_back("VARIABLE" + std::to_string(k) + "X");
  std::vector<double> w(n * (n + 1) / 2);
  for (std::size_t k = 0; k < w.size(); ++k) w[k] = 0.5 * k;
  std::vector<int32_t> ix(n), iw(n), ip(n);
  for (int k = 0; k < n; ++k) ix[k] = k + 1;
  rt::open_memory(UNIT_LISTING);
  PRISYM(w, labels, w, iw, ip, 0, n, ix);
  return {lines_of(rt::contents(UNIT_LISTING))};
}

// Blocks of a printout: the number of columns on each heading line.
std::vector<int> block_widths(const Printed& p, int fieldw) {
  // Headings start with 16 blanks and data rows with only 5, so the prefix picks out headings; 99
  // characters after the margin at 11 per field make 9 columns.
  std::vector<int> out;
  for (const auto& l : p.lines)
    if (l.rfind(std::string(16, ' '), 0) == 0) out.push_back(int(l.size() - 16) / fieldw);
  return out;
}

TEST_F(PrintTest, PrisymBlocksFollowWidthAndDigits) {
  struct Case {
    int32_t jprout, jdigit;
    std::vector<int> blocks;
    int head_field;  // digits blanks + 8 label characters
  };
  // With 3 digits a column counts 13 characters: 124/13 = 9 leaves 3 for the second block, and
  // 72/13 = 5 gives 5, 5 and 2.
  const Case cases[] = {
      {0, 3, {9, 3}, 11},
      {1, 3, {5, 5, 2}, 11},
      {0, 2, {10, 2}, 10},
      {0, 12, {6, 6}, 17},  // digits held to 9: width 124 / 19
      {0, 0, {10, 2}, 8},   // no decimals: 124 / 10 = 12, at most 10
      {0, -1, {10, 2}, 8},  // held to 0
  };
  for (const auto& c : cases) {
    const Printed p = print12(c.jprout, c.jdigit);
    EXPECT_EQ(block_widths(p, c.head_field), c.blocks) << c.jprout << " " << c.jdigit;
    if (c.jdigit == 0) {
      // Row 2 holds 0.5 and 1.0; the tie at 0.5 is expected to go down to 0.
      EXPECT_EQ(p.lines[4], "     VARIABL        0.      1.");
    }
  }
}

TEST_F(PrintTest, PrisymLinesAtWidth124) {
  // Set first, so that the check after printing shows PRISYM clearing it.
  LABFLG = true;
  const Printed p = print12(0, 3);
  EXPECT_FALSE(LABFLG);
  // two empty lines, the heading, rows 1..12; again for columns 10-12, rows 10..12
  ASSERT_EQ(p.lines.size(), 3u + 12u + 3u + 3u);
  EXPECT_EQ(p.lines[0], "");
  EXPECT_EQ(p.lines[1], "");
  std::string head(16, ' ');
  for (int j = 1; j <= 9; ++j) head += "   " + std::string("VARIABLE" + std::to_string(j)).substr(0, 8);
  EXPECT_EQ(p.lines[2], head);
  EXPECT_EQ(p.lines[3], "     VARIABL        0.000");
  // row 2: elements (2,1), (2,2) at positions 2, 3
  EXPECT_EQ(p.lines[4], "     VARIABL        0.500      1.000");
  // Five blanks, seven label characters, two blanks, then nine fields of 11.
  EXPECT_EQ(p.lines[3 + 11].size(), 5u + 7u + 2u + 9u * 11u);  // row 12, full block
  EXPECT_EQ(p.lines[15], "");
  EXPECT_EQ(p.lines[17], std::string(16, ' ') + "   VARIABLE   VARIABLE   VARIABLE");
  // row 10 of the second block holds element (10,10) at position 55
  EXPECT_EQ(p.lines[18], "     VARIABL       27.000");
  EXPECT_EQ(p.lines[20].size(), 5u + 7u + 2u + 3u * 11u);
}

TEST_F(PrintTest, PrisymReordersByLabelNumber) {
  CTLCOM.JPROUT = 1;
  CTLCOM.JDIGIT = 3;
  // A of order 3; label numbers 10003 (flagged), 1, 2
  const std::vector<double> a = {1, 2, 3, 4, 5, 6};
  const std::vector<int32_t> ix = {10003, 1, 2};
  std::vector<double> w(6, -1);
  std::vector<int32_t> iw(3), ip(3);
  std::vector<std::string> labels = {"A", "B", "C"};
  PRISYM(a, labels, w, iw, ip, -1, 3, ix);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");  // IORD < 0: no printing
  // The sort sees 10003 with its flag, so position 1 comes last; the 10000 is taken off iw only
  // afterwards, leaving 3.
  EXPECT_EQ(ip, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(iw, (std::vector<int32_t>{1, 2, 3}));
  // W(i,j) = A(IP(i), IP(j)): (2,2), (3,2), (3,3), (1,2), (1,3), (1,1)
  EXPECT_EQ(w, (std::vector<double>{3, 5, 6, 2, 4, 1}));
}

}  // namespace
}  // namespace pellam
