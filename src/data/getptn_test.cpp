// getptn_test.cpp: the response-pattern table (GETPTN, GETPTM), its scratch
// file and READIY reading it back.
#include "data/getptn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/ncaseg.h"
#include "data/pattern_test_support.h"
#include "data/readiy.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using patterntest::Cases;
using patterntest::PatternTest;

class GetptnTest : public PatternTest {
 protected:
  // GETPTN or GETPTM on the cases, then the run sequencer's steps: NNN := the
  // pattern count, the listing line, READIY.
  int32_t build(Cases& c, bool multi = false) {
    int32_t npat = -1;
    IYwork.assign(c.rows() * std::size_t(c.IVB + 1), -7);
    freq.assign(c.rows(), -7);
    DATDES.NNN = c.NNN;
    DATDES.IVB = c.IVB;
    if (multi)
      GETPTM(c.INDX, c.data, c.cont, IYwork, freq, c.NNN, c.IVB, npat, {});
    else
      GETPTN(c.INDX, c.data, c.cont, c.JNDX, IYwork, freq, c.NNN, c.IVB, npat, {});
    if (npat > 0) {
      DATDES.NNN = npat;
      rt::write(UNIT_LISTING, "(4X,'NUMBER OF PATTERNS :',3X,I7)", {DATDES.NNN});
      read_back(c.IVB);
    }
    return npat;
  }
  void read_back(int32_t ivb) {
    const int32_t nr = TECOPT.NCONT + NCOVT;
    IY.assign(std::size_t(DATDES.NNN) * std::size_t(ivb + 1), -7);
    DY.assign(std::size_t(DATDES.NNN) * std::size_t(std::max(nr, 0)), -7.0);
    READIY(IY, DY);
  }
  // Row p of IY as read back (IVB + 1 values).
  std::vector<int32_t> row(int32_t p, int32_t ivb) const {
    std::vector<int32_t> r;
    for (int32_t k = 1; k <= ivb + 1; ++k)
      r.push_back(IY[std::size_t(k - 1) * std::size_t(DATDES.NNN) + std::size_t(p - 1)]);
    return r;
  }
  std::vector<int32_t> IYwork, freq, IY;
  std::vector<double> DY;
};

using V = std::vector<int32_t>;

