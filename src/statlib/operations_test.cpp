#include "operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "owned_files.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

// Four numeric variables of twelve cases; the third is a two-group code.
void writeFixture() {
  DataFile f;
  f.columns.push_back(Variable{"x", {3, 5, 2, 8, 6, 4, 7, 1, 9, 5, 6, 4}});
  f.columns.push_back(Variable{"y", {2, 6, 1, 7, 7, 3, 8, 2, 9, 4, 5, 5}});
  f.columns.push_back(Variable{"g", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}});
  f.columns.push_back(Variable{"z", {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3}});
  writeFile("range.kdf", build(f));
}

// Every entry of the library, called on range.kdf with one variable number
// `b` in a place of its own (a group variable where 0 means none there).
struct Entry {
  const char* name;
  std::function<int(const char* tag, int32_t b)> call;
  bool reportsStatus = true;
  bool noneAtZero = false;  // 0 (the host's -1) means "none" here
};
const CaseSelection allCases;
RegressionOutput entryOutput;

std::vector<Entry> everyEntry() {
  using V = std::vector<int32_t>;
  auto span = [](V& v) { return std::span<int32_t>(v); };
  return {
      {"descriptive",
       [=](const char* t, int32_t b) {
         V v{1, b};
         return descriptiveOperation("range.kdf", t, allCases, 2, span(v));
       }},
      {"frequency",
       [=](const char* t, int32_t b) {
         V v{b, 2};
         return frequencyOperation("range.kdf", t, allCases, 2, span(v), 1);
       }},
      {"one-sample",
       [=](const char* t, int32_t b) {
         return oneSampleOperation("range.kdf", t, allCases, b, 0.0);
       }},
      {"paired",
       [=](const char* t, int32_t b) {
         V v{1, b};
         return pairedSampleOperation("range.kdf", t, allCases, span(v), 0.0);
       }},
      {"independent",
       [=](const char* t, int32_t b) {
         V v{1, b};
         return independentSampleOperation("range.kdf", t, allCases, span(v), 0.0);
       }},
      {"matched",
       [=](const char* t, int32_t b) {
         V v{b, 3};
         return matchedSampleOperation("range.kdf", t, allCases, span(v), 0.0);
       }},
      {"crosstab two",
       [=](const char* t, int32_t b) {
         V v{3, b};
         return crosstabTwoOperation("range.kdf", t, allCases, span(v), 1);
       }},
      {"crosstab three",
       [=](const char* t, int32_t b) {
         V v{3, 4, b};
         return crosstabThreeOperation("range.kdf", t, allCases, span(v), 1);
       }},
      {"anova one",
       [=](const char* t, int32_t b) {
         V v{b, 3};
         return anovaOneOperation("range.kdf", t, allCases, span(v));
       }},
      {"anova two",
       [=](const char* t, int32_t b) {
         V v{1, 3, b};
         return anovaTwoOperation("range.kdf", t, allCases, span(v));
       }},
      {"glm dependent",
       [=](const char* t, int32_t b) {
         V f{3}, c{2};
         return anovaGlmOperation("range.kdf", t, allCases, b, 1, span(f), 1, span(c));
       }},
      {"glm factor",
       [=](const char* t, int32_t b) {
         V f{b}, c{2};
         return anovaGlmOperation("range.kdf", t, allCases, 1, 1, span(f), 1, span(c));
       }},
      {"glm covariate",
       [=](const char* t, int32_t b) {
         V f{3}, c{b};
         return anovaGlmOperation("range.kdf", t, allCases, 1, 1, span(f), 1, span(c));
       }},
      {"factor",
       [=](const char* t, int32_t b) {
         V v{1, 2, b};
         return factorAnalysisOperation("range.kdf", t, allCases, 3, span(v), nullptr, nullptr,
                                        nullptr, false, nullptr, 0.0);
       }},
      {"factor pair",
       [=](const char* t, int32_t b) {
         V v{1, b, 2};
         return factorAnalysisOperation("range.kdf", t, allCases, 3, span(v), nullptr, nullptr,
                                        "Pair", false, nullptr, 0.0);
       }},
      {"correlation",
       [=](const char* t, int32_t b) {
         V v{1, b};
         return correlationOperation("range.kdf", t, allCases, 2, span(v), nullptr, "corr", true,
                                     false);
       }},
      {"correlation pair",
       [=](const char* t, int32_t b) {
         V v{b, 2};
         return correlationOperation("range.kdf", t, allCases, 2, span(v), "pair", "corr", true,
                                     false);
       }},
      {"regression dependent",
       [=](const char* t, int32_t b) {
         V v{2, 4};
         return regressionOperation("range.kdf", t, allCases, b, 2, span(v), 1, entryOutput);
       }},
      {"regression predictor",
       [=](const char* t, int32_t b) {
         V v{2, b};
         return regressionOperation("range.kdf", t, allCases, 1, 2, span(v), 1, entryOutput);
       }},
      {"hierarchical",
       [=](const char* t, int32_t b) {
         V v{b, 4};
         return regressionOperation("range.kdf", t, allCases, 1, 2, span(v), 2, entryOutput);
       }},
      {"stepwise",
       [=](const char* t, int32_t b) {
         V v{2, b};
         return regressionStepOperation("range.kdf", t, allCases, 1, 2, span(v), true, -1.0,
                                        entryOutput);
       }},
      {"nonparametric",
       [=](const char* t, int32_t b) {
         V v{1, b};
         return nonparametricOperation("range.kdf", t, allCases, 2, span(v), 0, nullptr, 2);
       }},
      {"nonparametric group",
       [=](const char* t, int32_t b) {
         V v{1, 2};
         return nonparametricOperation("range.kdf", t, allCases, 2, span(v), b, nullptr, 1);
       },
       true, true},
      {"missing diagnosis",
       [=](const char* t, int32_t b) {
         V v{1, b};
         return missingDiagnosisOperation("range.kdf", t, 2, span(v));
       },
       false},
      {"missing mean",
       [=](const char* t, int32_t b) {
         V v{b, 2};
         return missingMeanOperation("range.kdf", t, 2, span(v), 0);
       },
       false},
      {"missing mean group",
       [=](const char* t, int32_t b) {
         V v{1, 2};
         return missingMeanOperation("range.kdf", t, 2, span(v), b);
       },
       false, true},
      {"missing regression",
       [=](const char* t, int32_t b) {
         V v{2, b};
         return missingRegressionOperation("range.kdf", t, 1, 2, span(v), 1, 1.0, entryOutput);
       },
       false},
      {"missing regression dependent",
       [=](const char* t, int32_t b) {
         V v{2, 4};
         return missingRegressionOperation("range.kdf", t, b, 2, span(v), 1, 1.0, entryOutput);
       },
       false},
      {"missing EM",
       [=](const char* t, int32_t b) {
         V v{1, 2, b};
         return missingEmOperation("range.kdf", t, 3, span(v), false);
       },
       false},
  };
}

