// Tests of the 1PNO/2PNO run, the MCMC sample file and the hand-on.
#include "mcmc/mirtmain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/girtfcn.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mcmc_test_support.h"
#include "mcmc/mcmcvek.h"

namespace pellam {
namespace {

// Checks the sample file's name and layout, the matrix print and whole sampler runs that go
// through MCMCVEK. The print tests write to in-memory units and compare the exact text, while the
// run tests use real listing files, because the sample file's name is taken from the listing's,
// and read the results back with slurp. A run test calls model and simulate, then finish, which
// sizes its tables from N and J, and then entry. Repeated runs check that the draws depend on the
// seed.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(McmcSampleFile, NameFollowsTheListingsStem) {
  // Only the last dot of the last path component starts an extension: the dot in the folder
  // "my.dir" stays, and "x.y.lst" loses just ".lst". Both kinds of slash separate folders.
  const std::pair<const char*, const char*> cases[] = {
      {"RUN1.OUT", "RUN1.par"},          {"A.B", "A.par"},
      {"RESULTS", "RESULTS.par"},        {"runs/run1.out", "runs/run1.par"},
      {"my.dir\\run", "my.dir\\run.par"}, {"/tmp/x.y.lst", "/tmp/x.y.par"}};
  for (const auto& [listing, want] : cases) EXPECT_EQ(mcmc_sample_name(listing), want) << listing;
}

TEST(McmcSampleFile, RecordsOfTheThreeLayouts) {
  constexpr int U = 77;
  // 2PNO, J = 3, K = 2: slopes and thresholds item by draw.
  const std::vector<double> a = {1, 2, 3, 4, 5, 6}, b = {-0.5, 0.25, 10000, 0.001, -999.9996, 7};
  rt::open_memory(U);
  PRINTSAMPLE(U, 2, 1, a, b, {}, 3, 2);
  // The first record takes elements 0 to 2 of each array, the second elements 3 to 5. 10000 and
  // -999.9996 need nine characters with three decimals (10000.000 and -1000.000), so their fields
  // of eight fill with asterisks.
  EXPECT_EQ(rt::contents(U),
            "Beta1\tAlpha1\tBeta2\tAlpha2\tBeta3\tAlpha3\t\n"
            "  -0.500\t   1.000\t   0.250\t   2.000\t********\t   3.000\t\n"
            "   0.001\t   4.000\t********\t   5.000\t   7.000\t   6.000\t\n");
  rt::open_memory(U);
  PRINTSAMPLE(U, 1, 1, a, b, {}, 3, 2);
  EXPECT_EQ(rt::contents(U),
            "Beta1\tBeta2\tBeta3\t\n  -0.500\t   0.250\t********\t\n   0.001\t********\t   7.000\t\n");
  // 3PNO, J = 2, K = 2: draw by item.
  const std::vector<double> g = {0.1, 0.2, 0.3, 0.4};
  rt::open_memory(U);
  PRINTSAMPLE(U, 3, 1, a, b, g, 2, 2);
  // The same arrays are now read with the draws running fastest, so item 2 starts at element 2:
  // guessing 0.3, the threshold 10000 as asterisks, slope 3.
  EXPECT_EQ(rt::contents(U),
            "Gamma1\tBeta1\tAlpha1\tGamma2\tBeta2\tAlpha2\t\n"
            "   0.100\t  -0.500\t   1.000\t   0.300\t********\t   3.000\t\n"
            "   0.200\t   0.250\t   2.000\t   0.400\t   0.001\t   4.000\t\n");
  // Other types, and the 3PNO layout on two factors, write nothing.
  rt::open_memory(U);
  PRINTSAMPLE(U, 3, 2, a, b, g, 2, 2);
  PRINTSAMPLE(U, 0, 1, a, b, g, 2, 2);
  EXPECT_EQ(rt::contents(U), "");
  // 1200 items: every record continues on a second line after item 1000.
  const std::vector<double> many(1200 * 1, 0.5);
  rt::open_memory(U);
  PRINTSAMPLE(U, 1, 1, many, many, {}, 1200, 1);
  std::istringstream text(rt::contents(U));
  std::vector<std::string> lines;
  for (std::string l; std::getline(text, l);) lines.push_back(l);
  // Two lines for the headings and two for the single draw. A value takes 8 characters and a TAB,
  // which gives 9 * 1000 on the full line and 9 * 200 on the rest.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("Beta1000\t"), lines[0].size() - 9);
  EXPECT_EQ(lines[1].rfind("Beta1001\t", 0), 0u);
  EXPECT_EQ(lines[2].size(), 9u * 1000);
  EXPECT_EQ(lines[3].size(), 9u * 200);
  rt::close(U);
}

TEST(Matprint, RowsUnderTheFirstFiftyCharacters) {
  constexpr int U = 78;
  rt::open_memory(U);
  const std::vector<double> A = {1, 2, 3.5, 4, 5, -6.25};
  MATPRINT(A, 2, 3, U, "(1000F10.4)");
  EXPECT_EQ(rt::contents(U), "    1.0000    3.5000    5.0000\n    2.0000    4.0000   -6.2500\n");
  rt::close(U);
}

class McmcRunTest : public test::McmcTest {
 protected:
  std::vector<double> est, sd, mcse, work, fval;
  std::vector<char> labels;
  std::vector<int32_t> indx;

