/*
 * Checks the balanced analyses of variance at two levels. The RunAnova tests write a data file,
 * call the one-way or two-way operation on it and read back the listing, log and XML that it
 * leaves beside the file, so they cover the refusals and the text as well as the figures. The
 * AnovaRowsOf tests call oneWayAnova and twoWayAnova directly on arrays that they lay out group by
 * group or cell by cell, and compare the rows with R's or with small sums worked by hand. The
 * operations name their output after the data file and the tag, so a tag used again names the same
 * files.
 */
#include "analyses/anova.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses.h"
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

// The source directory macro must expand to a string literal, since it is joined to the path by
// literal concatenation.
const std::string kFolder = PELLAM_SOURCE_DIR "/tests/data/statlib";

struct AnovaRun {
  int status;
  std::string console, listing, log, xml;
};

// Writes the fixture as av.kdf, replacing that of the call before, and runs the operation that the
// list's length selects: two variables give the one-way analysis, any other number the two-way.
// The output is read into strings before returning, so a later call with the same tag does not
// disturb an earlier result.
AnovaRun anova(const DataFile& f, const char* tag, std::vector<int32_t> list) {
  writeFile("av.kdf", build(f));
  AnovaRun run;
  testing::internal::CaptureStdout();
  run.status = list.size() == 2 ? anovaOneOperation("av.kdf", tag, {}, list)
                                : anovaTwoOperation("av.kdf", tag, {}, list);
  run.console = testing::internal::GetCapturedStdout();
  const std::string stem = std::string("av_") + tag;
  run.listing = readText(stem + ".out");
  run.log = readText(stem + ".log");
  run.xml = readText(stem + ".xml");
  return run;
}

// The file's fifth case, missing in the dependent, belongs to no group.
TEST(RunAnova, HandWrittenListings) {
  writeFile("anovahand.kdf", build(statlibtest::anovaHandFixture()));
  std::vector<int32_t> one = {1, 2};
  std::vector<int32_t> two = {1, 3, 4};
  testing::internal::CaptureStdout();
  EXPECT_EQ(anovaOneOperation("anovahand.kdf", "one", {}, one), 0);
  EXPECT_EQ(anovaTwoOperation("anovahand.kdf", "two", {}, two), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readText("anovahand_one.out"), readText(kFolder + "/hand_anova_one.out"));
  EXPECT_EQ(readText("anovahand_two.out"), readText(kFolder + "/hand_anova_two.out"));
  // The first line comes from runAnovaOne itself and the second from the operation around it, so
  // this also fixes their order.
  EXPECT_NE(readText("anovahand_one.log").find("\nANOVA IS DONE !\nOne-Way ANOVA Analysis Done!\n"),
            std::string::npos);
  const std::string xml = readText("anovahand_one.xml");
  EXPECT_NE(xml.find("<Analysis>ANOVA1</Analysis>\n<DataInf>\n<nVar>2</nVar>\n"
                     "<FileName>\"anovahand.kdf\"</FileName>\n</DataInf>\n<AnovaTbl>\n<Item>\n"
                     "<ID>    1</ID>\n<Name>y</Name>\n<Cases>    4</Cases>\n"),
            std::string::npos);
  // The first category has a value label and is named by it; the second is named by its value,
  // padded to eight characters.
  EXPECT_NE(xml.find("<GROUPS>\n<Item>\n<ID>1</ID>\n<Name>one</Name>\n"), std::string::npos);
  EXPECT_NE(xml.find("<Item>\n<ID>2</ID>\n<Name>       2</Name>\n"), std::string::npos);
  // The mean square is 17 / 2 = 8.5. The error row is written with no F and p, which leaves their
  // elements empty rather than NA.
  EXPECT_NE(xml.find("<sName>ERROR</sName>\n<SS>         17.000</SS>\n<DF>2</DF>\n"
                     "<MeanSqr>          8.500</MeanSqr>\n<fValue></fValue>\n<pValue></pValue>\n"),
            std::string::npos);
  // The total is summed from the rows: 21 less the error's 17 leaves 4 for the factor, and 3
  // degrees of freedom are 1 + 2. Matching the end of the text also shows that every open element
  // was closed.
  EXPECT_TRUE(
      xml.ends_with("<sName>TOTAL</sName>\n<SS>         21.000</SS>\n<DF>3</DF>\n"
                    "<MeanSqr></MeanSqr>\n<fValue></fValue>\n<pValue></pValue>\n</line>\n"
                    "</ANOVASTAT>\n</AnovaTbl>\n</RESULT>\n</RESULTS>\n"));
  const std::string xml2 = readText("anovahand_two.xml");
  // In the two-way result no line break follows the cell's name, so Cases stands on the same line.
  EXPECT_NE(xml2.find("<GROUPS>\n<nGROUPS>4</nGROUPS>\n<Item>\n<ID>1</ID>\n"
                      "<Name>a(       1) by b(       1)</Name><Cases>    1</Cases>\n"),
            std::string::npos);
  // Cell numbers run with the first factor fastest: the second level of both gives c = 1*2 + 1 =
  // 3, written as 4.
  EXPECT_NE(xml2.find("<ID>4</ID>\n<Name>a(       2) by b(       2)</Name>"), std::string::npos);
}

