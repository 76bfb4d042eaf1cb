// simul_test.cpp: resampling replications: the listing line and its seed,
// the bootstrap draw, repeating a replication from its printed seed, the
// draw counts, the room of the target, the columns a case travels with, the
// source cases handed back and the continuous values taken along with them,
// the files, the jackknife's blocks and the jackknife hook.
#include "data/simul.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/fmrg.h"
#include "data/irtsim.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr int32_t kCases = 7;
constexpr int32_t kItems = 2;

class SimulTest : public zuvtest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    reset_fmrg();
    reset_simul_saved();
    SIMOPT.SIMPRES = 1;
    SIMOPT.SIMTYPE = 2;
    DATDES.IVB = kItems;
    // Case c: item v holds 10c + v, frequency 100 + c, group 200 + c.
    source.resize(std::size_t(kCases) * (kItems + 2));
    for (int32_t c = 1; c <= kCases; ++c) {
      for (int32_t v = 1; v <= kItems; ++v) cell(source, kCases, c, v) = 10 * c + v;
      cell(source, kCases, c, kItems + 1) = 100 + c;
      cell(source, kCases, c, kItems + 2) = 200 + c;
    }
    as_read = source;
  }
  static int32_t& cell(std::vector<int32_t>& m, int32_t ld, int32_t i, int32_t v) {
    return m[std::size_t(v - 1) * std::size_t(ld) + std::size_t(i - 1)];
  }
  // One replication REP into a fresh target of ROOM rows; returns the rows.
  // source_cases receives the case handed back for every row.
  int32_t replicate(int32_t rep, int32_t room) {
    SIMOPT.REPNO = rep;
    target.assign(std::size_t(room) * (kItems + 2), -1);
    source_cases.assign(std::size_t(room), -1);
    int32_t rows = kCases;
    std::vector<double> work(static_cast<std::size_t>(room), 0.0);
    SIMUL(first, rows, source, target, work, kItems + 2, source_cases);
    return rows;
  }
  // The case number behind every row of the target, each row whole, and
  // the same case handed back for it.
  std::vector<int32_t> drawn(int32_t rows) {
    std::vector<int32_t> cases;
    for (int32_t i = 1; i <= rows; ++i) {
      const int32_t c = cell(target, rows, i, 1) / 10;
      for (int32_t v = 1; v <= kItems; ++v) EXPECT_EQ(cell(target, rows, i, v), 10 * c + v);
      EXPECT_EQ(cell(target, rows, i, kItems + 1), 100 + c);
      EXPECT_EQ(cell(target, rows, i, kItems + 2), 200 + c);
      EXPECT_EQ(source_cases[std::size_t(i - 1)], c) << "row " << i;
      cases.push_back(c);
    }
    return cases;
  }
  bool first = true;
  std::vector<int32_t> source, as_read, target, source_cases;
};

TEST_F(SimulTest, BootstrapIndicesAreTheTruncatedUniformsSorted) {
  SIMOPT.NBOOT = 5;
  const int32_t rows = replicate(1, 5);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(NTOTAL, kCases);
  EXPECT_FALSE(first);
  EXPECT_EQ(source, as_read);

  double seed = 123456789.0;
  FMRGI(0, seed);
  std::vector<double> u(5);
  RANDU(5, u);
  std::vector<int32_t> want;
  for (double x : u) want.push_back(int32_t(std::trunc(kCases * x)) + 1);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(drawn(rows), want);

  EXPECT_TRUE(listed("\n SIMULATION PROCEED IN REPLICATION     1, SEED IS   123456789.00\n"))
      << listing();
  EXPECT_EQ(DATDES.DMATRIX, 3);
  EXPECT_EQ(DATDES.DATFLAG, 1);
  EXPECT_EQ(DATDES.DATUNIT, UNIT_SIMDATA);
  EXPECT_EQ(DATDES.data_unit_count, 0);
}

