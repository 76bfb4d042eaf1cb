// Tests of the EAP scorer and the mean-square fit.
#include "diagnostics/apabili.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/readpar.h"
#include "data/zuvfile.h"
#include "diagnostics/diagnostics_test_support.h"
#include "diagnostics/msfit.h"
#include "diagnostics/pabili.h"
#include "model/pfuncab.h"
#include "output/wrpara.h"

namespace pellam::test {
namespace {

class EapTest : public ScoreTest {
 protected:
  std::vector<double> TH, SE;
  void SetUp() override {
    ScoreTest::SetUp();
    grid(15, 4.0);
  }
  void score() {
    const std::size_t n = rows.size();
    TH.assign(n * std::size_t(FACINF.FACTORS + 2), -9.0);
    SE.assign(n * std::size_t(FACINF.FACTORS + 2), -9.0);
    eap_scores(IY, X, TH, SE);
  }
  // Posterior mean and SD of trait values T with weights W and likelihoods L.
  static std::pair<double, double> moments(const std::vector<double>& t,
                                           const std::vector<double>& w) {
    double s = 0, s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      s += w[i];
      s1 += w[i] * t[i];
    }
    const double m = s1 / s;
    for (std::size_t i = 0; i < t.size(); ++i) s2 += w[i] * (t[i] - m) * (t[i] - m);
    return {m, std::sqrt(s2 / s)};
  }
};

TEST_F(EapTest, WorkedCases) {
  const std::vector<Item3> items = {{1.2, -0.4, 0.0}, {0.8, 0.3, 0.0}, {1.5, 0.9, 0.0}};
  model({{0.0, 1.0, items}, {1.0, 1.0, items}, {0.0, 2.0, items}});
  rows = {{999, 999, 999, 1}, {1, 0, 1, 1}, {999, 999, 999, 1}, {1, 0, 1, 2}, {999, 999, 999, 1}};
  finish({2, 2, 1});
  NTOTAL = 6;
  const auto before = QUADGR.QNODE;
  score();
  EXPECT_EQ(QUADGR.QNODE, before);
  // All missing: the group mean, SE a little below sigma.
  EXPECT_NEAR(TH[0], 0.0, 1e-15);
  EXPECT_NEAR(SE[0], 0.99986, 5e-6);
  EXPECT_NEAR(TH[2], 1.0, 1e-14);
  EXPECT_NEAR(TH[4], 0.0, 1e-14);
  EXPECT_NEAR(SE[4], 2 * 0.99986, 1e-5);
  EXPECT_EQ(TH[5 + 3], 2.0 / 6.0);  // frequency / NTOTAL
  // Group 2 integrates over nodes moved by 1.
  for (const int32_t g : {1, 2}) {
    std::vector<double> t, w;
    for (int32_t q = 0; q < 15; ++q) {
      const double x = QUADGR.QNODE[std::size_t(q)] + (g == 2 ? 1.0 : 0.0);
      const std::vector<double> th = {x};
      const int32_t r0 = (g - 1) * 3;
      t.push_back(x);
      w.push_back(QUADGR.QWGT[std::size_t(q)] * PFUNCAB(r0 + 1, X, 1, th) *
                  PFUNCAB(r0 + 2, X, 0, th) * PFUNCAB(r0 + 3, X, 1, th));
    }
    const auto [m, s] = moments(t, w);
    const std::size_t p = g == 1 ? 1 : 3;
    EXPECT_NEAR(TH[p], m, 1e-13);
    EXPECT_NEAR(SE[p], s, 1e-13);
  }
}

// Two traits on 15 points: 225 points weighted QWGT(i) QWGT(j).
TEST_F(EapTest, TwoTraits) {
  layout(2, 2, 3, 1);
  for (int32_t j = 1; j <= 3; ++j) {
    item(j, 1, 2);
    fix(j, 1, 0);
    put(j, 3, 0.2 * j - 0.3);
    put(j, 5, 1.0 + 0.1 * j);
    put(j, 6, 0.5 * j - 0.4);
  }
  GRPCOM.SDCD[0] = -1;
  rows = {{1, 0, 1, 1}};
  finish();
  score();
  std::vector<double> t1, t2, w;
  for (int32_t i = 0; i < 15; ++i)
    for (int32_t k = 0; k < 15; ++k) {
      const std::vector<double> th = {QUADGR.QNODE[std::size_t(i)], QUADGR.QNODE[std::size_t(k)]};
      t1.push_back(th[0]);
      t2.push_back(th[1]);
      w.push_back(QUADGR.QWGT[std::size_t(i)] * QUADGR.QWGT[std::size_t(k)] * PFUNCAB(1, X, 1, th) *
                  PFUNCAB(2, X, 0, th) * PFUNCAB(3, X, 1, th));
    }
  EXPECT_NEAR(TH[0], moments(t1, w).first, 1e-13);
  EXPECT_NEAR(SE[0], moments(t1, w).second, 1e-13);
  EXPECT_NEAR(TH[1], moments(t2, w).first, 1e-13);
  EXPECT_NEAR(SE[1], moments(t2, w).second, 1e-13);
}

// Correlated traits: the prior is the normal density of the traits'
// covariance matrix at the grid's trait values (each trait its SD times
// the node), the density the likelihood weights the grid by; a pattern
// without answers gets the prior's moments.
TEST_F(EapTest, CorrelatedTraits) {
  struct Case {
    const char* what;
    double V1, C, V2;
  };
  const Case kCases[] = {{"correlation +0.6", 1.0, 0.6, 1.0},
                         {"correlation -0.4, variances 2.25 and 0.64", 2.25, -0.48, 0.64}};
  const std::vector<std::vector<int32_t>> patterns = {{1, 0, 1, 1}, {999, 999, 999, 999}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    correlated_pair(c.V1, c.C, c.V2);
    rows = {{1, 0, 1, 1, 1}, {999, 999, 999, 999, 1}};
    finish();
    NTOTAL = 2;
    score();
    const double det = c.V1 * c.V2 - c.C * c.C;
    for (std::size_t p = 0; p < 2; ++p) {
      std::vector<double> t1, t2, w;
      for (int32_t i = 0; i < 15; ++i)
        for (int32_t k = 0; k < 15; ++k) {
          const std::vector<double> th = {std::sqrt(c.V1) * QUADGR.QNODE[std::size_t(i)],
                                          std::sqrt(c.V2) * QUADGR.QNODE[std::size_t(k)]};
          const double q =
              (c.V2 * th[0] * th[0] - 2 * c.C * th[0] * th[1] + c.V1 * th[1] * th[1]) / det;
          double L = 1.0;
          for (int32_t j = 1; j <= 4; ++j)
            if (patterns[p][std::size_t(j - 1)] < 998)
              L *= PFUNCAB(j, X, patterns[p][std::size_t(j - 1)], th);
          t1.push_back(th[0]);
          t2.push_back(th[1]);
          w.push_back(std::exp(-q / 2) * L);
        }
      EXPECT_NEAR(TH[p], moments(t1, w).first, 1e-12);
      EXPECT_NEAR(SE[p], moments(t1, w).second, 1e-12);
      EXPECT_NEAR(TH[2 + p], moments(t2, w).first, 1e-12);
      EXPECT_NEAR(SE[2 + p], moments(t2, w).second, 1e-12);
    }
    TearDown();
  }
}

// A correlation matrix that is not positive definite gives the traits no
// density: the EAP and MAP scorers list why and leave every score NaN (a
// dash in the tables); ML, which takes no prior, scores as ever.
TEST_F(EapTest, CorrelationNotPositiveDefinite) {
  correlated_pair(1.0, 1.2, 1.0);
  rows = {{1, 0, 1, 1, 2}, {0, 0, 1, 0, 1}};
  finish();
  NTOTAL = 3;
  const std::string note =
      " *** NOTE *** THE CORRELATION MATRIX OF THE TRAITS IS NOT POSITIVE DEFINITE: THE TRAITS "
      "HAVE NO DENSITY, AND NO PATTERN GETS A SCORE";
  for (const int32_t method : {2, 3, 1}) {
    SCOPED_TRACE(method);
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    TH.assign(8, -9.0);
    SE.assign(8, -9.0);
    if (method == 2)
      eap_scores(IY, X, TH, SE);
    else
      score_patterns(method == 3, IY, X, TH, SE);
    const auto lines = listing_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), note), method == 1 ? 0 : 1);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(std::isnan(TH[i]), method != 1) << i;
      EXPECT_EQ(std::isnan(SE[i]), method != 1) << i;
    }
    EXPECT_EQ(TH[4], 2.0 / 3.0);  // frequency / NTOTAL
  }
}