// R: summary(aov(y ~ factor(g))) and summary(aov(y ~ factor(a) * factor(b)))
// on the design file (tests/data/statlib/design_anova_ref.txt), to 1e-10.
TEST(AnovaRowsOf, DesignAgainstR) {
  const DataFile design = statlibtest::designFixture(kFolder);
  const std::vector<double>& y = design.columns[0].values;
  const int n = int(y.size());
  DescriptiveRecord all;
  ASSERT_EQ(describeVariable(y, n, all), 0);
  // groups and cells in case order
  std::vector<double> groups(y.size()), cells(y.size());
  // The next free place within each group and cell. The strides below, 10 and 5, take the design
  // to be balanced: 3 groups of 10 and 2 x 3 cells of 5.
  int inGroup[3] = {}, inCell[6] = {};
  for (int i = 0; i < n; ++i) {
    const int g = int(design.columns[1].values[std::size_t(i)]) - 1;
    const int a = int(design.columns[2].values[std::size_t(i)]) - 1;
    const int b = int(design.columns[3].values[std::size_t(i)]) - 1;
    groups[std::size_t(g * 10 + inGroup[g]++)] = y[std::size_t(i)];
    // The first factor must run fastest, as twoWayAnova expects: a = 1, b = 2 gives cell 5, which
    // holds places 25 to 29.
    const int c = b * 2 + a;
    cells[std::size_t(c * 5 + inCell[c]++)] = y[std::size_t(i)];
  }
  const AnovaRows one = oneWayAnova(groups, 3, 10);
  const AnovaRows two = twoWayAnova(cells, 2, 3, 5);

  std::ifstream in(kFolder + "/design_anova_ref.txt");
  int lines = 0;
  // Counts the reference lines met so far for each analysis. Rows are paired by position, not by
  // the source's name, so the file must list them in the order of AnovaRows.
  std::map<std::string, int> row;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // F and p are read as text because the error rows hold NA, which would fail as a number.
    std::string which, source, F, p;
    int df;
    double ss, ms;
    fields >> which >> source >> df >> ss >> ms >> F >> p;
    const AnovaRows& rows = which == "one" ? one : two;
    const std::size_t r = std::size_t(row[which]++);
    ASSERT_LT(r, rows.ss.size()) << line;
    EXPECT_EQ(rows.df[r], df) << line;
    EXPECT_NEAR(rows.ss[r], ss, 1e-10 * ss) << line;
    EXPECT_NEAR(rows.ms[r], ms, 1e-10 * ms) << line;
    if (F != "NA") {
      EXPECT_NEAR(rows.F[r], std::stod(F), 1e-10 * std::stod(F)) << line;
      EXPECT_NEAR(rows.p[r], std::stod(p), 1e-9 * std::stod(p)) << line;
    }
    ++lines;
  }
  // Two rows of the one-way table and four of the two-way; a missing or shortened reference file
  // fails here instead of passing with nothing compared.
  EXPECT_EQ(lines, 6);
}

TEST(RunAnova, ConstantDependentIsRefusedAndLongNames) {
  DataFile f;
  f.columns.push_back(Variable{"a_dependent_named_at_length", {5, 5, 5, 5, 5, 5}});
  f.columns.push_back(Variable{"factor_named_at_length", {1, 2, 3, 1, 2, 3}});
  const AnovaRun constant = anova(f, "t1", {1, 2});
  EXPECT_EQ(constant.status, 2);
  EXPECT_EQ(constant.listing, "");
  // The blank after the name keeps the enclosing RESULTS element from matching.
  EXPECT_EQ(constant.xml.find("<RESULT "), std::string::npos);
  // One differing value is enough for the analysis to run; the third group then holds 5 and 6.
  f.columns[0].values = {5, 5, 5, 5, 5, 6};
  const AnovaRun run = anova(f, "t1", {1, 2});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.listing.find("Variable a_dependent_named_at_length\n"), std::string::npos);
  EXPECT_NE(run.listing.find("factor_named_at_length (       3)\n"), std::string::npos);
  EXPECT_NE(run.xml.find("<sName>factor_named_at_length</sName>"), std::string::npos);
}

