#include "missing_em.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses.h"
#include "columns.h"
#include "em_fixture.h"
#include "operations.h"
#include "output.h"
#include "sweep.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

// What an earlier call left beside a data file, in the forms the library
// writes: the imputed cells of variable 1, and a matrix file's header.
const std::string kEarlierCells = "1\r\n0,1.000000\r\n";
void putText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
std::string earlierMatrix() {
  std::string header(176, '\0');
  header.replace(78, 9, "KOVZHDWIN");
  header[116] = 10;
  return header;
}

namespace fs = std::filesystem;
using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

constexpr double kM = 1e35;

// Figures of tests/gen/statlib_missing_em.R: "<what> <i> <j>" -> value.
std::map<std::string, double> reference() {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/em_ref.txt");
  std::map<std::string, double> figures;
  std::string what, i, j, value;
  while (in >> what >> i >> j >> value)
    figures[what + " " + i + " " + j] = std::strtod(value.c_str(), nullptr);
  return figures;
}

DataFile fixture() { return statlibtest::emFixture(PELLAM_SOURCE_DIR "/tests/data/statlib"); }

std::string quiet(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// The whole column of a variable of a ZUV file, read through a session.
std::vector<double> columnOf(const std::string& file, int32_t variable) {
  AnalysisSession s;
  std::vector<double> values;
  quiet([&] {
    EXPECT_EQ(openSession(file.c_str(), "read", s), 0);
    EXPECT_EQ(readColumn(s, variable, values), 1);
    closeSession(s);
  });
  return values;
}

double relative(double got, double want) {
  return std::fabs(got - want) / std::max(std::fabs(want), 1.0);
}

TEST(OrderMissingPatterns, GroupsNeighbouringPatterns) {
  // Missingness per case (1 missing) of 4 variables; worked through by hand:
  // complete cases 0 and 4 first; case 7 has the most missing values; then
  // the nearest pattern each time (ties: more missing, then first found).
  const char* patterns[] = {"0000", "1000", "0110", "1100", "0000",
                            "1000", "0001", "1110", "0110"};
  emState = EmState{};
  emState.variableCount = 4;
  emState.usedCases = 9;
  emState.completeCases = 2;
  for (const char* row : patterns)
    for (int v = 0; v < 4; ++v) emState.data.push_back(row[v] == '1' ? kM : 1.0 + v);
  ASSERT_EQ(orderMissingPatterns(), 0);
  EXPECT_EQ(emState.rowOrder, (std::vector<int32_t>{0, 4, 7, 3, 1, 5, 6, 2, 8}));
  EXPECT_EQ(emState.patternCounts, (std::vector<int32_t>{2, 1, 1, 2, 1, 2}));
  EXPECT_EQ(emState.patternCount, 6);

  // No complete case: the case with most missing values starts pattern 0.
  emState.completeCases = 0;
  emState.data.assign(emState.data.size(), 1.0);
  emState.data[std::size_t(3 * 4 + 1)] = kM;
  emState.data[std::size_t(5 * 4 + 1)] = kM;
  emState.data[std::size_t(5 * 4 + 2)] = kM;
  for (int k = 0; k < 9; ++k)
    if (k != 3 && k != 5) emState.data[std::size_t(k * 4 + 3)] = kM;
  ASSERT_EQ(orderMissingPatterns(), 0);
  EXPECT_EQ(emState.rowOrder[0], 5);
  EXPECT_EQ(emState.patternCounts, (std::vector<int32_t>{1, 1, 7}));
}

// The run's steps on the fixture, as runEmAnalysis takes them, counting the
// iterations; the state stays for inspection.
int runSteps(AnalysisSession& s, double criterion, int maxIterations) {
  emState = EmState{};
  emState.variables = {1, 2, 3, 4};
  emState.variableCount = 4;
  EXPECT_EQ(readEmData(s), 0);
  EXPECT_EQ(orderMissingPatterns(), 0);
  EXPECT_EQ(permuteCaseRows(), 0);
  EXPECT_EQ(computePairwiseStatistics(), 0);
  emState.criterion = criterion;
  computeStartingValues();
  int result = 0, iterations = 0;
  while (iterations < maxIterations && result == 0) result = emIteration(iterations++);
  EXPECT_NE(result, -1);
  return iterations;
}

TEST(EmIteration, MatchesAnIndependentEmAndTheLikelihoodMaximum) {
  auto ref = reference();
  writeFile("em_steps.kdf", build(fixture()));
  AnalysisSession s;
  quiet([&] { ASSERT_EQ(openSession("em_steps.kdf", "s", s), 0); });
  // the run's own stopping rule (relative change 1e-10) against the same
  // rule in R
  EXPECT_EQ(runSteps(s, EmState{}.criterion, EmState{}.maxIterations),
            int(ref["iterations - -"]));
  EXPECT_EQ(emState.usedCases, 39);
  // Available-case means and pair counts before the iterations were
  // overwritten; checked through a fresh pass.
  for (int i = 0; i < 4; ++i) {
    EXPECT_LT(relative(emState.means[std::size_t(i)], ref["mean " + std::to_string(i) + " -"]), 1e-9);
    for (int j = 0; j <= i; ++j)
      EXPECT_LT(relative(emState.covariance[std::size_t(packedIndex(i, j))],
                         ref["cov " + std::to_string(i) + " " + std::to_string(j)]),
                1e-9);
  }
  int imputed = 0;
  for (int r = 0; r < emState.usedCases; ++r) {
    const int position = emState.casePositions[std::size_t(emState.rowOrder[std::size_t(r)])];
    for (int v = 0; v < 4; ++v) {
      const auto it = ref.find("imputed " + std::to_string(position) + " " + std::to_string(v));
      if (it == ref.end()) continue;
      ++imputed;
      EXPECT_LT(relative(emState.data[std::size_t(r * 4 + v)], it->second), 1e-9) << position << v;
    }
  }
  EXPECT_EQ(imputed, 18);
  const std::vector<double> estimates = emState.covariance, means = emState.means;

  // Pairwise statistics: the available-case means, the pair counts and the
  // pairwise-present covariances, R's cov(use = "pairwise").
  emState = EmState{};
  emState.variables = {1, 2, 3, 4};
  emState.variableCount = 4;
  ASSERT_EQ(readEmData(s), 0);
  orderMissingPatterns();
  permuteCaseRows();
  computePairwiseStatistics();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(emState.means[std::size_t(i)], ref["pairmean " + std::to_string(i) + " -"], 1e-12);
    for (int j = 0; j <= i; ++j) {
      const std::string ij = std::to_string(i) + " " + std::to_string(j);
      EXPECT_EQ(emState.pairCounts[std::size_t(packedIndex(i, j))], ref["paircount " + ij]);
      EXPECT_LT(relative(emState.covariance[std::size_t(packedIndex(i, j))], ref["paircov " + ij]),
                1e-12);
    }
  }

  // Run to 1e-12 it reaches the maximum of the likelihood (lavaan's within
  // the stored difference); the estimates of the run's own rule lie within
  // 1e-9 of it, far within their printed digits.
  runSteps(s, 1e-12, 100000);
  EXPECT_LT(ref["lavaan - -"], 1e-5);
  for (int i = 0; i < 4; ++i) {
    const double ml = ref["mlmean " + std::to_string(i) + " -"];
    EXPECT_LT(relative(emState.means[std::size_t(i)], ml), 1e-9);
    EXPECT_LT(relative(means[std::size_t(i)], ml), 1e-9);
    for (int j = 0; j <= i; ++j) {
      const double c = ref["mlcov " + std::to_string(i) + " " + std::to_string(j)];
      EXPECT_LT(relative(emState.covariance[std::size_t(packedIndex(i, j))], c), 1e-9);
      EXPECT_LT(relative(estimates[std::size_t(packedIndex(i, j))], c), 1e-9);
    }
  }
  closeSession(s);
}