// Call mode 1 without a parameter file: nothing listed (no empty PARA FILE
// line), no hand-off file; mode 2: the EAP table with the mean squares.
TEST_F(EapTest, CallModes) {
  model({{0.0, 1.0, {{1.0, -0.5, 0}, {1.0, 0.0, 0}, {1.0, 0.5, 0}}}});
  rows = {{1, 0, 1, 2}, {0, 0, 1, 1}};
  finish();
  NTOTAL = 3;
  write_pattern_file();
  RUNOPT.ATTACH = 1;
  RUNOPT.PERSONS = 1;
  std::vector<double> th(6, 0.0), se(6, 0.0);
  std::vector<int32_t> IC = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1};
  const std::vector<int32_t> INDX = {1, 2, 3};
  std::string labels(96, ' ');
  const std::vector<double> X0 = X;
  APABILI(X, th, se, IC, INDX, labels, 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  EXPECT_EQ(X, X0);
  EXPECT_FALSE(std::filesystem::exists("SCORE2KDF.TMP"));
  EXPECT_NE(th[0], 0.0);
  APABILI(X, th, se, IC, INDX, labels, 2);
  const std::string text = rt::contents(UNIT_LISTING);
  const std::string eap_line = std::string(54, ' ') + "EAP";
  EXPECT_NE(text.find(eap_line), std::string::npos);
  EXPECT_NE(text.find("     PERSON INFIT AND OUTFIT STATISTICS ARE MEAN-SQUARE.\n"),
            std::string::npos);
  EXPECT_EQ(std::filesystem::file_size("SCORE2KDF.TMP"), 3u * 40);
}

