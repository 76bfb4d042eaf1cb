#include "analyses/frequency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analyses.h"
#include "frequency_fixture.h"
#include "operations.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RunFrequency, HandWrittenListing) {
  writeFile("freqhand.kdf", build(statlibtest::frequencyHandFixture()));
  std::vector<int32_t> vars = {1, 2, 3};
  // A selection leaves the tables as they are: they count every case.
  const int32_t flags[] = {1, 0, 0, 1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(frequencyOperation("freqhand.kdf", "t1", {4, flags}, 3, vars, 0), 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(readText("freqhand_t1.out"),
            readText(PELLAM_SOURCE_DIR "/tests/data/statlib/hand_frequency.out"));
  EXPECT_NE(console.find("Descriptive Operation Done"), std::string::npos);
  const std::string log = readText("freqhand_t1.log");
  EXPECT_NE(log.find("FREQUENCY TABLES DONE !\nFrquency Analysis Done!\n"), std::string::npos);
  const std::string xml = readText("freqhand_t1.xml");
  EXPECT_NE(xml.find("<Analysis>Frequency</Analysis>\n<DataInf>\n<nVar>3</nVar>\n"
                     "<FileName>\"freqhand.kdf\"</FileName>\n<ISDESC>0</ISDESC>\n</DataInf>\n"
                     "<Item>\n<ID>1</ID>\n<Name>grade</Name>\n<CAT>\n<CatName>       0</CatName>\n"
                     "<CatVAL>   0.00</CatVAL>\n<OutOfRange> &lt;</OutOfRange>\n"),
            std::string::npos);
  EXPECT_EQ(occurrences(xml, "<CAT>"), 12u);
  EXPECT_EQ(occurrences(xml, "<Cases>"), 0u);
  EXPECT_TRUE(xml.ends_with("<IsOOR>0</IsOOR>\n</Item>\n</RESULT>\n</RESULTS>\n"));
}

// A mark needs a range: codes left at 0 (R's mtcars as a data file writer
// leaves them, cyl 4, 6, 8), or a missing code 2 not above code 3, give no
// row a mark and no legend; a range marks only the values outside it. Codes
// 2 and 3 give a range only while the kind leaves them free (0 or 1): the
// discrete missing codes of kinds 2 and 3 and the missing range of kinds 4
// and 5 are no range of valid values, and mark nothing.
TEST(RunFrequency, MarksOnlyOutsideAGivenRange) {
  struct Case {
    const char* name;
    double code2, code3;
    const char* marks;  // per value 4, 6, 8: ' ', '<' or '>'
    double kind = 0, code1 = 0;
  };
  const Case cases[] = {
      {"codes 0", 0, 0, "   "},
      {"code 2 below code 3", 5, 7, "   "},
      {"range 5 to 7", 7, 5, "< >"},
      {"range 4 to 8", 8, 4, "   "},
      {"above 4 to 6", 6, 4, "  >"},
      {"kind 1, code 9 and the range 5 to 7", 7, 5, "< >", 1, 9},
      {"kind 2, codes 2 and 7", 7, 0, "   ", 2, 2},
      {"kind 3, codes 2, 7 and 5", 7, 5, "   ", 3, 2},
      {"kind 4, 9 to 10 missing", 10, 9, "   ", 4},
      {"kind 5, 1 and 9 to 10 missing", 10, 9, "   ", 5, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFile f;
    Variable cyl{"cyl", {6, 6, 4, 6, 8, 6, 8, 4, 4, 8}};
    cyl.code2 = c.code2;
    cyl.code3 = c.code3;
    cyl.code1 = c.code1;
    cyl.kind = c.kind;
    f.columns.push_back(cyl);
    writeFile("marks.kdf", build(f));
    std::vector<int32_t> vars = {1};
    const std::string tag = "m" + std::to_string(++n);
    testing::internal::CaptureStdout();
    EXPECT_EQ(frequencyOperation("marks.kdf", tag.c_str(), {}, 1, vars, 0), 0);
    testing::internal::GetCapturedStdout();
    const std::string listing = readText("marks_" + tag + ".out");
    const std::string xml = readText("marks_" + tag + ".xml");
    const char* values[] = {"   4.00", "   6.00", "   8.00"};
    bool any = false;
    for (int k = 0; k < 3; ++k) {
      const std::string mark = c.marks[k] == ' ' ? "  " : std::string(" ") + c.marks[k];
      EXPECT_NE(listing.find(std::string(values[k]) + mark + "        "), std::string::npos)
          << values[k] << "\n" << listing;
      any = any || c.marks[k] != ' ';
    }
    EXPECT_EQ(listing.find("Values above the maximum") != std::string::npos, any) << listing;
    EXPECT_EQ(xml.find(any ? "<IsOOR>1</IsOOR>" : "<IsOOR>0</IsOOR>") != std::string::npos, true);
  }
}

// Each value's row tells it from the others and holds it: two decimals where
// they hold the value, more digits where they would not (0.001 and 0.004 are
// not both "0.00", 5 and 5.000001 not both "5", 7 + 1e-12 not "7.00", 1/3 in
// the digits that read back as it); a
// declared missing code without a label keeps its code. The XML holds the
// listing's texts.
TEST(RunFrequency, ValuesKeepTheirDigitsAndMissingCodesTheirCode) {
  DataFile f;
  Variable x{"x", {0.001, 0.004, 0.004, 2.5, 9, 9, 5, 5.000001, 1.0 / 3, 7, 7 + 1e-12}};
  x.kind = 1;
  x.code1 = 9;
  f.columns.push_back(x);
  writeFile("digits.kdf", build(f));
  std::vector<int32_t> vars = {1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(frequencyOperation("digits.kdf", "d", {}, 1, vars, 0), 0);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("digits_d.out");
  const char* rows[] = {
      "\n         0.001              1       9.09           9.09\n",
      "\n         0.004              2      18.18          27.27\n",
      "\n       0.3333333333333333              1       9.09          36.36\n",
      "\n          2.50              1       9.09          45.45\n",
      "\n          5.00              1       9.09          54.55\n",
      "\n       5.000001              1       9.09          63.64\n",
      "\n          7.00              1       9.09          72.73\n",
      "\n       7.000000000001              1       9.09          81.82\n",
      "\n     9 VARMISS              2      18.18         100.00\n",
  };
  for (const char* row : rows) EXPECT_NE(listing.find(row), std::string::npos) << row << listing;
  const std::string xml = readText("digits_d.xml");
  for (const char* value : {"  0.001", "  0.004", "0.3333333333333333", "   2.50", "   5.00",
                            "5.000001", "   7.00", "7.000000000001"})
    EXPECT_NE(xml.find(std::string("<CatVAL>") + value + "</CatVAL>"), std::string::npos)
        << value << xml;
}

TEST(RunFrequency, SummariesWithOptionOne) {
  writeFile("freqhand.kdf", build(statlibtest::frequencyHandFixture()));
  std::vector<int32_t> vars = {1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(frequencyOperation("freqhand.kdf", "t2", {}, 1, vars, 1), 0);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("freqhand_t2.out");
  // grade without its code 9 and the marker: 2, 1, 0, 7, 2, 2
  const std::size_t summary = listing.find(
      "\n        CASES:              6\n"
      "         MEAN:          2.333");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LT(listing.find(" *   grade    *"), summary);
  EXPECT_GT(listing.find("       CATEGORY"), summary);
  const std::string xml = readText("freqhand_t2.xml");
  EXPECT_NE(xml.find("<ISDESC>1</ISDESC>"), std::string::npos);
  EXPECT_NE(xml.find("<Name>grade</Name>\n<Cases>    6</Cases>\n<Mean>          2.333</Mean>"),
            std::string::npos);
  EXPECT_LT(xml.find("<Kurtosis>"), xml.find("<CAT>"));
}

TEST(RunFrequency, ColumnThatCannotBeReadStopsTheRun) {
  DataFile f = statlibtest::frequencyHandFixture();
  f.columns[1].bytesPerValue = 4;  // not a column of doubles
  f.columns[1].values.resize(4);
  writeFile("freqbad.kdf", build(f));
  std::vector<int32_t> vars = {1, 2};
  for (int option : {0, 1}) {
    const std::string tag = "t" + std::to_string(option);
    testing::internal::CaptureStdout();
    EXPECT_EQ(frequencyOperation("freqbad.kdf", tag.c_str(), {}, 2, vars, option), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readText("freqbad_" + tag + ".out"), "");
    EXPECT_NE(readText("freqbad_" + tag + ".log").find(" can't read data!\n"), std::string::npos);
    // Without a listing the XML file holds no result either, and stays
    // well formed.
    EXPECT_TRUE(readText("freqbad_" + tag + ".xml").ends_with("<RESULTS>\n</RESULTS>\n"));
  }
}

TEST(RunFrequency, ManyDistinctValuesGrowTheListingAndTextIsLeftOut) {
  DataFile f;
  Variable many{"many", {}};
  Variable text{"word", {}};
  text.alphanumeric = 1;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 3000; ++i) {
    many.values.push_back(3000 - i);
    // texts as their 8 bytes, with NaNs and huge numbers among them
    double x = i % 3 == 0 ? nan : 0.0;
    if (i % 3 == 1) std::memcpy(&x, "Anna\0\0\0\0", 8);
    if (i % 3 == 2) x = -1.5e300;
    text.values.push_back(x);
  }
  f.columns = {many, text};
  writeFile("many.kdf", build(f));
  std::vector<int32_t> vars = {1, 2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(frequencyOperation("many.kdf", "t1", {}, 2, vars, 1), 0);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("many_t1.out");
  EXPECT_GT(listing.size(), 3000u * 55u);
  EXPECT_NE(listing.find("       3000.00              1       0.03         100.00\n"),
            std::string::npos);
  EXPECT_NE(listing.find("        TOTAL COUNTS     3000     TOTAL PERCENT  100.00\n"),
            std::string::npos);
  // the text column is no number: left out, with its line in the log
  EXPECT_EQ(listing.find("word"), std::string::npos);
  EXPECT_EQ(listing.find("            NA              1       0.03"), std::string::npos);
  EXPECT_NE(readText("many_t1.log").find(" one Selected variable is alphanumeric.\n"),
            std::string::npos);
}

TEST(PrintFrequencyTable, LengthAndNoRows) {
  std::string text = "x";
  const int n = printFrequencyTable({}, nullptr, 0, 0, {}, text, 0, 0, 0, 0);
  EXPECT_EQ(text,
            "x\n       CATEGORY                     P  E  R  C  E  N  T\n"
            "         VALUE          COUNT       CELL     CUMULATIVE\n" +
                std::string(55, '_') + "\n" + std::string(55, '_') +
                "\n        TOTAL COUNTS        0     TOTAL PERCENT      NA\n");
  EXPECT_EQ(n, int(text.size()) - 1);
}

}  // namespace
}  // namespace tabulon
