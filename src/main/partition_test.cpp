// partition_test.cpp: layouts of the work array, the memory check and the
// work store's typed views.
#include "main/partition.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "main/irt.h"
#include "main/records.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

LayoutSizes small() {
  LayoutSizes s;
  s.V = 7;
  s.I = 5;
  s.U = 1;
  s.N = 20;
  s.M = 3;
  s.F = 2;
  s.G = 2;
  s.P = 11;
  s.K = 1;
  s.NCIA1 = 3;
  s.NCIA2 = 3;
  return s;
}

int64_t sum(const Layout& L) {
  return std::accumulate(L.length.begin(), L.length.end(), int64_t(0));
}

// The end of every layout is its mark plus the lengths the formulas give.
TEST(PartitionTest, LayoutEndsFollowTheFormulas) {
  const LayoutSizes s = small();
  const int64_t I = 5, M = 3, F = 2, G = 2, P = 11, N = 20, U = 1, K = 1, V = 7;
  struct Case {
    const char* name;
    Layout L;
    int64_t words;
    int32_t code;
  };
  const int64_t e = 2 * (2 * M + 10) * I, x = 2 * (M + F) * I * G;
  const Case cases[] = {
      {"unistat", unistat_layout(100, s), 4 * 2 * (U + I) * G, 1},
      {"cia", cia_layout(100, s),
       3 * 2 * M * I + 2 * I + 15 * 3 * I * M + 4 * M * I + 2 * I + 5 * N + 10 * 3 * I + 2 * M * V +
           40,
       1},
      {"dif set-up", dif_setup_layout(100, s), 3 * N + I + 1, 10},
      {"parameters", parameter_layout(100, s), 3 * 2 * M * I + 2 * I, 6},
      {"poly", poly_layout(100, s),
       I * (I + 1) + I + 2 * M * I + M * I + I + I * (I + 1) / 2 + 2 + 2 * I + 2 * M * I + 2, 2},
      {"patterns", pattern_layout(100, s), (K + I + 1) * N + N, 5},
      {"mml", mml_layout(100, s), (M + 1) * I + N + 2 * e, 6},
      {"mcem", mcem_layout(100, s), (M + 1) * I + N + 2 * e, 8},
      {"mcmc", mcmc_layout(100, s), 3 * 2 * (M + F) * I, 9},
      {"mokken", mokken_layout(100, s, 37), 4 * (I + 1) * I + 4 * 2 * I + 4 * I + 37 * I, 9},
      {"latent class", latent_class_layout(100, s), N, 9},
      {"mcem rotation", mcem_rotation_layout(100, s), 7 * 2 * F * I + 3 * 2 * I + 9 * 2 * F * F, 8},
      {"item dif", item_dif_layout(100, s), 4 * x + 30 + (P + 1) * P + 4 * P, 10},
      {"lm d=4", lm_layout(100, s, 4),
       7 * x + 30 + 5 * (x / 2) + 7 * 8 + 2 * (P + 2) * (P + 2) + P + 8, 10},
      {"plot", plot_layout(100, s), 6 * I, 10},
      {"parameter file", parfile_layout(100, s), 8 * I + 2 * P * P, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.L.end, 100 + c.words);
    EXPECT_EQ(sum(c.L), c.words);
    EXPECT_EQ(c.L.code, c.code);
    for (std::size_t k = 1; k + 1 < c.L.start.size(); ++k)
      EXPECT_EQ(c.L.start[k + 1], c.L.start[k] + c.L.length[k]);
  }
  EXPECT_EQ(cia_layout(100, s).start.size(), 46u);    // A1 .. A45
  EXPECT_EQ(poly_layout(100, s).start.size(), 11u);   // T1 .. T10
  EXPECT_EQ(lm_layout(100, s, 0).start.size(), 18u);  // Y0 .. Y16
}

