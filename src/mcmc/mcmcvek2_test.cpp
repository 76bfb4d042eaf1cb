// Tests of the general-plus-specific MCMC run: the additive sample file, the
// space check, the sweep invariants of the additive sampler, its seeding and
// bounded redraws, the run's hand-on, and the hierarchical twin with its
// branch.
#include "mcmc/mcmcvek2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mcmc/dmatmean.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mcmc_test_support.h"
#include "mcmc/mirtmain.h"

// Every allocation of this test program is counted, so that a test can see
// that the sampler's sweeps allocate nothing.
namespace {
long allocations = 0;
void* counted_new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace
void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace pellam {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Printsample2, AdditiveLayout) {
  constexpr int U = 79;
  // J = 2, K = 2 (element (r, j) at (j-1)K + r-1): general, specific and
  // threshold chains. A draw that rounds to 100.00 or -10.00 fills its field
  // with asterisks and leaves the others alone.
  const std::vector<double> a0 = {1.0, 1.25, 0.5, 2.0}, a = {0.75, 0.8, 0.3, 99.994},
                            b = {-0.5, 100.0, -9.996, -10.0};
  rt::open_memory(U);
  PRINTSAMPLE2(U, 2, 1, a0, a, b, 2, 2);
  EXPECT_EQ(rt::contents(U),
            "Beta1\tAlpha1\tAlpha01\tBeta2\tAlpha2\tAlpha02\t\n"
            "-0.50\t 0.75\t 1.00\t*****\t 0.30\t 0.50\t\n"
            "*****\t 0.80\t 1.25\t*****\t99.99\t 2.00\t\n");
  // Twelve items, K = 3: the header ends with Beta12, Alpha12, Alpha012,
  // and the file holds K + 1 records of 3 J fields.
  const std::vector<double> c(36, 0.25);
  rt::open_memory(U);
  PRINTSAMPLE2(U, 2, 3, c, c, c, 3, 12);
  std::istringstream text(rt::contents(U));
  std::vector<std::string> lines;
  for (std::string l; std::getline(text, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 25), "\tBeta12\tAlpha12\tAlpha012\t");
  for (std::size_t r = 1; r < 4; ++r) {
    EXPECT_EQ(lines[r].size(), 36u * 6) << r;
    std::size_t tabs = 0;
    for (const char ch : lines[r]) tabs += ch == '\t';
    EXPECT_EQ(tabs, 36u) << r;
  }
  rt::close(U);
}

// A bifactor model: item j on factor 1 and on specific factor fac[j] (2..nf),
// a free threshold and two free slopes each; responses simulated from the
// normal ogive with independent factors.
class BifactorTest : public test::McmcTest {
 protected:
  std::vector<int32_t> fac;
  std::vector<double> work;

  void bifactor(int32_t items, int32_t factors) {
    J = items;
    q = factors;
    layout(2, q, J);
    RUNOPT.JNPARA = 2;
    fac.clear();
    for (int32_t j = 1; j <= J; ++j) {
      fac.push_back(2 + (j - 1) % (q - 1));
      item(j, 12, 2);
      put(j, 3, 0.0);
    }
    for (int32_t j = 1; j <= J; ++j) put(j, slot_a(1), 1.0);
    for (int32_t j = 1; j <= J; ++j) put(j, slot_a(fac[std::size_t(j - 1)]), 1.0);
    for (int32_t d = 1; d <= q; ++d) PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)] = -1;
    PARVAL.NFRCE = int32_t(X.size());
    GRPCOM.NGRP = 1;
  }
  // General slopes A0, specific slopes A, thresholds B.
  void responses(int32_t cases, const std::vector<double>& a0, const std::vector<double>& a,
                 const std::vector<double>& b, unsigned seed) {
    N = cases;
    NTOTAL = N;
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> z;
    Y.assign(std::size_t(N) * std::size_t(J + 1), 1);
    std::vector<double> th(static_cast<std::size_t>(q));
    for (int32_t i = 0; i < N; ++i) {
      for (auto& t : th) t = z(gen);
      for (int32_t j = 0; j < J; ++j) {
        const std::size_t jj = std::size_t(j);
        const double eta = a0[jj] * th[0] + a[jj] * th[std::size_t(fac[jj] - 1)] - b[jj] + z(gen);
        Y[jj * std::size_t(N) + std::size_t(i)] = eta > 0 ? 1 : 0;
      }
    }
  }
  void chain(int32_t burn, int32_t length) {
    MCMCST.cases = N, MCMCST.items = J, MCMCST.factors = q - 1;
    MCMCST.burn_in = burn, MCMCST.chain_length = length, MCMCST.prior_flag = 0;
    work.assign(std::size_t(mcmcvek2_doubles(N, J, q, length - burn)), -7.0);
  }
  Mcmcvek2Segments segments() {
    return carve_mcmcvek2(work, N, J, q, MCMCST.chain_length - MCMCST.burn_in);
  }
};

