#include "operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// A variable number outside 1..4 in any place of any call is a refusal: the
// log names the variable, the run returns 2 (the console's refusal line where
// the call reports a status) and no memory failure is reported.
TEST(Operations, VariableOutOfRangeIsARefusal) {
  writeFixture();
  struct Entry {
    const char* name;
    std::function<int(const char* tag, int32_t bad)> call;
    bool reportsStatus = true;
    bool noneAtZero = false;  // 0 (the host's -1) means "none" here
  };
  const CaseSelection all;
  RegressionOutput out;
  using V = std::vector<int32_t>;
  auto span = [](V& v) { return std::span<int32_t>(v); };
  const Entry entries[] = {
      {"descriptive",
       [&](const char* t, int32_t b) {
         V v{1, b};
         return descriptiveOperation("range.kdf", t, all, 2, span(v));
       }},
      {"frequency",
       [&](const char* t, int32_t b) {
         V v{b, 2};
         return frequencyOperation("range.kdf", t, all, 2, span(v), 1);
       }},
      {"one-sample",
       [&](const char* t, int32_t b) { return oneSampleOperation("range.kdf", t, all, b, 0.0); }},
      {"paired",
       [&](const char* t, int32_t b) {
         V v{1, b};
         return pairedSampleOperation("range.kdf", t, all, span(v), 0.0);
       }},
      {"independent",
       [&](const char* t, int32_t b) {
         V v{1, b};
         return independentSampleOperation("range.kdf", t, all, span(v), 0.0);
       }},
      {"matched",
       [&](const char* t, int32_t b) {
         V v{b, 3};
         return matchedSampleOperation("range.kdf", t, all, span(v), 0.0);
       }},
      {"crosstab two",
       [&](const char* t, int32_t b) {
         V v{3, b};
         return crosstabTwoOperation("range.kdf", t, all, span(v), 1);
       }},
      {"crosstab three",
       [&](const char* t, int32_t b) {
         V v{3, 4, b};
         return crosstabThreeOperation("range.kdf", t, all, span(v), 1);
       }},
      {"anova one",
       [&](const char* t, int32_t b) {
         V v{b, 3};
         return anovaOneOperation("range.kdf", t, all, span(v));
       }},
      {"anova two",
       [&](const char* t, int32_t b) {
         V v{1, 3, b};
         return anovaTwoOperation("range.kdf", t, all, span(v));
       }},
      {"glm dependent",
       [&](const char* t, int32_t b) {
         V f{3}, c{2};
         return anovaGlmOperation("range.kdf", t, all, b, 1, span(f), 1, span(c));
       }},
      {"glm factor",
       [&](const char* t, int32_t b) {
         V f{b}, c{2};
         return anovaGlmOperation("range.kdf", t, all, 1, 1, span(f), 1, span(c));
       }},
      {"glm covariate",
       [&](const char* t, int32_t b) {
         V f{3}, c{b};
         return anovaGlmOperation("range.kdf", t, all, 1, 1, span(f), 1, span(c));
       }},
      {"factor",
       [&](const char* t, int32_t b) {
         V v{1, 2, b};
         return factorAnalysisOperation("range.kdf", t, all, 3, span(v), nullptr, nullptr, nullptr,
                                        false, nullptr, 0.0);
       }},
      {"factor pair",
       [&](const char* t, int32_t b) {
         V v{1, b, 2};
         return factorAnalysisOperation("range.kdf", t, all, 3, span(v), nullptr, nullptr, "Pair",
                                        false, nullptr, 0.0);
       }},
      {"correlation",
       [&](const char* t, int32_t b) {
         V v{1, b};
         return correlationOperation("range.kdf", t, all, 2, span(v), nullptr, "corr", true, false);
       }},
      {"correlation pair",
       [&](const char* t, int32_t b) {
         V v{b, 2};
         return correlationOperation("range.kdf", t, all, 2, span(v), "pair", "corr", true, false);
       }},
      {"regression dependent",
       [&](const char* t, int32_t b) {
         V v{2, 4};
         return regressionOperation("range.kdf", t, all, b, 2, span(v), 1, out);
       }},
      {"regression predictor",
       [&](const char* t, int32_t b) {
         V v{2, b};
         return regressionOperation("range.kdf", t, all, 1, 2, span(v), 1, out);
       }},
      {"hierarchical",
       [&](const char* t, int32_t b) {
         V v{b, 4};
         return regressionOperation("range.kdf", t, all, 1, 2, span(v), 2, out);
       }},
      {"stepwise",
       [&](const char* t, int32_t b) {
         V v{2, b};
         return regressionStepOperation("range.kdf", t, all, 1, 2, span(v), true, -1.0, out);
       }},
      {"nonparametric",
       [&](const char* t, int32_t b) {
         V v{1, b};
         return nonparametricOperation("range.kdf", t, all, 2, span(v), 0, nullptr, 2);
       }},
      {"nonparametric group",
       [&](const char* t, int32_t b) {
         V v{1, 2};
         return nonparametricOperation("range.kdf", t, all, 2, span(v), b, nullptr, 1);
       },
       true, true},
      {"missing diagnosis",
       [&](const char* t, int32_t b) {
         V v{1, b};
         return missingDiagnosisOperation("range.kdf", t, 2, span(v));
       },
       false},
      {"missing mean",
       [&](const char* t, int32_t b) {
         V v{b, 2};
         return missingMeanOperation("range.kdf", t, 2, span(v), 0);
       },
       false},
      {"missing mean group",
       [&](const char* t, int32_t b) {
         V v{1, 2};
         return missingMeanOperation("range.kdf", t, 2, span(v), b);
       },
       false, true},
      {"missing regression",
       [&](const char* t, int32_t b) {
         V v{2, b};
         return missingRegressionOperation("range.kdf", t, 1, 2, span(v), 1, 1.0, out);
       },
       false},
      {"missing regression dependent",
       [&](const char* t, int32_t b) {
         V v{2, 4};
         return missingRegressionOperation("range.kdf", t, b, 2, span(v), 1, 1.0, out);
       },
       false},
      {"missing EM",
       [&](const char* t, int32_t b) {
         V v{1, 2, b};
         return missingEmOperation("range.kdf", t, 3, span(v), false);
       },
       false},
  };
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

}  // namespace
}  // namespace tabulon