TEST_F(GetptnTest, MergesSortsAndMapsCases) {
  Cases c({{1, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 999, 1}}, {2, 2, 2});
  ASSERT_EQ(build(c), 3);
  EXPECT_EQ(row(1, 3), (V{0, 999, 1, 1}));
  EXPECT_EQ(row(2, 3), (V{0, 1, 1, 1}));
  EXPECT_EQ(row(3, 3), (V{1, 0, 1, 2}));
  EXPECT_EQ(c.column(4), (V{3, 2, 3, 1}));  // case-to-pattern map
  EXPECT_EQ(GRPCOM.NCASEG[0], 4);
  EXPECT_EQ(GRPCOM.NPATG[0], 3);
  EXPECT_TRUE(listed("    NUMBER OF PATTERNS :         3\n"));
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(GetptnTest, KeyOrderMissingCodesAndCategoryLowering) {
  // Item 1: 12 categories (as written); item 2: 4 categories 1..4 (lowered);
  // item 3: 2 categories. 998 and 99999 are missing like 999; a blank sorts
  // before 0 and 10 (":") after 9.
  Cases c({{10, 4, 1},
           {9, 1, 0},
           {999, 2, 1},
           {9, 3, 999},
           {0, 99999, 0},
           {9, 1, 0},
           {999, 998, 999}},
          {12, 4, 2});
  ASSERT_EQ(build(c), 6);
  EXPECT_EQ(row(1, 3), (V{999, 998, 999, 1}));  // all missing: first
  EXPECT_EQ(row(2, 3), (V{999, 1, 1, 1}));
  EXPECT_EQ(row(3, 3), (V{0, 998, 0, 1}));      // 99999 came back as 999, lowered
  EXPECT_EQ(row(4, 3), (V{9, 0, 0, 2}));
  EXPECT_EQ(row(5, 3), (V{9, 2, 999, 1}));
  EXPECT_EQ(row(6, 3), (V{10, 3, 1, 1}));
  EXPECT_EQ(c.column(4), (V{6, 4, 2, 5, 3, 4, 1}));
}

TEST_F(GetptnTest, OneRowAndAllAlike) {
  Cases one({{1, 2}}, {2, 3});
  ASSERT_EQ(build(one), 1);
  EXPECT_EQ(row(1, 2), (V{1, 1, 1}));
  Cases same({{0, 1}, {0, 1}, {0, 1}}, {2, 2});
  ASSERT_EQ(build(same), 1);
  EXPECT_EQ(row(1, 2), (V{0, 1, 3}));
  EXPECT_EQ(same.column(3), (V{1, 1, 1}));
}

TEST_F(GetptnTest, ResponsesNoKeyHoldsAreRefused) {
  for (const int32_t bad : {-1, 208, 500, 997}) {
    SetUp();
    Cases c({{1, 0}, {0, bad}}, {2, 2});
    const std::string before = rt::contents(UNIT_LISTING);
    int32_t npat = -1;
    IYwork.assign(4 * 3, 0);
    freq.assign(2, 0);
    GETPTN(c.INDX, c.data, c.cont, c.JNDX, IYwork, freq, c.NNN, c.IVB, npat, {});
    EXPECT_EQ(npat, 0) << bad;
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << bad;
    EXPECT_TRUE(listed("  RESPONSE" + rt::format("(I8)", {bad}) + " OF ITEM    2 IN CASE       2 CANNOT BE CODED"))
        << listing();
    EXPECT_EQ(c.column(3), (V{1, 1}));  // frequencies kept
  }
  SetUp();
  // The largest code a key holds (for an item with that many categories),
  // and missing.
  Cases ok({{207, 998}}, {208, 2});
  EXPECT_EQ(build(ok), 1);
  EXPECT_EQ(row(1, 2), (V{207, 999, 1}));
}

TEST_F(GetptnTest, CodesOutsideTheCategoriesAreMissing) {
  // Item 1 has 2 categories (0, 1), item 2 has 4 (1..4 in the data, which
  // the table's reader lowers to 0..3): the special codes 9 and 8 and codes
  // outside the categories (2 for item 1; 0 and 5 for item 2) become missing
  // in the table, so cases that differ only there share a pattern; the data
  // matrix keeps them.
  for (const bool rows_mode : {false, true}) {
    SetUp();
    if (rows_mode) RUNOPT.JFREQ = 9;
    Cases c({{1, 9}, {1, 8}, {9, 4}, {0, 5}, {2, 1}, {1, 0}}, {2, 4});
    const int32_t n = build(c);
    // As read back: item 2 lowered to 0..3, its missing 999 read as 998.
    if (!rows_mode) {
      ASSERT_EQ(n, 4);
      EXPECT_EQ(row(1, 2), (V{999, 0, 1}));
      EXPECT_EQ(row(2, 2), (V{999, 3, 1}));
      EXPECT_EQ(row(3, 2), (V{0, 998, 1}));
      EXPECT_EQ(row(4, 2), (V{1, 998, 3}));
    } else {
      ASSERT_EQ(n, 6);
      EXPECT_EQ(row(1, 2), (V{1, 998, 1}));
      EXPECT_EQ(row(3, 2), (V{999, 3, 1}));
      EXPECT_EQ(row(5, 2), (V{999, 0, 1}));
    }
    EXPECT_EQ(c.column(2), (V{9, 8, 4, 5, 1, 0}));
  }
}

TEST_F(GetptnTest, NoCasesIsAnError) {
  Cases c({}, {2, 2});
  int32_t npat = -1;
  GETPTN(c.INDX, c.data, c.cont, c.JNDX, IYwork, freq, 0, 2, npat, {});
  EXPECT_EQ(npat, 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listed("NO CASES FOR THE RESPONSE PATTERN TABLE"));
}

TEST_F(GetptnTest, FrequencyVariableKeepsRows) {
  RUNOPT.JFREQ = 9;
  Cases c({{1, 0}, {1, 0}, {0, 1}}, {2, 2});
  c.set_column(3, {5, 2, 7});
  ASSERT_EQ(build(c), 3);
  EXPECT_EQ(row(1, 2), (V{1, 0, 5}));
  EXPECT_EQ(row(2, 2), (V{1, 0, 2}));
  EXPECT_EQ(row(3, 2), (V{0, 1, 7}));
  EXPECT_EQ(GRPCOM.NCASEG[0], 14);
  EXPECT_EQ(GRPCOM.NPATG[0], 3);
  EXPECT_EQ(c.column(3), (V{1, 2, 3}));
}

TEST_F(GetptnTest, ContinuousVariablesMakeEveryCaseAPattern) {
  RUNOPT.JFREQ = 9;  // the frequency variable does not count here
  TECOPT.NCONT = 2;
  Cases c({{1, 0}, {1, 0}, {0, 1}}, {2, 2});
  c.set_column(3, {5, 2, 7});
  c.set_cont({{0.5, -1.0}, {1.5, -2.0}, {2.5, -3.0}});
  ASSERT_EQ(build(c), 3);
  EXPECT_EQ(row(1, 2), (V{1, 0, 1}));
  EXPECT_EQ(row(2, 2), (V{1, 0, 1}));
  EXPECT_EQ(row(3, 2), (V{0, 1, 1}));
  EXPECT_EQ(DY, (std::vector<double>{0.5, 1.5, 2.5, -1.0, -2.0, -3.0}));
  EXPECT_EQ(GRPCOM.NCASEG[0], 3);
  EXPECT_EQ(c.column(3), (V{1, 2, 3}));
  EXPECT_EQ(patterntest::record_count(), 1 + 3 + 3);
}

TEST_F(GetptnTest, FailedOpenIsNeverSuccess) {
  PATTERN_SCRATCH.name = "no_such_folder_xyz/pattern.tmp";
  Cases c({{1, 0}, {0, 1}}, {2, 2});
  int32_t npat = -1;
  IYwork.assign(6, 0);
  freq.assign(2, 0);
  GETPTN(c.INDX, c.data, c.cont, c.JNDX, IYwork, freq, 2, 2, npat, {});
  EXPECT_EQ(npat, 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(listing(), "\n\n\n  SCRATCH FILE OPEN ERROR\n");
  EXPECT_EQ(c.column(3), (V{1, 1}));
  EXPECT_EQ(GRPCOM.NPATG[0], 0);
  // A reader after the failure ends the run instead of analysing nothing.
  DATDES.NNN = 2;
  EXPECT_THROW(read_back(2), rt::Stop);
}

TEST_F(GetptnTest, LaterReplicationRewritesWithoutReopening) {
  SIMOPT.REPNO = 1;
  Cases c1({{1, 0}, {0, 1}, {1, 0}}, {2, 2});
  ASSERT_EQ(build(c1), 2);
  // A reopen in replication 2 would fail on this name.
  PATTERN_SCRATCH.name = "no_such_folder_xyz/pattern.tmp";
  SIMOPT.REPNO = 2;
  Cases c2({{1, 1}}, {2, 2});
  ASSERT_EQ(build(c2), 1);
  EXPECT_EQ(row(1, 2), (V{1, 1, 1}));
  EXPECT_EQ(patterntest::record_count(), 2);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(GetptnTest, ReadiyPassesOverLongRecordsAndStopsOnShortFiles) {
  ASSERT_EQ(rt::open(UNIT_PATTERN, "", rt::Status::Scratch, rt::Form::Unformatted), 0);
  DATDES.IVB = 2;
  write_int_record(UNIT_PATTERN, V{3, 2});
  write_int_record(UNIT_PATTERN, V{3, 1, 4, 77, 78});  // a class number behind
  write_int_record(UNIT_PATTERN, V{1, 0, 2});
  DATDES.NNN = 2;
  read_back(2);
  EXPECT_EQ(row(1, 2), (V{2, 1, 4}));
  EXPECT_EQ(row(2, 2), (V{0, 0, 2}));
  read_back(2);  // every call reads the whole table again
  EXPECT_EQ(row(1, 2), (V{2, 1, 4}));
  DATDES.NNN = 3;  // one record more than the file holds
  EXPECT_THROW(read_back(2), rt::Stop);
  EXPECT_TRUE(listed("PATTERN FILE READ ERROR, RECORD       4"));
  TECOPT.NCONT = 1;  // real records that were never written
  DATDES.NNN = 2;
  EXPECT_THROW(read_back(2), rt::Stop);
}

// The sorted keys that print level 2 lists (the first and last ten of each
// group, equal keys in the sort's order) are those of std::sort over the
// case numbers comparing the key bytes (the table's first builder): the
// packed keys are sorted in the same order, ties included, for keys of one
// to eight words and for the byte keys beyond.
TEST_F(GetptnTest, SortedKeysListedAsTheByteSortOrdersThem) {
  for (int32_t items : {3, 8, 9, 30, 64, 65}) {
    for (bool multi : {false, true}) {
      SCOPED_TRACE(std::to_string(items) + (multi ? " GETPTM" : " GETPTN"));
      SetUp();
      CTLCOM.print_level = 2;
      std::mt19937 gen{static_cast<uint32_t>(items)};
      const int32_t n = 500;
      std::vector<std::vector<int32_t>> rows(static_cast<std::size_t>(n));
      for (auto& r : rows) r.assign(static_cast<std::size_t>(items), 0);
      for (auto& r : rows)
        for (auto& x : r) x = gen() % 5 == 0 ? 1 : 0;  // few patterns, long ties
      Cases c(rows, std::vector<int32_t>(std::size_t(items), 2));
      std::vector<int32_t> group(static_cast<std::size_t>(n));
      for (auto& g : group) g = multi ? int32_t(gen() % 2) + 1 : 0;
      if (multi) {
        c.set_column(items + 2, group);
        GRPCOM.NGRP = 2;
        GRPCOM.GCODE[0] = 1;
        GRPCOM.GCODE[1] = 2;
      }
      std::string want;
      for (int32_t g = 1; g <= (multi ? 2 : 1); ++g) {
        std::vector<int32_t> ord;
        for (int32_t i = 1; i <= n; ++i)
          if (!multi || group[std::size_t(i - 1)] == g) ord.push_back(i);
        auto key = [&](int32_t i) {
          std::string k;
          for (int32_t x : rows[std::size_t(i - 1)]) k.push_back(char('0' + x));
          return k;
        };
        std::sort(ord.begin(), ord.end(), [&](int32_t a, int32_t b) {
          const std::string ka = key(a), kb = key(b);
          return std::memcmp(ka.data(), kb.data(), ka.size()) < 0;
        });
        want += rt::format("(/,2X,'<',A,'> SORTED KEYS OF GROUP',I4)",
                           {multi ? "GETPTM" : "GETPTN", g}) + "\n";
        for (std::size_t i = 0; i < ord.size(); ++i)
          if (i < 10 || i + 10 >= ord.size())
            want += rt::format("(2X,I8,2X,A)", {ord[i], std::string_view(key(ord[i]))}) + "\n";
      }
      ASSERT_GT(build(c, multi), 0);
      const std::string out = listing();
      const std::size_t from = out.find("\n\n  <GETPT");
      ASSERT_NE(from, std::string::npos);
      EXPECT_EQ(out.substr(from + 1, want.size()), want);
    }
  }
}

// The merge writes each record as it finds it; print level 2 still lists
// the first and the last ten records after the frequencies, in table order,
// as READIY reads them back, one group or several.
TEST_F(GetptnTest, RecordLinesFollowTheFrequencies) {
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "GETPTM" : "GETPTN");
    SetUp();
    CTLCOM.print_level = 2;
    std::mt19937 gen{7};
    std::vector<std::vector<int32_t>> rows(300, std::vector<int32_t>(5));
    for (auto& r : rows)
      for (auto& x : r) x = int32_t(gen() % 2);
    Cases c(rows, {2, 2, 2, 2, 2});
    if (multi) {
      std::vector<int32_t> group(rows.size());
      for (auto& g : group) g = int32_t(gen() % 2) + 1;
      c.set_column(7, group);
      GRPCOM.NGRP = 2;
      GRPCOM.GCODE[0] = 1;
      GRPCOM.GCODE[1] = 2;
    }
    const int32_t npat = build(c, multi);
    ASSERT_GT(npat, 25);
    EXPECT_EQ(patterntest::record_count(), npat + 1);  // the header first
    std::string want;
    for (int32_t p = 1; p <= npat; ++p)
      if (p <= 10 || p > npat - 10)
        want += rt::format("(2X,'RECORD',I8,':',30I4)", {p, std::span<const int32_t>(row(p, 5))}) +
                "\n";
    const std::string out = listing();
    const std::size_t from = out.find("  RECORD");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(out.substr(from, want.size()), want);
    EXPECT_EQ(out.rfind("  NPATG: ", from), out.rfind('\n', from - 2) + 1);
  }
}

// The merge finds equal keys by hashing (print levels 0 and 1) or by
// sorting the cases (print level 2, which lists the sorted keys): the table,
// its records in the pattern file, the case-to-pattern map and the group
// counts are the same, for keys of one to eight words, with missing
// responses and codes outside the categories, with many patterns (the hash
// table grows) and few, in one group and in several with cases outside
// every group.
TEST_F(GetptnTest, HashedAndSortedMergesGiveOneTable) {
  for (int32_t items : {3, 8, 9, 30, 64}) {
    for (bool multi : {false, true}) {
      SCOPED_TRACE(std::to_string(items) + (multi ? " GETPTM" : " GETPTN"));
      struct Result {
        int32_t npat;
        std::vector<std::vector<int32_t>> records;
        V map, ncaseg, npatg;
        bool operator==(const Result&) const = default;
      };
      Result result[2];
      for (int level : {0, 2}) {
        SetUp();
        CTLCOM.print_level = level;
        std::mt19937 gen{static_cast<uint32_t>(items * 2 + multi)};
        const int32_t n = 5000;
        std::vector<std::vector<int32_t>> rows(static_cast<std::size_t>(n));
        for (auto& r : rows) {
          for (int32_t k = 0; k < items; ++k) {
            const uint32_t u = gen() % 40;
            r.push_back(u == 0 ? 999 : u == 1 ? 5 : int32_t(u % 2));  // 5: not a category
          }
        }
        Cases c(rows, std::vector<int32_t>(std::size_t(items), 2));
        if (multi) {
          V group;
          for (int32_t i = 0; i < n; ++i) group.push_back(int32_t(gen() % 4) + 1);  // 4: none
          c.set_column(items + 2, group);
          GRPCOM.NGRP = 3;
          for (int32_t g = 0; g < 3; ++g) GRPCOM.GCODE[std::size_t(g)] = g + 1;
        }
        Result& r = result[level / 2];
        r.npat = build(c, multi);
        for (const auto& rec : patterntest::records()) r.records.push_back(patterntest::ints(rec));
        r.map = c.column(items + 1);
        r.ncaseg.assign(GRPCOM.NCASEG.begin(), GRPCOM.NCASEG.begin() + 3);
        r.npatg.assign(GRPCOM.NPATG.begin(), GRPCOM.NPATG.begin() + 3);
        EXPECT_EQ(RUNOPT.ERRCODE, 0);
      }
      EXPECT_GT(result[0].npat, items > 3 ? 1000 : 10);
      EXPECT_TRUE(result[0] == result[1]);
    }
  }
}

TEST_F(GetptnTest, GroupsNeverMergeAndComeInGroupOrder) {
  GRPCOM.NGRP = 2;
  GRPCOM.GCODE[0] = 1;
  GRPCOM.GCODE[1] = 2;
  GRPCOM.NCASEG.fill(9);
  GRPCOM.NPATG.fill(9);
  // Interleaved groups 1, 2, 1, 2, 2 with the same responses in both.
  Cases c({{1, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 0}}, {2, 2});
  c.set_column(4, {1, 2, 1, 2, 2});
  ASSERT_EQ(build(c, true), 4);
  EXPECT_EQ(row(1, 2), (V{0, 1, 1}));  // group 1
  EXPECT_EQ(row(2, 2), (V{1, 0, 1}));
  EXPECT_EQ(row(3, 2), (V{0, 0, 1}));  // group 2
  EXPECT_EQ(row(4, 2), (V{1, 0, 2}));
  EXPECT_EQ(GRPCOM.NCASEG[0], 2);
  EXPECT_EQ(GRPCOM.NCASEG[1], 3);
  EXPECT_EQ(GRPCOM.NPATG[0], 2);
  EXPECT_EQ(GRPCOM.NPATG[1], 2);
  for (std::size_t g = 2; g < 300; ++g) {
    EXPECT_EQ(GRPCOM.NCASEG[g], 0);
    EXPECT_EQ(GRPCOM.NPATG[g], 0);
  }
  // Each case's own pattern, counted over the whole table.
  EXPECT_EQ(c.column(3), (V{2, 4, 1, 4, 3}));
  EXPECT_EQ(group_of_pattern(3), 2);
  EXPECT_EQ(pattern_offset(2), 2);
}

TEST_F(GetptnTest, EmptyGroupAndCasesOutsideEveryGroup) {
  GRPCOM.NGRP = 3;
  GRPCOM.GCODE[0] = 1;
  GRPCOM.GCODE[1] = 5;  // no case has code 5
  GRPCOM.GCODE[2] = 7;
  Cases c({{1, 1}, {0, 1}, {1, 1}, {0, 0}}, {2, 2});
  c.set_column(4, {7, 1, 7, 4});  // code 4 belongs to no group
  ASSERT_EQ(build(c, true), 2);
  EXPECT_EQ(GRPCOM.NPATG[1], 0);
  EXPECT_EQ(GRPCOM.NCASEG[1], 0);
  EXPECT_EQ(GRPCOM.NPATG[2], 1);
  EXPECT_EQ(row(2, 2), (V{1, 1, 2}));
  EXPECT_EQ(c.column(3), (V{2, 1, 2, 0}));
  // Only cases outside every group: no table.
  SetUp();
  GRPCOM.NGRP = 2;
  GRPCOM.GCODE[0] = 1;
  GRPCOM.GCODE[1] = 2;
  Cases none({{1, 1}}, {2, 2});
  none.set_column(4, {3});
  EXPECT_EQ(build(none, true), 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
}

TEST_F(GetptnTest, GroupsWithFrequencyOrContinuousVariables) {
  GRPCOM.NGRP = 2;
  GRPCOM.GCODE[0] = 1;
  GRPCOM.GCODE[1] = 2;
  RUNOPT.JFREQ = 9;
  Cases c({{1, 0}, {1, 0}, {0, 1}}, {2, 2});
  c.set_column(3, {4, 6, 3});
  c.set_column(4, {2, 1, 2});
  ASSERT_EQ(build(c, true), 3);
  EXPECT_EQ(row(1, 2), (V{1, 0, 6}));  // group 1's row first
  EXPECT_EQ(row(2, 2), (V{1, 0, 4}));
  EXPECT_EQ(row(3, 2), (V{0, 1, 3}));
  EXPECT_EQ(GRPCOM.NCASEG[0], 6);
  EXPECT_EQ(GRPCOM.NCASEG[1], 7);
  EXPECT_EQ(GRPCOM.NPATG[1], 2);
  EXPECT_EQ(c.column(3), (V{2, 1, 3}));

  SetUp();
  GRPCOM.NGRP = 2;
  GRPCOM.GCODE[0] = 1;
  GRPCOM.GCODE[1] = 2;
  TECOPT.NCONT = 1;
  Cases d({{1, 0}, {1, 0}, {0, 1}}, {2, 2});
  d.set_column(4, {2, 1, 2});
  d.set_cont({{10.0}, {20.0}, {30.0}});
  ASSERT_EQ(build(d, true), 3);  // READIY finds the real records
  EXPECT_EQ(DY, (std::vector<double>{20.0, 10.0, 30.0}));
  EXPECT_EQ(GRPCOM.NPATG[0], 1);
  EXPECT_EQ(GRPCOM.NPATG[1], 2);
}

}  // namespace
}  // namespace pellam
