#include "missing_data.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "columns.h"
#include "covariance.h"
#include "missing_fixture.h"
#include "operations.h"
#include "output.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

constexpr double kM = 1e35;

// Figures of tests/gen/statlib_missing.R: "<what> <key>" -> values.
std::map<std::string, std::vector<double>> reference() {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/missing_ref.txt");
  std::map<std::string, std::vector<double>> figures;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string what, key, value;
    fields >> what >> key;
    while (fields >> value) figures[what + " " + key].push_back(std::strtod(value.c_str(), nullptr));
  }
  return figures;
}

DataFile fixture() { return statlibtest::missingFixture(PELLAM_SOURCE_DIR "/tests/data/statlib"); }

// The whole column of a variable of a ZUV file, read through a session.
std::vector<double> column(const std::string& file, int32_t variable) {
  AnalysisSession s;
  testing::internal::CaptureStdout();
  EXPECT_EQ(openSession(file.c_str(), "read", s), 0);
  std::vector<double> values;
  EXPECT_EQ(readColumn(s, variable, values), 1);
  closeSession(s);
  testing::internal::GetCapturedStdout();
  return values;
}

std::string console(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

TEST(RandomUniform, SequenceReseedAndRead) {
  randomState = RandomState{};
  EXPECT_EQ(randomUniform(0, 0), 0.10044769155813739);
  EXPECT_EQ(randomState.s[0], 215709775.0);
  EXPECT_EQ(randomUniform(0, 0), 0.7402781242226614);
  EXPECT_EQ(randomState.phase, 2);
  // Seeding: the words w^5 mod M from the seed, then its draws passed over.
  const double seeded = randomUniform(1, 98765);
  const auto fifth = [](long long x) {
    const long long m = 2147483647, square = x * x % m;
    return double(square * square % m * x % m);
  };
  RandomState expected{};
  const RandomState start{};
  double w = std::fmod(98765 + start.s[0], 2147483647.0);
  for (int k = 0; k < 4; ++k) {
    if (k > 0) w = std::fmod(w + start.s[k], 2147483647.0);
    expected.s[k] = w = fifth((long long)w);
  }
  const RandomState kept = randomState;
  randomState = expected;
  for (int k = 0; k < kSeedingDraws; ++k) randomUniform(0, 0);
  EXPECT_EQ(randomState.s[0], kept.s[0]);
  EXPECT_EQ(randomState.s[3], kept.s[3]);
  EXPECT_EQ(randomState.phase, kept.phase);
  EXPECT_EQ(seeded, kept.s[0] / 2147483647.0);
  EXPECT_EQ(randomUniform(-1, 0), kept.s[0]);
  // One draw from a pool of n picks index floor(u n) of the next draw.
  const double pool[] = {10, 20, 30, 40};
  const double u = randomUniform(0, 0);
  randomState = kept;
  EXPECT_EQ(meanOfRandomDraws(1, 4, pool), pool[int(u * 4)]);
}

TEST(RandomUniform, EveryDigitOfTheSeedCounts) {
  // Seeds 1 to 40: the first draw's pick from 44 residuals spreads over
  // the pool (the seed in one word alone gave pick 0 every time).
  std::set<int> picks;
  for (int seed = 1; seed <= 40; ++seed) {
    randomUniform(1, seed);
    picks.insert(int(randomUniform(0, 0) * 44));
  }
  EXPECT_GE(picks.size(), 20u);
  // Seeds that differ beyond 2^31, or in sign only, draw differently;
  // the same seed draws the same.
  const auto first = [](double seed) {
    randomUniform(1, seed);
    return randomUniform(0, 0);
  };
  for (const auto& [a, b] : std::vector<std::pair<double, double>>{
           {7, -7}, {5, 5 + 2147483647.0}, {9007199254740992.0, 9007199254740991.0}, {0, 1}})
    EXPECT_NE(first(a), first(b)) << a << " " << b;
  EXPECT_EQ(first(12345), first(12345));
}

TEST(CountMissingPairs, CountsAndIndicatorCorrelations) {
  // a never missing, b and c missing in the same cases, d elsewhere.
  const std::vector<int32_t> x = {1, 1, 1, 1, 1,  1, 0, 1, 0, 1,
                                  1, 0, 1, 0, 1,  1, 1, 0, 1, 0};
  std::vector<double> co(10), means(4), sd(4);
  std::vector<int32_t> counts(10);
  countMissingPairs(4, 5, x, co, means, counts);
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 2, 2, 2, 2, 2, 2, 4, 4, 2}));
  EXPECT_NEAR(means[1], 0.6, 1e-15);
  covarianceToCorrelation(4, sd, co);
  const double want[] = {0, 0, 1, 0, 1, 1, 0, -2.0 / 3, -2.0 / 3, 1};
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(co[std::size_t(k)], want[k], 1e-14) << k;

  // Two cases: the divisor is 1.
  const std::vector<int32_t> two = {1, 0, 0, 1};
  std::vector<double> co2(3), m2(2);
  std::vector<int32_t> c2(3);
  countMissingPairs(2, 2, two, co2, m2, c2);
  EXPECT_EQ(co2, (std::vector<double>{0.25 + 0.25, -0.5, 0.5}));
  EXPECT_EQ(c2, (std::vector<int32_t>{1, 2, 1}));
}

