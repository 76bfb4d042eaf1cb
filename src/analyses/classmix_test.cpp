// classmix_test.cpp: the latent class analysis of a run: its checks, listing
// layout, class assignment, class file and the hand-back in class order.
#include "analyses/classmix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/cxem.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/readiy.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A run's data as the sequencer hands them to the analysis: cases (0-based
// categories, 998 missing for items of 3 or more categories, 999 for binary
// ones) collapsed into patterns in order of first appearance.
struct Fixture {
  int32_t IVB = 0;
  std::vector<int32_t> K;                    // categories per item
  std::vector<std::vector<int32_t>> cases;   // responses per case
  // Built:
  std::vector<std::vector<int32_t>> rows;    // distinct patterns
  std::vector<int32_t> freq, map;            // per pattern, per case (1-based)
  std::vector<int32_t> IY, RESP, INDX;
  std::vector<double> Y;                     // NCOVT = 1 column per pattern
  std::string labels;

  void build() {
    IVB = int32_t(K.size());
    rows.clear();
    freq.clear();
    map.clear();
    for (const auto& c : cases) {
      auto it = std::find(rows.begin(), rows.end(), c);
      if (it == rows.end()) {
        rows.push_back(c);
        freq.push_back(0);
        it = rows.end() - 1;
      }
      const std::size_t p = std::size_t(it - rows.begin());
      ++freq[p];
      map.push_back(int32_t(p) + 1);
    }
    const std::size_t P = rows.size(), N = cases.size(), W = std::size_t(IVB);
    IY.assign(P * (W + 2), -7);
    for (std::size_t i = 0; i < P; ++i) {
      for (std::size_t j = 0; j < W; ++j) IY[i + P * j] = rows[i][j];
      IY[i + P * W] = freq[i];
    }
    RESP.assign(N * (W + 2), 0);
    for (std::size_t n = 0; n < N; ++n) {
      for (std::size_t j = 0; j < W; ++j) RESP[n + N * j] = cases[n][j];
      RESP[n + N * W] = map[n];
    }
    Y.resize(P);
    for (std::size_t i = 0; i < P; ++i) Y[i] = 0.25 + double(i);
    INDX.resize(W);
    labels.assign(W * 32, ' ');
    for (std::size_t j = 0; j < W; ++j) {
      INDX[j] = int32_t(j) + 1;
      const std::string name = "ITEM" + std::to_string(j + 1);
      labels.replace(j * 32, name.size(), name);
    }
    DATDES.NNN = int32_t(P);
    DATDES.IVB = IVB;
    NTOTAL = int32_t(N);
    NCOVT = 1;
    RUNOPT.MAXCAT = 2;
    for (int32_t j = 0; j < IVB; ++j) {
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j)] = K[std::size_t(j)];
      RUNOPT.MAXCAT = std::max(RUNOPT.MAXCAT, K[std::size_t(j)]);
    }
  }
  void run() { CLASSMIX(RESP, IY, labels, INDX, {}, Y); }
  int32_t npat() const { return int32_t(rows.size()); }
};

// Two groups of cases with opposite answers on four items of 2, 3, 10 and 2
// categories, some answers missing.
Fixture mixed_fixture() {
  Fixture f;
  f.K = {2, 3, 10, 2};
  for (int n = 0; n < 60; ++n) {
    const bool high = (n * 7) % 5 < 2;
    std::vector<int32_t> r = {high ? 1 : 0, high ? 2 : 0, high ? 9 - n % 2 : n % 3,
                              high ? 1 - (n % 7 == 0) : (n % 4 == 0)};
    if (n % 11 == 3) r[1] = 998;
    if (n % 13 == 5) r[0] = 999;
    if (n % 17 == 2) r[2] = 998;
    f.cases.push_back(r);
  }
  return f;
}

class ClassmixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    reset_case_words();
    reset_alfrnd_saved();
    rt::open_memory(UNIT_LISTING);
    rt::open_memory(UNIT_PATTERN);
    RUNOPT.NCLASS = 2;
    TECOPT.ITENOR = 200;
    TECOPT.TOL = 1.0e-6f;
    std::filesystem::remove("LCCLASS2KDF.TMP");
  }
  void TearDown() override {
    rt::close(UNIT_LISTING, false);
    rt::close(UNIT_PATTERN, false);
    rt::close(UNIT_HANDOFF, false);
    std::filesystem::remove_all("LCCLASS2KDF.TMP");
    reset_option_blocks();
    reset_model_records();
    reset_case_words();
  }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
  // Runs F and returns the stop's status, or -1 when the analysis returned.
  static int status_of(Fixture& f) {
    try {
      f.run();
    } catch (const rt::Stop& s) {
      return s.status;
    }
    return -1;
  }
  // The class column of the posterior table, in pattern order.
  static std::vector<int32_t> table_classes(const std::string& text, int NC) {
    std::vector<int32_t> out;
    bool in = false;
    for (const std::string& l : lines_of(text)) {
      if (l.rfind("  FREQ", 0) == 0) {
        in = true;
        continue;
      }
      if (!in) continue;
      if (l.empty() || l.find("FIT STATISTICS") != std::string::npos) break;
      if (l.compare(0, 6, "      ") == 0) continue;  // a row's further responses
      out.push_back(std::stoi(l.substr(std::size_t(6 + 11 * NC + 2), 4)));
    }
    return out;
  }
};

TEST_F(ClassmixTest, ChecksStopTheRunAfterTheirLine) {
  struct Case {
    int32_t classes, limit, first_K;
    int want;  // stop status, -1 for a run that goes on
    const char* line;
  };
  const Case kCases[] = {
      {0, 200, 2, 1, "   NUMBER OF CLASSES EXCEEDS 10.  PROGRAM STOPPED"},
      {11, 200, 2, 1, "   NUMBER OF CLASSES EXCEEDS 10.  PROGRAM STOPPED"},
      // No limit on the iterations: more than 1000 run as well (the
      // extrapolated cycles: 46, where the plain ones took 421).
      {2, 1001, 2, -1, "  ESTIMATION CONVERGED AT   46 ITERATIONS WITH A MAXIMUM OF  1001"},
      {2, 1000, 2, -1, "    MAXIMUM LIKELIHOOD ESTIMATION OF A  2-CLASS LATENT CLASS MODEL"},
      // More parameters than the patterns carry: refused, no EM (ERRCODE).
      {3, 200, 2, -1, " *** ERROR *** THE  3-CLASS MODEL OF THESE ITEMS HAS    11 PARAMETERS, BUT ITS DATA CARRY"},
      // No item the model can take: one category, or more than 10.
      {2, 200, 1, 1, "   ***ERROR***  NUMBER OF VARIABLES   0 MISMATCHED WITH TOTAL # OF VARIABLES"},
      {2, 200, 12, 1, "   ***ERROR***  NUMBER OF VARIABLES   0 MISMATCHED WITH TOTAL # OF VARIABLES"},
  };
  for (const Case& c : kCases) {
    SetUp();
    Fixture f;
    // Three binary items, so that two classes are identified (p 7 of 7).
    f.K = {c.first_K, c.first_K, c.first_K};
    f.cases = {{0, 1, 1}, {1, 1, 1}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0},
               {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 1}, {0, 0, 0}};
    f.build();
    RUNOPT.NCLASS = c.classes;
    TECOPT.ITENOR = c.limit;
    TECOPT.ITENOR_GIVEN = true;
    EXPECT_EQ(status_of(f), c.want) << c.classes << " " << c.limit << " " << c.first_K;
    const bool refused = std::string(c.line).find("PARAMETERS, BUT") != std::string::npos;
    if (c.want == -1) {
      EXPECT_EQ(RUNOPT.ERRCODE, refused ? 1 : 0);
      EXPECT_EQ(listing().find("ITER     PROP") == std::string::npos, refused);
    }
    const auto lines = lines_of(listing());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end())
        << c.line << "\n" << listing();
  }
}

TEST_F(ClassmixTest, ItemOutsideTheListsIsNamedAndLeftOut) {
  Fixture f = mixed_fixture();
  f.K.push_back(1);
  for (auto& r : f.cases) r.push_back(0);
  f.build();
  EXPECT_EQ(status_of(f), -1);
  const std::string text = listing();
  EXPECT_NE(text.find(" *** NOTE *** ITEM    5  ITEM5        HAS   1 CATEGORIES; IT IS LEFT OUT "
                      "OF THE LATENT CLASS ANALYSIS."),
            std::string::npos)
      << text;
  // Four items in the table, and p = 2 (1 + 2 + 9 + 1) + 1 as for them alone.
  EXPECT_NE(text.find("   Number of estimated parameters      27"), std::string::npos);
}

