#include "analyses/ttest_grouped.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses.h"
#include "analyses/ttest_shared.h"
#include "design_fixture.h"
#include "moments.h"
#include "operations.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

const std::string kFolder = PELLAM_SOURCE_DIR "/tests/data/statlib";

// R: t.test(y ~ t, var.equal = TRUE / FALSE, mu = v) and the matched pairs
// on the design file (tests/data/statlib/design_ttest_ref.txt), to 1e-10.
TEST(GroupedTTests, DesignAgainstR) {
  const DataFile design = statlibtest::designFixture(kFolder);
  const std::vector<double>& y = design.columns[0].values;
  std::vector<double> low, high, first, second;
  for (std::size_t i = 0; i < y.size(); ++i) {
    (design.columns[4].values[i] == 3 ? low : high).push_back(y[i]);
    (design.columns[5].values[i] == 1 ? first : second).push_back(y[i]);
  }
  DescriptiveRecord a, b, d;
  ASSERT_EQ(describeVariable(low, int(low.size()), a), 0);
  ASSERT_EQ(describeVariable(high, int(high.size()), b), 0);
  std::vector<double> differences;
  for (std::size_t i = 0; i < first.size() && i < second.size(); ++i)
    differences.push_back(first[i] - second[i]);
  ASSERT_EQ(describeVariable(differences, int(differences.size()), d), 0);

  std::ifstream in(kFolder + "/design_ttest_ref.txt");
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string test;
    double value;
    fields >> test >> value;
    auto near = [&](double got, double want) {
      EXPECT_NEAR(got, want, 1e-10 * std::max(1.0, std::fabs(want))) << line;
    };
    if (test == "independent") {
      int n1, n2;
      double mean1, t, df, se, p, welchT, welchDf, welchSe, welchP;
      fields >> n1 >> n2 >> mean1 >> t >> df >> se >> p >> welchT >> welchDf >> welchSe >> welchP;
      ASSERT_TRUE(fields) << line;
      double gotT, gotDf, gotSe, gotWelchT, gotWelchSe, gotWelchDf;
      twoSampleTTest(2, a, b, n1, n2, value, gotT, gotDf, gotSe, gotWelchT, gotWelchSe, gotWelchDf);
      near(a[2], mean1);
      near(gotT, t);
      near(gotDf, df);
      near(gotSe, se);
      near(gotWelchT, welchT);
      near(gotWelchDf, welchDf);
      near(gotWelchSe, welchSe);
      near(tTestProbability(gotT, int(std::floor(gotDf + 0.5))), p);
      near(tTestProbability(gotWelchT, int(std::floor(gotWelchDf + 0.5))), welchP);
    } else {
      int K;
      double mean, t, df, se, p;
      fields >> K >> mean >> t >> df >> se >> p;
      ASSERT_TRUE(fields) << line;
      EXPECT_EQ(int(differences.size()), K);
      // the mean difference against the test value
      const MeanTest m = testMean(d, K, value);
      near(d[2], mean);
      near(m.t, t);
      EXPECT_EQ(m.degreesOfFreedom, int(df));
      near(m.standardError, se);
      near(m.p, p);
    }
    ++lines;
  }
  EXPECT_EQ(lines, 6);
}

struct GroupedRun {
  int status;
  std::string console, listing, log, xml;
};

GroupedRun grouped(const DataFile& f, const char* tag, bool matched, double testValue = 0.0) {
  writeFile("gt.kdf", build(f));
  std::vector<int32_t> pair = {1, 2};
  GroupedRun run;
  testing::internal::CaptureStdout();
  run.status = matched ? matchedSampleOperation("gt.kdf", tag, {}, pair, testValue)
                       : independentSampleOperation("gt.kdf", tag, {}, pair, testValue);
  run.console = testing::internal::GetCapturedStdout();
  const std::string stem = std::string("gt_") + tag;
  run.listing = readText(stem + ".out");
  run.log = readText(stem + ".log");
  run.xml = readText(stem + ".xml");
  return run;
}