TEST_F(BifactorTest, EverySweepKeepsSignsScaleAndPredictor) {
  bifactor(8, 3);
  responses(300, {1.2, 0.9, 1.0, 1.4, 0.8, 1.1, 1.3, 1.0}, {0.8, 0.6, 0.9, 0.7, 1.0, 0.6, 0.8, 0.9},
            {-0.5, 0.0, 0.5, 1.0, -1.0, 0.3, -0.3, 0.8}, 11);
  RUNOPT.MCSEED = 31;
  for (const bool free_r : {false, true}) {
    SCOPED_TRACE(free_r ? "a free correlation" : "correlations fixed");
    if (free_r) PATTERN_MATRIX.RPATMX[1] = 99;  // (2, 1)
    chain(3, 6);
    const Mcmcvek2Segments g = segments();
    const auto& s = g.s;
    const std::size_t n = std::size_t(N), nj = std::size_t(J), nq = std::size_t(q);
    std::vector<double> eta(n * nj);
    auto predictor = [&](std::vector<double>& e) {
      for (std::size_t j = 0; j < nj; ++j)
        for (std::size_t i = 0; i < n; ++i) {
          double v = -s[5][j];
          for (std::size_t c = 0; c < nq; ++c) v += s[4][c * nj + j] * s[7][c * n + i];
          e[j * n + i] = v;
        }
    };
    int32_t checked = 0;
    long left_hook = 0;  // allocations when the hook last returned
    const M2noaHook hook = [&](int32_t t, int32_t step) {
      // From the second sweep on, nothing is allocated between the calls.
      if (t > 1) {
        EXPECT_EQ(allocations, left_hook) << "sweep " << t << " step " << step;
      }
      struct Leave {
        long& at;
        ~Leave() { at = allocations; }
      } leave{left_hook};
      if (step == 7) {
        predictor(eta);
        return;
      }
      ++checked;
      std::vector<double> after(n * nj);
      predictor(after);
      for (std::size_t c = 0; c < n * nj; ++c)
        ASSERT_NEAR(after[c], eta[c], 1e-10 * std::max(1.0, std::fabs(eta[c]))) << t << " " << c;
      std::vector<double> m(nq), sd(nq);
      DMATMEAN(s[7], N, q, 1, 1, N, q, m, 1);
      DMATSTD(s[7], N, q, 1, 1, N, q, sd, 1);
      for (std::size_t c = 0; c < nq; ++c) {
        EXPECT_NEAR(m[c], 0.0, 1e-12) << t;
        EXPECT_NEAR(sd[c], 1.0, 1e-12) << t;
      }
      for (std::size_t j = 0; j < nj; ++j) {
        EXPECT_GT(s[4][j], 0.0) << t << " item " << j;
        EXPECT_GT(s[4][std::size_t(fac[j] - 1) * nj + j], 0.0) << t << " item " << j;
      }
      double off = 0.0;
      for (std::size_t c = 0; c < nq; ++c)
        for (std::size_t d = 0; d < nq; ++d) {
          if (c == d)
            EXPECT_NEAR(s[13][c * nq + d], 1.0, 1e-12) << t;
          else
            off += std::fabs(s[13][c * nq + d]);
        }
      if (free_r)
        EXPECT_GT(off, 0.0) << t;
      else
        EXPECT_EQ(off, 0.0) << t;
    };
    testing::internal::CaptureStdout();
    M2NOA(Y, g, {}, q, &hook);
    const std::string window = testing::internal::GetCapturedStdout();
    EXPECT_EQ(checked, 6);
    EXPECT_NE(window.find(" iteration            6\n"), std::string::npos);
    // Kept draws 4 to 6 in rows 1 to 3; the specific-slope chain holds the
    // item's slope on its own factor.
    const std::size_t K = 3;
    for (std::size_t j = 0; j < nj; ++j) {
      EXPECT_EQ(s[1][j * K + 2], s[4][j]);
      EXPECT_EQ(s[2][j * K + 2], s[4][std::size_t(fac[j] - 1) * nj + j]);
      EXPECT_EQ(s[3][j * K + 2], s[5][j]);
      for (std::size_t r = 0; r < K; ++r) EXPECT_GT(s[2][j * K + r], 0.0);
    }
  }
}

