// Tests of the XML result files of ML and MCMC estimates and of the
// stylesheet copy; the files are checked by an XML parser where present.
#include "output/irtxml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/cpxsl.h"
#include "output/irtmcxml2.h"
#include "output/outfile_test_support.h"
#include "output/output_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

namespace fs = std::filesystem;

// Writes small item sets with hand-computable values through IRTXML or IRTMCXML2 and compares the
// document with exact text fragments. The fixture puts the listing on disk, fills the PATTERN
// MATRIX, X, SE and labels, and reads back the XML file that appears beside the listing.
// Expectations are largely occurrence counts, because item estimates are written in two metrics
// and a value may show once or twice. A test adjusts the records after items() and before the
// writer runs. The stylesheet copy is tested separately through CPXSL.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class IrtxmlTest : public OutputTest {
 protected:
  // Parallel to X: a test that adds a free element with put() after items() also appends its
  // standard error here.
  std::vector<double> SE;
  void SetUp() override {
    OutputTest::SetUp();
    // The base fixture opened the listing in memory; it is closed and reopened on disk because the
    // tests look for the XML file and the stylesheet in the listing's folder, out/.
    rt::close(UNIT_LISTING);
    fs::create_directories("out");
    ASSERT_EQ(rt::open(UNIT_LISTING, "out/run.out", rt::Status::Replace), 0);
    RUNOPT.ESTIMATE = 1;
    NTOTAL = 100;
    // A template left in the working folder by an earlier test or case would otherwise be found by
    // the next one.
    fs::remove("xsl.tpl");
  }
  void TearDown() override {
    // A failed replication test can leave the result file open, so it is closed before the base
    // fixture resets its records.
    rt::close(UNIT_XMLRESULT, false);
    OutputTest::TearDown();
  }
  // N 2PL items of one dimension: intercept and slope free, SE 0.1 each.
  void items(int32_t n, int32_t M = 2, int32_t D = 1, int32_t type = 12) {
    // Columns 3 to M+1 take the intercepts and M+3 onward the slopes. With M = 2 and D = 1, item 1
    // gets 0.5 + 0.1 = 0.6 in column 3 and 1.5 in column 5, which is why later cases fix column 5,
    // or column 6 when M = 3.
    layout(M, D, n);
    indx.clear();
    for (int32_t j = 1; j <= n; ++j) {
      item(j, type, M);
      for (int32_t k = 1; k <= M - 1; ++k) put(j, k + 2, 0.5 * k + 0.1 * j);
      for (int32_t d = 1; d <= D; ++d) put(j, M + 2 + d, 1.5);
      label(j, "ITEM" + std::to_string(j));
      indx.push_back(j);
    }
    PARVAL.NFRCE = int32_t(X.size());
    SE.assign(X.size(), 0.1);
  }
  std::string write(double F = 250.0) {
    IRTXML(X, F, SE, indx, labels);
    return file_text("out/run.xml");
  }
};

TEST_F(IrtxmlTest, LinesOfTheDocument) {
  items(10);
  // The difficulty is intercept over slope, so an intercept of 2.25 with the slope 1.5 gives 1.5,
  // a value no other item of this set has.
  X[PATTERN_MATRIX.at(1, 3) - 1] = 1.5 * 1.5;  // item 1: difficulty 1.5
  SE[1] = 999.0;                               // item 1's slope: no standard error
  // Fewer than the 20 elements of X, so the fit lines must follow NFRCE: AIC = 500 + 2 * 10, BIC =
  // 500 + 10 ln 100 = 546.052, and CAIC adds another 10.
  PARVAL.NFRCE = 10;
  const std::string x = write();
  const auto l = file_lines("out/run.xml");
  // Stops the test before the indexed lines below could run past a short file.
  ASSERT_GE(l.size(), 20U);
  EXPECT_EQ(l[0], "<?xml version=\"1.0\" standalone=\"yes\"?>");
  EXPECT_EQ(l[1], "<?xml-stylesheet type=\"text/xsl\"  href=\"orvex.xsl\"?>");
  // The type words are blank-padded, REGULAR to the 8 characters of SIMULATE and MML to the 4 of
  // MCMC.
  EXPECT_EQ(l[3], "  <RESULT RTYPE=\"REGULAR \">");
  EXPECT_EQ(l[4], "  <IRTtable TTYPE=\"MML \">");
  EXPECT_EQ(l[6], "      <NVARS>      10</NVARS>");
  EXPECT_EQ(count(x, "<BETA>    \n            <EST>          1.500</EST>\n"), 2U);  // both metrics
  EXPECT_EQ(count(x, "\n            <STD>999</STD>\n"), 2U);
  // -2 log L 500 with 10 parameters and 100 cases.
  for (const char* line : {"      <N2LOG>        500.000</N2LOG>", "      <AIC>        520.000</AIC>",
                           "      <BIC>        546.052</BIC>", "      <CAIC>        556.052</CAIC>"})
    EXPECT_EQ(count(x, std::string("\n") + line + "\n"), 1U) << line;
  // Ten items, one difficulty each, in two metrics.
  EXPECT_EQ(count(x, "          <BETA>    \n"), 20U);
  EXPECT_EQ(l.back(), "</RESULTS>");
}