// The data region starts behind the constraint constants; the category
// coding's lists sit at R1 + 40, + 80 and + 380, and the free mark follows
// the category segment.
TEST(PartitionTest, DataRegionAndCategoryCoding) {
  const LayoutSizes s = small();
  const Layout d = data_layout(s, 4, 2, 18, 1, 1);
  EXPECT_EQ(d[1], 1405);
  EXPECT_EQ(d.length[6], 2 * (1 + 2) * 18);  // continuous, then covariate columns
  EXPECT_EQ(d.length[7], (5 + 1 + 1 + 2) * 18);
  EXPECT_EQ(d.end, 1405 + 4 + 7 + 7 + 20 + 7 + 108 + 162);
  LayoutSizes none = s;
  none.U = 0;
  EXPECT_EQ(data_layout(none, 4, 0, 18, 0, 0).length[6], 2 * 18);  // one column at least
  // A resampling replication's own data matrix (with the item columns the
  // cases were read with, here 8 where the items are now 5), draw work,
  // drawn case numbers and continuous-value matrix lie in front of R0.
  const Layout t = draw_layout(d.end, 8, cont_width(s, 2), 30);
  EXPECT_EQ(t[1], d.end);
  EXPECT_EQ(t.length[1], 30 * (8 + 2));
  EXPECT_EQ(t.length[2], 2 * 30);
  EXPECT_EQ(t.length[3], 30);
  EXPECT_EQ(t.length[4], 2 * (1 + 2) * 30);
  EXPECT_EQ(t.code, PHASE_PATTERNS);
  EXPECT_EQ(read_layout(t.end, s)[1], d.end + 10 * 30 + 60 + 30 + 180);
  EXPECT_EQ(draw_layout(0, 5, 0, 4).length[4], 2 * 4);  // one column at least
  const Layout c = category_layout(5000, 7);
  EXPECT_EQ(c[1], 5000);
  EXPECT_EQ(c[2], 5040);
  EXPECT_EQ(c[3], 5080);
  EXPECT_EQ(c[4], 5380);
  EXPECT_EQ(free_mark(5000, 12), 5000 + 40 + 13);
}

// Layouts that used to lie over segments still in use now lie behind them.
TEST(PartitionTest, MovedLayoutsDoNotOverlap) {
  const LayoutSizes s = small();
  const Layout E = mcem_layout(1000, s);
  const Layout L = mcem_rotation_layout(E.end, s);
  EXPECT_GE(L[1], E.after(4));  // the parameter vector E4 stays intact
  const Layout R = refit_layout(1000, s);
  const Layout PT = pattern_layout(500, s);
  EXPECT_EQ(R[5] + R.length[5], R[6]);
  EXPECT_GT(R[6], PT.end);  // P1 .. P3 of the refit lie past the pattern table
  EXPECT_EQ(R.length[6], 2 * 3 * 5);
  EXPECT_EQ(R.code, 6);
}

class MemoryCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_records();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
};

// A layout ending exactly at LEN passes; one word less gives the memory
// message with the layout's end and code.
TEST_F(MemoryCheckTest, EndEqualToLenPassesOneLessFails) {
  const Layout L = lay_out(1405, {100, 200}, 6);
  ASSERT_EQ(L.end, 1705);
  EXPECT_TRUE(check_layout(L, 1705));
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  EXPECT_EQ(IRTEND.early, 0);
  EXPECT_FALSE(check_layout(L, 1704));
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR ***     1704 INTEGER WORDS OF MEMORY WERE ALLOCATED.     1705 WORDS ARE "
            "NEEDED\n EXIT CODE =    2\n THE WORK ARRAY RAN SHORT IN PHASE  6: MML ESTIMATION\n"
            " *** ERROR *** LEN=1704 IS TOO SMALL: THIS RUN NEEDS LEN=1705 OR MORE (WORDS OF "
            "MEMORY).\n");
  EXPECT_EQ(RUNOPT.ERRCODE, 6);
  EXPECT_EQ(IRTEND.early, 1);
  EXPECT_EQ(IRTEND.shortfall, 1);
}