TEST_F(BifactorTest, SeedingAndTheFirstUniform) {
  bifactor(4, 2);
  responses(20, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 3);
  // The first latent response of sweep 1 (eta 0) from the 101st uniform
  // after seeding.
  auto first_latent = [&] {
    chain(0, 1);
    const Mcmcvek2Segments g = segments();
    testing::internal::CaptureStdout();
    M2NOA(Y, g, {}, q);
    testing::internal::GetCapturedStdout();
    return g.s[10][0];
  };
  auto after = [&](double seed, int32_t skip) {
    double sd = seed;
    FMRGI(0, sd);
    std::vector<double> u(static_cast<std::size_t>(skip + 101));
    RANDU(skip + 101, u);
    return latent_draw(0.0, Y[0], u.back());
  };
  struct Case {
    const char* name;
    int32_t mcseed, simpres;
    double seed;
    int32_t skip;  // uniforms drawn before the sampler in a simulation
  };
  const Case cases[] = {{"seed 4321", 4321, 0, 4321.0, 0},
                        {"seed 0: the default seed", 0, 0, FMRG_DEFAULT_SEED, 0},
                        {"simulation: the stream goes on", 4321, 1, 555.0, 7}};
  for (const Case& c : cases) {
    RUNOPT.MCSEED = c.mcseed;
    SIMOPT.SIMPRES = c.simpres;
    double sd = c.seed;
    FMRGI(0, sd);
    std::vector<double> u(7);
    RANDU(c.skip, u);
    const double got = first_latent();
    EXPECT_EQ(got, after(c.seed, c.skip)) << c.name;
  }
  SIMOPT.SIMPRES = 0;
}