TEST_F(ClassmixTest, BinaryListingCountsTheAnswersAndShowsNoOrdinalBlocks) {
  Fixture f;
  f.K = {2, 2, 2};
  f.cases = {{1, 0, 1}, {1, 1, 1}, {0, 0, 0}, {999, 0, 1}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  f.build();
  EXPECT_EQ(status_of(f), -1);
  const std::string text = listing();
  // Item 1: three answers 1, three answers 0, one missing.
  EXPECT_NE(text.find("  ITEM     1  ITEM1         CATEGORY 1      3     0.429\n"
                      "                            CATEGORY 0      3     0.429\n"),
            std::string::npos)
      << text;
  for (const char* absent : {"ESTIMATED MEANS", "ESTIMATED VARIANCES", "ORDINAL", "      2  "})
    EXPECT_EQ(text.find(std::string("   ") + absent), std::string::npos) << absent;
  // Two classes: the heading's gap is 6, "CLASS" ends above the class column.
  EXPECT_NE(text.find("  FREQ  POSTERIOR PROP.      CLASS   RESPONSE PATTERNS\n"), std::string::npos);
}

TEST_F(ClassmixTest, TenClassesAndLongTestsContinueTheirLines) {
  Fixture f;
  f.K.assign(61, 2);
  // 700 cases: ten classes of 61 items have 619 parameters.
  for (int n = 0; n < 700; ++n) {
    std::vector<int32_t> r(61);
    for (int j = 0; j < 61; ++j) r[std::size_t(j)] = (n * 31 + j * 17 + (n * j) % 7) % 3 == 0;
    f.cases.push_back(r);
  }
  f.build();
  RUNOPT.NCLASS = 10;
  TECOPT.ITENOR = 5;
  EXPECT_EQ(status_of(f), -1);
  const auto lines = lines_of(listing());
  const auto head = std::find(lines.begin(), lines.end(),
                              "  FREQ  POSTERIOR PROP." + std::string(94, ' ') +
                                  "CLASS   RESPONSE PATTERNS");
  ASSERT_NE(head, lines.end()) << listing();
  // A row: frequency, ten posteriors, the class, 60 responses; the 61st on
  // a line of its own under the first response.
  const std::string& row = *(head + 1);
  EXPECT_EQ(row.size(), std::size_t(6 + 110 + 2 + 4 + 2 + 120));
  const std::string& more = *(head + 2);
  EXPECT_EQ(more.size(), std::size_t(124 + 2));
  EXPECT_EQ(more.find_first_not_of(' '), std::size_t(124 + 1));
  EXPECT_EQ(table_classes(listing(), 10).size(), std::size_t(f.npat()));
  // The PI heading's 61 item numbers continue in its group of ten.
  const auto pi = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("   CLASS          1       2       3", 0) == 0;
  });
  ASSERT_NE(pi, lines.end());
  EXPECT_EQ((pi + 1)->substr(0, 16), "    11      12  ");
}

TEST(Allocat, LargestPosteriorAndTiesToTheLaterClass) {
  // Three patterns, three classes, pattern fastest.
  const std::vector<double> H = {0.2, 0.5, 0.4,   // class 1
                                 0.7, 0.5, 0.2,   // class 2
                                 0.1, 0.0, 0.4};  // class 3
  std::vector<int32_t> cls(3);
  ALLOCAT(3, 3, H, cls);
  EXPECT_EQ(cls, (std::vector<int32_t>{2, 2, 3}));
}