DataFile groupedFile(std::vector<double> y, std::vector<double> g) {
  DataFile f;
  Variable test{"score", std::move(y)};
  test.kind = 1;
  test.code1 = 99;
  f.columns = {test, Variable{"group", std::move(g)}};
  return f;
}

// The first group is the smaller grouping value; a case missing in either
// variable is in no group; Cases holds n2 and Mean mean1 in both elements.
TEST(RunIndependentTTest, GroupsListingAndXml) {
  const DataFile f = groupedFile({4, 1, 99, 6, 2, 1e35, 8, 3}, {2, 1, 1, 2, 1, 2, 2, 1e35});
  const GroupedRun run = grouped(f, "t1", false, 0.5);
  EXPECT_EQ(run.status, 0);
  // group 1: 1, 2; group 2: 4, 6, 8. R: t.test(c(1, 2), c(4, 6, 8), var.equal = TRUE,
  // mu = 0.5): t -3.254, df 3, p 0.047; Welch: t -3.974, df 2.635, standard
  // error 1.258, p on 3 degrees 0.028; the XML's degrees of freedom as the
  // listing prints them
  EXPECT_NE(
      run.listing.find("\nINDEPENDENT-SAMPLES T-TEST\n\n2  Variables are selected from file"
                       "   gt.kdf\n\n Number of cases in data file are ...........      8\n"
                       "     score is grouped by group     using test value =   0.500\n"
                       "\n     score on     group (  1.00)\n\n        CASES:              2\n"),
      std::string::npos);
  EXPECT_NE(
      run.listing.find("\n     score on     group (  2.00)\n\n        CASES:              3\n"),
      std::string::npos);
  EXPECT_TRUE(run.listing.ends_with("\nVARIANCE                 t        DF           p\n" +
                                    std::string(50, '-') +
                                    "\nEQUAL                 -3.254       3.0       0.047\n"
                                    "UNEQUAL               -3.974       2.6       0.028\n"));
  EXPECT_NE(run.log.find("T-TEST DONE !\nIndependent-Samples t-test Analysis Done!\n"),
            std::string::npos);
  EXPECT_NE(run.xml.find("<anaName>Independent T Test</anaName>\n<nVar>2</nVar>\n"),
            std::string::npos);
  EXPECT_NE(run.xml.find("<TTest4Tbl>\n<nGROUPS>2</nGROUPS>\n<Item>\n<ID>    1</ID>\n"
                         "<Name>score on group           1.000</Name>\n<Cases>    2</Cases>\n"),
            std::string::npos);
  EXPECT_NE(run.xml.find("<Equal>\n<TTESTSTAT>\n<Cases>    3</Cases>\n"
                         "<Mean>          1.500</Mean>\n<DMean>          0.500</DMean>\n"
                         "<tStat>         -3.254</tStat>\n"),
            std::string::npos);
  EXPECT_NE(run.xml.find("<DF>3.0</DF>\n<pValue>          0.047</pValue>\n</TTESTSTAT>\n</Equal>"),
            std::string::npos);
  EXPECT_NE(
      run.xml.find("<unEqual>\n<TTESTSTAT>\n<Cases>    3</Cases>\n"
                   "<Mean>          1.500</Mean>\n<DMean>          0.500</DMean>\n"
                   "<tStat>         -3.974</tStat>\n<STD>          1.258</STD>\n<DF>2.6</DF>\n"
                   "<pValue>          0.028</pValue>\n"),
      std::string::npos);
  EXPECT_TRUE(run.xml.ends_with("</unEqual>\n</TTest4Tbl>\n</RESULT>\n</RESULTS>\n"));
}

