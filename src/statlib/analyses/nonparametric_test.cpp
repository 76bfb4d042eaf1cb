/*
 * Tests the Kruskal-Wallis and multiple comparison parts of the nonparametric analysis with
 * GoogleTest, by two main routes. runOn writes a small data file, calls nonparametricOperation as
 * a whole and hands back its status and output texts, which the tests search for exact lines.
 * kruskalRecord, groupsOfSizes and listingOf need no file: they fill a NonparametricRecord by
 * hand, compute it and print it, so group sizes and ranks can be set at will. StatisticsMatchR
 * lies between the two, running the open, select, allocate, compute and close steps itself and
 * comparing raw figures with a reference table. Variable numbers in a request count from 1, while
 * group indices inside a record count from 0.
 */
#include "nonparametric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "operations.h"
#include "output.h"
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

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What one call leaves behind: the returned status, 0 for a finished run and 2 for a refusal in
// these tests, the whole text of the three output files, and what went to standard output.
struct CallResult {
  int status = 0;
  std::string listing, log, xml, console;
};

// One call of the analysis on the file, as the host makes it.
CallResult runOn(const DataFile& f, const std::string& stem, std::vector<int32_t> vars,
                 int32_t group, const char* mode, int tests, CaseSelection selection = {}) {
  // The stem names both the input file and the outputs, so two calls with the same stem overwrite
  // each other's files. The tests read a result from the returned strings and not from the files
  // later.
  writeFile(stem + ".kdf", build(f));
  CallResult r;
  // GoogleTest allows one capture of standard output at a time, so it must end before the next
  // runOn starts.
  testing::internal::CaptureStdout();
  r.status = nonparametricOperation((stem + ".kdf").c_str(), "t", selection, int(vars.size()), vars,
                                    group, mode, tests);
  r.console = testing::internal::GetCapturedStdout();
  r.listing = readText(stem + "_t.out");
  r.log = readText(stem + "_t.log");
  r.xml = readText(stem + "_t.xml");
  return r;
}

// Two groups of three: 1, 2, 3 and 4, 5, 6.
DataFile smallExample() {
  DataFile f;
  f.columns.push_back(Variable{"x", {1, 2, 3, 4, 5, 6}});
  f.columns.push_back(Variable{"g", {1, 1, 1, 2, 2, 2}});
  return f;
}

// Checked by hand: the ranks equal the values, so the rank sums are 6 and 15 and U = 6 - 3*4/2 =
// 0. H = 12/(6*7) * (36/3 + 225/3) - 3*7 = 3.8571. With three cases in a group, the p-value gives
// way to the message about groups smaller than 6.
TEST(RunNonparametric, HandWrittenListingOfTwoSmallGroups) {
  const CallResult r = runOn(smallExample(), "kw", {1}, 2, "pair", 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.listing, readText(PELLAM_SOURCE_DIR "/tests/data/statlib/hand_kruskal.out"));
  EXPECT_TRUE(holds(r.log, "NONPAR IS DONE !\nNonparametric Test Done!\n"));
  EXPECT_TRUE(holds(r.xml,
                    "<GroupMessage>\n"
                    "<line> Mann-Whitney Test Statistic   =           0.0 </line> \n"
                    "<line> Kruskal-Wallis Test Statistic =       3.8571 </line>\n"
                    "The p-value is not calculated when a group size is smaller than    6.\n"
                    "</GroupMessage>\n"
                    "<zValueMessage>\n"
                    "<line>                        1.645 for an overall alpha of  0.10 (*)\n"
                    "</line>\n"));
  // The mean ranks 2 and 5 differ by -3, the standard error is sqrt(6*7/12 * (1/3 + 1/3)) = 1.528,
  // and z = -3/1.528 = -1.964. That is beyond the critical 1.645, yet the mark is a minus sign and
  // not a star, because the groups are small.
  EXPECT_TRUE(holds(r.xml,
                    " </zValueMessage>\n<bKruskal>11</bKruskal>\n<CompareTbl>\n<line>\n"
                    "<VarName1>       1</VarName1>\n<VarName2>       2</VarName2>\n"
                    "<MeanRankDiff>      -3.000</MeanRankDiff><StdErr>     1.528</StdErr>"
                    "<zValue>    -1.964</zValue><Mark> - </Mark>\n</line>\n</CompareTbl>\n"
                    "</RESULT>\n</RESULTS>\n"));
  EXPECT_TRUE(r.xml.ends_with("</RESULT>\n</RESULTS>\n"));
}