TEST_F(BifactorTest, ReversedAndUnanimousItemsStayPositiveAndFinite) {
  // Item 1 keyed against the general factor (its positive-slope mass is
  // negligible, so candidates are rejected); item 2 answered 1 by everyone.
  bifactor(6, 3);
  responses(400, {-2.5, 1, 1, 1, 1, 1}, {-2.0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, 5);
  for (int32_t i = 0; i < N; ++i) Y[std::size_t(N + i)] = 1;
  RUNOPT.MCSEED = 17;
  chain(0, 15);
  const Mcmcvek2Segments g = segments();
  testing::internal::CaptureStdout();
  M2NOA(Y, g, {}, q);
  testing::internal::GetCapturedStdout();
  for (std::size_t e = 0; e < std::size_t(15 * J); ++e) {
    EXPECT_GT(g.s[1][e], 0.0) << e;
    EXPECT_GT(g.s[2][e], 0.0) << e;
    EXPECT_TRUE(std::isfinite(g.s[1][e]) && std::isfinite(g.s[2][e]) && std::isfinite(g.s[3][e]))
        << e;
  }
}

class BifactorRunTest : public BifactorTest {
 protected:
  std::vector<double> est, sd, mcse;
  std::vector<char> labels;
  std::vector<int32_t> indx;

  void SetUp() override {
    BifactorTest::SetUp();
    reset_mchtmlout();
    RUNOPT.NQUAD = 5;
    const double h = 2.0;
    for (int32_t k = 0; k < 5; ++k) {
      const double x = -4.0 + k * h;
      QUADGR.QNODE[std::size_t(k)] = x;
      QUADGR.QWGT[std::size_t(k)] = std::exp(-x * x / 2) / 2.5066282749176025 * h;
    }
    PARVAL.DSCALE = 1.0;
  }
  void TearDown() override {
    reset_mchtmlout();
    BifactorTest::TearDown();
  }
  void finish() {
    DATDES.NNN = N;
    GRPCOM.NPATG[0] = N;
    for (auto& u : PARMAP.IUSE) u = 1;
    labels.assign(std::size_t(32 * J), ' ');
    indx.clear();
    for (int32_t j = 1; j <= J; ++j) {
      const std::string name = "ITEM" + std::to_string(j);
      std::copy(name.begin(), name.end(), labels.begin() + 32 * (j - 1));
      indx.push_back(j);
    }
    est.assign(100, 0.0), sd.assign(100, 0.0), mcse.assign(100, 0.0);
  }
  // The run on a listing of the given name, with LEN words from word 1000.
  void run(const std::string& listing, int32_t len, int32_t mode = 3, bool branch = false) {
    rt::close(UNIT_LISTING);
    ASSERT_EQ(rt::open(UNIT_LISTING, listing, rt::Status::Unknown), 0);
    RUN_LEN = len;
    MCMCST.work_length = len;
    work.assign(std::size_t((len - 1000 + 1) / 2), 0.0);
    testing::internal::CaptureStdout();
    try {
      if (branch) {
        mcmcvek2_branch(labels, Y, indx, est, sd, mcse, Y, work, mode, 1000);
      } else {
        int32_t m = mode;
        MCMCVEK2(labels, Y, indx, est, sd, mcse, Y, work, m, 1000);
        EXPECT_EQ(m, 3);
      }
    } catch (...) {
      testing::internal::GetCapturedStdout();
      rt::close(UNIT_LISTING);
      throw;
    }
    testing::internal::GetCapturedStdout();
    rt::close(UNIT_LISTING);
  }
  void setup_run() {
    bifactor(6, 3);
    responses(150, {1.2, 0.9, 1.0, 1.4, 0.8, 1.1}, {0.8, 0.6, 0.9, 0.7, 1.0, 0.6},
              {-0.5, 0.0, 0.5, 1.0, -1.0, 0.3}, 23);
    finish();
    TECOPT.ITRELP = 12;
    RUNOPT.MCSEED = 41;
  }
};

TEST_F(BifactorRunTest, SampleFileSummariesAndHandOnBySeed) {
  setup_run();
  run("bif1.out", 400000);
  EXPECT_EQ(MCMCST.chain_length, 24);
  EXPECT_EQ(MCMCST.factors, 2);
  const std::string par = slurp("bif1.par");
  std::istringstream rows(par);
  std::vector<std::string> lines;
  for (std::string l; std::getline(rows, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0].substr(0, 22), "Beta1\tAlpha1\tAlpha01\tB");
  // Each estimate is the chain's mean in the logistic metric; the chains
  // are still in the first three segments of the work area.
  const Mcmcvek2Segments g = carve_mcmcvek2(work, N, J, q, 12);
  const double f = MCMC_LOGISTIC_FACTOR;
  for (int32_t j = 1; j <= J; ++j) {
    const std::size_t c = std::size_t(j - 1) * 12;
    double m[3] = {0, 0, 0};
    for (std::size_t r = 0; r < 12; ++r)
      for (int k = 0; k < 3; ++k) m[k] += g.s[std::size_t(k + 1)][c + r] / 12;
    const int32_t codes[3] = {PATTERN_MATRIX.at(j, slot_a(1)),
                              PATTERN_MATRIX.at(j, slot_a(fac[std::size_t(j - 1)])),
                              PATTERN_MATRIX.at(j, 3)};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(est[std::size_t(codes[k] - 1)], m[k] * f, 1e-12) << j << " " << k;
      EXPECT_GT(sd[std::size_t(codes[k] - 1)], 0.0) << j << " " << k;
    }
    // The sample file's first draw of this item: threshold, specific,
    // general slope, F5.2 each.
    char want[40];
    std::snprintf(want, sizeof want, "%5.2f\t%5.2f\t%5.2f\t", g.s[3][c], g.s[2][c], g.s[1][c]);
    EXPECT_EQ(lines[1].substr(std::size_t(18 * (j - 1)), 18), want) << j;
  }
  EXPECT_NE(slurp("bif1.out").find("PARAMETER ESTIMATES --  MCMC  (LOGISTIC MODEL)"),
            std::string::npos);

  // One seed twice: the same sample file; another seed: another one.
  reset_mchtmlout();
  reset_model_records();
  X.clear();
  setup_run();
  run("bif2.out", 400000);
  EXPECT_EQ(slurp("bif2.par"), par);
  reset_mchtmlout();
  reset_model_records();
  X.clear();
  setup_run();
  RUNOPT.MCSEED = 42;
  run("bif3.out", 400000);
  EXPECT_NE(slurp("bif3.par"), par);
}