  void SetUp() override {
    McmcTest::SetUp();
    reset_mchtmlout();
    RUNOPT.NQUAD = 15;
    // Fifteen equally spaced nodes from -4 to 4, with node 8 at 0. The weights fall off as exp(-x
    // * x / 2) and include the spacing h, so they sum to nearly 1.
    const double h = 8.0 / 14;
    for (int32_t k = 0; k < 15; ++k) {
      const double x = -4.0 + k * h;
      QUADGR.QNODE[std::size_t(k)] = x;
      QUADGR.QWGT[std::size_t(k)] = std::exp(-x * x / 2) / 2.5066282749176025 * h;
    }
    PARVAL.DSCALE = 1.0;
  }
  void TearDown() override {
    // Cleared here as well as in SetUp, so that no state of the output step passes to another
    // test.
    reset_mchtmlout();
    McmcTest::TearDown();
  }
  // The pattern table is the data: one row per case, frequency 1.
  void finish() {
    DATDES.NNN = N;
    GRPCOM.NGRP = 1;
    GRPCOM.NPATG[0] = N;
    for (auto& u : PARMAP.IUSE) u = 1;
    // Each label has 32 characters padded with blanks, so the name of item 3 starts at element 64.
    labels.assign(std::size_t(32 * J), ' ');
    indx.clear();
    for (int32_t j = 1; j <= J; ++j) {
      const std::string name = "ITEM" + std::to_string(j);
      std::copy(name.begin(), name.end(), labels.begin() + 32 * (j - 1));
      indx.push_back(j);
    }
    // Zeroed for each run, so that estimates of an earlier run cannot satisfy a later check.
    est.assign(600, 0.0), sd.assign(600, 0.0), mcse.assign(600, 0.0);
  }
  // MCMCVEK on a listing file of the given name.
  bool entry(const std::string& listing, int32_t len = 2000000) {
    // The unit may still be open from the fixture or an earlier run, and it has to be tied to the
    // named file before MCMCVEK starts.
    rt::close(UNIT_LISTING);
    EXPECT_EQ(rt::open(UNIT_LISTING, listing, rt::Status::Unknown), 0);
    RUN_LEN = len;
    work.assign(std::size_t((len - 1000 + 1) / 2), 0.0);
    // The value -1 shows whether the entry really fills both elements.
    fval.assign(2, -1.0);
    const bool done = MCMCVEK(labels, Y, indx, Y, est, sd, mcse, work, 1000, fval);
    // Closed before the caller reads the file, so that the text is complete on disk. A stop skips
    // this line, and the test then has to close the unit itself.
    rt::close(UNIT_LISTING);
    return done;
  }
};

TEST_F(McmcRunTest, TwoParameterRunEndToEnd) {
  model(3, 1, 2);
  simulate(200, {0.8, 1.2, 1.5}, {-0.5, 0.0, 0.7}, {1, 1, 1}, 0.0, 21);
  finish();
  TECOPT.ITRELP = 20;
  RUNOPT.MCSEED = 99;
  CTLCOM.print_level = 5;
  ASSERT_TRUE(entry("run1.out"));
  const std::string par = slurp("run1.par");
  std::istringstream lines(par);
  int count = 0;
  for (std::string l; std::getline(lines, l);) ++count;
  // One heading and 20 draws, since a burn-in of 20 keeps 20.
  EXPECT_EQ(count, 21);
  EXPECT_EQ(par.substr(0, 13), "Beta1\tAlpha1\t");
  const std::string out = slurp("run1.out");
  EXPECT_NE(out.find(" 1-3, B-mean, B-std, B-mcse, 4-6, A-mean, A-std, A-mcse\n"), std::string::npos);
  // With a single factor the correlation is 1 in each draw, so its deviation and error are zero.
  EXPECT_NE(out.find("   RHO-estimation\n    1.0000\n   RHO-std\n    0.0000\n   RHO-mese\n    0.0000\n"),
            std::string::npos);
  EXPECT_NE(out.find("PARAMETER ESTIMATES --  MCMC  (LOGISTIC MODEL)"), std::string::npos);
  // The item table: J lines of six F10.4 fields after its title.
  const std::size_t t = out.find("A-mcse\n") + 7;
  for (int32_t j = 0; j < 3; ++j) {
    // Six fields of 10 characters and the line end make 61 characters per row.
    const std::size_t e = out.find('\n', t + std::size_t(61 * j));
    EXPECT_EQ(e - (t + std::size_t(61 * j)), 60u) << j;
  }
  // Estimates by code in the logistic metric: the threshold posterior mean
  // from the sample file times 1.7, the SD converted alike.
  double s = 0, ss = 0;
  std::istringstream rows(par);
  std::string head;
  std::getline(rows, head);
  for (std::string l; std::getline(rows, l);) {
    // The first eight characters of a record are the threshold of item 1.
    const double b1 = std::stod(l.substr(0, 8));
    s += b1, ss += b1 * b1;
  }
  const double code_b1 = PATTERN_MATRIX.at(1, 3);
  // The file rounds each draw to three decimals, which can move the mean by up to 0.0005; the
  // tolerance lies just above that.
  EXPECT_NEAR(est[std::size_t(code_b1 - 1)] / MCMC_LOGISTIC_FACTOR, s / 20, 6e-4);
  // Sample deviation over 20 draws, hence the divisor 19. It is computed from rounded values too,
  // so the tolerance is wider.
  const double sd1 = std::sqrt((ss - s * s / 20) / 19);
  EXPECT_NEAR(sd[std::size_t(code_b1 - 1)] / MCMC_LOGISTIC_FACTOR, sd1, 2e-3);
  EXPECT_GT(mcse[std::size_t(code_b1 - 1)], 0.0);
  // The -2 log L line is twice the likelihood at the converted estimates.
  double F = 0;
  std::vector<double> cov(static_cast<std::size_t>(N));
  // Evaluated at the estimates the run returned, so the listed fit is checked against an
  // independent call.
  GIRTFCN(PARVAL.NFRCE, est, F, Y, cov);
  char fit[80];
  std::snprintf(fit, sizeof fit, "-2 LOG LIKELIHOOD FUNCTION %14.3f", 2 * F);
  EXPECT_NE(out.find(fit), std::string::npos) << fit;
  // and what the entry hands on for the plot and parameter files
  EXPECT_EQ(fval, (std::vector<double>{2 * F, 2 * F}));

  // One seed twice: the same sample file; another seed: another one.
  rt::close(UNIT_LISTING);
  reset_mchtmlout();
  // The model is set up again but simulate is not, so the runs share one set of responses and
  // differ in the seed alone.
  model(3, 1, 2);
  finish();
  ASSERT_TRUE(entry("run2.out"));
  EXPECT_EQ(slurp("run2.par"), par);
  model(3, 1, 2);
  finish();
  RUNOPT.MCSEED = 100;
  ASSERT_TRUE(entry("run3.out"));
  EXPECT_NE(slurp("run3.par"), par);
}

TEST_F(McmcRunTest, SamplerAreaThatDoesNotFitStopsTheRun) {
  model(3, 1, 2);
  simulate(50, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0.0, 5);
  finish();
  TECOPT.ITRELP = 10;
  // A burn-in of 10 keeps 10 draws, the K that the block sizes depend on.
  const int64_t K = 10;
  const int64_t blocks = 1000 + 2 * mcmc_s15(N, J, 1, K);
  const int64_t need = blocks + 2 * sampler_area_doubles(N, J, 1);
  // Room for the blocks 1 to 14 but not for the sampler's area.
  const int32_t len = int32_t(need - 1000);
  try {
    entry("short.out", len);
    FAIL() << "no stop";
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.status, 1);
  }
  rt::close(UNIT_LISTING);
  char want[200];
  std::snprintf(want, sizeof want,
                "\n\n  INSUFFICIENT MEMORY ALLOCATION IN MCMC\n  PROGRAM ALLOCATE %10d THE MODEL "
                "NEEDS %10d\n",
                len, int(need));
  // The listing holds the memory lines and nothing else, so the stop comes before any other
  // output.
  EXPECT_EQ(slurp("short.out"), want);
  std::ifstream none("short.par");
  // The area is checked before sampling starts, so no sample file may exist yet.
  EXPECT_FALSE(none.good());
}

TEST_F(McmcRunTest, SampleFileThatCannotBeOpenedIsNamedAndTheRunGoesOn) {
  model(2, 1, 4);
  simulate(40, {1, 1}, {0, 0.5}, {1, 1}, 0.0, 6);
  finish();
  TECOPT.ITRELP = 10;
  std::FILE* f = std::fopen("blocked.par", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Holding the file open on another unit keeps the run from opening it for its own output.
  ASSERT_EQ(rt::open(55, "blocked.par", rt::Status::Old), 0);  // read by the run
  ASSERT_TRUE(entry("blocked.out"));
  rt::close(55);
  const std::string out = slurp("blocked.out");
  EXPECT_NE(out.find("blocked.par"), std::string::npos);
  EXPECT_NE(out.find("PARAMETER ESTIMATES --  MCMC"), std::string::npos);
  // slurp returns an empty string for a missing file too, so this only shows that no draws were
  // written there.
  EXPECT_EQ(slurp("blocked.par"), "");
}

}  // namespace
}  // namespace pellam