TEST_F(ClassmixTest, HandBackSortsByClassAndMovesEverythingIndexedByPattern) {
  Fixture f = mixed_fixture();
  f.build();
  RUNOPT.ATTACH = 1;
  const Fixture before = f;
  ASSERT_EQ(status_of(f), -1);
  const int32_t P = f.npat(), W = f.IVB;
  const std::size_t PP = std::size_t(P);
  const std::vector<int32_t> cls_old = table_classes(listing(), 2);
  ASSERT_EQ(cls_old.size(), PP);

  // Groups.
  EXPECT_EQ(GRPCOM.NGRP, 2);
  int32_t cases = 0, pats = 0;
  for (int c = 1; c <= 2; ++c) {
    int32_t np = 0, nc = 0;
    for (std::size_t i = 0; i < PP; ++i)
      if (cls_old[i] == c) {
        ++np;
        nc += before.freq[i];
      }
    EXPECT_EQ(GRPCOM.NPATG[std::size_t(c - 1)], np);
    EXPECT_EQ(GRPCOM.NCASEG[std::size_t(c - 1)], nc);
    pats += np;
    cases += nc;
  }
  EXPECT_EQ(pats, P);
  EXPECT_EQ(cases, NTOTAL);
  EXPECT_GT(GRPCOM.NPATG[0], 0);
  EXPECT_GT(GRPCOM.NPATG[1], 0);

  // IY: by class ascending, the old order within a class, responses as on
  // entry (the 10-category item too), the class in column IVB + 2; Y along.
  std::vector<std::size_t> order;
  for (int c = 1; c <= 2; ++c)
    for (std::size_t i = 0; i < PP; ++i)
      if (cls_old[i] == c) order.push_back(i);
  for (std::size_t r = 0; r < PP; ++r) {
    const std::size_t i = order[r];
    for (int32_t j = 0; j < W; ++j)
      EXPECT_EQ(f.IY[r + PP * std::size_t(j)], before.rows[i][std::size_t(j)]) << r << " " << j;
    EXPECT_EQ(f.IY[r + PP * std::size_t(W)], before.freq[i]);
    EXPECT_EQ(f.IY[r + PP * std::size_t(W + 1)], cls_old[i]);
    EXPECT_EQ(f.Y[r], before.Y[i]);
  }
  // Every case's map names a row holding its responses.
  const std::size_t N = f.cases.size();
  for (std::size_t n = 0; n < N; ++n) {
    const int32_t p = f.RESP[n + N * std::size_t(W)];
    ASSERT_GE(p, 1);
    for (int32_t j = 0; j < W; ++j)
      EXPECT_EQ(f.IY[std::size_t(p - 1) + PP * std::size_t(j)], f.cases[n][std::size_t(j)]);
  }
  // The rewritten pattern file reads back to the same rows and real values.
  std::vector<int32_t> iy(PP * std::size_t(W + 1));
  std::vector<double> y(PP);
  READIY(iy, y);
  EXPECT_TRUE(std::equal(iy.begin(), iy.end(), f.IY.begin()));
  EXPECT_EQ(y, std::vector<double>(f.Y.begin(), f.Y.begin() + std::ptrdiff_t(PP)));

  // The class file: one little-endian double per case, its pattern's class.
  std::ifstream in("LCCLASS2KDF.TMP", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 8 * N);
  for (std::size_t n = 0; n < N; ++n) {
    uint64_t u = 0;
    for (int b = 0; b < 8; ++b) u |= uint64_t(uint8_t(bytes[8 * n + std::size_t(b)])) << (8 * b);
    EXPECT_EQ(std::bit_cast<double>(u), double(cls_old[std::size_t(before.map[n] - 1)])) << n;
  }
}

TEST_F(ClassmixTest, ClassFileOnlyWhenAskedAndNeverHalfWritten) {
  {
    Fixture f = mixed_fixture();
    f.build();
    RUNOPT.ATTACH = 0;
    ASSERT_EQ(status_of(f), -1);
    EXPECT_FALSE(std::filesystem::exists("LCCLASS2KDF.TMP"));
  }
  SetUp();
  {
    // A folder in the file's place: reported, and the hand-back still done.
    std::filesystem::create_directory("LCCLASS2KDF.TMP");
    Fixture f = mixed_fixture();
    f.build();
    RUNOPT.ATTACH = 1;
    ASSERT_EQ(status_of(f), -1);
    EXPECT_NE(listing().find(" *** ERROR *** THE FILE LCCLASS2KDF.TMP COULD NOT BE WRITTEN"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory("LCCLASS2KDF.TMP"));
    EXPECT_EQ(GRPCOM.NGRP, 2);
  }
}

TEST_F(ClassmixTest, ContinuousVariableWithoutVarianceEndsTheRun) {
  Fixture f = mixed_fixture();
  f.build();
  NCOVT = 0;
  TECOPT.NCONT = 1;
  ITEM_CATEGORY_TABLE.JITEMC[std::size_t(f.IVB)] = 22;
  std::fill(f.Y.begin(), f.Y.end(), 1.5);
  EXPECT_EQ(status_of(f), 1);
  const std::string text = listing();
  EXPECT_NE(text.find(" *** ERROR *** CONTINUOUS VARIABLE    1 HAS NO VARIANCE WITHIN THE CLASSES"),
            std::string::npos);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_EQ(text.find("MAXIMUM LIKELIHOOD ESTIMATES"), std::string::npos);
}

TEST_F(ClassmixTest, PatternFileThatCannotBeWrittenEndsTheRun) {
  Fixture f = mixed_fixture();
  f.build();
  rt::close(UNIT_PATTERN, false);
  EXPECT_EQ(status_of(f), 1);
  EXPECT_NE(listing().find("  PATTERN FILE WRITE ERROR"), std::string::npos);
}

}  // namespace
}  // namespace pellam