// Given parameters: a file written from difficulties b and slopes a scores
// as the model with slot 3 = a*b and slope a; each line goes to the item it
// names, and the labels stay the model's.
class GivenParametersTest : public EapTest {
 protected:
  void SetUp() override {
    EapTest::SetUp();
    std::filesystem::remove("SCORE2KDF.TMP");
  }
  // Three 2PL items in one group, free intercepts and slopes (X interleaved
  // b1 a1 b2 a2 b3 a3), patterns of every kind.
  void two_pl(double shift) {
    model({{0.0, 1.0, {{1.0 + shift, shift, 0}, {1.1, -0.2 + shift, 0}, {0.7, 0.4, 0}}}});
    rows = {{1, 0, 1, 2}, {0, 0, 1, 1}, {1, 1, 999, 1}};
    finish();
    NTOTAL = 4;
    write_pattern_file();
  }
  void call() {
    th.assign(12, 0.0);
    se.assign(12, 0.0);
    APABILI(X, th, se, IC, INDX, labels, 1);
  }
  std::vector<double> th, se;
  std::vector<int32_t> IC = std::vector<int32_t>(16, 0);
  std::vector<int32_t> INDX = {1, 2, 3};
  std::string labels =
      "V1" + std::string(30, ' ') + "V2" + std::string(30, ' ') + "V3" + std::string(30, ' ');
};

TEST_F(GivenParametersTest, FileLinesGoToTheItemsTheyName) {
  // Reference: the model with the file's values in place.
  const double a[3] = {2.0, 0.8, 1.5}, b[3] = {0.5, -1.25, 0.2};
  two_pl(0.3);
  for (std::size_t j = 0; j < 3; ++j) {
    X[2 * j] = a[j] * b[j];
    X[2 * j + 1] = a[j];
  }
  call();
  const std::vector<double> want_th = th, want_se = se;
  // Written as the equating writes it, in another order than the model's
  // items and with the names in lower case, then scored from estimates
  // elsewhere.
  const std::vector<double> par = {b[2], a[2], 0.0, b[0], a[0], 0.0, b[1], a[1], 0.0};
  const std::vector<std::string> names = {"v3", "V1", " V2"};
  ASSERT_TRUE(write_parameter_file(UNIT_ZUVWRITE, "given_eap.csv", par, names, 3));
  TearDown();
  SetUp();
  two_pl(0.3);
  FILENM[195] = "given_eap.csv";
  const std::string labels0 = labels;
  call();
  EXPECT_EQ(X[0], 1.0);  // slot 3 of V1 (line 3: V1,0.5,2.0)
  EXPECT_EQ(X[1], 2.0);
  EXPECT_EQ(X[2], -1.0);
  EXPECT_EQ(X[3], 0.8);
  EXPECT_NEAR(X[4], 0.3, 1e-15);
  EXPECT_EQ(X[5], 1.5);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(th[k], want_th[k], 1e-14);
    EXPECT_NEAR(se[k], want_se[k], 1e-14);
  }
  EXPECT_EQ(labels, labels0);
  const std::string text = rt::contents(UNIT_LISTING);
  EXPECT_EQ(text.find("PARA FILE=given_eap.csv\n OUTFIL=\n DSN   =given_eap.csv"), 0u);
  EXPECT_NE(text.find("\n\n\nINTERCEPTED ITEM PARAMETERS\nITEMNAME         BETA(B)      ALPHA\n"
                      "          v3     0.20000     1.50000\n          V1     0.50000     2.00000\n"
                      "          V2    -1.25000     0.80000\n"),
            std::string::npos)
      << text;
}

TEST_F(GivenParametersTest, FixedSlotKeepsItsValue) {
  two_pl(0.0);
  fix(1, 5, -1);  // item 1's slope fixed at 1
  std::ofstream("given_fixed.csv") << "H\nV1,0.5,2.0\nV2,0,1\nV3,0,1\n";
  FILENM[195] = "given_fixed.csv";
  call();
  EXPECT_EQ(X[0], 1.0);
  EXPECT_EQ(X[1], 1.0);  // the parameter the slot no longer names is untouched
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(" *** NOTE *** ITEM   1: ITS ALPHA IS NOT FREE AND KEEPS ITS VALUE\n"),
            std::string::npos);
}

