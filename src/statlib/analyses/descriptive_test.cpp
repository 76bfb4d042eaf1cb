/*
 * Runs descriptiveOperation from data file to output files, and formatDescriptiveSummary directly
 * on records filled by hand. A test of the first kind writes a .kdf file, captures the console,
 * runs the operation and reads back the listing, log or XML, whose names join the data file's name
 * and the tag: hand.kdf with t1 gives hand_t1.out. The file must be written and the capture
 * started before the call. The two tests on hand.kdf use different tags, which keeps their outputs
 * apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyses.h"
#include "operations.h"
#include "printers.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

// Exactly 24 characters, as many as the mask in the stored listing, so filling in the time shifts
// nothing after it.
std::string fixedClock() { return "Sat Dec 12 23:46:13 2026"; }

TEST(RunDescriptive, HandWrittenListing) {
  bannerClock = fixedClock;
  writeFile("hand.kdf", build(statlibtest::handFixture()));
  std::vector<int32_t> vars = {1, 2, 3};
  testing::internal::CaptureStdout();
  EXPECT_EQ(descriptiveOperation("hand.kdf", "t1", {}, 3, vars), 0);
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string listing = readText("hand_t1.out");
  // The stored listing holds the banner's time masked by 24 "#".
  std::string want = readText(PELLAM_SOURCE_DIR "/tests/data/statlib/hand_descriptive.out");
  // Stops the test if the mask is not at index 15: the replace below works on fixed positions and
  // would overwrite other text, or throw on a text shorter than 15 characters.
  ASSERT_EQ(want.find(std::string(24, '#')), 15u);
  want.replace(15, 24, fixedClock());
  EXPECT_EQ(listing, want);
  EXPECT_NE(console.find("Descriptive Operation Done"), std::string::npos);
  const std::string xml = readText("hand_t1.xml");
  // A variable without a single counted case still gets its Item, with a count of 0.
  EXPECT_NE(xml.find("<Item>\n<ID>    3</ID>\n<Name>a_long_name_x</Name>\n<Cases>    0</Cases>\n"),
            std::string::npos);
  EXPECT_TRUE(xml.ends_with("</DescTbl>\n</RESULT>\n</RESULTS>\n"));
}

TEST(RunDescriptive, VariableOutsideTheFileIsRefusedWithoutOutput) {
  writeFile("hand.kdf", build(statlibtest::handFixture()));
  std::vector<int32_t> vars = {1, 7};
  testing::internal::CaptureStdout();
  EXPECT_EQ(descriptiveOperation("hand.kdf", "t2", {}, 2, vars), 2);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("The Return Value ( 2 ) from Descriptive Operation is undeclared"),
            std::string::npos);
  // The log counts variables from 0 while the list counts from 1, so entry 7 is reported as number
  // 6.
  EXPECT_NE(readText("hand_t2.log").find(" Variable number 6 is out of range.\n"),
            std::string::npos);
  EXPECT_EQ(readText("hand_t2.out"), "");
  // The blank after RESULT matters: without it the search would also match an enclosing RESULTS
  // tag.
  EXPECT_EQ(readText("hand_t2.xml").find("<RESULT "), std::string::npos);
}

TEST(RunDescriptive, HundredsOfLongNamesAndWideNumbersGrowTheListing) {
  DataFile f;
  std::vector<int32_t> vars;
  for (int v = 1; v <= 300; ++v) {
    // Two cases per variable; the 32-character name repeats one letter chosen by v % 26. Variable
    // 300 gives 14, the letter o, which the row check below looks for.
    f.columns.push_back(Variable{std::string(32, char('a' + v % 26)), {1e14, -1e14 * v}});
    vars.push_back(v);
  }
  writeFile("wide.kdf", build(f));
  testing::internal::CaptureStdout();
  EXPECT_EQ(descriptiveOperation("wide.kdf", "t1", {}, 300, vars), 0);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("wide_t1.out");
  // sums of squares of 1e28 and more print in exponent form within their
  // column; the rest of the lines grow with the long names
  EXPECT_GT(listing.size(), 250u * 300u);
  // the NAME column is one wider than the longest name: no name runs into
  // the ID column
  EXPECT_NE(listing.find("   300 " + std::string(32, 'o') + "         2"), std::string::npos);
  // The 23 blanks plus the 10 characters of the padded heading make 33, one more than the
  // 32-character names.
  EXPECT_NE(listing.find("    ID" + std::string(23, ' ') + "      NAME     CASES"),
            std::string::npos);
}

// The figures that are not defined print NA: without a case all but the
// count and the sum; with one case the standard deviation, skewness and
// kurtosis; without variation the skewness and kurtosis.
TEST(FormatDescriptiveSummary, RecordsWithFiguresNotDefined) {
  DescriptiveRecord zeros;
  std::string text = "x";
  const std::string want =
      "\n        CASES:              0\n"
      "         MEAN:             NA         MEDIAN:            NA\n"
      "          SUM:          0.000 FIRST QUARTILE:            NA\n"
      "   SUM OF SQR:             NA THIRD QUARTILE:            NA\n"
      "   STND. DEV.:             NA       SKEWNESS:            NA\n"
      "      MINIMUM:             NA       KURTOSIS:            NA\n"
      "      MAXIMUM:             NA\n"
      "        RANGE:             NA\n";
  // The return value counts only the appended characters; the x already in the text is kept and
  // not counted.
  EXPECT_EQ(formatDescriptiveSummary(zeros, text), int(want.size()));
  EXPECT_EQ(text, "x" + want);
  DescriptiveRecord r;
  // Each figure carries its own index, so a swapped field shows at once: the median prints as
  // 6.250 because it comes from r[6]. Only r[1], the case count, is then overwritten with a whole
  // number.
  for (std::size_t k = 0; k < 14; ++k) r[k] = double(k) + 0.25;
  r[1] = 2;
  text.clear();
  formatDescriptiveSummary(r, text);
  EXPECT_EQ(text,
            "\n        CASES:              2\n"
            "         MEAN:          2.250         MEDIAN:         6.250\n"
            "          SUM:          3.250 FIRST QUARTILE:         7.250\n"
            "   SUM OF SQR:          4.250 THIRD QUARTILE:         8.250\n"
            "   STND. DEV.:          5.250       SKEWNESS:        12.250\n"
            "      MINIMUM:          9.250       KURTOSIS:        13.250\n"
            "      MAXIMUM:         10.250\n"
            "        RANGE:         11.250\n");
  // A count of 1 blanks the standard deviation. Skewness still prints because it hangs on r[4],
  // which is 4.25 here.
  r[1] = 1;
  text.clear();
  formatDescriptiveSummary(r, text);
  EXPECT_NE(text.find("   STND. DEV.:             NA       SKEWNESS:        12.250\n"),
            std::string::npos)
      << text;
  r[1] = 5;
  // A zero sum of squares means no variation: skewness and kurtosis become NA, while five cases
  // keep the standard deviation printed.
  r[4] = 0.0;
  text.clear();
  formatDescriptiveSummary(r, text);
  EXPECT_NE(text.find("   STND. DEV.:          5.250       SKEWNESS:            NA\n"
                      "      MINIMUM:          9.250       KURTOSIS:            NA\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tabulon
