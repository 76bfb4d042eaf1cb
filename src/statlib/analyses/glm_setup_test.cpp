/*
 * Checks the set-up of a general linear model: reading a data file, counting and naming the
 * effects, building the design, ranking the occupied cells and sizing the workspace. A fixture
 * writes a small file, opens a session on it and points the global glmModel at its own record,
 * through which the set-up functions and the assertions share their state. The steps build on one
 * another in the order read, count, effects, design, rank, and a non-zero status stops the chain.
 * Expected values are literals in the tests or come from a reference file with R's model matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "csv_columns.h"
#include "glm_model.h"
#include "output.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::writeFile;

// A data file written and a session opened on it; a fresh record in
// glmModel with the entry's defaults for one response, the factors and the
// covariates (1-based numbers).
struct GlmFixture {
  AnalysisSession session;
  GlmModel model;
  std::string stem;
  // The numbers are column positions in f.columns plus one: factors {2, 3} with covariates {4}
  // mean columns[1], columns[2] and columns[3], and the default dependent is columns[0].
  GlmFixture(const std::string& name, const DataFile& f, std::vector<int32_t> factors,
        std::vector<int32_t> covariates, int32_t dependent = 1)
      : stem(name) {
    writeFile(name + ".kdf", build(f));
    testing::internal::CaptureStdout();
    openSession((name + ".kdf").c_str(), "t1", session);
    testing::internal::GetCapturedStdout();
    // The set-up functions without a session argument find the record through this global. Two
    // fixtures must therefore not be alive together: the second would take the pointer over, and
    // the destructor of either one clears it. The tests keep theirs in separate blocks or loop
    // passes.
    glmModel = &model;
    model.weightVariable = -1;
    model.hasIntercept = 1;
    model.maxIterations = 100;
    model.responseCount = 1;
    model.dependents = {dependent};
    model.factorCount = int32_t(factors.size());
    model.factors = factors;
    model.covariateCount = int32_t(covariates.size());
    model.covariates = covariates;
  }
  ~GlmFixture() {
    testing::internal::CaptureStdout();
    closeSession(session);
    testing::internal::GetCapturedStdout();
    // The record dies with the fixture, so the global must not go on pointing at it.
    glmModel = nullptr;
  }
  // The set-up in the driver's order, up to the first failure.
  int run() {
    int status = readGlmData(session);
    if (status == 0) status = countGlmEffects();
    if (status == 0) status = buildGlmEffects(session);
    if (status == 0) status = buildGlmDesign(session);
    // Ranking reports no status, so a run that gets here returns 0. It works on the cell numbers
    // that readGlmData left in cellIndex.
    if (status == 0) rankGlmCells();
    return status;
  }
  std::string log() const {
    // The session is still open when a test asks for its log, so lines may sit in the stream's
    // buffer; without the flush the file read back could lack the latest message.
    std::fflush(logFile);
    return readText(logFileWritten(stem + "_t1.log"));
  }
};

// A case whose factor value is missing (the marker, or a code the file
// declares missing) is left out, as R's model frame leaves it out; it is no
// category of its own. A's codes are 1, 2 and 5; five cases have A = 2, one
// of them has A = 1 in its first case.
TEST(GlmSetup, MissingFactorValuesLeaveTheirCasesOut) {
  struct Row {
    const char* name;
    std::function<void(DataFile&)> change;
    int used;
    // Expected category counts of A and B. A first entry of 0 marks a row whose set-up must be
    // refused; its used count is then not compared.
    std::vector<int32_t> levels;
  };
  // The marker row loses one case, 19 to 18, but A keeps three categories because code 1 still
  // occurs in other cases.
  const Row rows[] = {
      {"none", [](DataFile&) {}, 19, {3, 2}},
      {"marker", [](DataFile& f) { f.columns[1].values[0] = 1e35; }, 18, {3, 2}},
      {"code",
       [](DataFile& f) {
         // Declaring code 2 missing takes out the five cases with A = 2, so 19 - 5 = 14 remain and
         // A is left with the two categories 1 and 5.
         f.columns[1].kind = 1;
         f.columns[1].code1 = 2;
       },
       14,
       {2, 2}},
      {"range",
       [](DataFile& f) {
         f.columns[1].kind = 4;  // the range from code 3 to code 2: 2 to 5
         f.columns[1].code3 = 2;
         f.columns[1].code2 = 5;
       },
       19,
       {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DataFile f = statlibtest::csvColumns(PELLAM_SOURCE_DIR "/tests/data/statlib/glm.csv");
    r.change(f);
    GlmFixture s(std::string("glmmiss_") + r.name, f, {2, 3}, {4});
    const int status = s.run();
    if (r.levels[0] == 0) {
      // only A = 1 is left: a factor of one category is refused
      EXPECT_EQ(status, 2);
      EXPECT_NE(s.log().find("Grouping variable A is a constant."), std::string::npos) << s.log();
      continue;
    }
    ASSERT_EQ(status, 0) << s.log();
    EXPECT_EQ(s.model.usedCases, r.used);
    EXPECT_EQ(s.model.factorLevels, r.levels);
  }
}

TEST(GlmSetup, DesignEqualsRModelMatrix) {
  DataFile f = statlibtest::csvColumns(PELLAM_SOURCE_DIR "/tests/data/statlib/glm.csv");
  GlmFixture s("glm", f, {2, 3}, {4});
  ASSERT_EQ(s.run(), 0) << s.log();
  const GlmModel& g = s.model;
  EXPECT_EQ(g.usedCases, 19);
  EXPECT_EQ(g.factorLevels, (std::vector<int32_t>{3, 2}));
  // One column for the intercept, 3 - 1 = 2 for A, 2 - 1 = 1 for B, 2 x 1 = 2 for A.B and one for
  // x.
  EXPECT_EQ(g.regressionParameterCount, 7);
  EXPECT_EQ(g.effectCount, 5);
  EXPECT_EQ(g.effectNames, (std::vector<std::string>{"Constant", "A (A)", "B (B)", "A.B", "x"}));
  EXPECT_EQ(g.effectKind, (std::vector<int32_t>{0, 1, 1, 2, 3}));
  // The last column is inclusive and an effect starts right after the one before it: A holds
  // columns 1 and 2, A.B holds 4 and 5.
  EXPECT_EQ(g.effectLastColumn, (std::vector<int32_t>{0, 2, 3, 5, 6}));
  // One entry per column: 0 for the intercept, 1 for main effects and the covariate, 2 for the
  // two-factor interaction.
  EXPECT_EQ(g.columnOrder, (std::vector<int32_t>{0, 1, 1, 1, 2, 2, 1}));

  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/glm_design_ref.txt");
  std::string line;
  std::getline(in, line);
  std::istringstream header(line);
  std::map<std::string, int> column;  // R's label -> our column
  // Columns are matched by label and not by position, so the reference may hold them in another
  // order than the design does.
  for (std::string name; header >> name;) {
    std::string ours = name == "(Intercept)" ? "Intercept" : name;
    for (char& c : ours)
      if (c == ':') c = '.';
    const auto at = std::find(g.columnLabels.begin(), g.columnLabels.end(), ours);
    ASSERT_NE(at, g.columnLabels.end()) << name;
    column[name] = int(at - g.columnLabels.begin());
  }
  std::vector<std::string> names;
  std::istringstream again(line);
  for (std::string name; again >> name;) names.push_back(name);
  for (int i = 0; i < g.usedCases; ++i) {
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream row(line);
    for (const std::string& name : names) {
      double want = 0;
      row >> want;
      // With one response a case takes 7 consecutive values, so column 2 of case 2 is at 2 * 7 + 2
      // = 16. The comparison is exact, without a tolerance.
      EXPECT_EQ(g.design[std::size_t(i * 7 + column[name])], want) << "case " << i << " " << name;
    }
  }
  // After one row per used case the reference goes on with name and value pairs. The names are
  // read into key and dropped, so the three values must stand in this order.
  std::string key;
  double completeCases = 0, observationCount = 0, initialVariance = 0;
  in >> key >> completeCases >> key >> observationCount >> key >> initialVariance;
  EXPECT_EQ(g.completeCases, completeCases);
  EXPECT_EQ(g.observationCount, observationCount);
  EXPECT_NEAR(g.initialVariance, initialVariance, 1e-12 * initialVariance);
  // the case with y missing (case 9 of the file, 8th used) stays, unobserved
  EXPECT_EQ(g.responseCodes[7], 0);
  EXPECT_EQ(g.responses[7], 0.0);
}

TEST(GlmSetup, CellsEffectsAndLabels) {
  {  // 3 x 2 categories: (2nd, 1st) is cell 2; ranks ascending, first cases
    DataFile f;
    f.columns = {{"y", {1, 4, 2, 8, 5, 7}}, {"A", {3, 2, 1, 2, 3, 1}}, {"B", {9, 4, 9, 9, 4, 9}},
                 {"x", {1, 2, 3, 4, 5, 6}}};
    GlmFixture s("cells", f, {2, 3}, {4});
    ASSERT_EQ(readGlmData(s.session), 0);
    // Before ranking, a cell number is 2 times the zero-based category of A plus that of B. Case 0
    // has A = 3 and B = 9, the third and second categories, which gives 2 * 2 + 1 = 5.
    EXPECT_EQ(std::vector<int32_t>(s.model.cellIndex.begin(), s.model.cellIndex.begin() + 6),
              (std::vector<int32_t>{5, 2, 1, 3, 4, 1}));
    ASSERT_EQ(countGlmEffects(), 0);
    ASSERT_EQ(buildGlmEffects(s.session), 0);
    EXPECT_EQ(s.model.mainColumnLabels, (std::vector<std::string>{"A1", "A2", "B1", "x"}));
    EXPECT_EQ(s.model.columnLabels, (std::vector<std::string>{"Intercept", "A1", "A2", "B1",
                                                              "A1.B1", "A2.B1", "x"}));
    ASSERT_EQ(buildGlmDesign(s.session), 0);
    rankGlmCells();
    EXPECT_EQ(s.model.cellCount, 5);
    // Cell 0 is empty, so the numbers 1 to 5 become ranks 0 to 4. The second half, from index 6,
    // names the first case of each rank: rank 0 is first met in case 2, rank 4 in case 0. The last
    // entry has no cell.
    EXPECT_EQ(s.model.cellIndex, (std::vector<int32_t>{4, 1, 0, 2, 3, 0, 2, 1, 3, 4, 0, 0}));
  }
  {  // three 2-category factors and a covariate
    DataFile f;
    f.columns = {{"y", {1, 4, 2, 8}}, {"Age", {1, 2, 1, 2}}, {"Bmi", {1, 1, 2, 2}},
                 {"Cls", {5, 6, 6, 5}}, {"wt", {3, 1, 4, 1}}};
    GlmFixture s("three", f, {2, 3, 4}, {5});
    ASSERT_EQ(s.run(), 0);
    // Three factors give 2^3 - 1 = 7 effects, and the constant and the covariate make 9. With two
    // categories per factor each effect has a single column, hence 9 columns as well.
    EXPECT_EQ(s.model.effectCount, 9);
    EXPECT_EQ(s.model.regressionParameterCount, 9);
    EXPECT_EQ(s.model.effectNames,
              (std::vector<std::string>{"Constant", "Age (A)", "Bmi (B)", "Cls (C)", "A.B", "A.C",
                                        "B.C", "A.B.C", "wt"}));
    EXPECT_EQ(s.model.columnLabels[7], "A1.B1.C1");
  }
  {  // shared first letters fall back to the alphabet; case counts
    DataFile f;
    f.columns = {{"y", {1, 4, 2}}, {"sex", {1, 2, 1}}, {"site", {1, 1, 2}}, {"age", {3, 1, 4}},
                 {"Age", {2, 2, 5}}};
    GlmFixture s("letters", f, {2, 3}, {4});
    ASSERT_EQ(readGlmData(s.session), 0);
    std::vector<char> letters;
    labelMainColumns(s.session, letters);
    EXPECT_EQ(std::string(letters.begin(), letters.end()), "ABC");
    // Column 5 is Age and the covariate is still column 4, age. Their first letters differ in
    // case, which is enough to keep them, whereas sex and site clash.
    s.model.factors = {5};
    s.model.factorCount = 1;
    s.model.factorLevels = {2};
    labelMainColumns(s.session, letters);
    EXPECT_EQ(std::string(letters.begin(), letters.end()), "Aa");
  }
  {  // eight factors of 15 categories: beyond 31-bit cell numbers, the
     // ranks still follow the category tuples
    DataFile f;
    std::vector<double> y, g;
    // The factors share one code pattern with 15 values, so cases 0 and 15 are alike in all eight
    // and 16 cases fill 15 cells.
    for (int i = 0; i < 16; ++i) {
      y.push_back(i * i % 7);
      g.push_back(i % 15);
    }
    f.columns = {{"y", y}};
    std::vector<int32_t> factors;
    for (int k = 0; k < 8; ++k) {
      f.columns.push_back({std::string(1, char('a' + k)), g});
      factors.push_back(k + 2);
    }
    GlmFixture s("wide", f, factors, {});
    ASSERT_EQ(readGlmData(s.session), 0);
    // 15^8 is 2562890625, above the 31-bit limit of 2147483647, so reading leaves -1 in place of a
    // cell number and the ranking has to work without it.
    EXPECT_EQ(s.model.cellIndex[3], -1);
    rankGlmCells();
    EXPECT_EQ(s.model.cellCount, 15);
    EXPECT_EQ(s.model.cellIndex[15], 0);
    EXPECT_EQ(s.model.cellIndex[14], 14);
    // The first case of a cell stands at usedCases + rank, here 16 + 14.
    EXPECT_EQ(s.model.cellIndex[16 + 14], 14);
  }
  {  // ten 2-category factors: orders 1 to 8
    GlmModel g;
    glmModel = &g;
    g.hasIntercept = 1;
    g.factorCount = 10;
    g.factorLevels.assign(10, 2);
    g.covariateCount = 1;
    ASSERT_EQ(countGlmEffects(), 0);
    EXPECT_EQ(g.maxEffectOrder, 8);
    // Orders 1 to 8 of ten factors give 2^10 - 1 - 10 - 1 = 1012 columns, leaving out the empty
    // set, the ten of order 9 and the one of order 10. The intercept makes 1013 and the covariate
    // 1014.
    EXPECT_EQ(g.factorColumnCount, 1013);
    EXPECT_EQ(g.regressionParameterCount, 1014);
    EXPECT_EQ(g.mainColumnCount, 11);
    // The record is local to this block and no fixture clears the pointer here.
    glmModel = nullptr;
  }
}

TEST(GlmSetup, CategoryLimitsAndRefusals) {
  auto factor = [](int categories, int cases) {
    std::vector<double> v;
    for (int i = 0; i < cases; ++i) v.push_back(i % categories);
    return v;
  };
  auto file = [&](int categories) {
    DataFile f;
    std::vector<double> y, x;
    for (int i = 0; i < 32; ++i) {
      y.push_back(i * 0.5 + (i % 3));
      x.push_back(i);
    }
    f.columns = {{"y", y}, {"grp", factor(categories, 32)}, {"x", x}};
    return f;
  };
  {
    GlmFixture s("fifteen", file(15), {2}, {3});
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.model.factorLevels[0], 15);
    // Fifteen categories take 14 columns, so the last label of the factor is at index 13.
    EXPECT_EQ(s.model.mainColumnLabels[13], "g14");
  }
  {
    GlmFixture s("sixteen", file(16), {2}, {3});
    EXPECT_EQ(s.run(), 2);
    // Comparing the rest of the log from the message on also checks that nothing is logged after
    // the refusal.
    EXPECT_EQ(s.log().substr(s.log().find("Grouping")),
              "Grouping variable grp has more than 15 categories.\n");
  }
  {
    GlmFixture s("single", file(1), {2}, {3});
    EXPECT_EQ(s.run(), 2);
    EXPECT_NE(s.log().find("Grouping variable grp is a constant.\n"), std::string::npos);
  }
  {  // a missing covariate excludes the case, leaving one
    DataFile f;
    f.columns = {{"y", {1, 2}}, {"g", {1, 2}}, {"x", {1e35, 3}}};
    GlmFixture s("onecase", f, {2}, {3});
    EXPECT_EQ(s.run(), 2);
    EXPECT_NE(s.log().find(" Fewer than two used cases were found.\n"), std::string::npos);
  }
  {  // a constant dependent: refused, the log says why
    DataFile f;
    f.columns = {{"y", {4, 4, 4, 4}}, {"g", {1, 2, 1, 2}}, {"x", {1, 2, 3, 4}}};
    GlmFixture s("flat", f, {2}, {3});
    EXPECT_EQ(s.run(), 2);
    EXPECT_NE(s.log().find("Dependent variable is constant!\n"), std::string::npos);
  }
  {  // more than 28 factors and covariates; within-subject factors
    DataFile f = file(2);
    // Repeating column 2 twenty times and column 3 nine times gives 20 + 9 = 29 without a file
    // that wide.
    GlmFixture s("many", f, std::vector<int32_t>(20, 2), std::vector<int32_t>(9, 3));
    EXPECT_EQ(s.run(), 2);
    EXPECT_NE(s.log().find(" The model has 29 factors and covariates; at most 28 can be lettered.\n"),
              std::string::npos);
    // The counts go back under the limit first, so that the within-subject factor alone is what
    // the second reading refuses.
    s.model.factors = {2};
    s.model.factorCount = 1;
    s.model.covariateCount = 0;
    s.model.withinFactorCount = 1;
    EXPECT_EQ(readGlmData(s.session), 2);
    EXPECT_NE(s.log().find(" Within-subject factors and a second covariate list are not supported.\n"),
              std::string::npos);
  }
}

TEST(GlmSetup, TwoResponsesGiveQRunsOfP) {
  DataFile f;
  f.columns = {{"y", {1, 4, 2, 8}}, {"z", {3, 1e35, 5, 1}}, {"g", {1, 2, 1, 2}},
               {"x", {0.5, 1, 2, 4}}};
  GlmFixture s("two", f, {3}, {4});
  s.model.responseCount = 2;
  // responseCount and the length of dependents have to change together.
  s.model.dependents = {1, 2};
  ASSERT_EQ(s.run(), 0);
  const GlmModel& g = s.model;
  // q = 3 (Intercept, g1, x): case 1 (g = 2) is 1 1 | -1 -1 | 1 1
  EXPECT_EQ(std::vector<double>(g.design.begin() + 6, g.design.begin() + 12),
            (std::vector<double>{1, 1, -1, -1, 1, 1}));
  // Two codes per case. The second response of case 1 is missing, which sets index 1 * 2 + 1 = 3
  // to 0; the case stays in use with its first response, so 8 - 1 = 7 observations count.
  EXPECT_EQ(g.responseCodes, (std::vector<int32_t>{1, 1, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(g.completeCases, 3);
  EXPECT_EQ(g.observationCount, 7);
}

TEST(GlmSetup, CustomCodingAndWorkspace) {
  DataFile f;
  f.columns = {{"y", {1, 4, 2, 8, 5, 7}}, {"A", {1, 2, 3, 1, 2, 3}}, {"x", {1, 2, 3, 4, 5, 9}}};
  GlmFixture s("custom", f, {2}, {3});
  ASSERT_EQ(readGlmData(s.session), 0);
  // two custom columns for the three categories of A, set after reading
  s.model.customCodingCounts = {2};
  s.model.customCodingSizes = {3, 3};
  // The values run column by column: -1, 0, 1 for the first coding column and 0.5, -1, 0.5 for the
  // second. A case with A = 2 thus gets 0 and -1.
  s.model.customCodingValues = {-1, 0, 1, 0.5, -1, 0.5};
  ASSERT_EQ(countGlmEffects(), 0);
  ASSERT_EQ(buildGlmEffects(s.session), 0);
  ASSERT_EQ(buildGlmDesign(s.session), 0);
  const std::vector<double> want = {1, -1, 0.5, 1, 1, 0, -1, 2, 1, 1, 0.5, 3};
  EXPECT_EQ(std::vector<double>(s.model.design.begin(), s.model.design.begin() + 12), want);
  rankGlmCells();
  EXPECT_EQ(s.model.cellCount, 3);

  s.model.covarianceParameterCount = 1;
  ASSERT_EQ(allocateGlmWorkspace(), 0);
  const GlmModel& g = s.model;
  // p = 1, P = 1, q = 4, qc = 1, N = 6, M = 3, E = 3
  EXPECT_EQ(g.sigma.size(), 1u);
  EXPECT_EQ(g.waldStatistics.size(), 3u);
  // The cross products are packed of order q + 1 and the joint information of order q + p-wise
  // parameters m. With m = 1 both orders are 5, hence 5 * 6 / 2 = 15 twice.
  EXPECT_EQ(g.betaCrossProducts.size(), 15u);
  EXPECT_EQ(g.jointInformation.size(), 15u);
  EXPECT_EQ(g.history.size(), 404u);
  EXPECT_EQ(g.caseSigmaInverse.size(), 6u);
  // max(15 + 8 + 2, 4 + (10 + 3) + (4 + 6 + 1)) = max(25, 28)
  EXPECT_EQ(g.doubleWork.size(), 28u);
  EXPECT_EQ(g.intWork.size(), 5u);
}

}  // namespace
}  // namespace tabulon