TEST_F(SimulTest, PrintedSeedOfReplicationTwoRepeatsItsDraws) {
  SIMOPT.NBOOT = -1;  // TYPE=BOOTSTRAP without a count: the cases of the problem
  EXPECT_EQ(replicate(1, kCases), kCases);
  const std::vector<int32_t> rep1 = target;
  EXPECT_EQ(replicate(2, kCases), kCases);
  const std::vector<int32_t> rep2 = target;
  EXPECT_NE(rep1, rep2);
  EXPECT_EQ(source, as_read);  // every replication draws from the data as read

  const std::string out = listing();
  const std::string tag = " SIMULATION PROCEED IN REPLICATION     2, SEED IS ";
  const std::size_t at = out.find(tag);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string printed = out.substr(at + tag.size(), 14);
  EXPECT_EQ(printed.substr(printed.size() - 3), ".00");
  EXPECT_EQ(std::stod(printed), SEED);

  // A new run started with that seed draws replication 2 as its first.
  reset_fmrg();
  reset_simul_saved();
  SEED = std::stod(printed);
  first = true;
  replicate(1, kCases);
  EXPECT_EQ(target, rep2);
}

TEST_F(SimulTest, DrawCountsAndTheRoomOfTheTarget) {
  struct Case {
    int32_t NBOOT, room, rows;
    bool warned;
  };
  const Case cases[] = {
      {0, kCases, kCases, false},   // no draw: the cases as read
      {-1, kCases, kCases, false},  // the cases of the problem
      {12, 12, 12, false},          // more draws than cases, with replacement
      {9999999, 4, 4, true},        // capped at the room
      {3, 2, 2, true},
  };
  for (const Case& c : cases) {
    reset_fmrg();
    reset_simul_saved();
    rt::open_memory(UNIT_LISTING);
    SIMOPT.NBOOT = c.NBOOT;
    first = true;
    EXPECT_EQ(simul_rows(kCases), c.NBOOT > 0 ? c.NBOOT : kCases);
    const int32_t rows = replicate(1, c.room);
    EXPECT_EQ(rows, c.rows) << c.NBOOT;
    const std::vector<int32_t> cases = drawn(rows);
    EXPECT_TRUE(std::is_sorted(cases.begin(), cases.end()));
    EXPECT_EQ(listed(" *** WARNING *** THE REPLICATION ASKS FOR"), c.warned) << listing();
    if (c.NBOOT == 0) {
      EXPECT_EQ(target, as_read);
      double u = 0.0;  // nothing drawn since the seeding
      FMRGK(u);
      EXPECT_EQ(u, 0x1.e6b69915cd6d3p-1);
    }
  }
  EXPECT_TRUE(
      listed(" *** WARNING *** THE REPLICATION ASKS FOR         3 CASES; THE DATA MATRIX "
             "HOLDS         2.\n                 ONLY THAT MANY ARE TAKEN."))
      << listing();
}

TEST_F(SimulTest, SharedStorageStillDrawsFromTheRowsAsRead) {
  SIMOPT.NBOOT = kCases;
  replicate(1, kCases);
  const std::vector<int32_t> separate = target;

  reset_fmrg();
  reset_simul_saved();
  first = true;
  SIMOPT.REPNO = 1;
  int32_t rows = kCases;
  std::vector<double> work(kCases);
  std::vector<int32_t> cases(kCases);
  SIMUL(first, rows, source, source, work, kItems + 2, cases);
  EXPECT_EQ(source, separate);
}

