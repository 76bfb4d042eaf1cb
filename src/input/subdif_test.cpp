// subdif_test.cpp: the DIF parser.
#include "input/subdif.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "input/section_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Checks SUBDIF by its effects: the listing text, the entries of DIFANC.ANCHOR, the test chosen in
// GRPCOM.DIFTEST and the error count RUNOPT.ERRCODE. These blocks are shared by all the tests, so
// SetUp puts them back and gives two groups and the variables V1 to V10. A test then changes what
// it needs, passes a section body to run, and compares the returned listing and the blocks. Tests
// that loop over cases call SetUp themselves before each case; the random test calls SUBDIF
// directly instead of through run.
class SubdifTest : public ::testing::Test {
 protected:
  std::vector<char> lab;

  void SetUp() override {
    reset_option_blocks();
    reset_readin_saved();
    // With one group SUBDIF lists a note, which would break the tests that expect an empty or
    // exact listing.
    GRPCOM.NGRP = 2;
    variables(10);
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  // N data variables named V1 .. VN.
  void variables(int32_t n) {
    // NVAR and the label table must change together: SUBDIF reads NVAR entries of LAB, so a larger
    // NVAR with the old table would read past its end.
    CTLCOM.NVAR = n;
    lab = test::numbered_labels(n);
  }
  std::string run(const std::string& body) {
    const test::StoredText s = test::store_section("/DIF", body);
    SUBDIF(s.count, s.L(), s.T(), lab);
    return rt::contents(UNIT_LISTING);
  }
  static std::vector<int32_t> anchors(int32_t n) {
    // N may be at most 200, the size of ANCHOR; element i of the result belongs to variable i + 1.
    return std::vector<int32_t>(DIFANC.ANCHOR.begin(), DIFANC.ANCHOR.begin() + n);
  }
};

TEST_F(SubdifTest, AnchorsAndTest) {
  // Index 10 is variable 11, the first one past NVAR = 10, so the reset at the start of the parse
  // must not reach it.
  DIFANC.ANCHOR[10] = 55;  // beyond NVAR: kept
  const std::string out = run("AN=V1-V3,V7;TE=MH;");
  EXPECT_EQ(out, "");
  EXPECT_EQ(anchors(11), (std::vector<int32_t>{1, 2, 3, -1, -1, -1, 7, -1, -1, -1, 55}));
  EXPECT_EQ(GRPCOM.DIFTEST, 2);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  // A second TEST counts, with a note that it does.
  const struct {
    const char* text;
    int32_t test;
    const char* listing;
  } words[] = {{"TE=SIMULTANEOUS;", 1, ""},
               {"TE=MH;TE=SI;", 1,
                "\n *** NOTE *** DIF SECTION, RECORD    2: TE=SI;\n"
                "               TE IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS.\n"}};
  for (const auto& w : words) {
    SetUp();
    EXPECT_EQ(run(w.text), w.listing) << w.text;
    EXPECT_EQ(GRPCOM.DIFTEST, w.test) << w.text;
    EXPECT_EQ(RUNOPT.ERRCODE, 0) << w.text;
  }
  // XX is accepted with a note; an unknown keyword or a test word outside the
  // list is an error (the test asked for would not be run).
  SetUp();
  EXPECT_EQ(run("XX=1;"),
            "\n *** NOTE *** DIF SECTION, RECORD    2: XX=1;\n               THIS STATEMENT HAS NO "
            "EFFECT.\n");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  const struct {
    const char* text;
    const char* line;
  } refused[] = {
      {"TE=XYZ;",
       " *** ERROR *** DIF SECTION, RECORD    2: TE=XYZ;\n               TEST= TAKES MH OR SI.\n"},
      {"ZZ=1;TE=MH;", "UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS"}};
  for (const auto& r : refused) {
    // ERRCODE counts up, so without a reset the second case would end at 2 instead of 1.
    SetUp();
    EXPECT_NE(run(r.text).find(r.line), std::string::npos) << r.text;
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << r.text;
  }
}

TEST_F(SubdifTest, RangeWithTOIsOneUnknownName) {
  // Blanks are removed before parsing and names end only at a comma, hyphen
  // or semicolon: V1 TO V3 reads as the single name V1TOV3.
  const std::string out = run("AN=V1 TO V3,V7;");
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_NE(out.find(" ERROR: A VARIABLE MUST BE A USER-SPECIFIED LABEL"), std::string::npos);
  // V7 is a known name, yet it stays -1 as well: the list is given up at the first unknown name.
  EXPECT_EQ(anchors(10), std::vector<int32_t>(10, -1));
}

TEST_F(SubdifTest, Errors) {
  variables(250);
  const struct {
    const char* text;
    const char* line;
    std::vector<int32_t> set;  // anchors set before the error
  } cases[] = {
      {"AN V1;", R"( ERROR: "=" NOT FOUND AFTER A KEYWORD)", {}},
      {"XX;", R"( ERROR: "=" NOT FOUND AFTER A KEYWORD)", {}},
      {"AN=V4,V2-V201;", " ERROR: MORE THAN 200 CATEGORICAL VARIABLES", {4}},
      {"AN=V5,V201;", " ERROR: MORE THAN 200 CATEGORICAL VARIABLES", {5}},
      {"AN=V5,V190-V210;", " ERROR: MORE THAN 200 CATEGORICAL VARIABLES", {5}},
  };
  for (const auto& c : cases) {
    SetUp();
    // SetUp has put NVAR back to 10. V201 and V210 need labels, or they would be refused as
    // unknown names before the limit of 200 is tested.
    variables(250);
    const std::string out = run(c.text);
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << c.text;
    EXPECT_EQ(out.find("\n *** ERROR IN DIF SECTION\n"), 0u) << c.text << "\n" << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << c.text << "\n" << out;
    // A range that crosses the limit sets nothing: with V4,V2-V201 only entry 4 is set, and V2, V3
    // and V5 to V200 keep -1.
    std::vector<int32_t> want(200, -1);
    for (int32_t v : c.set) want[std::size_t(v - 1)] = v;
    EXPECT_EQ(anchors(200), want) << c.text;
  }
}

TEST_F(SubdifTest, OneGroupGetsTheNoteOnly) {
  GRPCOM.NGRP = 1;
  const std::string out = run("AN=V2;");
  EXPECT_EQ(out, "\n\n DIF ONLY WORKS IN MULTIPLE GROUP MODEL\n");
  // The note does not end the parse: the anchor is still stored, and no error is counted.
  EXPECT_EQ(DIFANC.ANCHOR[1], 2);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(SubdifTest, DiagnosisLines) {
  CTLCOM.print_level = 3;
  GRPCOM.GINDEX = 4;
  GRPCOM.GCODE[0] = 1;
  GRPCOM.GCODE[1] = 2;
  const std::string out = run("AN=V2;");
  // The newline in each text also fixes how many values are listed: two codes for NGRP = 2 and ten
  // anchors for NVAR = 10.
  for (const char* line :
       {"<SUBDIF> GROUP INDEX =  4 GROUPS= 2\n", "<SUBDIF> GROUP CODES =    1   2\n",
        "<SUBDIF> ANCHOR=   -1    2   -1   -1   -1   -1   -1   -1   -1   -1\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Random anchor lists: every run ends, ANCHOR is written only at 1..200.
TEST_F(SubdifTest, RandomListsEnd) {
  std::mt19937 gen(5);
  const char* parts[] = {"V1", "V2", "V199", "V200", "V201", "V250",
                         "-",  ",",  "TO",   "F1",   "=",    "'"};
  std::uniform_int_distribution<std::size_t> part(0, std::size(parts) - 1), len(0, 8);
  for (int round = 0; round < 300; ++round) {
    SetUp();
    variables(250);
    // Odd rounds start with an error already counted. As 2 and 3 share no factor, both TE= and AN=
    // lists meet both starting counts.
    RUNOPT.ERRCODE = round % 2;
    std::string s = round % 3 == 0 ? "TE=" : "AN=";
    for (std::size_t n = len(gen); n > 0; --n) s += parts[part(gen)];
    s.push_back(';');
    // No part holds a semicolon, so the text is one statement whose length includes the final ";".
    const std::vector<int32_t> lens{int32_t(s.size())};
    rt::open_memory(UNIT_LISTING);
    SUBDIF(1, lens, s, lab);
    for (int32_t v = 1; v <= 200; ++v) {
      const int32_t a = DIFANC.ANCHOR[std::size_t(v - 1)];
      ASSERT_TRUE(a == -1 || a == v) << s;
    }
  }
}

}  // namespace
}  // namespace pellam