TEST_F(IrtxmlTest, ElementsByModel) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::vector<std::pair<std::string, std::size_t>> want;  // text, times
  };
  // The two metrics differ by the factor 1.7. An ML slope of 1 also appears as 1 / 1.7 = 0.588,
  // and the two-dimensional intercept 0.6 as 0.6 / 1.7 = 0.353. An MCMC slope goes the other way:
  // 1.5 also appears as 1.5 * 1.7 = 2.550.
  const Case cases[] = {
      {"3PL among 2PL",
       [this] {
         // One item with a GAMMA value makes the element appear for all three items in both
         // metrics, 6 times; the two items without one account for the 4 missing markers.
         items(3);
         put(2, 1, 0.2);
         SE.push_back(0.05);
       },
       {{"<GAMMA>   ", 6},
        {"<IS3PL>       1</IS3PL>", 1},
        {"<GAMMA>   \n            <EST>        999.000</EST>\n            <STD>999</STD>", 4}}},
      {"rating scale item",
       [this] {
         items(2, 3);
         ITEM_CATEGORY_TABLE.JPTYPE[0] = 3;
         put(1, 3 + 1 + 3, 0.4);  // its location, slot MAXCAT + FACTORS + 4
         SE.push_back(0.05);
       },
       {{"<SVEC>    ", 2 + 2 * 2}, {"<ISSMT>       1</ISSMT>", 1}}},
      {"two dimensions",
       [this] { items(1, 2, 2); },
       {{"<EST>          0.600</EST>", 1}, {"<EST>          0.353</EST>", 1}}},
      {"rotation",
       [this] {
         // One intercept and two slopes in two metrics make the 6 standard errors, all replaced by
         // the marker once a rotation is set.
         items(1, 2, 2);
         FACINF.ROTATION = 1;
       },
       {{"<STD>999</STD>", 6}}},
      {"rotation of one factor is the identity: every SE kept",
       [this] {
         // Two elements in two metrics give the 4 standard errors that must survive.
         items(1);
         FACINF.ROTATION = 1;
       },
       {{"<STD>          0.100</STD>", 4}, {"<STD>999</STD>", 0}}},
      {"slope fixed at 1",
       [this] {
         // Code -1 stands for the value 1.0, so the difficulty is 0.6 / 1 = 0.600 in both metrics.
         items(1);
         fix(1, 5, -1);
       },
       {{"<ALPHA>   \n            <EST>          1.000</EST>", 1},
        {"<ALPHA>   \n            <EST>          0.588</EST>", 1},
        {"<BETA>    \n            <EST>          0.600</EST>", 2}}},
      {"MCMC estimates",
       [this] {
         items(1);
         RUNOPT.ESTIMATE = 3;
       },
       {{"<MODELFIT>", 0},
        {"<IRTtable TTYPE=\"MCMC\">", 1},
        {"<ALPHA>   \n            <EST>          2.550</EST>", 1},
        {"<ALPHA>   \n            <EST>          1.500</EST>", 1}}},
      {"partial credit, slope not free",
       [this] {
         // The intercepts are 0.6 and 1.1. With a slope of 1 the two BETA values are the first
         // intercept and the step to the second, 1.1 - 0.6 = 0.5.
         items(1, 3, 1, 2);
         fix(1, 6, -1);
       },
       {{"<BETA>    \n            <EST>          0.600</EST>", 2},
        {"<BETA>    \n            <EST>          0.500</EST>", 2}}},
      {"slope fixed at 0",
       [this] {
         // Without a slope to divide by there is no difficulty, so value and standard error both
         // carry the marker.
         items(1);
         fix(1, 5, 0);
       },
       {{"<BETA>    \n            <EST>        999.000</EST>\n            <STD>999</STD>", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case fresh records inside a single test. The framework's own SetUp precedes the
    // first pass and its TearDown follows the last, so the calls stay paired.
    TearDown();
    SetUp();
    c.set();
    // Repeated here because a case may have added an element to X after items() set the count.
    PARVAL.NFRCE = int32_t(X.size());
    const std::string x = write();
    for (const auto& [text, times] : c.want) EXPECT_EQ(count(x, text), times) << text << "\n" << x;
  }
}

TEST_F(IrtxmlTest, ReplicationsShareOneResult) {
  items(2);
  SIMOPT.SIMPRES = 1;
  SIMOPT.REPLICATION = 1;
  SIMOPT.REPNO = 1;
  std::string x = write();
  EXPECT_EQ(count(x, "  <RESULT RTYPE=\"SIMULATE\">"), 1U);
  EXPECT_EQ(count(x, "</RESULTS>"), 1U);
  EXPECT_FALSE(rt::is_open(UNIT_XMLRESULT));
  SIMOPT.REPLICATION = 3;
  for (int32_t r = 1; r <= 3; ++r) {
    SIMOPT.REPNO = r;
    // Called directly instead of through write(), which would read the file back while it is still
    // open between replications.
    IRTXML(X, 250.0, SE, indx, labels);
    EXPECT_EQ(rt::is_open(UNIT_XMLRESULT), r < 3);
  }
  x = file_text("out/run.xml");
  // The blank after the name keeps the root element RESULTS out of the count. A count of 1 also
  // shows that the earlier single-replication document was replaced, not extended.
  EXPECT_EQ(count(x, "<RESULT "), 1U);
  EXPECT_EQ(count(x, "<IRTtable "), 3U);
  EXPECT_EQ(count(x, "</RESULTS>"), 1U);
}

// Labels of any bytes give well-formed XML, and the parser reads them back.
TEST_F(IrtxmlTest, ParsersReadTheFile) {
  items(3);
  label(1, "A&B <c> \"d\" 'e'");
  // A control character, a byte that never occurs in UTF-8 and a lead byte without its
  // continuation: each must come back as one U+FFFD, making 3 + 3 * 3 + 2 = 14 bytes.
  label(2, std::string("bad\x01\xff\xc3(x"));
  { std::ifstream tpl(std::string(PELLAM_SOURCE_DIR) + "/share/xsl.tpl"); std::ofstream("xsl.tpl") << tpl.rdbuf(); }
  write();
  EXPECT_TRUE(fs::exists("out/orvex.xsl"));
  EXPECT_EQ(file_text("out/orvex.xsl").substr(0, 21), "<?xml version=\"1.0\"?>");
  // The skip returns from the test here, so the checks of the stylesheet copy above still count on
  // a machine without the parser.
  if (!have_program("xmllint")) GTEST_SKIP() << "xmllint not found: the XML file is not parsed";
  ASSERT_EQ(std::system("xmllint --noout out/run.xml"), 0);
  ASSERT_EQ(std::system("xmllint --xpath 'string(//ITEM[1]/ITEMNAME)' out/run.xml > name.txt"), 0);
  // The text has 15 characters; the other 17 are the blanks of the 32-character label, which the
  // file keeps.
  EXPECT_EQ(file_text("name.txt").substr(0, 32), "A&B <c> \"d\" 'e'" + std::string(32 - 15, ' '));
  ASSERT_EQ(std::system("xmllint --xpath 'string(//ITEM[2]/ITEMNAME)' out/run.xml > name.txt"), 0);
  EXPECT_EQ(file_text("name.txt").substr(0, 14), "bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD(x");
  if (!have_program("xsltproc")) GTEST_SKIP() << "xsltproc not found: the stylesheet is not run";
  ASSERT_EQ(std::system("xsltproc xsl.tpl out/run.xml > out.html"), 0);
  const std::string html = file_text("out.html");
  // The parser undoes the escaping of the XML file and the HTML output applies its own, so a label
  // escaped twice would not match.
  EXPECT_NE(html.find("A&amp;B &lt;c&gt;"), std::string::npos);
  EXPECT_NE(html.find("ITEM3"), std::string::npos);
}

TEST_F(IrtxmlTest, McmcResult) {
  items(2);
  put(1, 1, 0.2);
  MCMCST.items = 2;
  // Differs from the fixture's NTOTAL of 100, so the CASES line shows which of the two counts was
  // used.
  MCMCST.cases = 50;
  MCMCST.factors = 1;
  MCMCST.parameter_type = 3;
  std::vector<double> mc(X.size(), 0.01);
  SE.assign(X.size(), 999.0);
  IRTMCXML2(X, SE, mc, indx, labels, 1);
  const std::string x = file_text("out/run.xml");
  EXPECT_EQ(count(x, "  <IRTtable TTYPE=\"MCMC\">"), 1U);
  EXPECT_EQ(count(x, "          <BETA BID=\" 1\">\n"), 4U);
  EXPECT_EQ(count(x, "          <GAMMA GID=\" 1\">\n"), 4U);
  // Two items with three elements each in two metrics, including the GAMMA of item 2, which has no
  // such parameter. Here the marker fills the numeric field instead of the bare 999 that IRTXML
  // writes.
  EXPECT_EQ(count(x, "            <STD>        999.000</STD>\n"), 12U);
  EXPECT_EQ(count(x, "          </BETA>\n"), 4U);
  // One dimension: the difficulty in both metrics, 0.6 / 1.5.
  EXPECT_EQ(count(x, "<EST>          0.400</EST>"), 2U);
  EXPECT_EQ(count(x, "<CASES>      50</CASES>"), 1U);
  if (have_program("xmllint")) {
    EXPECT_EQ(std::system("xmllint --noout out/run.xml"), 0);
  }
}

TEST_F(IrtxmlTest, StylesheetCopy) {
  EXPECT_EQ(stylesheet_name("out/run.out"), "out/orvex.xsl");
  // Both slash and backslash separate folders, and the last of either kind decides where the name
  // starts.
  EXPECT_EQ(stylesheet_name("a\\b/c\\run.out"), "a\\b/c\\orvex.xsl");
  EXPECT_EQ(stylesheet_name("run.out"), "orvex.xsl");
  // No template: the window line, an existing stylesheet unchanged.
  { std::ofstream("out/orvex.xsl") << "old\n"; }
  testing::internal::CaptureStdout();
  CPXSL();
  // Opening a folder as a stream can succeed on some platforms, so this case must be reported like
  // a missing template.
  fs::create_directories("xsl.tpl");  // a folder
  CPXSL();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "CAN'T OPEN XSL TEMPLATE\nCAN'T OPEN XSL TEMPLATE\n");
  EXPECT_EQ(file_text("out/orvex.xsl"), "old\n");
  fs::remove("xsl.tpl");
  { std::ofstream("xsl.tpl"); }
  CPXSL();
  // An empty template is still a template: it replaces the old stylesheet with an empty one.
  EXPECT_EQ(file_text("out/orvex.xsl"), "");
  const std::string wide = "  <x>" + std::string(300, 'w') + "</x>";
  { std::ofstream("xsl.tpl") << "  lead and trail   \n" << "    \n" << wide << "\r\n"; }
  CPXSL();
  // Trailing blanks and the carriage return go, leading blanks stay, a blank line becomes empty,
  // and the line of 309 characters is not cut.
  EXPECT_EQ(file_text("out/orvex.xsl"), "  lead and trail\n\n" + wide + "\n");
}

}  // namespace
}  // namespace pellam::test