// A 3PL model takes its lower asymptotes from the file's GUESSING column,
// and refuses a file without that column, naming what is missing.
TEST_F(GivenParametersTest, AsymptotesComeFromTheGuessingColumn) {
  const auto three_pl = [&] {
    model({{0.0, 1.0, {{1.0, 0.0, 0.2}, {1.1, -0.2, 0.1}, {0.7, 0.4, 0.15}}}});
    rows = {{1, 0, 1, 2}, {0, 0, 1, 1}};
    finish();
    NTOTAL = 3;
    write_pattern_file();
  };
  three_pl();
  std::ofstream("given_3pl.csv") << "ITEMNAME,BETA(B),ALPHA,GUESSING\nV1,0.5,2.0,0.25\n"
                                    "V2,-1,0.8,0.05\nV3,0.2,1.5,0\n";
  FILENM[195] = "given_3pl.csv";
  call();
  EXPECT_EQ(X[0], 0.25);  // V1: c, b, a in slots 1, 3, 5
  EXPECT_EQ(X[1], 1.0);
  EXPECT_EQ(X[2], 2.0);
  EXPECT_EQ(X[3], 0.05);
  EXPECT_EQ(X[6], 0.0);
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find("ITEMNAME         BETA(B)      ALPHA    GUESSING\n"
                      "          V1     0.50000     2.00000     0.25000\n"),
            std::string::npos)
      << rt::contents(UNIT_LISTING);

  TearDown();
  SetUp();
  three_pl();
  std::ofstream("given_2pl.csv") << "ITEMNAME,BETA(B),ALPHA\nV1,0.5,2.0\nV2,-1,0.8\nV3,0.2,1.5\n";
  FILENM[195] = "given_2pl.csv";
  const std::vector<double> X0 = X;
  EXPECT_THROW(call(), rt::Stop);
  EXPECT_EQ(X, X0);
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(" *** ERROR *** PARAMETER FILE given_2pl.csv: THE FILE HAS NO GUESSING "
                      "COLUMN, AND ITEM V1 OF THE MODEL HAS A LOWER ASYMPTOTE IT ESTIMATES\n"),
            std::string::npos)
      << rt::contents(UNIT_LISTING);
}

// The ZUV file SAVE writes records each item's model code: a file of
// another family, or one row per item for a model whose items have
// parameters of their own in the second group, is refused before any value
// is taken, naming the item.
TEST_F(GivenParametersTest, SavedFileOfAnotherFamilyOrGroupsIsRefused) {
  two_pl(0.0);
  SAVOPT.CONTENT = 2;
  SAVOPT.TYPE = 2;
  SAVEFN[0] = "given_typed.zuv";
  WRPARA(X, INDX, labels, 100.0, {}, {}, {});
  ASSERT_TRUE(std::filesystem::exists("given_typed.zuv"));
  const auto refused = [&](const std::string& line) {
    FILENM[195] = "given_typed.zuv";
    const std::vector<double> X0 = X;
    try {
      call();
      ADD_FAILURE() << "no stop";
    } catch (const rt::Stop& stop) {
      EXPECT_EQ(stop.status, 1);
    }
    EXPECT_NE(rt::contents(UNIT_LISTING).find(" *** ERROR *** PARAMETER FILE given_typed.zuv" + line),
              std::string::npos)
        << rt::contents(UNIT_LISTING);
    EXPECT_EQ(X, X0);
  };
  TearDown();
  SetUp();
  two_pl(0.0);
  item(2, 4, 2);  // item 2 a graded item of two categories
  refused(" ROW    2: ITEM V2 IS A DICHOTOMOUS ITEM IN THE FILE AND A GRADED ITEM IN THE MODEL\n");
  TearDown();
  SetUp();
  model({{0.0, 1.0, {{1.0, 0.0, 0}, {1.1, -0.2, 0}, {0.7, 0.4, 0}}},
         {0.5, 1.2, {{1.0, 0.0, 0}, {1.1, -0.2, 0}, {0.7, 0.4, 0}}}});
  rows = {{1, 0, 1, 1}, {0, 0, 1, 1}};
  finish({1, 1});
  NTOTAL = 2;
  write_pattern_file();
  refused(": ITEM V1 HAS PARAMETERS OF ITS OWN IN GROUP  2; THE FILE HOLDS ONE ROW PER ITEM, THE "
          "SAME FOR EVERY GROUP\n");
}