TEST(EmIteration, EveryMissingCodeKindGivesTheSameEstimates) {
  struct Case { double kind, code1, code2, code3, cell; };
  const Case cases[] = {
      {1, -9, 0, 0, -9},  {2, 0, -8, 0, -8},    {3, 0, 0, -7, -7},
      {4, 0, -5, -6, -5.5}, {5, -4, -20, -30, -4}, {5, 50, -20, -30, -25},
  };
  AnalysisSession s;
  writeFile("em_kind0.kdf", build(fixture()));
  quiet([&] { ASSERT_EQ(openSession("em_kind0.kdf", "k", s), 0); });
  runSteps(s, 0.001, 30);
  closeSession(s);
  const std::vector<double> want = emState.covariance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DataFile f = fixture();
    Variable& e = f.columns[3];
    e.kind = c.kind;
    e.code1 = c.code1;
    e.code2 = c.code2;
    e.code3 = c.code3;
    for (double& x : e.values)
      if (x == kM) x = c.cell;
    writeFile("em_kind.kdf", build(f));
    AnalysisSession t;
    quiet([&] { ASSERT_EQ(openSession("em_kind.kdf", "k", t), 0); });
    runSteps(t, 0.001, 30);
    closeSession(t);
    EXPECT_EQ(emState.covariance, want);
  }
}