// A Hessian of the item parameter file too large for the work array gives
// the memory message with the output files' code.
TEST_F(MemoryCheckTest, ParameterFileHessianBeyondTheArray) {
  LayoutSizes s;
  s.I = 10;
  s.P = 800;  // 2 x 800 x 800 words for the Hessian alone
  const Layout Wf = parfile_layout(1000000, s);
  EXPECT_FALSE(check_layout(Wf, 2000000));
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(" EXIT CODE =    2\n THE WORK ARRAY RAN SHORT IN PHASE 10: "),
            std::string::npos);
  EXPECT_EQ(RUNOPT.ERRCODE, 10);
}

// Counts whose products pass 2^31 do not wrap around into a passing check.
TEST_F(MemoryCheckTest, HugeCountsNeverWrap) {
  LayoutSizes s;
  s.I = 200;
  s.N = 50000000;
  s.K = 10;
  const Layout PT = pattern_layout(2000, s);
  EXPECT_GT(PT.end, int64_t(2147483647));
  EXPECT_FALSE(check_layout(PT, 2147483647));
  // Both figures in full: the fields widen rather than fill with asterisks,
  // a blank before each.
  EXPECT_NE(rt::contents(UNIT_LISTING)
                .find(" *** ERROR *** 2147483647 INTEGER WORDS OF MEMORY WERE ALLOCATED. " +
                      std::to_string(PT.end) + " WORDS ARE NEEDED\n"),
            std::string::npos)
      << rt::contents(UNIT_LISTING);
  EXPECT_EQ(RUNOPT.ERRCODE, 5);
}

// Integer words are the work array itself; double segments at neighbouring
// words never share elements, segments at the same words share them, and
// nothing outside the array is handed out.
TEST(WorkStoreTest, TypedViewsStayApartAndInside) {
  std::vector<int32_t> iw(101, 0);
  WorkStore W(iw);
  ASSERT_TRUE(W.ok());
  W.ints(3, 2)[1] = 7;
  EXPECT_EQ(iw[3], 7);
  for (int64_t first : {1, 2, 3}) {
    std::span<double> a = W.reals(first, 6);
    std::span<double> b = W.reals(first + 6, 6);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_LE(a.data() + a.size(), b.data());
  }
  W.reals(11, 4)[0] = 2.5;
  EXPECT_EQ(W.reals(11, 2)[0], 2.5);
  EXPECT_TRUE(W.ints(100, 3).empty());
  EXPECT_TRUE(W.ints(0, 1).empty());
  EXPECT_TRUE(W.reals(99, 4).empty());
  EXPECT_EQ(W.reals(98, 4).size(), 2u);
  EXPECT_EQ(open_seg(W, 92).words, 10);
  EXPECT_EQ(W.constants().size(), 400u);
}

// Released words read 0, whole pages among them or not, and the words
// beside them keep their values; a range outside the array changes nothing.
TEST(WorkStoreTest, ReleasedWordsReadZeroAndNeighboursStay) {
  std::vector<int32_t> iw(20000);
  for (std::size_t i = 0; i < iw.size(); ++i) iw[i] = int32_t(i % 97) + 1;
  const std::vector<int32_t> before = iw;
  WorkStore W(iw);
  W.release_ints(3, 5);         // within one page
  W.release_ints(1001, 12345);  // several whole pages and two part pages
  W.release_ints(19990, 20);    // past the end: refused
  W.release_ints(0, 4);         // before the start: refused
  for (std::size_t i = 0; i < iw.size(); ++i) {
    const int64_t w = int64_t(i) + 1;
    const bool released = (w >= 3 && w < 8) || (w >= 1001 && w < 1001 + 12345);
    ASSERT_EQ(iw[i], released ? 0 : before[i]) << "word " << w;
  }
  W.ints(2000, 1)[0] = 5;  // a released page is written again
  EXPECT_EQ(iw[1999], 5);
}

}  // namespace
}  // namespace pellam