TEST(RunMissingDiagnosis, ListingXmlAndRefusals) {
  writeFile("md.kdf", build(fixture()));
  std::vector<int32_t> vars = {1, 2, 6, 3};
  console([&] { missingDiagnosisOperation("md.kdf", "d", 4, vars); });
  const std::string out = readText("md_d.out");
  EXPECT_NE(out.find("MISSING DATA DIAGNOSIS\n\n3  Variables are selected from file   md.kdf\n\n"
                     " Number of cases in data file are ...........     12\n"
                     " Number of cases used in this analysis are ..     12\n"
                     "\nPairwise Frequencies of Missing Data\n"),
            std::string::npos) << out;
  EXPECT_EQ(out.find("deleted"), std::string::npos);
  // y missing in cases 2, 5, 9, x1 in 5: the pair y/x1 3 (25 %), x2 none.
  EXPECT_NE(out.find("          y         3\n         x1         3         1\n"
                     "         x2         3         1         0\n"),
            std::string::npos);
  EXPECT_NE(out.find("         x1   25.0000    8.3333\n"), std::string::npos);
  // cor(is.na(y), is.na(x1)): (P(both) - P(y) P(x1)) / sqrt(P(y)Q(y) P(x1)Q(x1)).
  const double r = (1.0 / 12 - 3.0 / 144) / std::sqrt(3.0 / 12 * 9.0 / 12 * 1.0 / 12 * 11.0 / 12);
  char row[80];
  std::snprintf(row, sizeof row, "         x1%10.4f    1.0000\n", r);
  EXPECT_NE(out.find(row), std::string::npos) << row;
  // x2 is never missing: its correlations with the others are not defined,
  // its own is 1 (R's cor(is.na(x)))
  EXPECT_NE(out.find("         x2        NA        NA    1.0000\n Missing diagnosis done \n"),
            std::string::npos);
  const std::string xml = readText("md_d.xml");
  EXPECT_NE(xml.find("<Analysis>MisDiag</Analysis>\n<DataInf>\n<nVar>3</nVar>\n"
                     "<FileName>\"md.kdf\"</FileName>\n</DataInf>\n<PairFreqTbl>\n"),
            std::string::npos);
  EXPECT_TRUE(xml.ends_with("</CorrTbl>\n</RESULT>\n</RESULTS>\n"));
  EXPECT_NE(readText("md_d.log").find(" one Selected variable is alphanumeric.\n"),
            std::string::npos);

  // A case selection gets the console line only.
  AnalysisSession s;
  const std::string said = console([&] {
    ASSERT_EQ(openSession("md.kdf", "sel", s), 0);
    const int32_t flags[] = {1, 1, 0};
    s.selectionCount = 3;
    s.selection = flags;
    EXPECT_EQ(runMissingDiagnosis(s, 2, vars), 2);
    closeSession(s);
  });
  EXPECT_NE(said.find(" You cannot use selected data to perform Missing Data Analysis\n"),
            std::string::npos);
  EXPECT_EQ(readText("md_sel.out"), "");
}

// A folder of its own for the caller's data file, so that the copy in the
// working folder is a different file.
std::string callerFile(const std::string& folder, const std::string& name, const DataFile& f) {
  fs::create_directories(folder);
  const std::string path = folder + "/" + name;
  writeFile(path, build(f));
  fs::remove(name);
  return path;
}