// A variable number outside 1..4 in any place of any call is a refusal: the
// log names the variable, the run returns 2 (the console's refusal line where
// the call reports a status) and no memory failure is reported.
TEST(Operations, VariableOutOfRangeIsARefusal) {
  writeFixture();
  const std::vector<Entry> entries = everyEntry();
  int n = 0;
  for (const Entry& e : entries) {
    for (const int32_t bad : {-1, 0, 5}) {
      if (e.noneAtZero && bad == 0) continue;
      SCOPED_TRACE(std::string(e.name) + ", variable " + std::to_string(bad));
      const std::string tag = "r" + std::to_string(++n);
      testing::internal::CaptureStdout();
      const int status = e.call(tag.c_str(), bad);
      const std::string console = testing::internal::GetCapturedStdout();
      const std::string log = readText("range_" + tag + ".log");
      EXPECT_EQ(status, 2);
      EXPECT_NE(log.find(" Variable number " + std::to_string(bad - 1) + " is out of range.\n"),
                std::string::npos)
          << log;
      for (const std::string& text : {log, console})
        EXPECT_EQ(text.find("emory"), std::string::npos) << text;
      EXPECT_EQ(console.find("Operation Done"), std::string::npos) << console;
      if (e.reportsStatus) {
        EXPECT_NE(console.find("The Return Value ( 2 ) from Descriptive Operation is undeclared"),
                  std::string::npos)
            << console;
      } else {
        // No status line: the log ends with the reason, not a closing line.
        EXPECT_TRUE(log.ends_with(" is out of range.\n")) << log;
      }
    }
  }
}