// A resampling run writes no data of its own: no simulated-data file is
// created. The replication summary is opened in the listing's folder only
// when the section asks to save (no empty SUMMARY.DAT otherwise).
TEST_F(SimulTest, SummaryOpensInTheListingsFolderOnlyWhenSaved) {
  namespace fs = std::filesystem;
  fs::remove_all("simrun");
  fs::create_directories("simrun");
  ASSERT_EQ(rt::open(UNIT_LISTING, "simrun/run.out", rt::Status::Unknown), 0);
  SIMOPT.NBOOT = 2;
  replicate(1, 2);
  EXPECT_FALSE(rt::is_open(UNIT_SIMDATA));
  EXPECT_FALSE(rt::is_open(UNIT_RSUMMARY));
  EXPECT_FALSE(fs::exists("simrun/SUMMARY.DAT"));
  EXPECT_FALSE(fs::exists("simrun/SIMKOV.DAT"));

  rt::close_all();
  reset_simul_saved();
  ASSERT_EQ(rt::open(UNIT_LISTING, "simrun/run.out", rt::Status::Unknown), 0);
  SIMOPT.SAVEDATA = 1;
  SIMDATFN = "MYSIM.DAT";
  first = true;
  replicate(1, 2);
  EXPECT_EQ(rt::name_of(UNIT_RSUMMARY), "simrun/SUMMARY.DAT");
  // A new file, which takes the name when it is closed complete.
  EXPECT_FALSE(fs::exists("simrun/SUMMARY.DAT"));
  EXPECT_FALSE(rt::is_open(UNIT_SIMDATA));
  EXPECT_FALSE(fs::exists("simrun/MYSIM.DAT"));
  EXPECT_FALSE(fs::exists("simrun/SIMKOV.DAT"));
  EXPECT_EQ(SIMDATFN.trimmed(), "MYSIM.DAT");

  close_simulation_files();
  EXPECT_TRUE(fs::exists("simrun/SUMMARY.DAT"));
  // Later replications open nothing again.
  replicate(2, 2);
  EXPECT_FALSE(rt::is_open(UNIT_RSUMMARY));
}

// A jackknife of R replications leaves out block r of the cases in
// replication r: R consecutive blocks of nearly equal size, one case each
// when R is the number of cases.
TEST_F(SimulTest, JackknifeLeavesOutOneBlockPerReplication) {
  struct Block {
    int32_t rep, reps, cases, first, last;
  };
  for (const Block& b : {Block{1, 3, 7, 1, 2}, Block{2, 3, 7, 3, 4}, Block{3, 3, 7, 5, 7},
                         Block{4, 7, 7, 4, 4}, Block{2, 2, 5, 3, 5}}) {
    int32_t first_out = 0, last_out = 0;
    jackknife_block(b.rep, b.reps, b.cases, first_out, last_out);
    EXPECT_EQ(first_out, b.first) << b.rep << " of " << b.reps;
    EXPECT_EQ(last_out, b.last) << b.rep << " of " << b.reps;
  }

  SIMOPT.SIMTYPE = 3;
  SIMOPT.NBOOT = 0;
  SIMOPT.REPLICATION = 3;
  const std::vector<std::vector<int32_t>> kept = {{3, 4, 5, 6, 7}, {1, 2, 5, 6, 7}, {1, 2, 3, 4}};
  for (int32_t r = 1; r <= 3; ++r) {
    rt::open_memory(UNIT_LISTING);
    const int32_t rows = replicate(r, kCases);
    EXPECT_EQ(drawn(rows), kept[std::size_t(r - 1)]) << "replication " << r;
    int32_t lo = 0, hi = 0;
    jackknife_block(r, 3, kCases, lo, hi);
    EXPECT_TRUE(listed(rt::format("(' JACKKNIFE: CASES',I8,' TO',I8,' ARE LEFT OUT')", {lo, hi})))
        << listing();
  }
}

// A jackknife needs 2 to N replications of N cases: every block holds a case
// and every replication keeps one. Otherwise the listing says so and the
// error is counted.
TEST_F(SimulTest, JackknifeReplicationsMustFitTheCases) {
  for (const int32_t reps : {1, 2, 7, 8}) {
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ERRCODE = 0;
    SIMOPT.REPLICATION = reps;
    const bool fits = reps >= 2 && reps <= kCases;
    EXPECT_EQ(jackknife_fits(kCases), fits) << reps;
    EXPECT_EQ(RUNOPT.ERRCODE, fits ? 0 : 1) << reps;
    EXPECT_EQ(listed(rt::format("(' *** ERROR *** A JACKKNIFE OF',I8,' CASES NEEDS 2 TO',I8,"
                                "' REPLICATIONS, NOT',I8,'.')",
                                {kCases, kCases, reps})),
              !fits)
        << listing();
  }
}