TEST_F(BifactorRunTest, LayoutShortOfSpaceStopsBeforeSampling) {
  setup_run();
  const int64_t need = 1000 + 2 * mcmcvek2_doubles(N, J, q, 12);
  const int32_t len = int32_t(need - 1000);
  std::remove("short2.par");
  try {
    run("short2.out", len);
    FAIL() << "no stop";
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.status, 1);
  }
  char want[200];
  std::snprintf(want, sizeof want,
                "\n\n  INSUFFICIENT MEMORY ALLOCATION IN MCMC\n  PROGRAM ALLOCATE %10d THE MODEL "
                "NEEDS %10d\n",
                len, len + 1000);
  EXPECT_EQ(slurp("short2.out"), want);
  EXPECT_FALSE(std::ifstream("short2.par").good());
}

TEST_F(BifactorRunTest, HierarchicalBranchAndTwin) {
  // Second-order data: three first-order factors of three items each,
  // theta_k = lambda_k xi + e.
  J = 9, q = 3;
  layout(2, q, J);
  RUNOPT.JNPARA = 2;
  fac.clear();
  for (int32_t j = 1; j <= J; ++j) {
    fac.push_back(1 + (j - 1) / 3);
    item(j, 12, 2);
    put(j, 3, 0.0);
    put(j, slot_a(fac.back()), 1.0);
  }
  PARVAL.NFRCE = int32_t(X.size());
  N = 250, NTOTAL = N;
  std::mt19937_64 gen(7);
  std::normal_distribution<double> z;
  Y.assign(std::size_t(N * (J + 1)), 1);
  const double lambda[3] = {0.9, 0.7, 1.1};
  for (int32_t i = 0; i < N; ++i) {
    const double xi = z(gen);
    double th[3];
    for (int k = 0; k < 3; ++k) th[k] = lambda[k] * xi + z(gen);
    for (int32_t j = 0; j < J; ++j)
      Y[std::size_t(j * N + i)] = th[fac[std::size_t(j)] - 1] * 0.8 - 0.2 * (j - 4) + z(gen) > 0;
  }
  finish();
  MCMCST.cases = N, MCMCST.items = J, MCMCST.factors = q;
  MCMCST.burn_in = 10, MCMCST.chain_length = 20;
  RUNOPT.MCSEED = 5;

  // The twin alone: chains filled, stored slopes and loadings positive, one
  // seed the same chains.
  std::vector<double> first;
  for (int rep = 0; rep < 2; ++rep) {
    work.assign(std::size_t(mh1_doubles(N, J, q, 10)), 0.0);
    const Mh1Segments g = carve_mh1(work, N, J, q, 10);
    testing::internal::CaptureStdout();
    M2NOH1(Y, g, labels, q);
    const std::string window = testing::internal::GetCapturedStdout();
    EXPECT_NE(window.find(" MCMC simulation sample           20\n"), std::string::npos);
    for (std::size_t e = 0; e < std::size_t(10 * J); ++e) {
      EXPECT_GT(g.s[1][e], 0.0) << e;
      EXPECT_TRUE(std::isfinite(g.s[1][e]) && std::isfinite(g.s[2][e]) && g.s[2][e] != 0.0) << e;
    }
    for (std::size_t e = 0; e < std::size_t(10 * q); ++e) EXPECT_GT(g.s[3][e], 0.0) << e;
    const std::vector<double> chains(work.begin(), work.begin() + std::ptrdiff_t(20 * J + 10 * q));
    if (rep == 0)
      first = chains;
    else
      EXPECT_EQ(chains, first);
  }

  // The mode-1 branch hands the chain means on by code and writes the XML
  // result file; mode 2 does nothing.
  std::remove("hier.xml");
  TECOPT.ITRELP = 10;
  run("hier.out", 400000, 1, true);
  const Mh1Segments g = carve_mh1(work, N, J, q, 10);
  for (int32_t j = 1; j <= J; ++j) {
    double m = 0.0;
    for (std::size_t r = 0; r < 10; ++r) m += g.s[1][std::size_t(j - 1) * 10 + r] / 10;
    const int32_t code = PATTERN_MATRIX.at(j, slot_a(fac[std::size_t(j - 1)]));
    EXPECT_NEAR(est[std::size_t(code - 1)], m * MCMC_LOGISTIC_FACTOR, 1e-12) << j;
  }
  EXPECT_NE(slurp("hier.xml").find("MCMC"), std::string::npos);
  EXPECT_FALSE(std::ifstream("hier.par").good());
  est.assign(100, 0.0);
  run("none.out", 400000, 2, true);
  EXPECT_EQ(est, std::vector<double>(100, 0.0));
  EXPECT_EQ(slurp("none.out"), "");
}

}  // namespace
}  // namespace pellam