TEST(RunMissingMean, VariableMeansIntoTheCopy) {
  auto ref = reference();
  const std::string path = callerFile("mm1", "mean1.kdf", fixture());
  const std::string before = readText(path);
  std::vector<int32_t> vars = {1, 2, 6, 5};
  console([&] { missingMeanOperation(path.c_str(), "m", 4, vars, 0); });
  EXPECT_EQ(readText(path), before);
  const std::string out = readText("mm1/mean1_m.out");
  const std::string copy = (fs::current_path() / "mean1.kdf").string();
  const std::string notice = " Filled data will be written to " + copy + ".\n";
  EXPECT_EQ(out.find(notice), 0u);
  EXPECT_EQ(out.find(notice, 1), std::string::npos);
  EXPECT_NE(out.find("IMPUTE MISSING CELLS USING VARIABLE MEANS\n\n3  Variables are selected"),
            std::string::npos);
  EXPECT_NE(out.find("    VARIABLE ID      NAME            MEAN\n"
                     "              1          y         4.9778\n"),
            std::string::npos);
  EXPECT_TRUE(out.ends_with("Mean Imputation Done !\n"));
  EXPECT_EQ(out.find("EMPTY GROUP"), std::string::npos);

  // The copy differs from the data file only in the missing cells of y, x1
  // and z, which hold the means of R's colMeans.
  const DataFile f = fixture();
  const struct { int32_t v; const char* name; double code; } filled[] = {
      {1, "y", kM}, {2, "x1", -99}, {5, "z", kM}, {3, "x2", kM}, {4, "g", kM}};
  for (const auto& c : filled) {
    const std::vector<double> got = column(copy, c.v);
    const std::vector<double>& was = f.columns[std::size_t(c.v - 1)].values;
    for (std::size_t t = 0; t < got.size(); ++t) {
      const bool listed = c.v == 1 || c.v == 2 || c.v == 5;
      if (listed && was[t] == c.code)
        EXPECT_NEAR(got[t], ref["mean " + std::string(c.name)][0], 1e-13) << c.name << t;
      else
        EXPECT_EQ(got[t], was[t]) << c.name << t;
    }
  }
  EXPECT_EQ(column(copy, 6), f.columns[5].values);
  const std::string xml = readText("mm1/mean1_m.xml");
  EXPECT_NE(xml.find("<gVar></gVar>\n<FileName>mm1/mean1.kdf</FileName>\n<Group> 0 </Group>\n"),
            std::string::npos);
  EXPECT_NE(xml.find("<line>\n<ID>1</ID><Name>y</Name><Mean>     4.9778</Mean>\n</line>\n"),
            std::string::npos);
  EXPECT_TRUE(xml.ends_with("</MeanTbl>\n</RESULT>\n</RESULTS>\n"));
}

TEST(RunMissingMean, GroupMeansWithAnEmptyGroup) {
  auto ref = reference();
  const std::string path = callerFile("mm2", "mean2.kdf", fixture());
  std::vector<int32_t> vars = {5, 1};
  console([&] { missingMeanOperation(path.c_str(), "g", 2, vars, 4); });
  const std::string out = readText("mm2/mean2_g.out");
  EXPECT_NE(out.find("GROUPING VARIABLE IS VARIABLE #4 (        g)\n"
                     "\n    VARIABLE ID         NAME    GROUP CODE          MEAN\n"
                     "\n              5             z        1.00        4.0000\n"
                     "                                     2.00        5.0000\n"
                     "                                     3.00        4.5000 *\n"),
            std::string::npos);
  const std::string foot = "*  GROUP MEAN REPLACED BY VARIABLE MEAN (EMPTY GROUP)\n";
  EXPECT_NE(out.find(foot), std::string::npos);
  EXPECT_EQ(out.find(foot, out.find(foot) + 1), std::string::npos);
  const std::string copy = "mean2.kdf";
  const DataFile f = fixture();
  const std::vector<double> y = column(copy, 1), z = column(copy, 5);
  for (std::size_t t = 0; t < y.size(); ++t) {
    const std::string group = std::to_string(int(f.columns[3].values[t]));
    if (f.columns[0].values[t] == kM)
      EXPECT_NEAR(y[t], ref["gmean y." + group][0], 1e-13) << t;
    else
      EXPECT_EQ(y[t], f.columns[0].values[t]);
    if (f.columns[4].values[t] == kM) {
      EXPECT_NEAR(z[t], group == "3" ? ref["mean z"][0] : ref["gmean z." + group][0], 1e-13);
    }
  }
  const std::string xml = readText("mm2/mean2_g.xml");
  EXPECT_NE(xml.find("<gVar>g</gVar>\n"), std::string::npos);
  EXPECT_NE(xml.find("<line>\n<ID>  </ID><Name>  </Name><gCode>       3.00</gCode>\n"
                     "<Mean>       4.50</Mean>\n</line>\n"),
            std::string::npos);

  // A later call without empty groups has no footnote.
  std::vector<int32_t> one = {1};
  console([&] { missingMeanOperation(path.c_str(), "h", 1, one, 4); });
  EXPECT_EQ(readText("mm2/mean2_h.out").find("EMPTY GROUP"), std::string::npos);
}