// What stands under NAME: a link's target, or a file's text, or a folder.
std::string standing(const std::string& name) {
  namespace fs = std::filesystem;
  if (fs::is_symlink(name)) return "link to " + fs::read_symlink(name).string();
  if (fs::is_directory(name)) return "folder";
  return fs::exists(name) ? "file " + readText(name) : "none";
}

// The listing, log and XML file of a call are never written through a link
// (whatever it points to), nor over a folder or a file the library did not
// write: the call is refused before any file is created, the console names
// the file and why, and what stood under each name stays as it was.
TEST(Operations, CallFilesNeverThroughALinkNorOverAnotherFile) {
  namespace fs = std::filesystem;
  writeFixture();
  std::ofstream("notes.txt") << "MY NOTES, NOT A LISTING\n";
  const std::string link = "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS.";
  const std::string foreign = "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS.";
  struct Case {
    const char* extension;
    const char* what;
    std::function<void(const std::string& name)> put;
    std::string reason;
  };
  const Case cases[] = {
      {"out", "link", [](const std::string& n) { fs::create_symlink("notes.txt", n); }, link},
      {"log", "link", [](const std::string& n) { fs::create_symlink("notes.txt", n); }, link},
      {"xml", "link", [](const std::string& n) { fs::create_symlink("notes.txt", n); }, link},
      {"out", "dangling link", [](const std::string& n) { fs::create_symlink("gone.txt", n); },
       link},
      {"out", "notes", [](const std::string& n) { std::ofstream(n) << "my own listing\n"; },
       foreign},
      {"log", "notes", [](const std::string& n) { std::ofstream(n) << "my own log\n"; }, foreign},
      {"xml", "notes", [](const std::string& n) { std::ofstream(n) << "<notes/>\n"; }, foreign},
      {"xml", "folder", [](const std::string& n) { fs::create_directory(n); }, "IT IS A FOLDER."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " " + c.what);
    const std::string stem = "range_k" + std::to_string(++n);
    const std::string name = stem + "." + c.extension;
    c.put(name);
    const std::string before = standing(name);
    std::vector<int32_t> vars = {1, 2};
    testing::internal::CaptureStdout();
    descriptiveOperation("range.kdf", stem.substr(6).c_str(), {}, 2, vars);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, " *** ERROR *** THE FILE " + name + " COULD NOT BE WRITTEN: " + c.reason +
                           "\ncan't initialize output files.\n");
    EXPECT_EQ(standing(name), before);
    EXPECT_EQ(readText("notes.txt"), "MY NOTES, NOT A LISTING\n");
    for (const char* e : {"out", "log", "xml"}) {
      if (e != std::string(c.extension)) {
        EXPECT_FALSE(fs::exists(stem + "." + e)) << e;
      }
    }
    for (const auto& f : fs::directory_iterator("."))
      EXPECT_NE(f.path().filename().string()[0], '.') << f.path();
  }
}