// A saved file whose ITEMTYPE of a row is no whole number (a hand-edited
// 12.5) is of no family: refused naming the row, where 12.5 was rounded to
// 13, a 3PL code, and read as a dichotomous item. A file that holds a column
// twice is refused naming that column, where it was called a file without
// the columns of the item parameter file.
TEST_F(GivenParametersTest, HandEditedSavedFilesAreRefusedByName) {
  two_pl(0.0);
  SAVOPT.CONTENT = 2;
  SAVOPT.TYPE = 2;
  SAVEFN[0] = "given_edited.zuv";
  WRPARA(X, INDX, labels, 100.0, {}, {}, {});
  ASSERT_TRUE(std::filesystem::exists("given_edited.zuv"));
  std::vector<std::byte> bytes(std::filesystem::file_size("given_edited.zuv"));
  std::ifstream("given_edited.zuv", std::ios::binary)
      .read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  const auto refused = [&](const std::string& line) {
    TearDown();
    SetUp();
    two_pl(0.0);
    FILENM[195] = "given_edited.zuv";
    const std::vector<double> X0 = X;
    try {
      call();
      ADD_FAILURE() << "no stop";
    } catch (const rt::Stop& stop) {
      EXPECT_EQ(stop.status, 1);
    }
    EXPECT_NE(rt::contents(UNIT_LISTING).find(" *** ERROR *** PARAMETER FILE given_edited.zuv" + line),
              std::string::npos)
        << rt::contents(UNIT_LISTING);
    EXPECT_EQ(X, X0);
  };
  // ITEMTYPE is the last column: row 2 of 3 lies 16 bytes before the end.
  const double saved = zuv_get_f64(bytes, bytes.size() - 16);
  ASSERT_TRUE(saved == 1.0 || saved == 12.0) << saved;  // a dichotomous item's code
  for (const double code : {12.5, 12.000001, 1E300}) {
    SCOPED_TRACE(code);
    std::vector<std::byte> edited = bytes;
    zuv_put_f64(edited, edited.size() - 16, code);
    std::ofstream("given_edited.zuv", std::ios::binary)
        .write(reinterpret_cast<const char*>(edited.data()), std::streamsize(edited.size()));
    refused(" ROW    2: ITEM V2 IS AN UNKNOWN ITEM IN THE FILE AND A DICHOTOMOUS ITEM IN THE "
            "MODEL\n");
  }
  // The column ALPHA named BETA(B) too: the name of the column after
  // BETA(B) is rewritten in place.
  std::vector<std::byte> twice = bytes;
  const std::string alpha("ALPHA\0", 6);
  const auto at = std::search(twice.begin(), twice.end(), alpha.begin(), alpha.end(),
                              [](std::byte b, char c) { return char(b) == c; });
  ASSERT_NE(at, twice.end());
  const std::string beta("BETA(B)\0", 8);
  std::transform(beta.begin(), beta.end(), at, [](char c) { return std::byte(c); });
  std::ofstream("given_edited.zuv", std::ios::binary)
      .write(reinterpret_cast<const char*>(twice.data()), std::streamsize(twice.size()));
  refused(": THE ZUV FILE HOLDS THE COLUMN BETA(B) TWICE\n");
}