TEST(RunMissingMean, GroupingRefusalsMakeNoCopy) {
  struct Case { int codes; const char* log; };
  const Case cases[] = {
      {15, nullptr},
      {16, "Grouping variable g has more than 15 categories.\n"},
      {1, "Grouping variable g is a constant.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    DataFile f;
    Variable x{"x", {}}, g{"g", {}};
    for (int t = 0; t < 20; ++t) {
      x.values.push_back(t == 0 || t == 7 || t == 19 ? kM : t);
      g.values.push_back(t % c.codes);
    }
    g.values[19] = kM;  // missing group: the case is not used
    f.columns = {x, g};
    const std::string path = callerFile("mm3", "groups.kdf", f);
    const std::string before = readText(path);
    std::vector<int32_t> vars = {1};
    // a tag of its own: a call that lists nothing leaves an earlier call's
    // result under its tag
    const std::string tag = "r" + std::to_string(c.codes);
    console([&] { missingMeanOperation(path.c_str(), tag.c_str(), 1, vars, 2); });
    EXPECT_EQ(readText(path), before);
    EXPECT_EQ(fs::exists("groups.kdf"), c.log == nullptr);
    if (c.log) {
      EXPECT_NE(readText("mm3/groups_" + tag + ".log").find(c.log), std::string::npos);
      EXPECT_EQ(readText("mm3/groups_" + tag + ".xml").find("<RESULT RTYPE"), std::string::npos);
    } else {
      // Case 19 (missing group) keeps its marker; case 0 gets group 0's mean.
      const std::vector<double> got = column("groups.kdf", 1);
      EXPECT_EQ(got[19], kM);
      EXPECT_EQ(got[18], 18.0);
      EXPECT_EQ(got[0], 15.0);
    }
  }
}

TEST(RunMissingMean, NonFiniteGroupCodesAreMissing) {
  DataFile f;
  Variable x{"x", {}}, g{"g", {}};
  for (int t = 0; t < 12; ++t) {
    x.values.push_back(t < 4 ? kM : t);
    g.values.push_back(t % 2);
  }
  g.values[0] = NAN;  // these cases are not used: they keep their markers
  g.values[1] = INFINITY;
  g.values[2] = -INFINITY;
  f.columns = {x, g};
  const std::string path = callerFile("mm5", "nangroup.kdf", f);
  std::vector<int32_t> vars = {1};
  console([&] { missingMeanOperation(path.c_str(), "n", 1, vars, 2); });
  const std::vector<double> got = column("nangroup.kdf", 1);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[0], kM);
  EXPECT_EQ(got[1], kM);
  EXPECT_EQ(got[2], kM);
  EXPECT_EQ(got[3], 8.0);  // group 1: 5, 7, 9, 11
  EXPECT_EQ(got[4], 4.0);
  EXPECT_NE(readText("mm5/nangroup_n.out").find("2  Variables are selected"), std::string::npos);
}

TEST(RunMissingMean, FileInTheWorkingFolderIsUpdatedInPlace) {
  writeFile("inplace.kdf", build(fixture()));
  std::vector<int32_t> vars = {1};
  console([&] { missingMeanOperation("inplace.kdf", "p", 1, vars, 0); });
  EXPECT_EQ(readText("inplace_p.out").find("Filled data"), std::string::npos);
  EXPECT_NEAR(column("inplace.kdf", 1)[1], reference()["mean y"][0], 1e-13);
}

TEST(RunMissingMean, FailedCopyEndsTheRun) {
  const std::string path = callerFile("mm4", "fail.kdf", fixture());
  const std::string saved = tempDirectory;
  tempDirectory = (fs::current_path() / "no_such_folder/").string();
  std::vector<int32_t> vars = {1};
  console([&] { missingMeanOperation(path.c_str(), "f", 1, vars, 0); });
  tempDirectory = saved;
  EXPECT_NE(
      readText("mm4/fail_f.log")
          .find(" The working copy " + (fs::current_path() / "no_such_folder/fail.kdf").string() +
                " could not be written; nothing was changed.\n"),
      std::string::npos);
  EXPECT_EQ(readText("mm4/fail_f.log").find("Done!"), std::string::npos);
  EXPECT_EQ(readText("mm4/fail_f.out").find("Mean Imputation Done !"), std::string::npos);
  EXPECT_TRUE(readText("mm4/fail_f.xml").ends_with("<RESULTS>\n</RESULTS>\n"));
  EXPECT_FALSE(fs::exists("no_such_folder"));
}