// An iteration whose pattern sweeps fail midway, after the sums of the
// complete cases were taken, leaves the estimates it started from.
TEST(EmIteration, FailureKeepsTheEstimatesBefore) {
  writeFile("em_fail.kdf", build(fixture()));
  AnalysisSession s;
  quiet([&] { ASSERT_EQ(openSession("em_fail.kdf", "f", s), 0); });
  emState = EmState{};
  emState.variables = {1, 2, 3};
  emState.variableCount = 3;
  ASSERT_EQ(readEmData(s), 0);
  orderMissingPatterns();
  permuteCaseRows();
  computePairwiseStatistics();
  computeStartingValues();
  ASSERT_EQ(emIteration(0), 0);
  // c without variance: the first incomplete pattern (only c observed)
  // cannot be swept.
  emState.covariance = {2.0, 1.0, 2.0, 0.0, 0.0, 0.0};
  const std::vector<double> means = emState.means, covariance = emState.covariance;
  EXPECT_EQ(emIteration(1), -1);
  EXPECT_EQ(emState.means, means);
  EXPECT_EQ(emState.covariance, covariance);
  closeSession(s);
}

// The run from the operation, its listing, XML and files.
TEST(RunMissingEm, ReportsAndFiles) {
  auto ref = reference();
  fs::create_directories("emrun");
  writeFile("emrun/em.kdf", build(fixture()));
  fs::remove("em.kdf");  // the working copy
  std::vector<int32_t> vars = {1, 2, 5, 3, 4};
  const std::string console =
      quiet([&] { missingEmOperation("emrun/em.kdf", "e", 5, vars, true); });
  const std::string out = readText("emrun/em_e.out");
  EXPECT_NE(out.find("EM IMPUTATION OF MISSING DATA\n\n4  Variables are selected from file   "
                     "emrun/em.kdf\n\n Number of cases in data file are ...........     40\n"
                     " Number of cases used in this analysis are ..     39\n"
                     " Number of cases deleted are ................      1\n\n\n"
                     " Number of cases with missing data ..........     13\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("   #        #       %    \nMissing   Cases   Cases  1234\n"
                     "-------   -----   -----\n      0      26   66.67      \n"),
            std::string::npos);
  EXPECT_NE(out.find("\nMaximum Likelihood Estimate of Means and Covariances\n"),
            std::string::npos);
  char means[120];
  std::snprintf(means, sizeof means, "Mean       %10.4f%10.4f", ref["mean 0 -"], ref["mean 1 -"]);
  EXPECT_NE(out.find(means), std::string::npos) << means;
  EXPECT_TRUE(out.ends_with("EM missing data imputation is done.\n"));
  EXPECT_NE(readText("emrun/em_e.log").find(" one Selected variable is alphanumeric.\n"),
            std::string::npos);
  const std::string xml = readText("emrun/em_e.xml");
  EXPECT_NE(xml.find("<MisInf>\n<nCase>40</nCase>\n<UsedCase>39</UsedCase>\n"
                     "<NumDeleted>1</NumDeleted>\n<CaseMiss>13</CaseMiss>\n"),
            std::string::npos);
  EXPECT_TRUE(xml.ends_with("</CovEst>\n</MaxLikEst>\n</RESULT>\n</RESULTS>\n"));
  EXPECT_EQ(console.find("Pattern count"), std::string::npos) << console;
  EXPECT_TRUE(readText("emrun/em_e.log").ends_with("\nEM Imputation Done!\n"));

  // The working copy holds R's imputed values in the missing cells and the
  // data file's values elsewhere; case 40, missing everywhere, is not used.
  // The data file is not changed.
  const std::string copy = (fs::current_path() / "em.kdf").string();
  EXPECT_EQ(out.find(" Filled data will be written to " + copy + ".\n"), 0u);
  const statlibtest::Bytes data = build(fixture());
  EXPECT_EQ(readText("emrun/em.kdf"), std::string(data.begin(), data.end()));
  const DataFile f = fixture();
  int filled = 0;
  for (int v = 0; v < 4; ++v) {
    const std::vector<double> got = columnOf("em.kdf", v + 1);
    const std::vector<double>& was = f.columns[std::size_t(v)].values;
    ASSERT_EQ(got.size(), was.size());
    for (std::size_t t = 0; t < got.size(); ++t) {
      const auto it = ref.find("imputed " + std::to_string(t) + " " + std::to_string(v));
      if (it == ref.end()) {
        EXPECT_EQ(got[t], was[t]) << t << " " << v;
        continue;
      }
      ++filled;
      EXPECT_LT(relative(got[t], it->second), 1e-9) << t << " " << v;
    }
  }
  EXPECT_EQ(filled, 18);

  // The pattern table's percentages add to 100.
  double percent = 0;
  for (std::size_t at = xml.find("<pCases>"); at != std::string::npos;
       at = xml.find("<pCases>", at + 1))
    percent += std::strtod(xml.c_str() + at + 8, nullptr);
  EXPECT_NEAR(percent, 100, 0.05);

  // MissingEM.dat: per variable its number and "case,value" CR LF lines of
  // R's imputed values.
  std::istringstream lines(readText("emrun/MissingEM.dat"));
  std::string line;
  int variable = -1, cells = 0;
  const int numbers[] = {1, 2, 3, 4};
  while (std::getline(lines, line)) {
    ASSERT_TRUE(line.ends_with("\r"));
    line.pop_back();
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) {
      ++variable;
      EXPECT_EQ(std::stoi(line), numbers[variable]);
      continue;
    }
    const std::string key = "imputed " + line.substr(0, comma) + " " + std::to_string(variable);
    ASSERT_TRUE(ref.count(key)) << key;
    EXPECT_NEAR(std::strtod(line.c_str() + comma + 1, nullptr), ref[key], 5e-7);
    ++cells;
  }
  EXPECT_EQ(cells, 18);

  // Matrix.kdf reads back as a matrix file and serves a regression.
  AnalysisSession m;
  quiet([&] { ASSERT_EQ(openSession("emrun/Matrix.kdf", "m", m), 0); });
  EXPECT_EQ(m.header.fileKind, 10);
  EXPECT_EQ(m.header.numberOfCases, 6);
  std::vector<double> column;
  ASSERT_EQ(readColumn(m, 2, column), 1);
  EXPECT_LT(relative(column[5], ref["mean 1 -"]), 1e-12);
  EXPECT_LT(relative(column[4], std::sqrt(ref["cov 1 1"])), 1e-12);
  closeSession(m);
  std::vector<int32_t> predictors = {2, 3};
  RegressionOutput output;
  quiet([&] { regressionOperation("emrun/Matrix.kdf", "r", {}, 1, 2, predictors, 1, output); });
  EXPECT_NE(readText("emrun/Matrix_r.out").find(" Number of cases used in this analysis are ..     39\n"),
            std::string::npos);
}