// Figures that are not defined are NaN (printed NA), by one rule across the
// one- and two-way tables: 0 error degrees of freedom, an error mean square
// of 0 (0/0 and x/0), sums of squares beyond the double range. F and p of
// values near 1e308 or 1e-308 are defined and equal R's of the values
// rescaled (summary(aov()) of y / 1e300 and y * 1e300 on the fixtures
// big.csv and tiny.csv of tests/gen/statlib_degenerate_ref.R).
TEST(AnovaRowsOf, FiguresThatAreNotDefined) {
  const double big[12] = {1e308,  1.5e308,  -1e308,   1.7e308, 0.9e308, -1.2e308,
                          1.1e308, 1.3e308, -0.5e308, 1.6e308, 1.4e308, -1.7e308};
  // groups of g3 = 1, 2, 3, 1, 2, 3, ...; cells of g2 (by halves) and g3
  std::vector<double> groups, cells(12), tiny;
  // Steps of three collect one level of g3 at a time: places 0, 3, 6, 9 form the first group.
  for (int j = 0; j < 3; ++j)
    for (int i = j; i < 12; i += 3) groups.push_back(big[i]);
  for (int i = 0; i < 12; ++i) {
    // The half of the file is the first factor and i % 3 the second: i = 7 gives 1*2 + 1 = cell 3.
    const int cell = (i % 3) * 2 + i / 6;
    static int filled[6] = {};
    cells[std::size_t(cell * 2 + filled[cell]++)] = big[i];
  }
  // Multiples 1 to 12 of 1e-308. Without the factor the group means are 5.5, 6.5 and 7.5, so F =
  // (8 / 2) / (135 / 9) = 4 / 15 = 0.2667, although the sums of squares scaled back vanish to 0.
  for (int j = 0; j < 3; ++j)
    for (int i = j; i < 12; i += 3) tiny.push_back((i + 1) * 1e-308);
  const double na = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    AnovaRows rows;
    // F and p list the effect rows only, while ss and ms include the error row.
    std::vector<double> ss, ms, F, p;  // NaN: not defined
  };
  // In the last case the means by the first factor are 2.5 and 4.5 and by the second 1.5 and 5.5,
  // around 3.5. That gives 4 and 16, and the cells' 21 leaves 1 for the interaction.
  const Case cases[] = {
      {"no error df", oneWayAnova(std::vector<double>{5, 7}, 2, 1), {2, 0}, {2, na}, {na}, {na}},
      {"error 0", oneWayAnova(std::vector<double>{1, 1, 3, 3}, 2, 2), {4, 0}, {4, 0}, {na}, {na}},
      {"effect 0", oneWayAnova(std::vector<double>{1, 3, 1, 3}, 2, 2), {0, 4}, {0, 2}, {0}, {1}},
      {"near 1e308", oneWayAnova(groups, 3, 4), {na, na}, {na, na}, {53.04933586},
       {1.045381691e-05}},
      {"near 1e-308", oneWayAnova(tiny, 3, 4), {0, 0}, {0, 0}, {0.2666666667}, {0.7717733708}},
      {"two-way near 1e308", twoWayAnova(cells, 2, 3, 2), {na, na, na, na}, {na, na, na, na},
       {0.03474903475, 35.98069498070, 0.03474903475}, {0.8582655041251, 0.0004558427277,
                                                        0.9660406874099}},
      {"two-way no error df", twoWayAnova(std::vector<double>{1, 2, 4, 7}, 2, 2, 1),
       {4, 16, 1, 0}, {4, 16, 1, na}, {na, na, na}, {na, na, na}},
  };
  // NaN equals nothing, itself included, so an expected NaN needs its own test. The tolerance is
  // relative above 1 and absolute below it.
  const auto same = [](double got, double want) {
    if (std::isnan(want)) return std::isnan(got);
    return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
  };
  for (const Case& c : cases) {
    for (std::size_t r = 0; r < c.ss.size(); ++r) {
      EXPECT_TRUE(same(c.rows.ss[r], c.ss[r])) << c.name << " SS " << r << " " << c.rows.ss[r];
      EXPECT_TRUE(same(c.rows.ms[r], c.ms[r])) << c.name << " MS " << r << " " << c.rows.ms[r];
    }
    for (std::size_t r = 0; r < c.F.size(); ++r) {
      EXPECT_TRUE(same(c.rows.F[r], c.F[r])) << c.name << " F " << r << " " << c.rows.F[r];
      EXPECT_TRUE(same(c.rows.p[r], c.p[r])) << c.name << " p " << r << " " << c.rows.p[r];
    }
  }
}