TEST_F(GivenParametersTest, RefusedFileStopsWithModelUntouched) {
  struct Case {
    const char* text;  // nullptr: no file
    bool graded;       // item 3 graded
    const char* line;
  };
  const Case kCases[] = {
      {nullptr, false, " CANNOT BE OPENED"},
      {"H\nI1,1,1\nI2,x,1\n", false, " LINE    3: BETA IS NOT A NUMBER"},
      {"H\nI1,1,1\nI2,1,1\nI3,1,1\nI4,1,1\n", false,
       " LINE    5: MORE ITEMS THAN THE MODEL HAS (   3)"},
      {"H\nV1,1,1\nV2,1,1\nV3,1,1\n", true, ": ITEM   3 IS NOT DICHOTOMOUS"},
      {"", false, ": NO ITEM LINE AFTER THE HEADER LINE"},
      {"ITEMNAME,BETA(B),ALPHA\n\n", false, ": NO ITEM LINE AFTER THE HEADER LINE"},
      {"I1,0.5,1.2\nI2,1,1\n", false, " LINE    1: AN ITEM LINE WHERE THE HEADER LINE BELONGS"},
      {"H\nV1,1,1\nV2,0.5,0\nV3,1,1\n", false,
       " LINE    3: ITEM V2: ALPHA (THE SLOPE) IS 0: THE ITEM HAS NO DIFFICULTY"},
      {"H\nV1,1,-1500\nV2,1,1\nV3,1,1\n", false,
       " LINE    2: ITEM V1: ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (-1500)"},
      {"H\nV1,1,1\nV2, -1e308, 1e308\nV3,1,1\n", false,
       " LINE    3: ITEM V2: ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (1E+308)"},
      // Values no trait on the grid could tell apart, nor a table show.
      {"H\nV1,1e4,1\nV2,1,1\nV3,1,1\n", false,
       " LINE    2: ITEM V1: BETA(B) (THE DIFFICULTY) IS OUTSIDE -1000 TO 1000 (10000)"},
      {"H\nV1,1,1000.5\nV2,1,1\nV3,1,1\n", false,
       " LINE    2: ITEM V1: ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (1000.5)"},
      // More than the model takes: a lower asymptote for items without one.
      {"H,B,A,GUESSING\nV1,1,1,0\nV2,1,1,0.2\nV3,1,1,0\n", false,
       " LINE    3: ITEM V2 HAS A GUESSING VALUE (0.2), AND ITS MODEL HAS NO LOWER ASYMPTOTE"},
      // The names decide the items: each a model's item, once, and all.
      {"H\nV1,1,1\nX9,1,1\nV3,1,1\n", false, " LINE    3: X9 IS NO ITEM OF THE MODEL"},
      {"H\nV1,1,1\n v1 ,1,1\nV3,1,1\n", false, " LINE    3: ITEM V1 STANDS ON LINE    2 ALREADY"},
      {"H\nV3,1,1\nV1,1,1\n", false, ": ITEM V2 OF THE MODEL HAS NO LINE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    SetUp();
    two_pl(0.0);
    if (c.graded) item(3, 4, 2);
    std::filesystem::remove("given_bad.csv");
    if (c.text != nullptr) std::ofstream("given_bad.csv") << c.text;
    FILENM[195] = "given_bad.csv";
    const std::vector<double> X0 = X;
    const std::string labels0 = labels;
    try {
      call();
      ADD_FAILURE() << "no stop";
    } catch (const rt::Stop& stop) {
      EXPECT_EQ(stop.status, 1);
    }
    EXPECT_NE(rt::contents(UNIT_LISTING)
                  .find(" *** ERROR *** PARAMETER FILE given_bad.csv" + std::string(c.line)),
              std::string::npos)
        << rt::contents(UNIT_LISTING);
    EXPECT_EQ(X, X0);
    EXPECT_EQ(labels, labels0);
    TearDown();
  }
}

// EAP estimates and posterior SDs against plain quadrature in R: a 2PL
// test, graded items in two groups (means 0 and 0.5, SDs 1 and 1.3, group 2
// with intercepts of its own) and a two-trait 2PL test.
TEST_F(EapTest, MatchesR) {
  const auto ref = reference_lines("eap_ref.txt");
  const auto check = [&](const char* name, std::size_t npat) {
    int n = 0;
    for (const auto& l : ref) {
      if (l[1] != name) continue;
      const std::size_t p = std::stoul(l[2]), k = std::stoul(l[3]);
      EXPECT_NEAR(TH[(k - 1) * npat + p - 1], std::stod(l[4]), 1e-9) << name << p << k;
      EXPECT_NEAR(SE[(k - 1) * npat + p - 1], std::stod(l[5]), 1e-9) << name << p << k;
      ++n;
    }
    return n;
  };
  {
    std::vector<Item3> items;
    for (int j = 0; j < 5; ++j) items.push_back({0.8 + 0.2 * j, -1.0 + 0.5 * j, 0.0});
    model({{0.0, 1.0, items}});
    rows = {{1, 1, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1}, {1, 1, 1, 1, 1, 1}, {999, 1, 0, 999, 1, 1}};
    finish();
    score();
    EXPECT_EQ(check("2pl", 4), 4);
  }
  {
    SetUp();
    layout(4, 1, 3, 2);
    const double a[3] = {1.0, 1.3, 0.8};
    const double b[2][3][3] = {{{-1, 0, 1}, {-0.5, 0.2, 1.2}, {-1.5, -0.3, 0.6}},
                               {{-0.8, 0.1, 1.1}, {-0.4, 0.3, 1.0}, {-1.2, -0.2, 0.7}}};
    for (int32_t j = 1; j <= 3; ++j) item(j, 4, 4);
    for (int32_t g = 0; g < 2; ++g)
      for (int32_t j = 1; j <= 3; ++j) {
        const int32_t r = g * 3 + j;
        for (int32_t k = 1; k <= 3; ++k) put(r, 2 + k, b[g][j - 1][k - 1]);
        put(r, 7, a[j - 1]);
      }
    PARVAL.FXCE[0] = 0.5;
    PARVAL.FXCE[1] = 1.3;
    GRPCOM.SDCD[0] = -1;
    GRPCOM.MEANCD[1] = -2;
    GRPCOM.SDCD[1] = -3;
    rows = {{0, 1, 2, 1}, {3, 3, 2, 1}, {1, 999, 0, 1}, {0, 1, 2, 1}, {3, 3, 2, 1}, {2, 2, 999, 1}};
    finish({3, 3});
    score();
    EXPECT_EQ(check("graded", 6), 6);
  }
  {
    SetUp();
    layout(2, 2, 4, 1);
    const double a1[4] = {1.0, 0.4, 1.2, 0.0}, a2[4] = {0.2, 1.1, 0.7, 0.9},
                 b[4] = {-0.3, 0.2, 0.5, -0.6};
    for (int32_t j = 1; j <= 4; ++j) {
      item(j, 1, 2);
      fix(j, 1, 0);
      put(j, 3, b[j - 1]);
      put(j, 5, a1[j - 1]);
      put(j, 6, a2[j - 1]);
    }
    GRPCOM.SDCD[0] = -1;
    rows = {{1, 0, 1, 1, 1}, {0, 1, 999, 0, 1}, {1, 1, 1, 0, 1}};
    finish();
    score();
    EXPECT_EQ(check("2d", 3), 6);
  }
}

class MsfitTest : public ScoreTest {
 protected:
  std::vector<double> pin, pout, iin, iout, qout, qin;
  void fit(const std::vector<double>& theta, const std::vector<int32_t>& IC) {
    const std::size_t N = std::size_t(NTOTAL), I = std::size_t(DATDES.IVB);
    pin.assign(N, 0);
    pout.assign(N, 0);
    iin.assign(I, 0);
    iout.assign(I, 0);
    qout.assign(I, 0);
    qin.assign(I, 0);
    MSFIT(theta, pin, pout, iin, iout, IC, X, qout, qin, IY);
  }
};

// One case answers the first of two items, P = 0.7, with 1: every mean
// square is the one standardised residual's z^2 = y^2 / W = 0.09 / 0.21,
// whatever the slope, the person's taken over its one answered item; the
// unanswered item has none. The scales from C = P(1-P)(1-3P(1-P)).
TEST_F(MsfitTest, OneAnsweredItem) {
  for (const double a : {1.0, 2.0}) {
    SCOPED_TRACE(a);
    SetUp();
    const double t = std::log(0.7 / 0.3) / a;
    model({{0.0, 1.0, {{a, 0.0, 0.0}, {1.0, 0.5, 0.0}}}});
    rows = {{1, 999, 1}};
    finish();
    NTOTAL = 1;
    fit({t, 0, 0}, {0, 0, 1});
    const double want = 0.09 / 0.21;
    EXPECT_NEAR(pin[0], want, 1e-12);
    EXPECT_NEAR(pout[0], want, 1e-12);
    EXPECT_NEAR(iin[0], want, 1e-12);
    EXPECT_NEAR(iout[0], want, 1e-12);
    EXPECT_TRUE(std::isnan(iin[1]) && std::isnan(iout[1]));
    const double W = 0.21, C = W * (1 - 3 * W);
    EXPECT_NEAR(qin[0], std::sqrt(C - W * W) / W, 1e-12);
    EXPECT_NEAR(qout[0], std::sqrt(C / (W * W) - 1.0), 1e-12);
    TearDown();
  }
}

// A pattern of frequency 3 (a CLUSTER weight) counts three cases in the item
// mean squares: one record of it gives the item infit and outfit of three
// records (the person values are each record's own).
TEST_F(MsfitTest, FrequencyWeights) {
  std::vector<double> in[2], out[2];
  for (const int expanded : {0, 1}) {
    SCOPED_TRACE(expanded);
    SetUp();
    model({{0.0, 1.0, {{1.2, -0.3, 0.0}, {0.8, 0.4, 0.0}}}});
    rows = {{1, 0, 3}, {0, 1, 1}};
    finish();
    // the case-to-pattern map behind the two item columns
    std::vector<int32_t> IC;
    if (expanded == 1) {
      NTOTAL = 4;
      IC.assign(12, 0);
      IC[8] = IC[9] = IC[10] = 1;
      IC[11] = 2;
    } else {
      NTOTAL = 2;
      IC = {0, 0, 0, 0, 1, 2};
    }
    fit({0.3, -0.4, 0, 0}, IC);
    in[expanded] = iin;
    out[expanded] = iout;
    TearDown();
  }
  for (std::size_t j = 0; j < 2; ++j) {
    EXPECT_NEAR(in[0][j], in[1][j], 1e-12);
    EXPECT_NEAR(out[0][j], out[1][j], 1e-12);
  }
}

// Twelve items: runs of 8 and 4; the standardized block only at print
// level 9, with the single-precision exponent; a dash where an item was
// not answered.
TEST_F(MsfitTest, BlockAndPrintLevels) {
  std::vector<Item3> items;
  for (int j = 0; j < 12; ++j) items.push_back({1.0, 0.1 * j - 0.5, 0.0});
  model({{0.0, 1.0, items}});
  std::vector<int32_t> a(12, 1), b(12, 0);
  a[11] = b[11] = 999;
  b[2] = 1;
  a.push_back(1);
  b.push_back(2);
  rows = {a, b};
  finish();
  NTOTAL = 3;
  std::vector<int32_t> IC(39, 0);
  IC[36] = 1;
  IC[37] = IC[38] = 2;
  fit({0.5, -0.7, 0, 0, 0, 0}, IC);
  EXPECT_TRUE(std::isnan(iin[11]));
  EXPECT_TRUE(std::isfinite(iin[0]));
  std::vector<int32_t> INDX;
  std::string labels(12 * 32, ' ');
  for (int j = 1; j <= 12; ++j) {
    INDX.push_back(j);
    std::string l = j > 9 ? "I" : "I0";
    l += std::to_string(j);
    l += "AB";
    labels.replace(std::size_t(j - 1) * 32, l.size(), l);
  }
  for (const int level : {8, 9, 10}) {
    CTLCOM.print_level = level;
    rt::open_memory(UNIT_LISTING);
    msfit_block(iin, iout, qout, qin, INDX, labels);
    const auto lines = listing_lines();
    const std::string text = rt::contents(UNIT_LISTING);
    EXPECT_EQ(text.find("STANDARDIZED") != std::string::npos, level == 9);
    EXPECT_EQ(lines[0], "     PERSON INFIT AND OUTFIT STATISTICS ARE MEAN-SQUARE.");
    EXPECT_EQ(lines[2], "     MEAN-SQUARE ITEM INFIT & OUTFIT");
    EXPECT_EQ(lines[4].substr(0, 21), "             I01AB   ");
    EXPECT_EQ(lines[5].size(), 9u + 8 * 12);
    EXPECT_EQ(lines[6].substr(0, 9), "  INFIT  ");
    EXPECT_EQ(lines[9].size(), 9u + 4 * 12);
    EXPECT_EQ(lines[9].substr(lines[9].size() - 12), "           -");
    // Item 12, which no case answered: a dash, and the line saying why.
    EXPECT_EQ(lines[12],
              "     -: NO CASE ANSWERED THE ITEM, OR A RESPONSE THE MODEL ALL BUT RULES OUT");
    if (level == 9) {
      const double t = (std::pow(iin[0], double(0.3333f)) - 1.0) * (3.0 / qin[0]) + qin[0] / 3.0;
      EXPECT_EQ(lines[15], "     STANDARDIZED ITEM INFIT & OUTFIT");
      EXPECT_EQ(lines[19].substr(9, 12), rt::format("(F12.3)", {t}));
    }
  }
}

// Complete data sets fed known item parameters and trait values: the item
// and person mean squares are those of eRm (a Rasch model without extreme
// scores; lines "item j difficulty outfit infit") and of mirt (a 2PL with
// slopes 0.6 to 2.2; lines "item j a beta outfit infit z.outfit z.infit",
// mirt standardising with the exponent 1/3 and its scales capped at
// 1.4142); "case i theta outfit infit responses..." in both.
TEST_F(MsfitTest, MatchesErmAndMirt) {
  for (const char* name : {"msfit_erm_ref.txt", "msfit_mirt_ref.txt"}) {
    SCOPED_TRACE(name);
    SetUp();
    rows.clear();
    const auto ref = reference_lines(name);
    const bool slopes = std::string(name) == "msfit_mirt_ref.txt";
    std::vector<Item3> items;
    std::vector<std::vector<double>> item_ref;  // outfit, infit[, z.outfit, z.infit]
    std::vector<std::vector<std::string>> cases;
    for (const auto& l : ref) {
      if (l[0] == "item") {
        items.push_back(slopes ? Item3{std::stod(l[2]), std::stod(l[3]), 0.0}
                               : Item3{1.0, std::stod(l[2]), 0.0});
        std::vector<double> v;
        for (std::size_t f = slopes ? 4 : 3; f < l.size(); ++f) v.push_back(std::stod(l[f]));
        item_ref.push_back(v);
      } else {
        cases.push_back(l);
      }
    }
    const std::size_t I = items.size();
    ASSERT_EQ(I, slopes ? 8u : 6u);
    model({{0.0, 1.0, items}});
    // Distinct patterns with their cases; the pattern's theta from its cases.
    std::vector<double> pattern_theta;
    std::vector<int32_t> case_pattern;
    for (const auto& c : cases) {
      std::vector<int32_t> r;
      for (std::size_t j = 5; j < c.size(); ++j) r.push_back(std::stoi(c[j]));
      r.push_back(1);
      std::size_t p = 0;
      while (p < rows.size() && !(std::equal(r.begin(), r.end() - 1, rows[p].begin()) &&
                                  pattern_theta[p] == std::stod(c[2])))
        ++p;
      if (p == rows.size()) {
        rows.push_back(r);
        pattern_theta.push_back(std::stod(c[2]));
      } else {
        ++rows[p].back();
      }
      case_pattern.push_back(int32_t(p + 1));
    }
    finish();
    NTOTAL = int32_t(cases.size());
    std::vector<int32_t> IC(cases.size() * (I + 1), 0);
    std::copy(case_pattern.begin(), case_pattern.end(),
              IC.begin() + std::ptrdiff_t(I * cases.size()));
    fit(pattern_theta, IC);
    const auto z = [](double v, double q) {
      q = std::min(q, 1.4142);
      return (std::cbrt(v) - 1.0) * (3.0 / q) + q / 3.0;
    };
    for (std::size_t j = 0; j < I; ++j) {
      EXPECT_NEAR(iout[j], item_ref[j][0], 1e-8) << j;
      EXPECT_NEAR(iin[j], item_ref[j][1], 1e-8) << j;
      if (!slopes) continue;
      EXPECT_NEAR(z(iout[j], qout[j]), item_ref[j][2], 1e-8) << j;
      EXPECT_NEAR(z(iin[j], qin[j]), item_ref[j][3], 1e-8) << j;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_NEAR(pout[i], std::stod(cases[i][3]), 1e-8) << i;
      EXPECT_NEAR(pin[i], std::stod(cases[i][4]), 1e-8) << i;
    }
    TearDown();
  }
}

// Graded and rating-scale items give finite mean squares.
TEST_F(MsfitTest, PolytomousItemsAreFinite) {
  layout(3, 1, 2, 1);
  item(1, 4, 3);
  put(1, 3, -0.6);
  put(1, 4, 0.8);
  put(1, 6, 1.3);
  item(2, 3, 3);
  put(2, 3, -0.2);
  put(2, 4, 0.3);
  put(2, 8, 0.1);
  rows = {{2, 1, 1}, {0, 0, 1}};
  finish();
  NTOTAL = 2;
  fit({0.4, -0.9, 0, 0}, {0, 0, 0, 0, 1, 2});
  for (double v : {pin[0], pin[1], pout[0], iin[0], iin[1], iout[0], iout[1], qin[0], qout[1]})
    EXPECT_TRUE(std::isfinite(v)) << v;
}

}  // namespace
}  // namespace pellam::test
