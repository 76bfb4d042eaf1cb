#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses.h"
#include "analyses/crosstab.h"
#include "operations.h"
#include "printers.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::Label;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

std::string fixedClock() { return "Sat Dec 12 23:46:13 2026"; }

// A file of the given columns; the run's console is swallowed.
int crosstab(const std::string& name, const std::vector<Variable>& columns,
             std::vector<int32_t> vars, int flags, std::vector<Label>* labels = nullptr) {
  DataFile f;
  f.columns = columns;
  if (labels) f.labels = *labels;
  writeFile(name + ".kdf", build(f));
  testing::internal::CaptureStdout();
  const int status = vars.size() == 2
                         ? crosstabTwoOperation((name + ".kdf").c_str(), "t", {}, vars, flags)
                         : crosstabThreeOperation((name + ".kdf").c_str(), "t", {}, vars, flags);
  testing::internal::GetCapturedStdout();
  return status;
}

// n copies of each value in turn.
std::vector<double> repeated(std::initializer_list<std::pair<double, int>> runs) {
  std::vector<double> v;
  for (const auto& [value, n] : runs) v.insert(v.end(), std::size_t(n), value);
  return v;
}

TEST(RunCrosstabTwo, TwoByTwoOfTenTwentyThirtyForty) {
  const std::vector<Variable> columns = {
      {"r", repeated({{1, 30}, {2, 70}})},
      {"c", repeated({{1, 10}, {2, 20}, {1, 30}, {2, 40}})}};
  ASSERT_EQ(crosstab("t22", columns, {1, 2}, 0x1000), 0);
  const ChiSquareFigures& s = crosstabFigures;
  EXPECT_EQ(s.minimum, 12.0);
  EXPECT_EQ(s.df, 1);
  const double E[] = {12, 18, 28, 42}, O[] = {10, 20, 30, 40};
  double X2 = 0, G2 = 0;
  for (int k = 0; k < 4; ++k) {
    X2 += (O[k] - E[k]) * (O[k] - E[k]) / E[k];
    G2 += 2 * O[k] * std::log(O[k] / E[k]);
  }
  EXPECT_NEAR(s.pearson, X2, 1e-13);
  EXPECT_NEAR(s.likelihood, G2, 1e-13);
  const std::string listing = readText("t22_t.out");
  for (const char* line : {"\nMINIMUM ESTIMATED EXPECTED VALUE IS    12.000 IN (  1,  1)\n",
                           "Pearson               0.794           1      0.373\n",
                           "Likelihood            0.804           1      0.370\n",
                           "|         EXPECTED|      12.00|      18.00|           |\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
  const std::string xml = readText("t22_t.xml");
  // the expected counts of the listing's EXPECTED lines only: no totals
  EXPECT_NE(xml.find("<Tab2ExpectTbl>\n<line>\n<cell>    12.00</cell><cell>    18.00</cell>"
                     "\n</line>\n<line>\n<cell>    28.00</cell><cell>    42.00</cell>\n</line>\n"
                     "</Tab2ExpectTbl>\n"),
            std::string::npos);
  EXPECT_NE(xml.find("<Display>\n<Totcent>0</Totcent><Rowcent>0</Rowcent><Colcent>0</Colcent>"
                     "<Expected>1</Expected></Display>\n"),
            std::string::npos);
}

// The listings of a 2 x 3 two-way table (a labelled row variable, a column
// variable with one labelled category, a case missing in the column
// variable, equal smallest expected counts) with every line asked for, and
// of a 2 x 2 x 2 three-way table whose second layer lacks the second row,
// with cell and row percentages and expected counts. The two-way banner's
// time is masked in the stored listing.
TEST(CrosstabListings, HandWrittenTwoAndThreeWayTables) {
  bannerClock = fixedClock;
  Label sex, grp;
  sex.variable = "sex";
  sex.pairs = {{"male", "1"}, {"female", "2"}};
  grp.variable = "grp";
  grp.pairs = {{"mid", "2"}};
  std::vector<Label> labels = {sex, grp};
  const std::vector<Variable> two = {{"sex", {1, 1, 1, 2, 2, 2, 2, 2, 2, 1}},
                                     {"grp", {1, 1, 2, 1, 2, 2, 3.5, 3.5, 3.5, 1e35}}};
  ASSERT_EQ(crosstab("hand2", two, {1, 2}, 0x1111, &labels), 0);
  std::string want = readText(PELLAM_SOURCE_DIR "/tests/data/statlib/crosstab_two_hand.out");
  ASSERT_EQ(want.find(std::string(24, '#')), 15u);
  want.replace(15, 24, fixedClock());
  EXPECT_EQ(readText("hand2_t.out"), want);

  const std::vector<Variable> three = {{"a", {1, 1, 1, 2, 2, 2, 1, 1, 1}},
                                       {"b", {1, 1, 2, 1, 2, 2, 1, 2, 2}},
                                       {"c", {1, 1, 1, 1, 1, 1, 2, 2, 2}}};
  ASSERT_EQ(crosstab("hand3", three, {1, 2, 3}, 0x1011), 0);
  EXPECT_EQ(readText("hand3_t.out"),
            readText(PELLAM_SOURCE_DIR "/tests/data/statlib/crosstab_three_hand.out"));
  EXPECT_EQ(crosstabFigures.df, 4);
  // Its XML result, by hand: per layer the counts with their totals, the
  // layer's expected counts and its test (the second layer's one row with
  // cases: no degree of freedom), then the test of mutual independence.
  const auto chi2 = [](const char* pearson, const char* likelihood) {
    return std::string("<Chi2Tbl>\n<line>\n<name>Pearson</name>") + pearson +
           "\n</line>\n<line>\n<name>Likelihood</name>" + likelihood + "\n</line>\n</Chi2Tbl>\n";
  };
  const std::string code1 = "<catname>        1</catname>\n",
                    code2 = "<catname>        2</catname>\n";
  const auto cells = [](std::initializer_list<const char*> rows) {
    std::string text;
    for (const char* row : rows) text += std::string("<line>\n") + row + "\n</line>\n";
    return text;
  };
  EXPECT_EQ(
      readText("hand3_t.xml"),
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"orvex.xsl\"?>\n<RESULTS>\n"
      "<RESULT RTYPE=\"GENSTAT\">\n<Analysis>CrossTab3</Analysis>\n<DataInf>\n<nVar>3</nVar>\n"
      "<nCase>9</nCase>\n<FileName>\"hand3.kdf\"</FileName>\n</DataInf>\n<VarName>\n"
      "<namey>        b</namey>\n<namex>        a</namex>\n<namez>        c</namez>\n</VarName>\n"
      "<YcatName>\n" + code1 + code2 + "</YcatName>\n<XcatName>\n" + code1 + code2 +
      "</XcatName>\n<ZcatName>\n" + code1 + code2 + "</ZcatName>\n"
      "<Display>\n<Totcent>1</Totcent><Rowcent>1</Rowcent><Colcent>0</Colcent>"
      "<Expected>1</Expected></Display>\n"
      "<Layer>\n" + code1 + "<Tab3CellTbl>\n" +
      cells({"<cell>        2</cell><cell>        1</cell><cell>        3</cell>",
             "<cell>        1</cell><cell>        2</cell><cell>        3</cell>",
             "<cell>        3</cell><cell>        3</cell><cell>        6</cell>"}) +
      "</Tab3CellTbl>\n<Tab3ExpectTbl>\n" +
      cells({"<cell>     1.50</cell><cell>     1.50</cell>",
             "<cell>     1.50</cell><cell>     1.50</cell>"}) +
      "</Tab3ExpectTbl>\n<text>MINIMUM ESTIMATED EXPECTED VALUE IS     1.500 IN (  1,  1)</text>\n" +
      chi2("<ChiSqre>     0.667</ChiSqre><df>     1</df><pValue>     0.414</pValue>",
           "<ChiSqre>     0.680</ChiSqre><df>     1</df><pValue>     0.410</pValue>") +
      "</Layer>\n<Layer>\n" + code2 + "<Tab3CellTbl>\n" +
      cells({"<cell>        1</cell><cell>        2</cell><cell>        3</cell>",
             "<cell>        0</cell><cell>        0</cell><cell>        0</cell>",
             "<cell>        1</cell><cell>        2</cell><cell>        3</cell>"}) +
      "</Tab3CellTbl>\n<Tab3ExpectTbl>\n" +
      cells({"<cell>     1.00</cell><cell>     2.00</cell>",
             "<cell>     0.00</cell><cell>     0.00</cell>"}) +
      "</Tab3ExpectTbl>\n<text>MINIMUM ESTIMATED EXPECTED VALUE IS     1.000 IN (  1,  1)</text>\n" +
      chi2("<ChiSqre>        NA</ChiSqre><df>     0</df><pValue>        NA</pValue>",
           "<ChiSqre>        NA</ChiSqre><df>     0</df><pValue>        NA</pValue>") +
      "</Layer>\n<MutualInd>\n"
      "<text>MINIMUM ESTIMATED EXPECTED VALUE IS     0.444 IN (  2,  1) of subtable  2</text>\n" +
      chi2("<ChiSqre>     3.150</ChiSqre><df>     4</df><pValue>     0.533</pValue>",
           "<ChiSqre>     4.048</ChiSqre><df>     4</df><pValue>     0.400</pValue>") +
      "</MutualInd>\n</RESULT>\n</RESULTS>\n");
}

// Each layer of a three-way table gets the two-way test of its own cases,
// and the test of mutual independence follows under its own title: R's
// mtcars, vs by am for each value of cyl, against chisq.test and loglin
// (tests/gen/statlib_crosstab_layers_ref.R). Under mutual independence alone
// (the one test before) Pearson's X2 was 43.083 with 7 df.
TEST(CrosstabFigures, TestPerLayerAsRThenMutualIndependence) {
  const std::vector<Variable> cars = {
      {"vs", {0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}},
      {"am", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}},
      {"cyl", {6, 6, 4, 6, 8, 6, 8, 4, 4, 6, 6, 8, 8, 8, 8, 8, 8, 4, 4, 4, 4, 8, 8, 8, 8, 4, 4, 4, 8, 6, 8, 4}}};
  ASSERT_EQ(crosstab("layers", cars, {1, 2, 3}, 0x1000), 0);
  const std::string listing = readText("layers_t.out");
  struct Layer {
    const char* title;
    double X2;
    long df;
    double p, G2, pG2, minimum;
  };
  const Layer layers[] = {
      {"\nTEST OF INDEPENDENCE WHERE cyl = 4\n", 0.412500, 1, 0.520703, 0.673672, 0.411774, 0.272727},
      {"\nTEST OF INDEPENDENCE WHERE cyl = 6\n", 7.000000, 1, 0.008151, 9.560713, 0.001988, 1.285714},
      // one row: no test (R's chisq.test refuses it), NA
      {"\nTEST OF INDEPENDENCE WHERE cyl = 8\n", NAN, 0, NAN, NAN, NAN, 2.000000},
      {"\nMUTUAL INDEPENDENCE OF vs, am AND cyl\n", 43.083266, 7, 0.0, 47.126592, 0.0, -1},
  };
  std::size_t from = 0;
  for (const Layer& l : layers) {
    SCOPED_TRACE(l.title);
    const std::size_t at = listing.find(l.title, from);
    ASSERT_NE(at, std::string::npos) << listing;
    from = at + 1;
    const auto value = [&](const char* label, int field) {
      const std::size_t line = listing.find(label, at);
      EXPECT_NE(line, std::string::npos) << label;
      std::istringstream in(listing.substr(line + std::strlen(label), 80));
      double v = 0.0;
      for (int k = 0; k <= field; ++k) in >> v;
      return v;
    };
    if (std::isnan(l.X2)) {
      EXPECT_NE(listing.find("\nPearson                  NA           0         NA\n", at),
                std::string::npos);
      EXPECT_NE(listing.find("\nLikelihood               NA           0         NA\n", at),
                std::string::npos);
      EXPECT_NEAR(value("MINIMUM ESTIMATED EXPECTED VALUE IS", 0), l.minimum, 5e-4);
      continue;
    }
    // to the printed 3 decimals
    EXPECT_NEAR(value("\nPearson ", 0), l.X2, 5.01e-4);
    EXPECT_EQ(value("\nPearson ", 1), double(l.df));
    EXPECT_NEAR(value("\nPearson ", 2), l.p, 5.01e-4);
    EXPECT_NEAR(value("\nLikelihood ", 0), l.G2, 5.01e-4);
    EXPECT_NEAR(value("\nLikelihood ", 2), l.pG2, 5.01e-4);
    if (l.minimum >= 0) {
      EXPECT_NEAR(value("MINIMUM ESTIMATED EXPECTED VALUE IS", 0), l.minimum, 5e-4);
    }
  }
  // the EXPECTED lines are those of the layer's own table: cyl 4, vs 0
  EXPECT_NE(listing.find("|           EXPECTED|     0.27|     0.73|         |\n"),
            std::string::npos)
      << listing;
}

TEST(CrosstabListings, ColumnBlocksOfFivePositions) {
  // Five column categories: a second block of the TOTAL column alone.
  std::vector<double> five, twelve, rows;
  for (int k = 0; k < 24; ++k) {
    five.push_back(k % 5);
    twelve.push_back(k % 12 + 1);
    rows.push_back(k % 2);
  }
  ASSERT_EQ(crosstab("five", {{"r", rows}, {"col", five}}, {1, 2}, 0), 0);
  const std::string listing = readText("five_t.out");
  EXPECT_NE(listing.find("|_________________|___________|___________|___________|___________|"
                         "___________|\n|r               0|          3|          2|          3|"
                         "          2|          2|\n|                1|          2|          3|"
                         "          2|          3|          2|\n|TOTAL            |"),
            std::string::npos)
      << listing;  // flags 0: count lines only, no separators
  EXPECT_NE(listing.find("|_________________|___________|___________|___________|___________|"
                         "___________|\n_______________________________\n"
                         "|                 |        col|\n"
                         "|                 |___________|\n"
                         "|                 |      TOTAL|\n"
                         "|_________________|___________|\n"
                         "|r               0|         12|\n"),
            std::string::npos)
      << listing;
  // Twelve: blocks of the positions 0-4, 5-9 and 10-12.
  ASSERT_EQ(crosstab("twelve", {{"r", rows}, {"col", twelve}}, {1, 2}, 0), 0);
  const std::string blocks = readText("twelve_t.out");
  for (const char* line : {"|                 |          1|          2|          3|          4|"
                           "          5|\n",
                           "|                 |          6|          7|          8|          9|"
                           "         10|\n",
                           "|                 |         11|         12|      TOTAL|\n"})
    EXPECT_NE(blocks.find(line), std::string::npos) << line << blocks;
  // The XML keeps all five tables and the Display line with flags 0.
  const std::string xml = readText("twelve_t.xml");
  for (const char* tag : {"<Tab2CellTbl>", "<Tab2TotcentTbl>", "<Tab2RowcentTbl>",
                          "<Tab2ColcentTbl>", "<Tab2ExpectTbl>",
                          "<Totcent>0</Totcent><Rowcent>0</Rowcent><Colcent>0</Colcent>"
                          "<Expected>0</Expected>"})
    EXPECT_NE(xml.find(tag), std::string::npos) << tag;
}

TEST(CrosstabFigures, LayersDegreesOfFreedomAndEmptyTables) {
  const std::vector<double> a = {1, 2, 2, 1, 3, 3, 2, 1, 1, 2, 3, 1};
  const std::vector<double> b = {1, 1, 2, 2, 1, 2, 2, 1, 2, 1, 1, 1};
  // A layer variable of one category gives the two-way figures.
  ASSERT_EQ(crosstab("layer1", {{"a", a}, {"b", b}}, {1, 2}, 0), 0);
  const ChiSquareFigures two = crosstabFigures;
  ASSERT_EQ(crosstab("layer1", {{"a", a}, {"b", b}, {"c", std::vector<double>(12, 4.0)}},
                     {1, 2, 3}, 0),
            0);
  const ChiSquareFigures three = crosstabFigures;
  EXPECT_EQ(three.df, two.df);
  EXPECT_NEAR(three.pearson, two.pearson, 1e-12);
  EXPECT_NEAR(three.likelihood, two.likelihood, 1e-12);
  EXPECT_NEAR(three.minimum, two.minimum, 1e-12);
  EXPECT_EQ(three.minimumRow, two.minimumRow);
  EXPECT_EQ(three.minimumColumn, two.minimumColumn);

  // df 0: nothing to test (R's chisq.test refuses a table of one row), the
  // statistics and their p not defined.
  ASSERT_EQ(crosstab("df0", {{"a", std::vector<double>(5, 1.0)}, {"b", {1, 2, 3, 4, 5}}}, {1, 2},
                     0),
            0);
  EXPECT_NE(readText("df0_t.out").find("Pearson                  NA           0         NA\n"),
            std::string::npos);
  EXPECT_NE(readText("df0_t.xml").find(
                "<ChiSqre>        NA</ChiSqre><df>     0</df><pValue>        NA</pValue>"),
            std::string::npos);
  ASSERT_EQ(crosstab("df0three",
                     {{"a", std::vector<double>(5, 1.0)}, {"b", {1, 2, 3, 4, 5}},
                      {"c", std::vector<double>(5, 2.0)}},
                     {1, 2, 3}, 0),
            0);
  EXPECT_EQ(crosstabFigures.df, 0);
  EXPECT_TRUE(std::isnan(crosstabFigures.pearsonP));

  // Not-a-number and infinite values are missing: their cases are left out.
  ASSERT_EQ(crosstab("nonfinite",
                     {{"a", {1, NAN, 1, INFINITY, 2, 2}}, {"b", {1, 1, 2, 2, 1, -INFINITY}}},
                     {1, 2}, 0),
            0);
  EXPECT_EQ(crosstabFigures.df, 1);
  const std::string nanListing = readText("nonfinite_t.out");
  EXPECT_NE(nanListing.find(" Number of cases used in this analysis are ..      3\n"),
            std::string::npos);
  for (const char* word : {"nan", "inf"}) EXPECT_EQ(nanListing.find(word), std::string::npos);

  // No used case: status 2, no listing and so no RESULT element.
  ASSERT_EQ(crosstab("none", {{"a", {1e35, 2}}, {"b", {1, 1e35}}}, {1, 2}, 0), 2);
  EXPECT_EQ(readText("none_t.out"), "");
  EXPECT_TRUE(readText("none_t.xml").ends_with("<RESULTS>\n</RESULTS>\n"));
  EXPECT_NE(readText("none_t.log").find(" No used cases were found.\n"), std::string::npos);
  EXPECT_EQ(crosstab("none", {{"a", {1e35, 2}}, {"b", {1, 1e35}}, {"c", {1, 1}}}, {1, 2, 3}, 0),
            2);
  // A variable outside the file: refused before the table is begun.
  EXPECT_EQ(crosstab("unread", {{"a", {1, 2}}, {"b", {1, 2}}}, {1, 5}, 0), 2);
  EXPECT_EQ(readText("unread_t.xml").find("<RESULT "), std::string::npos);
  EXPECT_NE(readText("unread_t.log").find(" Variable number 4 is out of range.\n"),
            std::string::npos);
}

// A variable with more categories than a table takes is refused with status 2
// and a log line before any table is made; the limit itself is taken.
TEST(CrosstabFigures, CategoryLimitRefusesContinuousVariables) {
  const auto distinct = [](int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(0.5 * k);
    return v;
  };
  const auto twoCodes = [](int n) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(k % 2);
    return v;
  };
  struct Case {
    const char* name;
    int cases;
    std::vector<int32_t> vars;  // x (distinct values), then two codes y and z
    int status;
  };
  const Case cases[] = {
      {"three100", 100, {1, 2, 3}, 0},
      {"three101", 101, {2, 1, 3}, 2},
      {"two1000", 1000, {1, 2}, 0},
      {"two1001", 1001, {2, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Variable> columns = {
        {"x", distinct(c.cases)}, {"y", twoCodes(c.cases)}, {"z", twoCodes(c.cases)}};
    ASSERT_EQ(crosstab(c.name, columns, c.vars, 0x1111), c.status);
    const std::string log = readText(std::string(c.name) + "_t.log");
    const std::string listing = readText(std::string(c.name) + "_t.out");
    if (c.status == 0) {
      EXPECT_EQ(log.find("too many categories"), std::string::npos);
      EXPECT_NE(listing.find("Pearson"), std::string::npos);
    } else {
      EXPECT_NE(log.find(" Variable x has " + std::to_string(c.cases) +
                         " categories: too many categories for a crosstabulation (at most " +
                         std::to_string(c.vars.size() == 3 ? 100 : 1000) + ").\n"),
                std::string::npos)
          << log;
      EXPECT_EQ(listing.find("Crosstabulation"), std::string::npos);
    }
  }
}

// The statistics against R (tests/gen/statlib_crosstab_ref.R) on the survey
// fixture, without and with the case selection of the Java tests.
TEST(CrosstabFigures, AgainstROnTheSurveyFixture) {
  std::map<std::string, double> ref;
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/crosstab_ref.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string set, table, what;
    double value;
    fields >> set >> table >> what >> value;
    ref[set + " " + table + " " + what] = value;
  }
  ASSERT_FALSE(ref.empty());
  writeFile("xsurvey.kdf",
            build(statlibtest::surveyFixture(PELLAM_SOURCE_DIR "/tests/data/statlib", false)));
  std::vector<int32_t> flags;
  for (int i = 0; i < 30; ++i) flags.push_back(i % 3 != 0 ? 1 : 0);
  const std::map<std::string, std::vector<int32_t>> tables = {
      {"sexgroup", {3, 4}}, {"sexqa", {3, 6}}, {"groupqa", {4, 6}},
      {"three", {3, 4, 6}}, {"const", {3, 4, 10}}};
  for (const char* set : {"all", "sel"}) {
    const CaseSelection selection =
        std::string(set) == "all" ? CaseSelection{} : CaseSelection{30, flags.data()};
    for (const auto& [name, vars] : tables) {
      const std::string key = std::string(set) + " " + name + " ";
      SCOPED_TRACE(key);
      std::vector<int32_t> list = vars;
      testing::internal::CaptureStdout();
      const int status =
          list.size() == 2 ? crosstabTwoOperation("xsurvey.kdf", "t", selection, list, 0x1111)
                           : crosstabThreeOperation("xsurvey.kdf", "t", selection, list, 0x1111);
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(status, 0);
      const ChiSquareFigures& s = crosstabFigures;
      EXPECT_EQ(s.df, long(ref.at(key + "df")));
      EXPECT_NEAR(s.pearson, ref.at(key + "pearson"), 1e-10 * ref.at(key + "pearson"));
      EXPECT_NEAR(s.likelihood, ref.at(key + "likelihood"), 1e-10 * ref.at(key + "likelihood"));
      EXPECT_NEAR(s.minimum, ref.at(key + "minimum"), 1e-12);
      // p within the accuracy of the library's chi-square tail, well
      // inside the printed 0.001
      EXPECT_NEAR(s.pearsonP, ref.at(key + "pearsonp"), 1e-4);
      EXPECT_NEAR(s.likelihoodP, ref.at(key + "likelihoodp"), 1e-4);
      char cases[80];
      std::snprintf(cases, sizeof cases, " Number of cases used in this analysis are ..%7d\n",
                    int(ref.at(key + "N")));
      EXPECT_NE(readText("xsurvey_t.out").find(cases), std::string::npos);
    }
  }
}

// The layer's totals lines name the row and the column variable, and every
// percent of a layer is of the layer's own cases (R's prop.table of the
// layer's table): a layer of 4 cases of 6.
TEST(CrosstabListings, LayerPercentsAndTotalsNames) {
  ASSERT_EQ(crosstab("layerpct",
                     {{"gender", {1, 1, 2, 2, 1, 2}}, {"education", {1, 2, 1, 2, 1, 2}},
                      {"site", {1, 1, 1, 1, 2, 2}}},
                     {1, 2, 3}, 0x1111),
            0);
  const std::string listing = readText("layerpct_t.out");
  EXPECT_NE(listing.find("|             CELL %|    25.00|    25.00|    50.00|"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("|      %of Total    |    50.00|    50.00|   100.00|"), std::string::npos);
  EXPECT_NE(listing.find("|  %within gender   |    50.00|    50.00|   100.00|"), std::string::npos);
  EXPECT_NE(listing.find("|  %within education|   100.00|   100.00|"), std::string::npos);
  EXPECT_EQ(listing.find("name_"), std::string::npos);
}

}  // namespace
}  // namespace tabulon