// A working copy's name that stands for a link (to the user's file, or to
// the data file itself) or a folder is never written through or replaced:
// the call is refused before its analysis with the name and the reason, and
// what stands there stays as it is. So is a data file to be updated in
// place whose name is a link.
TEST(WorkingCopy, NeverThroughALink) {
  const std::string link =
      " COULD NOT BE WRITTEN: IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT "
      "IS.\n";
  struct Case {
    const char* name;
    std::function<std::string()> set;  // the data file's path
    std::string reason;
  };
  const Case cases[] = {
      {"to notes",
       [] {
         const std::string path = callerFile("wl1", "wlnotes.kdf", fixture());
         std::ofstream("notes.txt") << "my notes\n";
         fs::create_symlink("notes.txt", "wlnotes.kdf");
         return path;
       },
       link},
      {"to the data",
       [] {
         const std::string path = callerFile("wl2", "wldata.kdf", fixture());
         fs::create_symlink(path, "wldata.kdf");
         return path;
       },
       link},
      {"in place",
       [] {
         fs::create_directories("wl3");
         writeFile("wl3/wltarget.kdf", build(fixture()));
         fs::create_symlink("wl3/wltarget.kdf", "wlplace.kdf");
         return std::string("wlplace.kdf");
       },
       link},
      {"a folder",
       [] {
         const std::string path = callerFile("wl4", "wlfolder.kdf", fixture());
         fs::create_directories("wlfolder.kdf/inside");
         return path;
       },
       " COULD NOT BE WRITTEN: IT IS A FOLDER.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.set();
    const std::string leaf = fs::path(path).filename().string();
    const std::string stem = path.substr(0, path.size() - 4);
    const auto kept = [&] {
      std::string all = fs::is_symlink(leaf) ? fs::read_symlink(leaf).string() : "";
      for (const char* f : {"notes.txt", "wl2/wldata.kdf", "wl3/wltarget.kdf"})
        all += "|" + (fs::exists(f) ? readText(f) : "");
      return all;
    };
    const std::string before = kept();
    std::vector<int32_t> vars = {1};
    EXPECT_EQ(console([&] { missingMeanOperation(path.c_str(), "l", 1, vars, 0); }).find("Done"),
              std::string::npos);
    const std::string log = readText(stem + "_l.log");
    EXPECT_NE(
        log.find(" *** ERROR *** THE FILE " + (fs::current_path() / leaf).string() + c.reason),
        std::string::npos)
        << log;
    EXPECT_EQ(readText(stem + "_l.out"), "");
    EXPECT_EQ(kept(), before);
    EXPECT_EQ(fs::is_symlink(leaf), c.reason == link);
  }
}

TEST(FileRoutines, SplitPath) {
  std::string directory = "unchanged", name = "unchanged";
  EXPECT_EQ(splitPath("", directory, name), 0);
  EXPECT_EQ(splitPath("/tmp/", directory, name), 0);
  EXPECT_EQ(directory, "unchanged");
  EXPECT_EQ(splitPath("/a/b/../c/d.kdf", directory, name), 1);
  EXPECT_EQ(directory, "/a/c/");
  EXPECT_EQ(name, "d.kdf");
  EXPECT_EQ(splitPath("rel.kdf", directory, name), 1);
  EXPECT_EQ(directory, fs::current_path().string() + "/");
}

// The working copy written directly: numeric columns of doubles only, the
// file replaced whole or not at all.
TEST(WorkingCopy, WritesNumericColumnsWhole) {
  writeFile("wc.kdf", build(fixture()));
  const std::string before = readText("wc.kdf");
  AnalysisSession s;
  console([&] { ASSERT_EQ(openSession("wc.kdf", "w", s), 0); });
  ASSERT_EQ(openWorkingCopy(s), 0);
  EXPECT_TRUE(workingCopy.inPlace);
  const std::vector<double> values(12, 7.5);
  keepFilledColumn(3, values);
  keepFilledColumn(6, values);  // the text column "name"
  EXPECT_EQ(writeWorkingCopy(s), 0);
  EXPECT_EQ(readText("wc.kdf"), before);
  workingCopy.columns.pop_back();
  EXPECT_EQ(writeWorkingCopy(s), 1);
  closeSession(s);
  EXPECT_EQ(column("wc.kdf", 3), values);
  EXPECT_EQ(column("wc.kdf", 2), fixture().columns[1].values);
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("wc.kdf."), std::string::npos) << e.path();
}