// Every file a call writes is one the library knows as its own: a second
// call of any entry with the same tag, whatever the first one wrote (a
// result, a refusal's empty listing, a partial one), replaces it.
TEST(Operations, EveryEntryReplacesItsOwnFiles) {
  const std::vector<Entry> entries = everyEntry();
  int n = 0;
  for (const Entry& e : entries) {
    for (const int32_t b : {1, 2, 3, 4, 5}) {
      SCOPED_TRACE(std::string(e.name) + ", variable " + std::to_string(b));
      const std::string tag = "o" + std::to_string(++n);
      writeFixture();  // as the imputations left it: they update it in place
      testing::internal::CaptureStdout();
      e.call(tag.c_str(), b);
      testing::internal::GetCapturedStdout();
      for (const char* kind : {"out", "log", "xml"}) {
        const std::string name = "range_" + tag + "." + kind;
        const std::string text = readText(name);
        EXPECT_TRUE(writtenByLibrary(text, true,
                                     kind[0] == 'o'   ? OutputKind::Listing
                                     : kind[0] == 'l' ? OutputKind::Log
                                                      : OutputKind::Xml))
            << name << "\n"
            << text;
      }
      testing::internal::CaptureStdout();
      e.call(tag.c_str(), b);
      const std::string console = testing::internal::GetCapturedStdout();
      EXPECT_EQ(console.find("COULD NOT BE WRITTEN"), std::string::npos) << console;
      EXPECT_EQ(console.find("can't initialize"), std::string::npos) << console;
    }
  }
}

// So are the files of a call refused for its host arguments: the log holds
// the cause alone.
TEST(Operations, ARefusedCallsFilesAreItsOwn) {
  writeFixture();
  for (const char* cause : {" The array vars is null.",
                            " The count 5 of vars is beyond its 2 elements.",
                            " The count -1 of vars is negative."}) {
    SCOPED_TRACE(cause);
    for (int k = 0; k < 2; ++k) {
      testing::internal::CaptureStdout();
      EXPECT_EQ(refusedOperation("range.kdf", "h", cause, true), 2);
      const std::string console = testing::internal::GetCapturedStdout();
      EXPECT_EQ(console.find("COULD NOT BE WRITTEN"), std::string::npos) << console;
      EXPECT_TRUE(readText("range_h.log").starts_with(cause));
    }
  }
}

// A call that lists nothing (refused before its analysis) leaves the
// listing and XML file of an earlier call with its tag as they were; its log
// holds its reason and says so. A later call that lists its analysis
// replaces them.
TEST(Operations, ARefusalKeepsAnEarlierResult) {
  writeFixture();
  std::vector<int32_t> good = {1, 2}, bad = {1, 9};
  testing::internal::CaptureStdout();
  ASSERT_EQ(descriptiveOperation("range.kdf", "e", {}, 2, good), 0);
  testing::internal::GetCapturedStdout();
  const std::string listing = readText("range_e.out"), xml = readText("range_e.xml");
  ASSERT_NE(xml.find("<RESULT RTYPE"), std::string::npos);
  testing::internal::CaptureStdout();
  EXPECT_EQ(descriptiveOperation("range.kdf", "e", {}, 2, bad), 2);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(readText("range_e.out"), listing);
  EXPECT_EQ(readText("range_e.xml"), xml);
  const std::string note =
      " This call listed nothing: range_e.out and range_e.xml are left as an earlier call wrote "
      "them.\n";
  EXPECT_EQ(readText("range_e.log"),
            " Open success, range.kdf\n"
            "        x        y        g        z\n"
            " Variable number 8 is out of range.\n" +
                note);
  EXPECT_NE(console.find(note), std::string::npos) << console;
  std::vector<int32_t> one = {1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(descriptiveOperation("range.kdf", "e", {}, 1, one), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(readText("range_e.out"), listing);
  EXPECT_EQ(readText("range_e.log").find("earlier call"), std::string::npos);
}

}  // namespace
}  // namespace tabulon