// The test is not defined without degrees of freedom (one case per group)
// or without variation within the groups: refused with the cause, as R's
// t.test refuses, no t and no success line. A group of one case beside a
// varying group leaves the pooled test (R's var.equal = TRUE: t -1.732, df
// 2, p 0.225) and Welch's row NA, in the listing and the XML.
TEST(RunIndependentTTest, UndefinedTestsAreRefusedOrNA) {
  const struct {
    std::vector<double> values, groups;
    const char* cause;
  } refused[] = {
      {{5, 7}, {1, 2}, " Each group has one case: the t-test is not defined.\n"},
      {{5, 5, 5, 5}, {1, 1, 2, 2}, " The values do not vary within the groups: the t-test is not defined.\n"},
  };
  for (const auto& c : refused) {
    const GroupedRun run = grouped(groupedFile(c.values, c.groups), "t2", false);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.log.ends_with(c.cause)) << run.log;
    EXPECT_EQ(run.xml.find("<tStat>"), std::string::npos);
    EXPECT_EQ(run.log.find("DONE"), std::string::npos);
  }
  const GroupedRun run = grouped(groupedFile({1, 2, 3, 4}, {1, 1, 1, 2}), "t3", false);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.listing.ends_with("EQUAL                 -1.732       2.0       0.225\n"
                                    "UNEQUAL                   NA        NA          NA\n"))
      << run.listing;
  EXPECT_NE(run.xml.find("<tStat>NA</tStat>\n<STD>NA</STD>\n<DF>NA</DF>\n<pValue>NA</pValue>\n"
                         "</TTESTSTAT>\n</unEqual>"),
            std::string::npos)
      << run.xml;
}

// Refusals of the grouping variable and an incomplete marking: the test
// stops with its message in the log (and on the console), its status (2 a
// refusal, -1 a failure) and the open XML elements closed.
TEST(RunGroupedTTests, Refusals) {
  DataFile badColumn = groupedFile({1, 2, 3, 4}, {1, 2, 1, 2});
  badColumn.columns[1].bytesPerValue = 4;
  badColumn.columns[1].values.resize(2);
  struct Case {
    DataFile file;
    bool matched;
    int status;
    const char* message;
    const char* table;
  };
  const Case cases[] = {
      {groupedFile({1, 2, 3}, {4, 4, 4}), false, 2, " The grouping variable is constant!",
       "TTest4Tbl"},
      {groupedFile({1, 2, 3}, {1, 2, 3}), false, 2,
       " The grouping variable has more than two values!", "TTest4Tbl"},
      {groupedFile({1, 2, 3}, {1, 1e35, 1}), true, 2, " The grouping variable is constant!",
       "TTest3Tbl"},
      {groupedFile({1, 2, 3}, {1, 2, 3}), true, 2,
       " The grouping variable has more than two values!", "TTest3Tbl"},
      {groupedFile({1, 2, 3, 4, 5, 6, 7}, {1, 2, 1, 2, 1, 2, 2}), true, 2,
       " The two groups are not the same size!", "TTest3Tbl"},
      // values in both variables, none in the same case
      {groupedFile({1, 1e35, 3, 1e35}, {1e35, 1, 1e35, 2}), false, 2,
       " No used cases were found.", "TTest4Tbl"},
      {groupedFile({1, 1e35, 3, 1e35}, {1e35, 1, 1e35, 2}), true, 2,
       " No used cases were found.", "TTest3Tbl"},
      {badColumn, false, -1, " not enough memory!", "TTest4Tbl"},
      {badColumn, true, -1, " not enough memory!", "TTest3Tbl"},
  };
  int index = 0;
  for (const Case& c : cases) {
    std::string tag = "r";
    tag += std::to_string(index++);
    const GroupedRun run = grouped(c.file, tag.c_str(), c.matched);
    EXPECT_EQ(run.status, c.status) << tag;
    EXPECT_TRUE(run.log.ends_with(std::string(c.message) + "\n")) << tag << run.log;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << tag;
    EXPECT_EQ(run.listing, "") << tag;
    // no listing, so no RESULT element
    EXPECT_TRUE(run.xml.ends_with("<RESULTS>\n</RESULTS>\n")) << tag << c.table << run.xml;
  }
}

