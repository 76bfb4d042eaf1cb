// mldata_test.cpp: the per-case pattern file of multilevel and covariate
// runs, read back through READIY.
#include "data/mldata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/ncaseg.h"
#include "data/pattern_test_support.h"
#include "data/readiy.h"

namespace pellam {
namespace {

using patterntest::Cases;
using V = std::vector<int32_t>;

class MldataTest : public patterntest::PatternTest {
 protected:
  void SetUp() override {
    PatternTest::SetUp();
    std::filesystem::create_directories("mldata_run");
    MODELDIR = "mldata_run/";
    SIMOPT.REPNO = 1;
  }
  // Clusters 10, 20, 30 of 4, 6, 5 cases, interleaved in the data.
  Cases clusters() {
    std::vector<std::vector<int32_t>> rows;
    for (int32_t i = 0; i < 15; ++i) rows.push_back({i % 2, 1 + i % 3});
    Cases c(rows, {2, 3});
    c.set_column(4, {10, 20, 30, 20, 10, 20, 30, 20, 30, 10, 20, 30, 10, 20, 30});
    return c;
  }
};

TEST_F(MldataTest, ClusterListingAndCaseFile) {
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLNCOV = 1;
  NCLUST = 3;
  GRPCOM.GCODE[0] = 10;
  GRPCOM.GCODE[1] = 20;
  GRPCOM.GCODE[2] = 30;
  Cases c = clusters();
  std::vector<std::vector<double>> cov;
  for (int32_t i = 1; i <= 15; ++i) cov.push_back({0.5 * i});
  c.set_cont(cov);
  DATDES.NNN = 15;
  DATDES.IVB = 2;
  int32_t patterns = -5;
  MLDATA(c.INDX, c.data, c.cont, patterns);
  EXPECT_EQ(patterns, -5);  // not set in a multilevel run
  EXPECT_EQ(listing(),
            "\n  MULTI-LEVEL CLUSTER CODES\n    10    20    30\n"
            "\n  SAMPLES IN EACH GROUP\n     4     6     5\n\n\n");
  EXPECT_EQ(GRPCOM.NCASEG[0], 4);
  EXPECT_EQ(GRPCOM.NCASEG[1], 6);
  EXPECT_EQ(GRPCOM.NCASEG[2], 5);
  // The case file is a scratch file of the system's temporary folder, not a
  // file of the model's folder.
  EXPECT_TRUE(rt::is_open(UNIT_PATTERN));
  EXPECT_EQ(rt::name_of(UNIT_PATTERN), "");
  EXPECT_TRUE(std::filesystem::is_empty("mldata_run"));
  const auto recs = patterntest::records();
  ASSERT_EQ(recs.size(), 1u + 15u + 15u);
  EXPECT_EQ(patterntest::ints(recs[0]), (V{2, 3}));
  for (int32_t i = 1; i <= 15; ++i) {
    EXPECT_EQ(patterntest::ints(recs[std::size_t(i)]), (V{(i - 1) % 2, 1 + (i - 1) % 3, 1}));
    EXPECT_EQ(patterntest::reals(recs[std::size_t(15 + i)]), (std::vector<double>{0.5 * i}));
  }
  // READIY: NNN stays the number of cases; the 3-category item is lowered.
  std::vector<int32_t> IY(15 * 3);
  std::vector<double> DY(15);
  READIY(IY, DY);
  EXPECT_EQ(IY[0], 0);
  EXPECT_EQ(IY[15], 0);       // written 1
  EXPECT_EQ(IY[15 + 2], 2);   // written 3
  EXPECT_EQ(IY[30 + 14], 1);  // frequency
  EXPECT_EQ(DY[14], 7.5);
}

TEST_F(MldataTest, LaterReplicationRewritesWithoutReopening) {
  MLRCOM.MLFLAG = 1;
  NCLUST = 3;
  GRPCOM.GCODE = {10, 20, 30};
  Cases c = clusters();
  DATDES.NNN = 15;
  DATDES.IVB = 2;
  int32_t patterns = 0;
  MLDATA(c.INDX, c.data, c.cont, patterns);
  ASSERT_EQ(patterntest::record_count(), 31);
  SIMOPT.REPNO = 2;
  PATTERN_SCRATCH.name = "no_such_folder_xyz/x";  // a reopen would fail here
  Cases d({{1, 2}, {0, 3}}, {2, 3});
  d.set_column(4, {10, 30});
  DATDES.NNN = 2;
  MLDATA(d.INDX, d.data, d.cont, patterns);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  const auto recs = patterntest::records();
  ASSERT_EQ(recs.size(), 5u);  // header, 2 cases, 2 empty real records
  EXPECT_EQ(patterntest::ints(recs[2]), (V{0, 3, 1}));
  EXPECT_TRUE(recs[4].empty());
  EXPECT_EQ(GRPCOM.NCASEG[1], 0);
}

TEST_F(MldataTest, CovariatesAlignedAndCarriedInRealRecords) {
  // Variables 1..4 were read in ascending order; the layout moved the
  // subject covariate 2 behind the items: INDX = 1, 3, 4, 2.
  NCOVT = 1;
  COVCOM.NSCOVT = 1;
  COVCOM.JCOVT[0] = 2;
  TECOPT.NCONT = 1;
  Cases c({{1, 5, 0, 1}, {0, 7, 1, 0}, {1, 6, 1, 1}}, {2, 2, 2, 0});
  c.INDX = {1, 3, 4, 2};
  c.data.resize(c.data.size() + 3);  // the realigned matrix keeps its size
  c.set_cont({{0.25, 0.0}, {0.5, 0.0}, {0.75, 0.0}});
  DATDES.NNN = 3;
  DATDES.IVB = 3;
  int32_t patterns = 0;
  MLDATA(c.INDX, c.data, c.cont, patterns);
  EXPECT_EQ(patterns, 3);
  EXPECT_EQ(GRPCOM.NCASEG[0], 3);
  EXPECT_EQ(GRPCOM.NPATG[0], 3);
  EXPECT_EQ(c.column(1), (V{1, 0, 1}));
  EXPECT_EQ(c.column(2), (V{0, 1, 1}));  // variable 3
  EXPECT_EQ(c.column(3), (V{1, 0, 1}));  // variable 4
  const auto recs = patterntest::records();
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(patterntest::ints(recs[1]), (V{1, 0, 1, 1}));
  EXPECT_EQ(patterntest::reals(recs[4]), (std::vector<double>{0.25, 5.0}));
  // READIY reads NCONT + NCOVT values per real record.
  std::vector<int32_t> IY(3 * 4);
  std::vector<double> DY(3 * 2);
  READIY(IY, DY);
  EXPECT_EQ(DY, (std::vector<double>{0.25, 0.5, 0.75, 5.0, 7.0, 6.0}));
}

TEST_F(MldataTest, FrequencyWeightsOfACovariateRun) {
  // A subject covariate (variable 3) and a frequency column behind the three
  // data columns: each case's record carries its weight, which the group
  // counts; two groups (codes in column L + 2) count their own.
  for (const int32_t groups : {1, 2}) {
    SCOPED_TRACE(groups);
    SetUp();
    NCOVT = 1;
    COVCOM.NSCOVT = 1;
    COVCOM.JCOVT[0] = 3;
    RUNOPT.JFREQ = 4;
    Cases c({{1, 0, 2}, {0, 1, 1}, {1, 1, 0}}, {2, 2, 2});
    c.set_column(4, {3, 1, 5});
    if (groups == 2) {
      GRPCOM.NGRP = 2;
      GRPCOM.GINDEX = 5;
      GRPCOM.GCODE[0] = 1;
      GRPCOM.GCODE[1] = 2;
      c.data.resize(c.rows() * 5);
      c.set_column(5, {2, 1, 2});
    }
    c.set_cont({{0.0}, {0.0}, {0.0}});
    DATDES.NNN = 3;
    DATDES.IVB = 2;
    int32_t patterns = 0;
    MLDATA(c.INDX, c.data, c.cont, patterns);
    EXPECT_EQ(patterns, 3);
    const auto recs = patterntest::records();
    ASSERT_EQ(recs.size(), 7u);
    if (groups == 1) {
      EXPECT_EQ(GRPCOM.NCASEG[0], 9);
      EXPECT_EQ(patterntest::ints(recs[1]), (V{1, 0, 3}));
      EXPECT_EQ(patterntest::ints(recs[3]), (V{1, 1, 5}));
    } else {
      EXPECT_EQ(GRPCOM.NCASEG[0], 1);
      EXPECT_EQ(GRPCOM.NCASEG[1], 8);
      EXPECT_EQ(GRPCOM.NPATG[1], 2);
      EXPECT_EQ(patterntest::ints(recs[1]), (V{0, 1, 1}));
      EXPECT_EQ(patterntest::ints(recs[3]), (V{1, 1, 5}));
    }
    TearDown();
  }
}

TEST_F(MldataTest, GroupCovariateLevelsAreTheRanksOfTheirCodes) {
  // Variable 3 is the group covariate of two items; its codes as the
  // category coding found them, whatever they are, give levels 0, 1, 2 (the
  // lowest the reference); a missing code takes level 0.
  struct Case {
    V codes;  // the three level codes, ascending
  };
  const Case kCases[] = {{{0, 1, 2}}, {{2, 3, 4}}, {{1, 4, 7}}, {{5, 17, 230}}};
  for (const Case& k : kCases) {
    SetUp();
    NCOVT = 1;
    COVCOM.NGCOVT = 1;
    COVCOM.GCOVT[0] = 3000 + 3;
    COVCOM.gc_variable = 3;
    std::copy(k.codes.begin(), k.codes.end(), COVCOM.gc_codes.begin());
    const int32_t a = k.codes[0], b = k.codes[1], c = k.codes[2];
    Cases d({{1, 0, c}, {0, 1, a}, {1, 1, b}, {0, 0, 998}, {1, 0, a}}, {2, 2, 0});
    d.set_cont({{0.0}, {0.0}, {0.0}, {0.0}, {0.0}});
    DATDES.NNN = 5;
    DATDES.IVB = 2;
    int32_t patterns = 0;
    MLDATA(d.INDX, d.data, d.cont, patterns);
    EXPECT_EQ(patterns, 5) << a;
    EXPECT_EQ(d.cont, (std::vector<double>{2.0, 0.0, 1.0, 0.0, 0.0})) << a;
  }
  // A level that no case has (a bootstrap draw without it) is refused,
  // naming its code, before any record is written.
  SetUp();
  NCOVT = 1;
  COVCOM.NGCOVT = 1;
  COVCOM.GCOVT[0] = 3000 + 3;
  COVCOM.gc_variable = 3;
  COVCOM.gc_codes[0] = 2;
  COVCOM.gc_codes[1] = 3;
  COVCOM.gc_codes[2] = 4;
  Cases e({{1, 0, 2}, {0, 1, 4}, {1, 1, 2}}, {2, 2, 0});
  e.set_cont({{0.0}, {0.0}, {0.0}});
  DATDES.NNN = 3;
  DATDES.IVB = 2;
  int32_t patterns = 0;
  MLDATA(e.INDX, e.data, e.cont, patterns);
  EXPECT_EQ(patterns, 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listed("THE CODE     3 OF THE GROUP COVARIATE (VARIABLE   3) HAS NO CASES"));
  EXPECT_EQ(patterntest::record_count(), 0);
}

TEST_F(MldataTest, AscendingIndexLeavesRowsAndRefusals) {
  NCOVT = 1;
  COVCOM.NSCOVT = 1;
  COVCOM.JCOVT[0] = 3;
  Cases c({{1, 0, 4}, {0, 1, 9}}, {2, 2, 0});
  DATDES.NNN = 2;
  DATDES.IVB = 2;
  std::vector<int32_t> before = c.data;
  c.set_cont({{0.0}, {0.0}});
  int32_t patterns = 0;
  MLDATA(c.INDX, c.data, c.cont, patterns);
  // The rows stay but column IVB + 1, the covariate's once its values are
  // taken, which becomes the case-to-pattern map: case i is row i.
  before[4] = 1;
  before[5] = 2;
  EXPECT_EQ(c.data, before);
  EXPECT_EQ(c.cont, (std::vector<double>{4.0, 9.0}));

  // No room for the covariate column; and no cases at all.
  SetUp();
  NCOVT = 1;
  COVCOM.NSCOVT = 1;
  COVCOM.JCOVT[0] = 3;
  Cases d({{1, 0, 4}}, {2, 2, 0});
  DATDES.NNN = 1;
  DATDES.IVB = 2;
  MLDATA(d.INDX, d.data, d.cont, patterns);
  EXPECT_EQ(patterns, 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listed("COVARIATE VALUES DO NOT FIT THE DATA AREA"));
  DATDES.NNN = 0;
  MLDATA(d.INDX, d.data, d.cont, patterns);
  EXPECT_EQ(RUNOPT.ERRCODE, 2);
  EXPECT_TRUE(listed("NO CASES FOR THE RESPONSE PATTERN TABLE"));
  EXPECT_FALSE(rt::is_open(UNIT_PATTERN));
}

}  // namespace
}  // namespace pellam