TEST(RunMissingEm, RefusalsAndSingularMatrices) {
  struct Case {
    const char* name;
    std::function<void(DataFile&)> change;
    std::vector<int32_t> vars;
    const char* log;
    const char* listing;
  };
  const Case cases[] = {
      {"complete", [](DataFile& f) {
         f.columns.pop_back();
         for (auto& c : f.columns)
           for (double& x : c.values) x = x == kM ? 1.0 : x;
       }, {1, 2}, " there is no missing data!\n", nullptr},
      {"one", [](DataFile&) {}, {1, 5}, " You must select at least two variables\n", nullptr},
      {"allmissing", [](DataFile& f) {
         for (double& x : f.columns[2].values) x = kM;
       }, {1, 2, 3}, " Variable c has no valid value.\n", nullptr},
      {"twins", [](DataFile& f) { f.columns[1].values = f.columns[0].values; },
       {1, 2, 3}, nullptr, "EM Imputation failed because of a singular matrix.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFile f = fixture();
    c.change(f);
    const std::string folder = std::string("emfail_") + c.name;
    fs::create_directories(folder);
    const std::string path = folder + "/emfail.kdf";
    writeFile(path, build(f));
    fs::remove("emfail.kdf");  // the working copy of the case before
    // what an earlier call left there, in the forms the library writes
    putText(folder + "/MissingEM.dat", kEarlierCells);
    putText(folder + "/Matrix.kdf", earlierMatrix());
    std::vector<int32_t> vars = c.vars;
    quiet([&] { missingEmOperation(path.c_str(), "x", int(vars.size()), vars, true); });
    if (c.log) {
      EXPECT_NE(readText(folder + "/emfail_x.log").find(c.log), std::string::npos);
      EXPECT_EQ(readText(folder + "/MissingEM.dat"), kEarlierCells);
    }
    if (c.listing) {
      const std::string out = readText(folder + "/emfail_x.out");
      EXPECT_NE(out.find(c.listing), std::string::npos);
      EXPECT_EQ(out.find("Maximum Likelihood Estimate"), std::string::npos);
      // nor the files beside the data file: an earlier call's stay as
      // they were
      EXPECT_EQ(readText(folder + "/MissingEM.dat"), kEarlierCells);
      EXPECT_EQ(readText(folder + "/Matrix.kdf"), earlierMatrix());
      // A failed estimation writes no working copy and does not claim done.
      EXPECT_FALSE(fs::exists("emfail.kdf"));
      EXPECT_EQ(out.find("is done"), std::string::npos);
      const std::string log = readText(folder + "/emfail_x.log");
      EXPECT_TRUE(
          log.ends_with(" The estimation failed; the working copy, MissingEM.dat and "
                        "Matrix.kdf were not changed.\n"))
          << log;
    }
    // refused without a listing: no RESULT element
    const bool before = readText(folder + "/emfail_x.out").empty();
    EXPECT_EQ(readText(folder + "/emfail_x.xml").find("<RESULT RTYPE") == std::string::npos,
              before);
    if (!before) {
      EXPECT_TRUE(readText(folder + "/emfail_x.xml").ends_with("</RESULT>\n</RESULTS>\n"));
    }
  }

  // A case selection and a matrix file get their console lines only.
  writeFile("emsel.kdf", build(fixture()));
  AnalysisSession s;
  std::vector<int32_t> vars = {1, 2};
  const std::string said = quiet([&] {
    ASSERT_EQ(openSession("emsel.kdf", "s", s), 0);
    const int32_t flags[] = {1, 0};
    s.selectionCount = 2;
    s.selection = flags;
    EXPECT_EQ(runMissingEm(s, 2, vars, false), 2);
    s.selectionCount = 0;
    s.header.fileKind = 10;
    EXPECT_EQ(runMissingEm(s, 2, vars, false), 2);
    closeSession(s);
  });
  EXPECT_NE(said.find(" You cannot use selected data to perform Missing Data Analysis\n"),
            std::string::npos);
  EXPECT_NE(said.find("You have to use a raw data file to perform missing data imputation."),
            std::string::npos);
  EXPECT_EQ(readText("emsel_s.xml").find("<RESULT RTYPE"), std::string::npos);
}

// A MissingEM.dat or Matrix.kdf that cannot be written (a folder, a link, a
// file of that name the library did not write) refuses the call before its
// estimation: the file is named with its reason, what stands there stays,
// no working copy is written and no partial file is left.
TEST(RunMissingEm, UnwritableFilesBesideTheData) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> block;
    const char* line;
  };
  const Case cases[] = {
      {"folder", [](const std::string& d) { fs::create_directories(d + "/MissingEM.dat/inside"); },
       "/MissingEM.dat COULD NOT BE WRITTEN: IT IS A FOLDER.\n"},
      {"link",
       [](const std::string& d) {
         putText(d + "/notes.txt", "mine\n");
         fs::create_symlink("notes.txt", d + "/MissingEM.dat");
       },
       "/MissingEM.dat COULD NOT BE WRITTEN: IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): "
       "IT STAYS AS IT IS.\n"},
      {"foreign", [](const std::string& d) { putText(d + "/MissingEM.dat", "my notes\n"); },
       "/MissingEM.dat COULD NOT BE WRITTEN: A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT "
       "STAYS AS IT IS.\n"},
      {"matrix", [](const std::string& d) { putText(d + "/Matrix.kdf", "my notes\n"); },
       "/Matrix.kdf COULD NOT BE WRITTEN: A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT "
       "STAYS AS IT IS.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string("emblocked_") + c.name;
    fs::create_directories(folder);
    c.block(folder);
    writeFile(folder + "/emb.kdf", build(fixture()));
    fs::remove("emb.kdf");
    std::vector<int32_t> vars = {1, 2, 3, 4};
    const auto before = [&] {
      std::vector<std::string> texts;
      for (const char* n : {"/MissingEM.dat", "/Matrix.kdf", "/notes.txt"})
        texts.push_back(fs::is_regular_file(folder + n) ? readText(folder + n) : "");
      return texts;
    };
    const std::vector<std::string> kept = before();
    quiet([&] { missingEmOperation((folder + "/emb.kdf").c_str(), "b", 4, vars, true); });
    const std::string log = readText(folder + "/emb_b.log");
    EXPECT_NE(log.find(" *** ERROR *** THE FILE " + folder + c.line), std::string::npos) << log;
    EXPECT_EQ(readText(folder + "/emb_b.out"), "");
    EXPECT_EQ(before(), kept);
    EXPECT_FALSE(fs::exists("emb.kdf"));
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

TEST(FormatPatternSummary, RulerForWideLists) {
  struct Case { int p; const char* tens; const char* units; bool hundred; };
  const Case cases[] = {
      {9, "   #        #       %    \n", "Missing   Cases   Cases  123456789\n", false},
      {10, "   #        #       %             1\n", "Missing   Cases   Cases  1234567890\n", false},
      {100, nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    DataFile f;
    for (int v = 0; v < c.p; ++v) {
      Variable x;
      x.name = std::to_string(v + 1);
      x.name.insert(0, 1, 'v');
      for (int t = 0; t < 4; ++t) x.values.push_back(t == v % 4 && v < 3 ? kM : (t + 1) * (v + 2) % 7);
      f.columns.push_back(x);
    }
    const std::string name = "ruler" + std::to_string(c.p) + ".kdf";
    writeFile(name, build(f));
    std::vector<int32_t> vars;
    for (int v = 1; v <= c.p; ++v) vars.push_back(v);
    quiet([&] { missingEmOperation(name.c_str(), "w", c.p, vars, false); });
    const std::string out = readText("ruler" + std::to_string(c.p) + "_w.out");
    if (c.tens) {
      EXPECT_NE(out.find(c.tens), std::string::npos) << out;
      EXPECT_NE(out.find(c.units), std::string::npos);
    }
    if (c.hundred) {
      EXPECT_NE(out.find("                         Variables" + std::string(90, ' ') + "1\n"),
                std::string::npos);
      EXPECT_NE(out.find("         9         0\nMissing"), std::string::npos);
      // The pattern strings hold every variable.
      EXPECT_NE(out.find("M" + std::string(99, ' ') + "\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tabulon