// A sequence of imputations builds on the copy: each call reads what the
// earlier ones wrote and keeps it.
TEST(WorkingCopy, LaterCallsReadAndKeepEarlierValues) {
  const std::string path = callerFile("wc2", "seq.kdf", fixture());
  const std::string before = readText(path);
  std::vector<int32_t> z = {5};
  console([&] { missingMeanOperation(path.c_str(), "m", 1, z, 0); });
  const std::vector<double> zFilled = column("seq.kdf", 5);
  EXPECT_EQ(zFilled[6], 4.5);  // the mean of z's eight values 1 .. 8
  // Regression of y on z: the mean-filled z is a predictor of every case.
  std::vector<int32_t> predictors = {5};
  RegressionOutput output;
  console([&] { missingRegressionOperation(path.c_str(), "r", 1, 1, predictors, 1, 7.0, output); });
  EXPECT_NE(readText("wc2/seq_r.out").find("Number of obs.     =         9"), std::string::npos);
  EXPECT_NE(readText("wc2/seq_r.out").find(" Data are read from the working copy "),
            std::string::npos);
  const std::vector<double> y = column("seq.kdf", 1);
  EXPECT_EQ(column("seq.kdf", 5), zFilled);
  // EM over y, x1, x2, z: only x1's coded cell is left to fill.
  std::vector<int32_t> all = {1, 2, 3, 5};
  console([&] { missingEmOperation(path.c_str(), "e", 4, all, false); });
  EXPECT_NE(
      readText("wc2/seq_e.out").find(" Number of cases with missing data ..........      1\n"),
      std::string::npos);
  EXPECT_EQ(column("seq.kdf", 1), y);
  EXPECT_EQ(column("seq.kdf", 5), zFilled);
  const std::vector<double> x1 = column("seq.kdf", 2);
  EXPECT_NE(x1[4], -99.0);
  EXPECT_EQ(readText(path), before);
  for (const char* log : {"wc2/seq_m.log", "wc2/seq_r.log", "wc2/seq_e.log"})
    EXPECT_NE(readText(log).find(" Done!\n"), std::string::npos) << log;
}

// A copy that does not hold the data file's data (another file of the same
// name, an observed value changed, another case count) refuses every
// imputation before anything is written; a copy that differs in missing
// cells only is read.
TEST(WorkingCopy, ACopyOfOtherDataIsRefused) {
  struct Copy {
    const char* name;
    std::function<void(DataFile&)> change;
    bool read;
  };
  const Copy copies[] = {
      {"observed", [](DataFile& f) { f.columns[0].values[0] = 3.2; }, false},
      {"text", [](DataFile& f) { f.columns[5].values[0] = f.columns[5].values[1]; }, false},
      {"cases",
       [](DataFile& f) {
         for (auto& c : f.columns) c.values.pop_back();
       },
       false},
      {"filled",
       [](DataFile& f) {
         f.columns[0].values[1] = 9.0;
         f.columns[1].values[4] = 1.0;
       },
       true},
  };
  using Call = std::function<void(const char*)>;
  const std::pair<const char*, Call> calls[] = {
      {"mean",
       [](const char* p) {
         std::vector<int32_t> v = {1, 5};
         missingMeanOperation(p, "t", 2, v, 4);
       }},
      {"regression",
       [](const char* p) {
         std::vector<int32_t> v = {3};
         RegressionOutput o;
         missingRegressionOperation(p, "t", 1, 1, v, 1, 1.0, o);
       }},
      {"em",
       [](const char* p) {
         std::vector<int32_t> v = {1, 2, 3, 5};
         missingEmOperation(p, "t", 4, v, false);
       }},
  };
  for (const Copy& c : copies) {
    for (const auto& [callName, call] : calls) {
      SCOPED_TRACE(std::string(c.name) + " " + callName);
      const std::string path = callerFile("wc3", "other.kdf", fixture());
      DataFile other = fixture();
      c.change(other);
      writeFile("other.kdf", build(other));
      const std::string copy = readText("other.kdf");
      // call named once more: clang 14 takes no structured binding into a lambda
      const std::string said = console([&, &call = call] { call(path.c_str()); });
      const std::string log = readText("wc3/other_t.log");
      if (c.read) {
        EXPECT_NE(log.find(" Done!\n"), std::string::npos) << log;
        EXPECT_NE(readText("wc3/other_t.out").find(" Data are read from the working copy "),
                  std::string::npos);
        EXPECT_EQ(column("other.kdf", 1)[1], 9.0);
        continue;
      }
      const std::string why = " The working copy " + (fs::current_path() / "other.kdf").string() +
                              " does not hold the data of wc3/other.kdf; nothing was changed."
                              " Move the copy away to start again from the data file.\n";
      EXPECT_TRUE(log.ends_with(why)) << log;
      EXPECT_NE(said.find(why), std::string::npos);
      EXPECT_EQ(readText("other.kdf"), copy);
      EXPECT_EQ(readText("wc3/other_t.xml").find("<RESULT RTYPE"), std::string::npos);
      EXPECT_EQ(readText("wc3/other_t.out"), "");
    }
  }
}

