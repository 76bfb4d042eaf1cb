// unistat2_test.cpp: the item univariate statistics.
#include "analyses/unistat2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analyses/analyses_test_support.h"

namespace pellam {
namespace {

class Unistat2Test : public test::AnalysesTest {
 protected:
  std::vector<double> cont;
  std::vector<int32_t> contv;
  std::vector<double> mean, skew, kurt, sd;

  void run() {
    const std::size_t n = itemv.size() + contv.size() + 1;
    mean.assign(n, -1.0), skew.assign(n, -1.0), kurt.assign(n, -1.0), sd.assign(n, -1.0);
    UNISTAT2(resp, itemv, cont, contv, mean, skew, kurt, sd, DATDES.IVB, labels);
  }
  std::string item_line(int32_t j) {  // the listing line of item j
    return line_after(listing(), "    ITEM       NAMES", j);
  }
};

TEST_F(Unistat2Test, ListedFigures) {
  // One item of values over the cases; ITEM1 is listed.
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> ncat;
    bool freq;
    const char* line;
  };
  const Case cases[] = {
      {"population moments", {{0}, {0}, {1}, {1}}, {2}, false,
       "       1  ITEM1           0.5000      0.5000      0.0000     -2.0000           2"},
      {"missing and special codes stay out", {{0}, {9}, {1}, {99999}, {8}, {1}}, {2}, false,
       "       1  ITEM1           0.6667      0.4714     -0.7071     -1.5000           2"},
      {"frequencies weight the cases", {{0, 3}, {1, 1}}, {2}, true,
       "       1  ITEM1           0.2500      0.4330      1.1547     -0.6667           1"},
      {"equal values: no skewness or kurtosis", {{1}, {1}, {1}}, {2}, false,
       "       1  ITEM1           1.0000      0.0000      0.0000      0.0000           3"},
      {"no valid response", {{9}, {99999}}, {2}, false,
       "       1  ITEM1           0.0000      0.0000      0.0000      0.0000           0"},
      {"fewer than two categories", {{1}, {1}}, {1}, false,
       "       1  ITEM1           0.0000      0.0000      0.0000      0.0000"},
      {"no SCORES beside a three-category item", {{1, 0}, {3, 1}, {2, 1}}, {3, 2}, false,
       "       1  ITEM1           2.0000      0.8165      0.0000     -1.5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    load({c.rows, c.ncat, c.freq});
    run();
    EXPECT_EQ(item_line(1), c.line) << listing();
    const bool scores = RUNOPT.MAXCAT == 2;
    EXPECT_EQ(has_line(listing(),
                       "    ITEM       NAMES        MEAN        S.D.    SKEWNESS    KURTOSIS      "
                       "SCORES"),
              scores);
    EXPECT_FALSE(std::isnan(skew[0]) || std::isnan(kurt[0]));
  }
}

TEST_F(Unistat2Test, CaseCountAndContinuousLines) {
  // Two rows of frequencies 2 and 3 and a continuous variable 7 under the
  // item lines, without a score and with its own name.
  load({{{0, 2}, {1, 3}}, {2}, true});
  labels.resize(7 * 32, ' ');
  labels.replace(6 * 32, 5, "SPEED");
  TECOPT.NCONT = 1;
  contv = {7};
  cont = {1.0, 2.0};
  run();
  EXPECT_EQ(GRPCOM.NCASEG[0], 5);
  const std::string text = listing();
  EXPECT_EQ(item_line(1), "       1  ITEM1           0.6000      0.4899     -0.4082     -1.8333           3");
  EXPECT_EQ(item_line(2), "       7  SPEED           1.6000      0.4899     -0.4082     -1.8333") << text;
  EXPECT_NEAR(mean[0], 1.6, 1e-15);  // the continuous variable took entry 1
}

TEST_F(Unistat2Test, AgreesWithR) {
  const auto ref = test::reference();
  for (const char* set : {"graded", "binary"}) {
    SCOPED_TRACE(set);
    TearDown();
    SetUp();
    load(std::string(set) == "graded" ? test::graded_set() : test::binary_set());
    run();
    for (int32_t j = 1; j <= DATDES.IVB; ++j) {
      const std::string key = std::string(set) + " " + std::to_string(j) + " ";
      const std::size_t at = std::size_t(j - 1);
      EXPECT_NEAR(mean[at], ref.at(key + "mean"), 1e-12);
      EXPECT_NEAR(sd[at], ref.at(key + "sd"), 1e-12);
      EXPECT_NEAR(skew[at], ref.at(key + "skew"), 1e-12);
      EXPECT_NEAR(kurt[at], ref.at(key + "kurt"), 1e-12);
    }
  }
  EXPECT_EQ(GRPCOM.NCASEG[0], 54);  // the binary set's frequencies
}

// The moments are formed from counts of each valid response, over blocks
// of cases (unweighted, up to 16 categories) or case by case (weighted, or
// more categories). On data of several blocks with special codes, missing
// codes and weights below 0 they agree with the case-by-case sums: the mean
// to the bit (whole-number sums), the central moments to rounding.
TEST_F(Unistat2Test, CountedMomentsAgreeWithCaseByCaseSums) {
  const std::vector<int32_t> ncat = {2, 3, 5, 7, 16, 17, 20};
  for (bool freq : {false, true}) {
    SCOPED_TRACE(freq ? "weighted" : "unweighted");
    TearDown();
    SetUp();
    std::mt19937 gen{freq ? 2u : 1u};
    const int32_t n = 10001;
    std::vector<std::vector<int32_t>> rows(static_cast<std::size_t>(n));
    for (auto& r : rows) {
      for (const int32_t K : ncat) {
        const uint32_t u = gen() % 50;
        // Mostly valid responses; else one past the top, 0 (valid only with
        // two categories), -1 or MISCODE.
        const int32_t valid = int32_t(gen() % uint32_t(K)) + (K == 2 ? 0 : 1);
        const int32_t other[] = {K == 2 ? 2 : K + 1, 0, -1, 99999};
        r.push_back(u < 4 ? other[u] : valid);
      }
      if (freq) r.push_back(int32_t(gen() % 7) - 1);
    }
    load({rows, ncat, freq});
    run();
    for (std::size_t j = 0; j < ncat.size(); ++j) {
      SCOPED_TRACE(ncat[j]);
      double wn = 0.0, sum = 0.0;
      auto weight = [&](std::size_t i) { return freq ? std::max(rows[i].back(), 0) : 1; };
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (valid_response(rows[i][j], ncat[j])) {
          wn += weight(i);
          sum += weight(i) * double(rows[i][j]);
        }
      const double mu = sum / wn;
      double s2 = 0.0, s3 = 0.0, s4 = 0.0;
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (valid_response(rows[i][j], ncat[j])) {
          const double dv = rows[i][j] - mu;
          s2 += weight(i) * dv * dv;
          s3 += weight(i) * dv * dv * dv;
          s4 += weight(i) * dv * dv * dv * dv;
        }
      const double m2 = s2 / wn, m3 = s3 / wn, m4 = s4 / wn;
      EXPECT_EQ(mean[j], mu);
      EXPECT_NEAR(sd[j], std::sqrt(m2), 1e-13 * std::sqrt(m2));
      EXPECT_NEAR(skew[j], m3 / std::sqrt(m2 * m2 * m2), 1e-12);
      EXPECT_NEAR(kurt[j], m4 / (m2 * m2) - 3.0, 1e-12);
    }
  }
}

TEST_F(Unistat2Test, DiagnosisListsTheFirstAndLastRows) {
  std::vector<std::vector<int32_t>> rows;
  for (int32_t i = 0; i < 25; ++i) rows.push_back({i % 2, (i / 2) % 2});
  load({rows, {2, 2}, false});
  CTLCOM.print_level = 1;
  run();
  const std::string text = listing();
  EXPECT_EQ(text.rfind("<UNISTAT2> IY\nIVB= 2 JFREQ= 0\n     1  0  0\n", 0), 0u) << text;
  EXPECT_TRUE(has_line(text, "     9  0  0"));
  EXPECT_FALSE(has_line(text, "    10  1  0"));
  EXPECT_FALSE(has_line(text, "    15  0  1"));
  EXPECT_TRUE(has_line(text, "    16  1  1"));
  EXPECT_TRUE(has_line(text, "    25  0  0"));
  CTLCOM.print_level = 2;
  rt::open_memory(UNIT_LISTING);
  run();
  EXPECT_EQ(listing().find("<UNISTAT2>"), std::string::npos);
}

// A covariate among the items (category count -1) is not listed as an item
// with zeros: it follows under its own heading, with the moments of its
// values (the missing code left out).
TEST_F(Unistat2Test, CovariateIsNoItem) {
  load({{{0, 0}, {1, 1}, {1, 1}, {0, 99999}, {1, 1}}, {2, -1}, false});
  RUNOPT.MAXCAT = 2;
  run();
  const std::string out = listing();
  EXPECT_EQ(item_line(1),
            "       1  ITEM1           0.6000      0.4899     -0.4082     -1.8333           3");
  EXPECT_EQ(out.find("ITEM2           0.0000"), std::string::npos) << out;
  EXPECT_EQ(line_after(out, "    COVARIATES (NOT ITEMS)", 1),
            "       2  ITEM2           0.7500      0.4330     -1.1547     -0.6667");
}

}  // namespace
}  // namespace pellam
