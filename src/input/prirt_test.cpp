// prirt_test.cpp: the first pass, with SIMTYP and the line parsers plugged in.
#include "input/prirt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/first_pass_test_support.h"
#include "input/simtyp.h"

namespace pellam {
namespace {

class PrirtTest : public FirstPassTest {
 protected:
  std::vector<int32_t> istm = std::vector<int32_t>(5000, 0);
  std::vector<char> cw = std::vector<char>(200000, '\0');
  int32_t ngread = 0;
  void run(std::string_view model, int32_t cwlen = 200000) {
    rt::set_contents(UNIT_MODEL, model);
    PRIRT(istm, cw, false, ngread, static_cast<int32_t>(istm.size()), cwlen);
  }
  std::string label(int32_t first_char, int j) const {
    return std::string(cw.data() + first_char - 1 + 32 * (j - 1), 32);
  }
};

constexpr std::string_view kModel =
    "/TITLE\n"
    "A FIRST PASS\n"
    "/SPECIFICATION\n"
    "VA=5;CA=20;\n"
    "/LABELS\n"
    "V1=MATH;\n"
    "F1=ABILITY;\n"
    "/SIMULATION\n"
    "TY=BOOT;\n"
    "TY=GEN;\n"
    "/TECHNICAL\n"
    "Q=(5,21);\n"
    "/END\n";

TEST_F(PrirtTest, ReadsTheGroupAndLeavesTheBookkeeping) {
  run(kModel);
  ASSERT_EQ(RUNOPT.ERRCODE, 0) << listing();
  EXPECT_EQ(ngread, 1);
  EXPECT_EQ(DATDES.IVB, 5);
  EXPECT_EQ(CTLCOM.NVAR, 5);
  EXPECT_EQ(DATDES.NNN, 20);
  EXPECT_EQ(SIMOPT.SIMTYPE, 1);  // the later TY statement wins
  EXPECT_EQ(RUNOPT.NQUAD, 21);   // the TECHNICAL line parser is plugged in
  EXPECT_EQ(RUNOPT.THRANGE, 5.0);
  EXPECT_TRUE(LABFLG);

  const int32_t slot3 = istm[102 + 3];
  const int32_t stmchars = slot3 / 1000;
  const int32_t nlab = slot3 % 1000;
  EXPECT_EQ(nlab, 7);  // V1..V5, V999, F1
  EXPECT_EQ(istm[0], stmchars + 32 * nlab);
  EXPECT_EQ(DATDES.NSTCHR, 1 + istm[0]);
  EXPECT_EQ(label(1 + stmchars, 1).substr(0, 5), "MATH ");
  EXPECT_EQ(label(1 + stmchars, 7).substr(0, 8), "ABILITY ");
  EXPECT_EQ(label(1 + stmchars, 2), std::string(32, ' '));
  for (int v = 1; v <= 5; ++v) EXPECT_EQ(VARCODE.VARCODE[static_cast<std::size_t>(v - 1)], 0);

  const std::string echo = rt::contents(UNIT_ECHO);
  const std::string head = ">KHF START\nC80            2       1\n" + std::string(BANNER_TITLE) +
                           "\n" + std::string(BANNER_VERSION) +
                           "\n>PROGRAM CONTROL INFORMATION\nC80           -1       1\n/TITLE";
  EXPECT_EQ(echo.substr(0, head.size()), head);
  EXPECT_TRUE(listing_has("\n\n    PROGRAM CONTROL INFORMATION\n\n"));
}

TEST_F(PrirtTest, WithoutLabelsTheTablePositionHasNoLabels) {
  run("/SPECIFICATION\nVA=3;\n/END\n");
  ASSERT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(istm[102 + 3] % 1000, 0);
  EXPECT_EQ(istm[102 + 3] / 1000, istm[0]);
  EXPECT_EQ(RUNOPT.NQUAD, 0);  // no TECHNICAL section: the grid is left to the sequencer
}

TEST_F(PrirtTest, ModelFileTooLarge) {
  run(kModel, 60);
  EXPECT_GE(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listing_has("HAS MORE THAN     60 CHARACTERS.  YOU MUST REDUCE ITS SIZE."));
}

TEST_F(PrirtTest, LabelsThatDoNotFit) {
  // Room for the statements but not for the label table (of text data: a
  // ZUV data file names its variables, and its LABELS section is not read).
  run("/SPECIFICATION\nVA=400; FO='(400F1.0)';\n/LABELS\nV400=LAST;\n/END\n", 400);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listing_has("HAS MORE THAN    400 CHARACTERS."));
}

TEST_F(PrirtTest, LabelsOfZuvDataAreNotRead) {
  // No FORMAT: the data file names its variables. The section draws the
  // note, not the warning about variables beyond VARIABLES (none given).
  run("/SPECIFICATION\nDATA='d.zuv';\n/LABELS\nV1=X;\n/END\n");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_TRUE(listing_has(
      " *** NOTE *** THE LABELS SECTION IS NOT USED: THE ZUV DATA FILE NAMES ITS VARIABLES."));
  EXPECT_FALSE(listing_has("SOME LABELS WERE IGNORED"));
}

TEST_F(PrirtTest, SpecificationErrorsEndThePass) {
  run("/SPECIFICATION\nVA=500;\n/LABELS\nV1=A;\n/END\n");
  EXPECT_EQ(RUNOPT.ERRCODE, 2);
  EXPECT_TRUE(listing_has("***ERROR*** MODEL USES MORE THAN 500 ITEMS"));
}

TEST(SimtypTest, FirstLetterAfterTheEqualsSign) {
  const struct {
    const char* stmts;
    int32_t want;
  } kCases[] = {{"TY=GENERATE;", 1}, {"TY=BOOT(500);", 2}, {"TY=JACKKNIFE;", 3}, {"TY=XX;", 0},
                {"RE=20;", 0}, {"TY;", 0}};
  for (const auto& c : kCases) {
    SIMOPT.SIMTYPE = 0;
    const std::string text = c.stmts;
    std::vector<int32_t> secpos(15, -1);
    secpos[9] = 0;
    const std::vector<int32_t> list{1, static_cast<int32_t>(text.size())};
    SIMTYP(secpos, list, text);
    EXPECT_EQ(SIMOPT.SIMTYPE, c.want) << c.stmts;
  }
}

}  // namespace
}  // namespace pellam