// The three imputations that write a working copy, each with the tag "t";
// each returns the call's status.
using Imputation = std::function<int(const char*)>;
std::vector<std::pair<const char*, Imputation>> imputations(RegressionOutput& output) {
  return {
      {"mean",
       [](const char* p) {
         std::vector<int32_t> v = {1};
         return missingMeanOperation(p, "t", 1, v, 0);
       }},
      {"regression",
       [&output](const char* p) {
         std::vector<int32_t> v = {3};
         return missingRegressionOperation(p, "t", 1, 1, v, 1, 1.0, output);
       }},
      {"em",
       [](const char* p) {
         std::vector<int32_t> v = {1, 2, 3, 5};
         return missingEmOperation(p, "t", 4, v, true);
       }},
  };
}

// No file but NAME.* and the files a call of tag "t" writes beside it,
// in FOLDER: no scratch file was left.
void expectNoScratchFiles(const std::string& folder, const std::string& name) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string leaf = e.path().filename().string();
    EXPECT_EQ(leaf.find(name + "."), std::string::npos) << e.path();
    EXPECT_EQ(leaf.find(".MissingEM.dat."), std::string::npos) << e.path();
  }
}

// A data file whose name is near the limit of a name (250 of 255 bytes):
// the file that replaces the working copy takes a shortened name of its
// own, so each imputation writes its copy and says where.
TEST(WorkingCopy, ADataFileNameNearTheLimitIsWritten) {
  const std::string name = std::string(246, 'w') + ".kdf";
  const std::string stem = "wc5/" + std::string(246, 'w');
  RegressionOutput output;
  for (const auto& [callName, call] : imputations(output)) {
    SCOPED_TRACE(callName);
    fs::remove_all("wc5");
    const std::string path = callerFile("wc5", name, fixture());
    int status = -1;
    console([&, &call = call] { status = call(path.c_str()); });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(name));
    EXPECT_NE(readText(name), readText(path));
    const std::string log = readText(stem + "_t.log");
    EXPECT_TRUE(log.ends_with("Done!\n")) << log;
    EXPECT_NE(readText(stem + "_t.out").find(" Filled data will be written to " +
                                              (fs::current_path() / name).string() + ".\n"),
              std::string::npos);
    expectNoScratchFiles(".", name);
    expectNoScratchFiles("wc5", name);
    fs::remove(name);
  }
}