// Columns for the request checks: x1, x2 analysis variables; g2 two groups
// with a missing value; text a text column; g15 and g16 with 15 and 16
// values; constant; allmiss missing everywhere.
DataFile requestFixture() {
  DataFile f;
  const int n = 32;
  Variable x1{"x1", {}}, x2{"x2", {}}, g2{"g2", {}}, g15{"g15", {}}, g16{"g16", {}};
  Variable text{"text", {}}, constant{"constant", {}}, allmiss{"allmiss", {}};
  text.alphanumeric = 1;
  for (int i = 0; i < n; ++i) {
    x1.values.push_back(i % 7);
    x2.values.push_back(i * 0.5);
    // Case 0 has no group, which leaves 31 grouped cases out of 32. The pairbits run below relies
    // on this to show that the case is kept when Kruskal-Wallis is not asked for.
    g2.values.push_back(i == 0 ? 1e35 : 1 + i % 2);
    g15.values.push_back(i % 15);
    g16.values.push_back(i % 16);
    text.values.push_back(0);
    constant.values.push_back(4);
    allmiss.values.push_back(1e35);
  }
  // This order fixes the numbers used in the requests: x1 is 1, x2 is 2, g2 is 3, text is 4, g15
  // is 5, g16 is 6, constant is 7 and allmiss is 8. It differs from the order of declaration, and
  // moving a column here changes what the cases test.
  for (Variable* v : {&x1, &x2, &g2, &text, &g15, &g16, &constant, &allmiss})
    f.columns.push_back(*v);
  return f;
}

