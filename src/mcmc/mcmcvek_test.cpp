// Tests of the MCMC entry: the settings record, the diagnosis print, the
// loading-pattern codes, the refusals and the space check.
#include "mcmc/mcmcvek.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mcmc/mcmc_test_support.h"

namespace pellam {
namespace {

// Runs MCMCVEK on small simulated data sets and checks what it records, prints, refuses and stops
// on. A test builds a model and responses with the fixture's helpers, may bend one setting or
// pattern code, and then calls entry, which leaves the console text in window and the listing in
// listing. The model and data come first because entry reads N and Y from them. The structure
// codes are tested apart from this path, by calling MCMCCHKMDL directly on hand-made loading
// patterns.
class McmcEntryTest : public test::McmcTest {
 protected:
  std::vector<double> est, sd, mcse, work;
  std::string window, listing;

  // A 2PL on J items of one factor over 40 simulated cases.
  void two_pl(int32_t items = 4) {
    model(items, 1, 2);
    simulate(40, std::vector<double>(std::size_t(items), 1.0),
             std::vector<double>(std::size_t(items), 0.0), std::vector<int32_t>(std::size_t(items), 1),
             0.0, 1);
    // A burn-in of 10 is the least the entry accepts (9 is refused below), which keeps these runs
    // short.
    TECOPT.ITRELP = 10;
  }
  // The same with a guessing parameter per item.
  void three_pl() {
    two_pl();
    RUNOPT.JNPARA = 3;
    for (int32_t j = 1; j <= J; ++j) put(j, 1, 0.2);
    // Counted after the puts, so that NFRCE takes in the guessing parameters as well.
    PARVAL.NFRCE = int32_t(X.size());
  }
  // Four items on factor 1 and on the specific factors 2, 2, 3, 3.
  void bifactor() {
    const std::vector<int32_t> fac = {2, 2, 3, 3};
    model(4, 3, 2, fac);
    // The general slope comes on top of the specific one given by fac, so each item ends up with
    // two loadings.
    for (int32_t j = 1; j <= 4; ++j) put(j, slot_a(1), 1.0);
    PARVAL.NFRCE = int32_t(X.size());
    simulate(30, {1, 1, 1, 1}, {0, 0, 0, 0}, fac, 0.0, 4);
    TECOPT.ITRELP = 10;
  }
  bool entry(int64_t start = 1000, int32_t len = 400000) {
    RUN_LEN = len;
    DATDES.NNN = N;  // the pattern table: one row per case here
    est.assign(600, 0.0), sd.assign(600, 0.0), mcse.assign(600, 0.0);
    // Lengths are counted in words while work holds doubles of two words each: start 1000 and len
    // 15000 give 14001 / 2 = 7000 doubles. A start beyond len gives an empty array instead of a
    // negative size.
    work.assign(std::size_t(std::max<int64_t>((len - start + 1) / 2, 0)), 0.0);
    rt::open_memory(UNIT_LISTING);
    testing::internal::CaptureStdout();
    bool done = false;
    try {
      done = MCMCVEK({}, Y, {}, Y, est, sd, mcse, work, start, {});
    } catch (...) {
      // Both texts are collected on this way out too: the tests of a stopped run read them, and a
      // capture left open would make the next CaptureStdout abort the program.
      window = testing::internal::GetCapturedStdout();
      listing = rt::contents(UNIT_LISTING);
      throw;
    }
    window = testing::internal::GetCapturedStdout();
    listing = rt::contents(UNIT_LISTING);
    return done;
  }
};

TEST_F(McmcEntryTest, ChainLengthFromTheBurnIn) {
  struct Case {
    int32_t burn, T, K;
  };
  // The kept draws K equal the burn-in up to 1000 and stay at 1000 beyond it, and T is the sum of
  // both: 999 + 999 = 1998, 1000 + 1000 = 2000, 5000 + 1000 = 6000.
  for (const Case c : {Case{999, 1998, 999}, Case{1000, 2000, 1000}, Case{5000, 6000, 1000}}) {
    two_pl();
    TECOPT.ITRELP = c.burn;
    // A work array too short for the chain: the settings are filled before
    // the space check stops the run.
    EXPECT_THROW(entry(1000, 15000), rt::Stop);
    EXPECT_EQ(MCMCST.chain_length, c.T);
    EXPECT_EQ(MCMCST.burn_in, c.burn);
    EXPECT_EQ(MCMCST.chain_length - MCMCST.burn_in, c.K);
    EXPECT_EQ(MCMCST.cases, 40);
    EXPECT_EQ(MCMCST.items, 4);
    EXPECT_EQ(MCMCST.factors, 1);
    EXPECT_EQ(MCMCST.work_length, 15000);
  }
}

TEST_F(McmcEntryTest, RaschRunsTheOneParameterPathAndListsItsInput) {
  model(3, 1, 4);
  simulate(12, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.0, 2);
  TECOPT.ITRELP = 10;
  CTLCOM.print_level = 2;
  entry();
  // Model type 4 reaches the sampler as parameter type 1, while the listing still shows the 4.
  EXPECT_EQ(MCMCST.parameter_type, 1);
  EXPECT_NE(listing.find("<MCMC> IY\n"), std::string::npos);
  EXPECT_NE(listing.find("JNPARA= 4\n"), std::string::npos);
  EXPECT_NE(listing.find("<MCMC> OY\n"), std::string::npos);
  // Rows 1..10 and then 2..12: row 2 appears twice with its four values.
  std::string row2 = "     2";
  // Y is stored column by column with 12 cases each, so row 2 of the four columns sits at elements
  // 1, 13, 25 and 37.
  for (int j = 0; j < 4; ++j) row2 += "   " + std::to_string(Y[std::size_t(j * 12 + 1)]);
  // The search starts at the OY title because the same data are passed for both tables, and a
  // matching row printed earlier must not count.
  std::size_t first = listing.find(row2 + "\n", listing.find("<MCMC> OY"));
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(listing.find(row2 + "\n", first + 1), std::string::npos);
}

TEST_F(McmcEntryTest, StructureCodes) {
  struct Case {
    const char* name;
    int32_t q;
    std::vector<std::vector<int32_t>> loads;  // per item the factors it loads on
    int32_t want;
  };
  // Code 4 takes whatever fits none of the first three structures. The case with an item on two
  // factors and another on none has four loadings for four items, so a mere total would pass it as
  // simple structure; the loadings have to be judged item by item.
  const std::vector<Case> cases = {
      {"one factor", 1, {{1}, {1}, {1}, {1}}, 1},
      {"simple structure", 2, {{1}, {1}, {2}, {2}}, 2},
      {"general plus specific", 3, {{1, 2}, {1, 2}, {1, 3}, {1, 3}}, 3},
      {"all on factor 1", 2, {{1}, {1}, {1}, {1}}, 4},
      {"an item on two factors, another on none", 2, {{1}, {1, 2}, {2}, {}}, 4},
      {"a factor without items", 3, {{1}, {1}, {2}, {2}}, 4},
      {"one factor, an item unloaded", 1, {{1}, {}, {1}, {1}}, 4},
  };
  for (const Case& c : cases) {
    // Without the reset, loadings of the case before would remain in the pattern and change the
    // code.
    reset_model_records();
    layout(2, c.q, 4);
    for (int32_t j = 1; j <= 4; ++j)
      for (const int32_t k : c.loads[std::size_t(j - 1)]) fix(j, slot_a(k), 7);
    EXPECT_EQ(MCMCCHKMDL(), c.want) << c.name;
  }
}

TEST_F(McmcEntryTest, RefusalsNameTheirReason) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* reason;
  };
  const Case cases[] = {
      {"item 9 on two factors, item 10 on none",
       [this] {
         const std::vector<int32_t> fac = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
         model(10, 2, 2, fac);
         simulate(30, std::vector<double>(10, 1.0), std::vector<double>(10, 0.0), fac, 0.0, 4);
         // Column 5 holds the slope on factor 1 and column 6 the slope on factor 2. Item 9 gains a
         // second loading and item 10 loses its own, so the total stays at ten and only a check
         // per item finds the fault, which is reported for item 9.
         PATTERN_MATRIX.at(9, 5) = 99;
         PATTERN_MATRIX.at(10, 6) = 0;
       },
       "ITEM 9 LOADS ON MORE THAN ONE FACTOR"},
      {"a fixed 2PL slope",
       [this] {
         two_pl();
         // A negative code marks a fixed parameter; only codes above 0 point into the parameter
         // vector.
         PATTERN_MATRIX.at(3, 5) = -2;
       },
       "ITEM 3 HAS A FIXED OR SHARED PARAMETER"},
      {"a shared 2PL slope",
       [this] {
         two_pl();
         // Items 2 and 4 now carry one code. The reason names the first of the two, here and in
         // the other cases of sharing between items.
         PATTERN_MATRIX.at(4, 5) = PATTERN_MATRIX.at(2, 5);
       },
       "ITEM 2 HAS A FIXED OR SHARED PARAMETER"},
      {"a fixed threshold in a 1PL",
       [this] {
         two_pl();
         // The second model call turns the items into a 1PL. The expected reason is the item's and
         // not the common slope of the next case, so the item check has to come first.
         model(4, 1, 1);
         PATTERN_MATRIX.at(4, 3) = 0;
       },
       "ITEM 4 HAS A FIXED OR SHARED PARAMETER"},
      {"a 1PL: its common slope",
       [this] { model(4, 1, 1); },
       "PARAMETER=1PL: THE SAMPLER ESTIMATES NO COMMON SLOPE (RASCH HOLDS THEM AT 1)"},
      {"a fixed 3PL guessing parameter",
       [this] {
         three_pl();
         PATTERN_MATRIX.at(2, 1) = -2;
       },
       "ITEM 2 HAS A FIXED OR SHARED PARAMETER"},
      {"a shared 3PL guessing parameter",
       [this] {
         three_pl();
         PATTERN_MATRIX.at(3, 1) = PATTERN_MATRIX.at(1, 1);
       },
       "ITEM 1 HAS A FIXED OR SHARED PARAMETER"},
      {"a 3PL threshold shared with a guessing parameter",
       [this] {
         three_pl();
         // Sharing within a single item counts as well, even between two different kinds of
         // parameter.
         PATTERN_MATRIX.at(4, 3) = PATTERN_MATRIX.at(4, 1);
       },
       "ITEM 4 HAS A FIXED OR SHARED PARAMETER"},
      {"burn-in 5",
       [this] {
         two_pl();
         TECOPT.ITRELP = 5;
       },
       "BURN-IN OF 5 ITERATIONS IS BELOW 10"},
      {"a graded item",
       [this] {
         two_pl();
         item(2, 4, 4);
       },
       "ITEM 2 HAS MORE THAN TWO CATEGORIES"},
      {"two groups",
       [this] {
         two_pl();
         GRPCOM.NGRP = 2;
       },
       "MORE THAN ONE GROUP"},
      {"a frequency variable",
       [this] {
         two_pl();
         RUNOPT.JFREQ = 5;
       },
       "A FREQUENCY VARIABLE"},
      {"covariates",
       [this] {
         two_pl();
         COVCOM.NSCOVT = 1;
       },
       "COVARIATES"},
      {"general-plus-specific: a fixed specific slope",
       [this] {
         bifactor();
         PATTERN_MATRIX.at(3, slot_a(3)) = -1;
       },
       "ITEM 3 HAS A FIXED OR SHARED PARAMETER"},
      {"general-plus-specific: a shared general slope",
       [this] {
         bifactor();
         PATTERN_MATRIX.at(4, slot_a(1)) = PATTERN_MATRIX.at(2, slot_a(1));
       },
       "ITEM 2 HAS A FIXED OR SHARED PARAMETER"},
      {"general-plus-specific: an item on two specific factors",
       [this] {
         bifactor();
         // Item 1 already loads on factors 1 and 2, so factor 3 is its second specific factor.
         put(1, slot_a(3), 1.0);
       },
       "ITEM 1 LOADS ON MORE THAN ONE FACTOR BESIDES FACTOR 1"},
      {"general-plus-specific: a three-parameter model",
       [this] {
         bifactor();
         RUNOPT.JNPARA = 3;
         for (int32_t j = 1; j <= 4; ++j) put(j, 1, 0.2);
       },
       "GUESSING PARAMETER IN A GENERAL-PLUS-SPECIFIC MODEL"},
      {"general-plus-specific: burn-in 9",
       [this] {
         bifactor();
         TECOPT.ITRELP = 9;
       },
       "BURN-IN OF 9 ITERATIONS IS BELOW 10"},
  };
  for (const Case& c : cases) {
    reset_option_blocks();
    reset_model_records();
    X.clear();
    // Set before the case's own setup, so that a case about the burn-in can still override it and
    // the others are not refused for it.
    TECOPT.ITRELP = 10;
    c.setup();
    EXPECT_FALSE(entry()) << c.name;
    EXPECT_EQ(window, " MCMC CANNOT RUN THIS MODEL \n") << c.name;
    // The whole listing is compared, so a refusal prints exactly one reason and nothing before or
    // after it.
    EXPECT_EQ(listing, std::string("\n   KOVIRT MCMC MODULE CANNOT RUN THIS MODEL.\n  REASON: ") +
                           c.reason + "\n")
        << c.name;
  }
}