// Limits the size of a file this process writes to BYTES while it lives
// (the signal of a write past it ignored, so that the write fails).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// A copy that cannot be written (here: a file size limit below the data
// file's size) leaves the earlier copy as it was and no partial file,
// whichever imputation wrote it; nothing else is written either.
TEST(WorkingCopy, AFailedWriteKeepsTheEarlierCopy) {
  const std::string name = "short.kdf";
  const std::string stem = "wc4/short";
  RegressionOutput output;
  for (const auto& [callName, call] : imputations(output)) {
    SCOPED_TRACE(callName);
    fs::remove_all("wc4");
    const std::string path = callerFile("wc4", name, fixture());
    fs::copy_file(path, name);
    int status = -1;
    {
      const FileSizeLimit limit(rlim_t(fs::file_size(path) - 1));
      console([&, &call = call] { status = call(path.c_str()); });
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(readText(name), readText(path));
    const std::string log = readText(stem + "_t.log");
    EXPECT_TRUE(log.ends_with(" could not be written; nothing was changed.\n")) << log;
    EXPECT_EQ(readText(stem + "_t.out").find("Filled data"), std::string::npos);
    EXPECT_EQ(output.count, 0);
    EXPECT_FALSE(fs::exists("wc4/MissingEM.dat"));
    EXPECT_FALSE(fs::exists("wc4/Matrix.kdf"));
    expectNoScratchFiles(".", name);
    fs::remove(name);
  }
}

// A group variable below the host's -1 is out of range, not "none".
TEST(RunMissingMean, GroupVariableBelowNoneIsRefused) {
  for (const int32_t group : {-1, std::numeric_limits<int32_t>::min() + 1}) {
    SCOPED_TRACE(group);
    const std::string path = callerFile("mm6", "below.kdf", fixture());
    std::vector<int32_t> vars = {1};
    console([&] { missingMeanOperation(path.c_str(), "b", 1, vars, group); });
    EXPECT_TRUE(
        readText("mm6/below_b.log")
            .ends_with(" Variable number " + std::to_string(group - 1) + " is out of range.\n"));
    EXPECT_FALSE(fs::exists("below.kdf"));
  }
}

TEST(RunMissingRegression, MatchesTheReferenceImputation) {
  auto ref = reference();
  const std::string path = callerFile("mr", "regress.kdf", fixture());
  const std::string before = readText(path);
  std::vector<int32_t> predictors = {2, 3};
  RegressionOutput output;
  console([&] {
    missingRegressionOperation(path.c_str(), "r", 1, 2, predictors, 3, 12345, output);
  });
  EXPECT_EQ(readText(path), before);
  ASSERT_EQ(output.count, 12);
  const std::vector<double> y = column("regress.kdf", 1);
  const DataFile f = fixture();
  for (int t = 0; t < 12; ++t) {
    const double pred = ref["pred " + std::to_string(t + 1)][0];
    EXPECT_NEAR(output.predicted[std::size_t(t)], pred, 1e-12) << t;
    const auto imputed = ref.find("imputed " + std::to_string(t + 1));
    const double want = imputed != ref.end() ? imputed->second[0] : f.columns[0].values[std::size_t(t)];
    EXPECT_NEAR(y[std::size_t(t)], want, 1e-12) << t;
    // observed - fitted, R's resid, for every case (the imputed ones: the
    // residual drawn)
    EXPECT_NEAR(output.residuals[std::size_t(t)], want - pred, 1e-12) << t;
  }
  const std::string out = readText("mr/regress_r.out");
  EXPECT_NE(out.find("MISSING DATA IMPUTATION\n"), std::string::npos);
  EXPECT_NE(out.find("This residual is an average of 3 random drawings with 12345 as starting "
                     "seed.\n\n  CASE   IMPUTED VALUE   RESIDUAL\n  ----   -------------   --------\n"
                     "     2           4.494      0.009\n     5           5.012      0.045\n"
                     "     9           5.815      0.058\n"),
            std::string::npos);
  const std::string xml = readText("mr/regress_r.xml");
  const std::string copy = (fs::current_path() / "regress.kdf").string();
  // nVar as the listing counts the variables: the dependent and two predictors
  EXPECT_NE(out.find("3  Variables are selected"), std::string::npos);
  EXPECT_NE(xml.find("<nVar>3</nVar>\n<FileName>\"mr/regress.kdf\"</FileName>\n<TmpFile>\"" +
                     copy + "\"</TmpFile>\n</DataInf>\n<VAR>\n<VarName>y</VarName>\n"),
            std::string::npos);
  EXPECT_NE(xml.find("<line>\n<Case>     2</Case>\n<ImpuVal>          4.494</ImpuVal>\n"
                     "<Residual>     0.009</Residual>\n</line>\n"),
            std::string::npos);
  EXPECT_TRUE(xml.ends_with("</Impute>\n</VAR>\n</RESULT>\n</RESULTS>\n"));

  // The same seed and drawings give the same copy, byte for byte.
  const std::string first = readText("regress.kdf");
  fs::remove("regress.kdf");
  RegressionOutput again;
  console([&] { missingRegressionOperation(path.c_str(), "s", 1, 2, predictors, 3, 12345, again); });
  EXPECT_EQ(readText("regress.kdf"), first);
}

TEST(RunMissingRegression, RefusalsBeforeAnyCopy) {
  struct Case {
    int32_t dependent;
    std::vector<int32_t> predictors;
    int drawings;
    const char* log;
    double seed = 1;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {1, {2, 3}, 0, " The number of random drawings is 0; at least 1 is needed.\n"},
      {6, {2, 3}, 1, " Dependent is alphanumeric variable.\n"},
      {1, {2, 6}, 1, " one Independent variable is alphanumeric.\n"},
      {9, {2}, 1, " Variable number 8 is out of range.\n"},
      // a seed is a whole number every digit of which counts
      {1, {2, 3}, 1, " The seed 7.9 is not a whole number of at most 2^53 in size.\n", 7.9},
      {1, {2, 3}, 1, " The seed -0.5 is not a whole number of at most 2^53 in size.\n", -0.5},
      {1, {2, 3}, 1, " The seed inf is not a whole number of at most 2^53 in size.\n", inf},
      {1, {2, 3}, 1, " The seed is not a number.\n", std::numeric_limits<double>::quiet_NaN()},
      {1, {2, 3}, 1, " The seed is not a number.\n", -std::numeric_limits<double>::quiet_NaN()},
      {1, {2, 3}, 1,
       " The seed 9.00719925474099e+15 is not a whole number of at most 2^53 in size.\n",
       9007199254740994.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const std::string path = callerFile("mr2", "refused.kdf", fixture());
    std::vector<int32_t> predictors = c.predictors;
    RegressionOutput output;
    console([&] {
      missingRegressionOperation(path.c_str(), "x", c.dependent, int(predictors.size()),
                                 predictors, c.drawings, c.seed, output);
    });
    EXPECT_NE(readText("mr2/refused_x.log").find(c.log), std::string::npos);
    EXPECT_FALSE(fs::exists("refused.kdf"));
    EXPECT_EQ(readText("mr2/refused_x.xml").find("<RESULT RTYPE"), std::string::npos);
    EXPECT_EQ(output.count, 0);
  }
}

}  // namespace
}  // namespace tabulon