TEST(RunNonparametric, RequestChecksAndDataRefusals) {
  // One request and what it must give. The name doubles as file stem and trace label, log lists
  // texts that must all occur, and kruskal says whether the listing and the XML carry a
  // Kruskal-Wallis section.
  struct Case {
    const char* name;
    std::vector<int32_t> vars;
    int32_t group;
    const char* mode;
    int tests;
    int status;
    std::vector<const char*> log;
    bool kruskal;
  };
  const char* oneVariable = " When one variable is analyzed, only Kruskal test can be done.\n";
  const char* noTest = " No nonparametric statistics were selected.\n";
  // The tests argument is a set of bits, with 1 asking for Kruskal-Wallis. With one variable, 9 is
  // cut down to that bit and still runs, whereas 8 leaves nothing and is refused with both
  // messages. The out-of-range message shows the number less one: 99 gives 98 and -1 gives -2.
  // INT32_MIN + 1 is the lowest group for which that subtraction still fits in 32 bits. The limit
  // on categories is tested from both sides, with 15 and 16 groups.
  const Case cases[] = {
      {"word0", {1, 2}, 3, "pair", 0, 2, {noTest}, false},
      {"word128", {1, 2}, 3, "pair", 128, 2, {noTest}, false},
      {"onevar9", {1}, 3, "pair", 9, 0, {oneVariable}, true},
      {"onevar8", {1}, 3, "pair", 8, 2, {oneVariable, noTest}, false},
      {"nogroup",
       {1, 2},
       0,
       "pair",
       1,
       2,
       {" Kruskal-Wallis test requires a grouping variable.\n"},
       false},
      {"textgroup", {1, 2}, 4, "pair", 1, 2, {" Group is alphanumeric variable.\n"}, false},
      // a group variable below "none" (0 here, -1 from Java) is out of range
      {"groupminus1", {1, 2}, -1, "pair", 1, 2, {" Variable number -2 is out of range.\n"}, false},
      {"grouplowest",
       {1, 2},
       INT32_MIN + 1,
       "pair",
       1,
       2,
       {" Variable number -2147483648 is out of range.\n"},
       false},
      {"groupminus1nokw", {1, 2}, -1, "pair", 2, 2, {" Variable number -2 is out of range.\n"},
       false},
      {"constant", {1, 2}, 7, "pair", 1, 2, {" Grouping variable is a constant.\n"}, false},
      {"groups16",
       {1, 2},
       6,
       "pair",
       1,
       2,
       {" Grouping variable has more than 15 categories.\n"},
       false},
      {"groups15", {1, 2}, 5, nullptr, 1, 0, {"NONPAR IS DONE !\n"}, true},
      {"nocase", {1, 8}, 3, "complete", 1, 2, {" Variable allmiss has no valid value.\n"}, false},
      {"unreadable", {1, 99}, 3, "list", 1, 2, {" Variable number 98 is out of range.\n"}, false},
      {"pairbits", {1, 2}, 3, "pair", 256, 0, {"NONPAR IS DONE !\n"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallResult r = runOn(requestFixture(), c.name, c.vars, c.group, c.mode, c.tests);
    EXPECT_EQ(r.status, c.status);
    for (const char* line : c.log) EXPECT_TRUE(holds(r.log, line)) << r.log;
    EXPECT_EQ(holds(r.listing, " Kruskal-Wallis One-way ANOVA for"), c.kruskal);
    EXPECT_EQ(holds(r.xml, "<Analysis>Kruskal</Analysis>"), c.kruskal);
    if (c.status != 0) {
      EXPECT_EQ(r.listing, "");
      // The blank after RESULT matters: without it the search would also match the enclosing
      // RESULTS tag.
      EXPECT_FALSE(holds(r.xml, "<RESULT "));
      EXPECT_FALSE(holds(r.console, "Descriptive Operation Done"));
      // a refusal is reported as one, never as a failure of memory
      EXPECT_TRUE(holds(r.console, "The Return Value ( 2 ) from Descriptive Operation"))
          << r.console;
      // Leaving out the first letter lets one search catch both the capitalised and the lower case
      // word.
      EXPECT_FALSE(holds(r.console, "emory")) << r.console;
    }
  }
  // A grouping variable without the Kruskal-Wallis test changes nothing: its
  // missing case stays in, and it is not counted among the variables.
  const CallResult r = runOn(requestFixture(), "pairbits", {1, 2}, 3, "pair", 256);
  // All 32 cases count as used although g2 is missing in case 0, and the variable count is 2,
  // without the group.
  EXPECT_EQ(r.listing,
            "NONPARAMETRIC STATISTICS\n\n2  Variables are selected from file   pairbits.kdf\n\n"
            " Number of cases in data file are ...........     32\n"
            " Number of cases used in this analysis are ..     32\n");
  const CallResult k = runOn(requestFixture(), "groups15", {1, 2}, 5, "pair", 1);
  // Here the count is 3, since the grouping variable is added to x1 and x2 when Kruskal-Wallis
  // runs.
  EXPECT_TRUE(holds(k.listing, "3  Variables are selected from file   groups15.kdf"));
  // Fifteen groups make 15*14/2 = 105 pairs.
  EXPECT_TRUE(holds(k.listing, "( 105 comparisons)"));
}

// Three groups; x1 missing in case 0 (group 1) and x2 missing in every case
// of group 2; the grouping value of case 9 missing (code 9).
DataFile deletionFixture() {
  DataFile f;
  Variable x1{"x1", {1e35, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  Variable x2{"x2", {5, 4, 1e35, 1e35, 1e35, 3, 3, 2, 1, 0}};
  Variable g{"g", {1, 1, 2, 2, 2, 3, 3, 3, 3, 9}};
  // Together with code1 this declares 9 a missing code for g, so case 9 drops out although its
  // value is an ordinary number.
  g.kind = 1;
  g.code1 = 9;
  f.columns = {x1, x2, g};
  return f;
}

TEST(RunNonparametric, ListwiseAndPairwiseDeletion) {
  // Listwise, a case needs a group and both variables. Case 0 lacks x1, cases 2 to 4 lack x2 and
  // case 9 lacks a group, so cases 1, 5, 6, 7 and 8 remain. Their x2 values are 4, 3, 3, 2 and 1,
  // which gives the single case of group 1 the rank 5.
  const CallResult list = runOn(deletionFixture(), "listwise", {1, 2}, 3, "list", 1);
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(holds(list.listing, "3  Variables are selected from file   listwise.kdf"));
  EXPECT_TRUE(holds(list.listing, " Number of cases used in this analysis are ..      5\n"));
  // case 0 (missing x1) leaves x2's test too; group 2 is gone altogether
  EXPECT_TRUE(holds(list.listing, "       1       1           5.0       5.000\n"));
  EXPECT_FALSE(holds(list.listing, "       2       3"));

  // The mode in capitals must work like the lower case one. Pairwise, only the missing group
  // removes a case from the overall count, hence 9. For x1 the eight values 2 to 9 take ranks 1 to
  // 8, so the groups sum to 1, 2+3+4 = 9 and 5+6+7+8 = 26.
  const CallResult pair = runOn(deletionFixture(), "pairwise", {1, 2}, 3, "PAIR", 1);
  EXPECT_EQ(pair.status, 0);
  EXPECT_TRUE(holds(pair.listing, " Number of cases used in this analysis are ..      9\n"));
  // x1: 1 + 3 + 4 kept cases; x2: 2 + 0 + 4
  EXPECT_TRUE(holds(pair.listing,
                    "       1       1           1.0       1.000\n"
                    "       2       3           9.0       3.000\n"
                    "       3       4          26.0       6.500\n"));
  // The x1 block comes first and does have rows for group 2, so the checks on the empty group must
  // search from the x2 heading onward. The assertion stops the test before substr could be given
  // npos, which would throw.
  const std::size_t x2Block = pair.listing.find("ANOVA for        x2");
  ASSERT_NE(x2Block, std::string::npos);
  const std::string x2 = pair.listing.substr(x2Block);
  EXPECT_FALSE(holds(x2, "       2       0"));
  // group 2 empty: a row of names only as second item, none as first
  EXPECT_TRUE(holds(x2,
                    "   Group  -   Group   Difference   Error     z-statistic\n"
                    "        1         2\n"
                    "        1         3"));
  EXPECT_TRUE(x2.ends_with(" -\n"));
  EXPECT_EQ(x2.find("        2         3"), std::string::npos);
}

// A record of one variable over the given groups (from 0), as the driver
// leaves it, and its Kruskal-Wallis figures.
NonparametricRecord kruskalRecord(const std::vector<int32_t>& groups, std::vector<double> x,
                                  int groupCount, bool listwise = true) {
  NonparametricRecord r;
  // The case count comes from groups alone, so x must have the same length. A group of -1 puts a
  // case outside all groups.
  r.usedCases = int32_t(groups.size());
  r.listwise = listwise ? 1 : 0;
  r.tests = kKruskalWallisTest | kMultipleComparisons;
  r.groupVariable = 2;
  r.groupCount = groupCount;
  r.variableCount = 1;
  r.variables = {1};
  r.caseGroup = groups;
  for (int g = 0; g < groupCount; ++g) {
    char label[16];
    std::snprintf(label, sizeof label, "g%d", g + 1);
    r.groupLabels.emplace_back(label);
  }
  // The arrays are sized from the counts set above, so this has to follow them and come before the
  // computation that fills the arrays.
  EXPECT_EQ(allocateNonparametricArrays(r), 0);
  kruskalWallisVariable(r, x, 0);
  return r;
}

// Groups of the given sizes, values rising through the groups.
NonparametricRecord groupsOfSizes(const std::vector<int>& sizes) {
  std::vector<int32_t> groups;
  std::vector<double> x;
  for (std::size_t g = 0; g < sizes.size(); ++g)
    for (int i = 0; i < sizes[g]; ++i) {
      groups.push_back(int32_t(g));
      // The argument is evaluated before the push, so the values run 0, 1, 2 and so on without
      // ties, and each rank is the position plus one. For sizes 6 and 6 the rank sums are 21 and
      // 57.
      x.push_back(double(x.size()));
    }
  return kruskalRecord(groups, x, int(sizes.size()));
}

std::string listingOf(const NonparametricRecord& r) {
  AnalysisSession session;
  std::string text;
  // The print function returns the number of characters it wrote, which must agree with the text
  // because the session and the string start out fresh.
  const int written = printKruskalWallis(r, session, text);
  EXPECT_EQ(written, int(text.size()));
  return text;
}

// At 10^6 cases a group of 250000 has a rank sum of 12 digits and more: the
// columns keep a blank between them.
TEST(KruskalWallis, RankSumsOfAMillionCasesKeepTheirColumns) {
  NonparametricRecord r = groupsOfSizes({6, 6});
  // Overwriting the finished record avoids building a million cases. The printed mean rank follows
  // from the two replaced fields: 125156217276.0 / 250000 = 500624.869.
  r.groupSizes[0] = r.groupSizes[1] = 250000;
  r.groupRankSums[0] = 125156217276.0;
  r.groupRankSums[1] = 124810313116.5;
  const std::string text = listingOf(r);
  EXPECT_TRUE(holds(text, "      g1  250000 125156217276.0  500624.869\n")) << text;
  EXPECT_TRUE(holds(text, "      g2  250000 124810313116.5  499241.252\n")) << text;
  // smaller sums keep their places under the header
  const std::string six = listingOf(groupsOfSizes({6, 6}));
  EXPECT_TRUE(holds(six, "      g1       6          21.0       3.500\n")) << six;
}

TEST(KruskalWallis, GroupSizesDecideThePValueAndTheMarks) {
  const std::string notCalculated =
      "The p-value is not calculated when a group size is smaller than    6.\n";
  // One group of 5 is enough to suppress the p-value, however large the others are. Mann-Whitney
  // is absent because it applies to two groups. The critical values share alpha among the pairs on
  // both sides: for three groups 0.10 / (3*2) = 0.0167 in the upper tail gives z = 2.128.
  const std::string small = listingOf(groupsOfSizes({5, 10, 10}));
  EXPECT_TRUE(holds(small, notCalculated));
  EXPECT_FALSE(holds(small, "P-value"));
  EXPECT_FALSE(holds(small, "Mann-Whitney"));
  EXPECT_TRUE(holds(small, "(   3 comparisons)"));
  EXPECT_TRUE(holds(small,
                    "                        2.128 for an overall alpha of  0.10 (*)\n"
                    "                        2.394 for an overall alpha of  0.05 (**)\n"
                    "                        2.935 for an overall alpha of  0.01 (***)\n"));

  // Six is the smallest size that gets a p-value. The rank sums 21, 57 and 93 give H = 15.158, and
  // chi-square with two degrees of freedom gives exp(-15.158/2) = 0.0005.
  const std::string six = listingOf(groupsOfSizes({6, 6, 6}));
  EXPECT_FALSE(holds(six, notCalculated));
  EXPECT_TRUE(holds(six, "P-value                       =       0.0005\n"));

  // 10 against 20: marked whatever z; 11 against 11, far apart: three stars
  const std::string marked = listingOf(groupsOfSizes({10, 20}));
  EXPECT_TRUE(holds(marked, "P-value for both statistics   ="));
  EXPECT_TRUE(marked.ends_with(" -\n"));
  const std::string starred = listingOf(groupsOfSizes({11, 11}));
  EXPECT_TRUE(starred.ends_with("    -3.973***\n")) << starred;
}

TEST(KruskalWallis, EmptyAndSingleGroupsAndTies) {
  // pairwise deletion, every value missing: no group, the comparisons'
  // header without rows
  const std::vector<int32_t> groups = {0, 0, 1, 1};
  const NonparametricRecord empty = kruskalRecord(groups, {1e35, 1e35, 1e35, 1e35}, 2, false);
  const std::string none = listingOf(empty);
  EXPECT_TRUE(
      holds(none, "\n\nFor this variable, all groups are empty.\n\nMultiple Comparisons"));
  EXPECT_TRUE(none.ends_with("   Group  -   Group   Difference   Error     z-statistic\n"));

  // Group 2 has no valid value, so there is nothing to compare. H is then set to exactly 0 and is
  // not left as NaN, unlike the tied case below.
  const NonparametricRecord one = kruskalRecord(groups, {1, 2, 1e35, 1e35}, 2, false);
  EXPECT_TRUE(holds(listingOf(one), "For this variable, there is only one non-empty group.\n"));
  EXPECT_EQ(one.kruskalH[0], 0.0);

  // every value tied: the tie correction is 0/0, H not defined (R: NaN)
  const NonparametricRecord tied = kruskalRecord({0, 0, 0, 1, 1, 1}, {4, 4, 4, 4, 4, 4}, 2);
  // Six equal values give a tie sum of 6^3 - 6 = 210, the same as N^3 - N, so the correction 1 -
  // 210/210 is 0. The uncorrected H is 0 as well, because both groups have mean rank 3.5.
  EXPECT_TRUE(std::isnan(tied.kruskalH[0]));
  EXPECT_EQ(tied.kruskalTies[0], 210.0);
  // cases outside every group take no part
  const NonparametricRecord outside = kruskalRecord({0, -1, 1, 1}, {1, 9, 2, 3}, 2);
  // The case in group -1 is not counted, leaving sizes 1 and 2. Group index 1 holds the values 2
  // and 3 with ranks 2 and 3, which sum to 5.
  EXPECT_EQ(outside.groupSizes[0] + outside.groupSizes[1], 3);
  EXPECT_EQ(outside.groupRankSums[1], 5.0);
}

TEST(MultipleComparisons, VariableModeAfterFriedman) {
  NonparametricRecord r;
  r.variableCount = 3;
  r.variables = {1, 2, 3};
  r.completeCases = 4;
  r.tests = kFriedmanTest | kMultipleComparisons;
  // Over 4 complete cases the mean ranks are 1, 2 and 3. The standard error is sqrt(3*4 / (6*4)) =
  // 0.707, so neighbours give z = -1.414 and the outer pair -2.828. With three comparisons that
  // lies between 2.394 and 2.935, hence two stars.
  r.friedmanRankSums = {4, 8, 12};
  AnalysisSession session;
  std::string text;
  // The -1 takes the place of a variable index and selects comparisons between variables instead
  // of groups. No note on the minus sign is expected here, although there are just 4 cases.
  printMultipleComparisons(r, -1, session, text);
  EXPECT_FALSE(holds(text, "A minus sign"));
  EXPECT_TRUE(holds(text,
                    "Variable - Variable   Difference   Error     z-statistic\n"
                    "                         -1.000     0.707    -1.414\n"
                    "                         -2.000     0.707    -2.828**\n"
                    "                         -1.000     0.707    -1.414\n"));
}

// The reference figures of one run: key "block key row" -> value.
std::map<std::string, double> kruskalReference(const std::string& tag) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/survey_kruskal_ref.txt");
  std::map<std::string, double> figures;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // Lines without a row column get row 0, so the H of the first variable is found under "1 H 0".
    std::string run, block, key, row = "0";
    double value;
    fields >> run >> block >> key;
    // Lines of other runs are skipped, and so are the critical values, which the caller does not
    // compare.
    if (run != tag || key == "crit") continue;
    // Only z lines carry a row number before the value. Reading one for other keys would swallow
    // the figure itself.
    if (key == "z") fields >> row;
    fields >> value;
    figures[block + " " + key + " " + row] = value;
  }
  return figures;
}

TEST(KruskalWallis, StatisticsMatchR) {
  writeFile("survey7.kdf",
            build(statlibtest::surveyFixture(PELLAM_SOURCE_DIR "/tests/data/statlib", false)));
  std::vector<int32_t> everyOther(30);
  // The entry is 0 for cases 0, 3, 6 and so on, and 1 for the other 20 of the 30. The grp_sel case
  // holds a pointer into this vector, so it must stay alive and unresized until the loop ends.
  for (int i = 0; i < 30; ++i) everyOther[std::size_t(i)] = i % 3 != 0;
  struct Case {
    const char* tag;
    std::vector<int32_t> vars;
    int32_t group;
    bool listwise;
    CaseSelection selection;
  } cases[] = {
      {"grp_pair", {2, 5, 6, 7}, 4, false, {}},
      {"grp_list", {2, 5, 6, 7}, 4, true, {}},
      {"grp_sel", {2, 5, 6, 7}, 4, false, {30, everyOther.data()}},
      {"sex_pair", {2, 7}, 3, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const auto want = kruskalReference(c.tag);
    AnalysisSession session;
    testing::internal::CaptureStdout();
    const int opened = openSession("survey7.kdf", c.tag, session);
    // The selection has to be in the session before the cases are selected.
    session.selectionCount = c.selection.count;
    session.selection = c.selection.entries;
    NonparametricRecord r;
    r.variables = c.vars;
    r.variableCount = int32_t(c.vars.size());
    r.groupVariable = c.group;
    r.listwise = c.listwise;
    r.tests = kKruskalWallisTest;
    // Each step runs only if the one before returned 0. Otherwise -1 is passed down the chain, so
    // the single assertion on computed covers them all.
    const int selected =
        opened == 0 ? selectNonparametricCases(r, session.header.numberOfCases, nullptr, session)
                    : -1;
    const int allocated = selected == 0 ? allocateNonparametricArrays(r) : -1;
    const int computed = allocated == 0 ? computeNonparametricTests(r, session) : -1;
    // Closing the session and ending the capture come before the assertion, because a failed
    // ASSERT returns from the test at once and would leave both open.
    closeSession(session);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(computed, 0);
    int checked = 0;
    for (int v = 0; v < r.variableCount; ++v) {
      const std::string block = std::to_string(v + 1);
      // The tolerance is relative, so large and small H are held to the same number of digits.
      EXPECT_NEAR(r.kruskalH[std::size_t(v)], want.at(block + " H 0"),
                  1e-10 * want.at(block + " H 0"));
      ++checked;
      // The reference holds U for some blocks only. It belongs to the first group that has cases,
      // so empty groups are stepped over. Group arrays are flat, with groupCount entries for each
      // variable in turn.
      if (want.count(block + " U 0")) {
        int first = 0;
        while (r.groupSizes[std::size_t(v * r.groupCount + first)] == 0) ++first;
        const double n = r.groupSizes[std::size_t(v * r.groupCount + first)];
        // Exact equality is justified: rank sums with averaged ties are multiples of one half,
        // which a double holds without rounding.
        EXPECT_EQ(r.groupRankSums[std::size_t(v * r.groupCount + first)] - n * (n + 1) / 2,
                  want.at(block + " U 0"));
        ++checked;
      }
    }
    // Counts the H and U figures in the reference, so that one the loop never reached fails the
    // test instead of going unnoticed.
    EXPECT_EQ(checked, int(std::count_if(want.begin(), want.end(), [](const auto& w) {
                return holds(w.first, " H ") || holds(w.first, " U ");
              })));
  }
}

TEST(RunNonparametric, WholeLabelsAndBadInputRunCleanly) {
  // Values whose text is wider than a 9-byte name field stay whole.
  DataFile f;
  f.layoutTag = "KOVW601";
  f.columns.push_back(Variable{"x", {1, 2, 3, 4, std::nan(""), 6, 7, 8}});
  f.columns.push_back(Variable{"g", {-1234567.5, -1234567.5, 2e-300, 2e-300, 1, 1, 1, 1}});
  f.columns.push_back(Variable{"text", {0, 0, 0, 0, 0, 0, 0, 0}});
  f.columns[2].alphanumeric = 1;
  // a label with percent signs is text, never a format
  Label percent;
  percent.variable = "g";
  // The pair is label first, then value: the group with value 1 is to be printed with this label.
  percent.pairs = {{"%s%n%d", "1"}};
  f.labels.push_back(percent);
  // Variable 1 is requested twice, and variable 3 is the text column. The two group values
  // -1234567.5 and 2e-300 have no label, so their number text serves as the name.
  const CallResult r = runOn(f, "labels", {1, 1, 3}, 2, "pair", 1);
  EXPECT_EQ(r.status, 0);
  // the text column is no number: left out, x's missing case leaves 3
  EXPECT_TRUE(holds(r.log, " one Selected variable is alphanumeric."));
  EXPECT_TRUE(holds(r.listing, "  %s%n%d       3"));
  EXPECT_FALSE(holds(r.listing, "  %s%n%d       4"));
  EXPECT_TRUE(holds(r.xml, "<GroupId>%s%n%d</GroupId>"));
  EXPECT_TRUE(holds(r.listing, "-1234567.5       2"));
  // the comparisons' name columns as wide as the widest label
  EXPECT_TRUE(holds(r.listing, "-1234567.5     2e-300"));

  // Hundreds of variables and every test bit, NaN groups among them.
  DataFile many;
  std::vector<int32_t> vars;
  for (int v = 1; v <= 300; ++v) {
    many.columns.push_back(Variable{"v" + std::to_string(v), {}});
    // Where v is a multiple of 11 the column is zero throughout, so the run also meets variables
    // in which all values are tied.
    for (int i = 0; i < 20; ++i) many.columns.back().values.push_back((i * v) % 11);
    vars.push_back(v);
  }
  many.columns.push_back(Variable{"g", {}});
  // Cases 0, 4, 8, 12 and 16 get a NaN group, and the other 15 fall into groups 0, 1 and 2. The
  // column comes after the 300 variables, hence group number 301 in the call.
  for (int i = 0; i < 20; ++i) many.columns.back().values.push_back(i % 4 ? i % 3 : std::nan(""));
  const CallResult all = runOn(many, "many", vars, 301, "pair", 255);
  EXPECT_EQ(all.status, 0);
  // The heading of the last variable shows that the run went through to the end of the list.
  EXPECT_TRUE(holds(all.listing, "ANOVA for      v300"));
}

}  // namespace
}  // namespace tabulon