// Refusals come before any output: the log holds the message, the listing
// and the XML file nothing of the analysis, and the status is 2 (a refusal,
// not the memory failure of -1).
TEST(RunAnova, Refusals) {
  struct Case {
    std::vector<std::vector<double>> columns;  // dependent first
    const char* message;
  };
  std::vector<double> y37, g37, y36, g36;
  // Both factors get two cases per category, 37 categories in 74 cases and 36 in 72, so the
  // designs are balanced and only the number of categories decides.
  for (int i = 0; i < 74; ++i) {
    y37.push_back(i % 7);
    g37.push_back(i % 37);
    if (i < 72) {
      y36.push_back(i % 5);
      g36.push_back(i % 36);
    }
  }
  // A value of 1e35 counts as missing: in the fourth case it removes the last case and leaves the
  // factor with 1 and 1. In the unbalanced design six cases fill four cells as 2, 1, 2, 1, so none
  // is empty but the sizes differ.
  const Case cases[] = {
      {{{1, 2, 3}, {4, 4, 4}}, " Independent variable is a constant!\n"},
      {{y37, g37}, "Independent variable has more than 36 categories!\n"},
      {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 3}},
       "Independent variable has unequal-size categories!\n"},
      {{{1, 2, 1e35}, {1, 1, 2}}, " Independent variable is a constant!\n"},
      // values in either variable, none in both
      {{{1e35, 2, 3, 1e35}, {1, 1e35, 1e35, 2}}, " No used cases were found!\n"},
      {{{1, 2, 3, 4}, {1, 1, 1, 1}, {1, 2, 1, 2}}, " First independent variable is a constant!\n"},
      {{{1, 2, 3, 4}, {1, 2, 1, 2}, {7, 7, 7, 7}}, " Second independent variable is a constant!\n"},
      {{y37, g37, g37}, "The design has more than 36 cells!\n"},
      {{{1, 2, 3, 4, 5}, {1, 2, 3, 1, 2}, {1, 1, 2, 2, 1}}, "Some cells are empty!\n"},
      {{{1, 2, 3, 4, 5, 6}, {1, 2, 1, 2, 1, 1}, {1, 1, 2, 2, 1, 2}},
       "The design is unbalanced (Cell sizes not all equal)!\n"},
      // an empty cell is named as such whatever the other cells hold: counts
      // that would fill every cell, one cell with two cases and another none
      {{{1, 2, 3, 4}, {1, 1, 2, 2}, {1, 2, 1, 1}}, "Some cells are empty!\n"},
      {{{1, 2, 3, 4, 5, 6}, {1, 1, 1, 2, 2, 2}, {1, 1, 1, 1, 2, 2}}, "Some cells are empty!\n"},
  };
  int index = 0;
  for (const Case& c : cases) {
    DataFile f;
    std::vector<int32_t> list;
    for (std::size_t v = 0; v < c.columns.size(); ++v) {
      std::string name = "v";
      name += std::to_string(v);
      f.columns.push_back(Variable{name, c.columns[v]});
      list.push_back(int32_t(v + 1));
    }
    std::string tag = "r";
    tag += std::to_string(index++);
    const AnovaRun run = anova(f, tag.c_str(), list);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.log.find(c.message), std::string::npos) << run.log;
    EXPECT_EQ(run.listing, "") << c.message;
    EXPECT_EQ(run.xml.find("<RESULT "), std::string::npos) << c.message;
  }
  // 36 groups are analysed
  DataFile f;
  f.columns = {Variable{"y", y36}, Variable{"g", g36}};
  // The limit itself is allowed; only a larger number is refused.
  EXPECT_EQ(anova(f, "r36", {1, 2}).status, 0);
}

// Factor values are compared exactly: 1 and 1.0000001 are two groups.
TEST(RunAnova, ExactCategories) {
  DataFile f;
  f.columns.push_back(Variable{"y", {1, 2, 3, 5}});
  // The value 1 takes y = 1 and 5, mean 3, and 1.0000001 takes 2 and 3, mean 2.5. Were the two
  // merged, the factor would be a constant and the run refused.
  f.columns.push_back(Variable{"g", {1, 1.0000001, 1.0000001, 1}});
  const AnovaRun run = anova(f, "t2", {1, 2});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.listing.find("g (       1)\n"), std::string::npos);
  EXPECT_NE(run.listing.find("\n        CASES:              2\n         MEAN:          3.000"),
            std::string::npos);
  EXPECT_NE(run.listing.find("\n        CASES:              2\n         MEAN:          2.500"),
            std::string::npos);
}

}  // namespace
}  // namespace tabulon