TEST_F(McmcEntryTest, ThreeParameterModelOnTwoFactors) {
  const std::vector<int32_t> fac = {1, 1, 2, 2};
  model(4, 2, 2, fac);
  simulate(30, {1, 1, 1, 1}, {0, 0, 0, 0}, fac, 0.0, 5);
  RUNOPT.JNPARA = 3;
  for (int32_t j = 1; j <= 4; ++j) put(j, 1, 0.2);
  TECOPT.ITRELP = 10;
  EXPECT_FALSE(entry());
  // This model has a console line of its own in place of the general refusal.
  EXPECT_EQ(window, " NO 3PL MULTI-UNI DINMENTIONAL MCMC AT THIS MOMENT\n");
  EXPECT_NE(listing.find("REASON: A THREE-PARAMETER MODEL ON MORE THAN ONE FACTOR"),
            std::string::npos);
}

TEST_F(McmcEntryTest, ShortWorkArrayStopsWithTheNeed) {
  two_pl();
  TECOPT.ITRELP = 500;
  const int64_t start = 1001;
  const int64_t K = 500;
  // The need is the start position plus two words for each double ahead of block 15. K is 500
  // because a burn-in below 1000 keeps as many draws as it drops.
  const int64_t need = start + 2 * mcmc_s15(40, 4, 1, K);
  try {
    // One thousand words short of the need, so the stop comes from the space check and both
    // numbers in its message are known.
    entry(start, int32_t(need - 1000));
    FAIL() << "no stop";
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.status, 1);
  }
  char want[200];
  std::snprintf(want, sizeof want,
                "\n\n  INSUFFICIENT MEMORY ALLOCATION IN MCMC\n  PROGRAM ALLOCATE %10d THE MODEL "
                "NEEDS %10d\n",
                int(need - 1000), int(need));
  EXPECT_EQ(listing, want);
  EXPECT_NE(window.find("  INSUFFICIENT MEMORY ALLOCATION IN MCMC"), std::string::npos);
}

}  // namespace
}  // namespace pellam