TEST_F(SimulTest, JackknifeHookReplacesTheReplication) {
  SIMOPT.JKFLAG = 1;
  SIMOPT.NBOOT = 3;
  const int32_t rows = replicate(1, 3);
  EXPECT_EQ(rows, kCases);
  EXPECT_TRUE(first);
  EXPECT_EQ(DATDES.DATUNIT, UNIT_JACKKNIFE);
  EXPECT_EQ(DATDES.data_unit_count, 1);
  EXPECT_EQ(DATDES.data_units[0], 1);
  EXPECT_EQ(listing(), "");
  EXPECT_FALSE(rt::is_open(UNIT_SIMDATA));
  EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](int32_t v) { return v == -1; }));
  EXPECT_TRUE(
      std::all_of(source_cases.begin(), source_cases.end(), [](int32_t v) { return v == -1; }));
}

// Once the parameter layout has taken a covariate variable out of the items
// (IVB lowered after replication 1), a later replication still draws every
// column the cases were read with: item columns, frequency and group stay
// where replication 1 had them, and the room is counted in those columns.
TEST_F(SimulTest, LaterReplicationsKeepTheColumnsAsRead) {
  SIMOPT.NBOOT = kCases;
  EXPECT_EQ(replicate(1, kCases), kCases);
  drawn(kCases);
  DATDES.IVB = kItems - 1;
  EXPECT_EQ(replicate(2, kCases), kCases);
  const std::vector<int32_t> cases = drawn(kCases);
  EXPECT_TRUE(std::is_sorted(cases.begin(), cases.end()));
  EXPECT_FALSE(listed(" *** WARNING ***")) << listing();
  EXPECT_EQ(source, as_read);
}

// Every drawn row takes the continuous values of the case it was drawn
// from: take_rows with the cases SIMUL handed back, for a draw, the cases
// as read (NBOOT 0) and a target narrower than the source.
TEST_F(SimulTest, ContinuousValuesFollowTheirCase) {
  constexpr int32_t kCont = 3;
  // Case c, continuous column m: 1000c + m.
  std::vector<double> cont(std::size_t(kCases) * kCont);
  for (int32_t c = 1; c <= kCases; ++c)
    for (int32_t m = 1; m <= kCont; ++m)
      cont[std::size_t(m - 1) * kCases + std::size_t(c - 1)] = 1000.0 * c + m;
  const std::vector<double> cont_as_read = cont;
  for (const int32_t nboot : {12, 0}) {
    reset_fmrg();
    reset_simul_saved();
    SIMOPT.NBOOT = nboot;
    first = true;
    const int32_t rows = replicate(1, std::max(nboot, kCases));
    const std::vector<int32_t> cases = drawn(rows);
    std::vector<double> taken(std::size_t(rows) * kCont, -1.0);
    take_rows(std::span<const int32_t>(source_cases).first(std::size_t(rows)), cont, kCases, kCont,
              taken);
    for (int32_t i = 1; i <= rows; ++i)
      for (int32_t m = 1; m <= kCont; ++m)
        EXPECT_EQ(taken[std::size_t(m - 1) * std::size_t(rows) + std::size_t(i - 1)],
                  1000.0 * cases[std::size_t(i - 1)] + m)
            << "NBOOT " << nboot << " row " << i << " column " << m;
    EXPECT_EQ(cont, cont_as_read);
  }
  // Room for two columns only: the third is not written past the end.
  const std::vector<int32_t> pick = {7, 2, 2};
  std::vector<double> narrow(2 * pick.size() + 1, -1.0);
  take_rows(pick, cont, kCases, kCont, std::span<double>(narrow).first(2 * pick.size()));
  EXPECT_EQ(narrow, (std::vector<double>{7001, 2001, 2001, 7002, 2002, 2002, -1}));
}

}  // namespace
}  // namespace pellam