// The i-th case of each group in data order form a pair; the test value is
// printed but not used, and DMean holds 0. Grouping values are compared
// exactly.
TEST(RunMatchedTTest, PairsInDataOrder) {
  const DataFile f = groupedFile({10, 1, 99, 12, 2, 15, 4, 16},
                                 {1.0000001, 1, 1, 1.0000001, 1, 1.0000001, 1, 1.0000001});
  const GroupedRun run = grouped(f, "t3", true, 7.0);
  EXPECT_EQ(run.status, 0);
  // pairs (1, 10), (99 missing, 12), (2, 15), (4, 16): the second is left
  // out and the others keep their partners, differences -9, -13, -12, their
  // mean against the test value 7. R: t.test(c(1, NA, 2, 4), c(10, 12, 15,
  // 16), paired = TRUE, mu = 7): t -15.254, df 2, p 0.00427
  EXPECT_NE(run.listing.find("     score is paired by group     using test value =   7.000\n"
                             " Pairs: 4, of which 1 with a value missing are left out: 3 used\n"
                             "     score on     group (  1.00)\n\n        CASES:              3\n"
                             "         MEAN:          2.333"),
            std::string::npos) << run.listing;
  EXPECT_NE(run.listing.find("     score on     group (  1.00)\n\n        CASES:              3\n"
                             "         MEAN:         13.667"),
            std::string::npos);
  EXPECT_TRUE(run.listing.ends_with(
      "\n    DIFFERENCE       STD. ERR        t        DF         p\n" + std::string(60, '-') +
      "\n -11.333 -   7.000      1.202    -15.254       2       0.004\n"));
  EXPECT_NE(run.console.find("\nT-TEST DONE !\n"), std::string::npos);
  EXPECT_TRUE(
      run.xml.ends_with("<TTESTSTAT>\n<Cases>    3</Cases>\n<Mean>        -11.333</Mean>\n"
                        "<DMean>          7.000</DMean>\n<tStat>        -15.254</tStat>\n"
                        "<STD>          1.202</STD>\n<DF>2</DF>\n"
                        "<pValue>          0.004</pValue>\n</TTESTSTAT>\n</TTest3Tbl>\n"
                        "</RESULT>\n</RESULTS>\n"));
}

// A value missing in one group only keeps its case's place: the groups are
// still of one size and the pair is left out (R's paired t.test); a case
// whose group is missing belongs to no group.
TEST(RunMatchedTTest, MissingValueOnOneSide) {
  const GroupedRun one = grouped(groupedFile({10, 1e35, 12, 15, 11, 14, 9, 9.5, 11, 13.5, 1e35, 12},
                                             {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}),
                                 "t4", true);
  EXPECT_EQ(one.status, 0) << one.log;
  // R: t.test(c(10, NA, 12, 15, 11, 14), c(9, 9.5, 11, 13.5, NA, 12), paired = TRUE)
  EXPECT_TRUE(one.listing.ends_with("\n   1.375 -   0.000      0.239      5.745       3       0.010\n"))
      << one.listing;
  const GroupedRun side = grouped(groupedFile({10, 1e35, 13, 9, 9.5, 11}, {1, 1, 1, 2, 2, 2}),
                                  "t5", true);
  EXPECT_EQ(side.status, 0) << side.log;
  EXPECT_NE(side.listing.find(" Pairs: 3, of which 1 with a value missing are left out: 2 used\n"),
            std::string::npos);
  const GroupedRun none = grouped(groupedFile({10, 12, 9, 9.5, 11}, {1, 1, 2, 2, 1e35}), "t6", true);
  EXPECT_EQ(none.status, 0) << none.log;
  EXPECT_NE(none.listing.find(" Pairs: 2, of which 0 with a value missing are left out: 2 used\n"),
            std::string::npos);
  const GroupedRun every = grouped(groupedFile({1e35, 1e35, 9, 9.5}, {1, 1, 2, 2}), "t7", true);
  EXPECT_EQ(every.status, 2);
  EXPECT_NE(every.log.find(" No used cases were found."), std::string::npos) << every.log;
}

TEST(PrintVarianceTable, PValuesFromRoundedDegrees) {
  std::string text;
  const int n = printVarianceTable(text, 2.0, 10.4, -2.0, 9.5);
  // p of t = 2 on 10 degrees, both lines
  EXPECT_EQ(text, "\nVARIANCE                 t        DF           p\n" + std::string(50, '-') +
                      "\nEQUAL                  2.000      10.4       0.073\n"
                      "UNEQUAL               -2.000       9.5       0.073\n");
  EXPECT_EQ(n, int(text.size()));
}

}  // namespace
}  // namespace tabulon
