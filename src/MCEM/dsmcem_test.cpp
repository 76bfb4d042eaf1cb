// Tests of DSMCEM, M2TNORM and DNORM.
#include "MCEM/dsmcem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "numerics/dcdflib.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// --- truncated moments -----------------------------------------------------

TEST(M2TNORM, AgainstScipyTruncnorm) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/MCEM/truncnorm.txt");
  ASSERT_TRUE(in) << "tests/data/MCEM/truncnorm.txt";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int code;
    double mu, sd, a, b, mean, var;
    s >> code >> mu >> sd >> a >> b >> mean >> var;
    const double bounds[2] = {mu + a * sd, mu + b * sd};
    double m = -99, v = -99;
    M2TNORM(mu, sd, bounds, code, m, v);
    SCOPED_TRACE(line);
    EXPECT_NEAR(m, mean, 1e-7 * std::max(1.0, std::fabs(mean)));
    // the single-precision 1/sqrt(2 pi) costs precision far out
    const double far = std::max(std::fabs(a), code == 2 ? std::fabs(b) : 0.0);
    EXPECT_NEAR(v, var, (far <= 5 ? 2e-4 : 3e-2) * var);
    ++rows;
  }
  EXPECT_EQ(rows, 132);
}

TEST(M2TNORM, OtherCodesWriteNothing) {
  const double bounds[2] = {0.0, 1.0};
  for (int32_t code : {-1, 3}) {
    double m = 7, v = 8;
    M2TNORM(0.0, 1.0, bounds, code, m, v);
    EXPECT_EQ(m, 7);
    EXPECT_EQ(v, 8);
  }
}

TEST(DNORM, SinglePrecisionConstant) {
  double d = 0;
  DNORM(1.0, 1.0, 1.0, d);
  EXPECT_EQ(d, 0.3989422917366028);
  DNORM(3.0, 1.0, 2.0, d);
  EXPECT_EQ(d, 0.3989422917366028 / 2.0 * std::exp(-0.5));
}

TEST(threshold_fit, AgainstROptim) {
  // The maximising thresholds from R's optim (tests/gen/mcem_threshold_fit.R),
  // reached from a start near them and from one far below them.
  struct Case {
    int32_t K;
    double SD;
    std::vector<double> mu, W, want;
  };
  const Case cases[] = {
      {2,
       1.0,
       {-1.2, -0.4, 0.1, 0.7, 1.5},
       {3.0, 2.5, 1.0, 0.6, 0.1, 0.2, 0.9, 1.4, 2.2, 3.1},
       {0.0332639291}},
      {3,
       1.3,
       {-2.0, -0.8, -0.1, 0.4, 1.1, 2.3, 0.0},
       {2.0, 1.5, 0.8, 0.5, 0.2, 0.0, 0.6, 0.3, 0.9, 1.1, 0.7,
        0.6, 0.2, 0.0, 0.0, 0.1, 0.5, 0.9, 1.7, 2.6, 0.4},
       {-0.5365308438, 0.7081452412}},
      {4,
       1.0,
       {3.1, 2.4, 2.9, 3.6},
       {0.05, 0.20, 0.00, 0.00, 0.10, 0.30, 0.10, 0.00, 0.50, 0.60, 0.40, 0.20, 2.00, 1.00, 1.90,
        3.00},
       {0.8616723239, 1.4465664272, 2.2814047647}},
  };
  std::vector<double> work(18);
  for (const auto& c : cases)
    for (const double from : {0.0, -6.0}) {
      SCOPED_TRACE(testing::Message() << "K " << c.K << " from " << from);
      std::vector<double> T(std::size_t(c.K - 1));
      for (std::size_t k = 0; k < T.size(); ++k) T[k] = from + 0.1 * double(k);
      ASSERT_TRUE(threshold_fit(c.K, c.SD, c.mu, c.W, T, work));
      for (std::size_t k = 0; k < T.size(); ++k) EXPECT_NEAR(T[k], c.want[k], 1e-8);
    }
}

TEST(threshold_fit, NoMaximumLeavesThresholdsAlone) {
  const std::vector<double> mu{-1.0, 0.0, 1.0}, work(12);
  struct Case {
    int32_t K;
    double SD;
    std::vector<double> W, T;
  };
  const Case cases[] = {
      {3, 1.0, {1, 1, 1, 0, 0, 0, 1, 1, 1}, {-0.5, 0.5}},  // an empty category
      {2, 1.0, {0, 0, 0, 1, 2, 3}, {0.2}},                 // every response alike
      {3, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0.5, -0.5}},  // thresholds out of order
      {2, 0.0, {1, 1, 1, 1, 1, 1}, {0.2}},                 // no spread
      {1, 1.0, {1, 1, 1}, {}},                             // one category
  };
  for (const auto& c : cases) {
    std::vector<double> T = c.T, w = work;
    EXPECT_FALSE(threshold_fit(c.K, c.SD, mu, c.W, T, w));
    EXPECT_EQ(T, c.T);
  }
}

// --- the core --------------------------------------------------------------

// DSMCEM's arguments built from cases (one string of digits a case), as the
// MCEM entry prepares them: patterns with frequencies, cumulative proportions,
// start thresholds, category values and counts, start loadings 0.5 where
// free, the loading index, unique variances 1 and a start R.
struct Fit {
  int32_t N = 0, npat = 0, n = 0, q = 0, maxcat = 0;
  std::vector<int32_t> iy;
  std::vector<double> cump, tau0, catv, ncat, lam0, lidx, psi0, r0;
  int32_t numdra = 20, indra = 2, maxdra = 200, itmax = 10, inner = 3, estr = 1;
  McemStopRule stop;  // by default: one iterate, no test (the limit ends the run)
  std::vector<double> tau, lam, psi, r;
  int32_t iter = -1;
  std::string window, listing;

  // FREE[j][k]: loading of item j on factor k free (else fixed at FIXED).
  Fit(const std::vector<std::string>& cases, int32_t Q, const std::vector<std::vector<bool>>& free,
      int32_t MAXCAT, double rstart = 0.5, double fixed = 0.0) {
    q = Q;
    n = int32_t(cases[0].size());
    maxcat = MAXCAT;
    N = int32_t(cases.size());
    std::map<std::string, int> freq;
    for (const auto& c : cases) ++freq[c];
    npat = int32_t(freq.size());
    iy.assign(std::size_t(npat) * (n + 1), 0);
    int p = 0;
    std::vector<std::vector<int>> count(n, std::vector<int>(maxcat, 0));
    for (const auto& [pat, f] : freq) {
      for (int j = 0; j < n; ++j) {
        iy[std::size_t(j) * npat + p] = pat[j] - '0';
        if (pat[j] - '0' < maxcat) count[j][pat[j] - '0'] += f;
      }
      iy[std::size_t(n) * npat + p] = f;
      ++p;
    }
    cump.assign(std::size_t(n) * maxcat, 0);
    catv.assign(std::size_t(n) * maxcat, -1);
    tau0.assign(std::size_t(n) * (maxcat - 1), 0);
    ncat.assign(n, maxcat);
    for (int j = 0; j < n; ++j) {
      double cum = 0;
      for (int k = 0; k < maxcat; ++k) {
        cum += count[j][k];
        cump[std::size_t(k) * n + j] = cum / N;
        catv[std::size_t(k) * n + j] = k;
        if (k < maxcat - 1) {
          double P = cum / N, Qc = 1 - P, X = 0, m = 0, s = 1, b = 0;
          int32_t st = 0;
          CDFNOR(2, P, Qc, X, m, s, st, b);
          tau0[std::size_t(k) * n + j] = X;
        }
      }
    }
    lam0.assign(std::size_t(n) * q, 0);
    lidx.assign(std::size_t(n) * (q + 1), 0);
    for (int j = 0; j < n; ++j) {
      int nf = 0;
      for (int k = 0; k < q; ++k)
        if (free[j][k]) lidx[std::size_t(1 + nf++) * n + j] = k + 1;
      lidx[j] = nf;
      int c = 1 + nf;
      for (int k = 0; k < q; ++k) {
        lam0[std::size_t(k) * n + j] = free[j][k] ? 0.5 : fixed;
        if (!free[j][k]) lidx[std::size_t(c++) * n + j] = k + 1;
      }
    }
    psi0.assign(n, 1.0);
    r0.assign(std::size_t(q) * q, rstart);
    for (int k = 0; k < q; ++k) r0[std::size_t(k) * q + k] = 1.0;
  }

  void run() {
    tau.assign(tau0.size(), -7);
    lam.assign(lam0.size(), -7);
    psi.assign(psi0.size(), -7);
    r.assign(r0.size(), -7);
    rt::open_memory(UNIT_LISTING);
    testing::internal::CaptureStdout();
    DSMCEM(N, npat, n, q, maxcat, iy, cump, tau0, catv, ncat, lam0, lidx, psi0, r0, numdra, indra,
           maxdra, itmax, inner, estr, stop, tau, lam, psi, r, itmax, iter);
    window = testing::internal::GetCapturedStdout();
    listing = rt::contents(UNIT_LISTING);
    rt::close(UNIT_LISTING);
  }
  double L(int j, int k) const { return lam[std::size_t(k) * n + j]; }
  double T(int j, int k) const { return tau[std::size_t(k) * n + j]; }
};

std::vector<std::string> read_cases(const char* name) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR "/tests/data/MCEM/") + name);
  std::vector<std::string> cases;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) cases.push_back(line);
  return cases;
}

// The first 300 cases of the one-factor set: small enough for many runs.
std::vector<std::string> small_set() {
  auto all = read_cases("onefactor.dat");
  all.resize(300);
  return all;
}

// A stop rule's test that every mean passes.
bool accept_all(std::span<const double>, std::span<const double>, std::span<const double>,
                std::span<const double>) {
  return true;
}

std::vector<std::vector<bool>> all_free(int n, int q) {
  return std::vector<std::vector<bool>>(n, std::vector<bool>(q, true));
}

// The values of the "largest parameter change:" window lines.
std::vector<double> changes(const std::string& window) {
  std::vector<double> out;
  std::istringstream in(window);
  const std::string key = "largest parameter change:";
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find(key); at != std::string::npos)
      out.push_back(std::stod(line.substr(at + key.size())));
  return out;
}

TEST(DSMCEM, CapacityWarningAndStartR) {
  struct Case {
    int32_t q, itmax;
    bool warned;
  };
  const Case cases[] = {{1, 100, true}, {1, 90, false}, {2, 100, true}};
  for (const auto& c : cases) {
    reset_ranlib();
    Fit f(small_set(), c.q, all_free(10, c.q), 2, 0.3);
    f.numdra = 50 * c.q;
    f.indra = 5 * c.q;
    f.maxdra = 500 * c.q;
    f.itmax = c.itmax;
    f.stop.accept = accept_all;  // one iteration
    f.run();
    SCOPED_TRACE(c.itmax);
    EXPECT_EQ(f.window.find(" The default maximum number of random sample is  not big enough!\n") == 0,
              c.warned);
    EXPECT_EQ(f.iter, 1);
    // the start R as passed, before its diagonal is set for the draws
    EXPECT_EQ(f.listing, c.q == 1 ? " r_est=     1.000\n"
                                  : " r_est=     1.000     0.300\n r_est=     0.300     1.000\n");
  }
}

TEST(DSMCEM, StartRRowsBeyondEightValues) {
  reset_ranlib();
  Fit f(small_set(), 9, all_free(10, 9), 2, 0.0);
  f.numdra = 5;
  f.itmax = 1;
  f.run();
  const std::string first_row =
      " r_est=     1.000     0.000     0.000     0.000     0.000     0.000     0.000     0.000\n"
      " r_est=     0.000\n";
  EXPECT_EQ(f.listing.substr(0, first_row.size()), first_row);
  EXPECT_EQ(f.listing.size(), 9 * first_row.size());
}

TEST(DSMCEM, MaximisationStepInvariants) {
  // q = 1 with R re-estimated: R is 1 after the step and the unique
  // variances stay 1. An item whose middle category is empty has no
  // maximising thresholds: it takes sqrt(Sigma_jj) Phi^-1(P_jk) of its final
  // loading, both thresholds alike.
  auto cases = small_set();
  for (auto& c : cases)
    if (c[0] == '1') c[0] = '2';
  reset_ranlib();
  Fit f(cases, 1, all_free(10, 1), 3);
  for (int j = 1; j < f.n; ++j) {
    f.ncat[j] = 2;
    f.tau0[std::size_t(f.n) + j] = 0.0;
  }
  f.itmax = 3;
  f.run();
  EXPECT_EQ(f.r[0], 1.0);
  for (int j = 0; j < f.n; ++j) EXPECT_EQ(f.psi[j], 1.0);
  for (int k = 0; k < 2; ++k) {
    double P = f.cump[std::size_t(k) * f.n], Qc = 1 - P, X = 0, m = 0,
           sd = std::sqrt(f.L(0, 0) * f.L(0, 0) + 1.0), b = 0;
    int32_t st = 0;
    CDFNOR(2, P, Qc, X, m, sd, st, b);
    EXPECT_NEAR(f.T(0, k), X, 1e-12 * std::max(1.0, std::fabs(X)));
  }
  for (int j = 1; j < f.n; ++j) {
    EXPECT_TRUE(std::isfinite(f.T(j, 0)));
    EXPECT_EQ(f.T(j, 1), 0.0);  // beyond the item's categories: as passed
  }
  // two factors: with R fixed (a rotation follows) R stays the start matrix,
  // its diagonal 1, not the 0.5 of the first draws
  reset_ranlib();
  Fit g(small_set(), 2, all_free(10, 2), 2, 0.3);
  g.estr = 0;
  g.itmax = 2;
  g.run();
  EXPECT_EQ(g.r, (std::vector<double>{1.0, 0.3, 0.3, 1.0}));
  // with R estimated its diagonal is 1 and it stays symmetric
  reset_ranlib();
  g.estr = 1;
  g.run();
  EXPECT_EQ(g.r[0], 1.0);
  EXPECT_EQ(g.r[3], 1.0);
  EXPECT_DOUBLE_EQ(g.r[1], g.r[2]);
  EXPECT_LT(std::fabs(g.r[1]), 1.0);
}

TEST(DSMCEM, IterationCountsAndRepeatability) {
  struct Case {
    bool accept;
    int32_t itmax, itmax2, iter;
  };
  const Case cases[] = {
      {true, 4, 4, 1},   // the stop rule met at once
      {false, 4, 4, 4},  // never met: the limit
      {false, 4, 1, 3},  // more than one iteration followed by another
  };
  for (const auto& c : cases) {
    reset_ranlib();
    Fit f(small_set(), 1, all_free(10, 1), 2);
    if (c.accept) f.stop.accept = accept_all;
    f.itmax = c.itmax;
    f.run();
    if (c.itmax2 != c.itmax) {  // DSMCEM's own second limit
      reset_ranlib();
      f.tau.assign(f.tau0.size(), 0);
      int32_t iter = 0;
      rt::open_memory(UNIT_LISTING);
      testing::internal::CaptureStdout();
      DSMCEM(f.N, f.npat, f.n, f.q, f.maxcat, f.iy, f.cump, f.tau0, f.catv, f.ncat, f.lam0,
             f.lidx, f.psi0, f.r0, f.numdra, f.indra, f.maxdra, f.itmax, f.inner, f.estr, f.stop,
             f.tau, f.lam, f.psi, f.r, c.itmax2, iter);
      f.window = testing::internal::GetCapturedStdout();
      rt::close(UNIT_LISTING);
      f.iter = iter;
    }
    EXPECT_EQ(f.iter, c.iter);
    EXPECT_EQ(changes(f.window).size(), std::size_t(c.iter));
  }
  // the same generator state gives bit-identical results
  reset_ranlib();
  SETALL(11111, 22222);
  Fit a(small_set(), 1, all_free(10, 1), 2);
  a.itmax = 3;
  a.run();
  SETALL(11111, 22222);
  Fit b = a;
  b.run();
  EXPECT_EQ(a.lam, b.lam);
  EXPECT_EQ(a.tau, b.tau);
  EXPECT_EQ(a.window, b.window);
}

TEST(DSMCEM, StopRuleTestsTheMeanOfTheLastIterates) {
  // Iterate k is what a run of k iterations (window 1) returns. With a
  // window of 4, the test is called from iteration 4 on with the mean of
  // the last 4 iterates; the first true ends the run, which returns that
  // mean; at the limit the run returns the mean as well, and a limit below
  // the window calls the test once with the mean of the iterates run.
  const auto one = [](const Fit& f) {
    std::vector<double> v = f.tau;
    v.insert(v.end(), f.lam.begin(), f.lam.end());
    return v;
  };
  std::vector<std::vector<double>> iterate(7);
  Fit f(small_set(), 1, all_free(10, 1), 2);
  for (int32_t k = 1; k <= 6; ++k) {
    SETALL(21, 22);
    f.itmax = k;
    f.run();
    iterate[std::size_t(k)] = one(f);
  }
  const auto mean = [&](int32_t from, int32_t to) {
    std::vector<double> m(iterate[1].size(), 0.0);
    for (int32_t k = from; k <= to; ++k)
      for (std::size_t i = 0; i < m.size(); ++i) m[i] += iterate[std::size_t(k)][i] / (to - from + 1);
    return m;
  };
  const auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
    bool ok = a.size() == b.size();
    for (std::size_t i = 0; ok && i < a.size(); ++i) ok = std::fabs(a[i] - b[i]) <= 1e-12;
    return ok;
  };
  struct Case {
    int32_t itmax, stop_at;  // the call that returns true, 0 none
    int32_t iter, calls, first_to, from;
  };
  const Case cases[] = {
      {6, 0, 6, 3, 4, 3},  // never true: calls at iterations 4, 5, 6
      {6, 2, 5, 2, 4, 2},  // true at the second call
      {6, 1, 4, 1, 4, 1},  // true at the first
      {2, 0, 2, 1, 2, 1},  // the limit before a full window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.itmax << " " << c.stop_at);
    std::vector<std::vector<double>> seen;
    Fit g = f;
    g.itmax = c.itmax;
    g.stop.window = 4;
    g.stop.accept = [&](std::span<const double> t, std::span<const double> l,
                        std::span<const double> p, std::span<const double> r) {
      EXPECT_EQ(p.size(), 10u);
      EXPECT_EQ(r.size(), 1u);
      std::vector<double> v(t.begin(), t.end());
      v.insert(v.end(), l.begin(), l.end());
      seen.push_back(v);
      return int32_t(seen.size()) == c.stop_at;
    };
    SETALL(21, 22);
    g.run();
    EXPECT_EQ(g.iter, c.iter);
    EXPECT_EQ(changes(g.window).size(), std::size_t(c.iter));
    ASSERT_EQ(seen.size(), std::size_t(c.calls));
    EXPECT_TRUE(near(seen[0], mean(1, c.first_to)));
    EXPECT_TRUE(near(seen.back(), mean(c.from, c.iter)));
    EXPECT_EQ(one(g), seen.back());
  }
}

TEST(DSMCEM, InnerCountDropsToOneForGood) {
  // A run of k + 3 iterations equals a run of k iterations continued from its
  // estimates with one inner step, where k is the first iteration changing
  // less than 0.02 (R fixed, so a restart changes nothing else).
  reset_ranlib();
  SETALL(5, 7);
  Fit a(small_set(), 1, all_free(10, 1), 2);
  a.estr = 0;
  a.itmax = 30;
  a.run();
  const auto ch = changes(a.window);
  const auto first = std::find_if(ch.begin(), ch.end(), [](double c) { return c < 0.02; });
  ASSERT_NE(first, ch.end());
  const int32_t k = int32_t(first - ch.begin()) + 1;
  ASSERT_LE(k, 25);

  SETALL(5, 7);
  a.itmax = k + 3;
  a.run();
  const auto whole_lam = a.lam, whole_tau = a.tau;

  SETALL(5, 7);
  Fit b = a;
  b.itmax = k;
  b.run();
  b.lam0 = b.lam;
  b.tau0 = b.tau;
  b.numdra += k * b.indra;
  b.inner = 1;
  b.itmax = 3;
  b.run();
  EXPECT_EQ(b.lam, whole_lam);
  EXPECT_EQ(b.tau, whole_tau);
  b.inner = 3;  // and three inner steps would differ
  SETALL(5, 7);
  Fit c = a;
  c.itmax = k;
  c.run();
  c.lam0 = c.lam;
  c.tau0 = c.tau;
  c.numdra += k * c.indra;
  c.itmax = 3;
  c.run();
  EXPECT_NE(c.lam, whole_lam);
}

TEST(DSMCEM, ConstantFactorsAndObservedItems) {
  // An extra item loading 0 (fixed) answered alike by every case multiplies
  // every draw's weight by one constant: the other items' estimates do not
  // move. Its proportion 1 has no quantile: its threshold keeps its start.
  // An observed (one-category) item adds its value and square and no factor:
  // its unique variance becomes the value squared.
  auto base_cases = small_set();
  reset_ranlib();
  SETALL(3, 4);
  Fit base(base_cases, 1, all_free(10, 1), 2);
  base.itmax = 3;
  base.run();
  struct Case {
    char extra;
    double ncat;
  };
  for (const Case c : {Case{'0', 2.0}, Case{'3', 1.0}}) {
    auto cases = base_cases;
    for (auto& s : cases) s += c.extra;
    auto free = all_free(11, 1);
    free[10][0] = false;
    Fit f(cases, 1, free, 2);
    f.ncat[10] = c.ncat;
    f.tau0[10] = -0.25;
    f.itmax = 3;
    SETALL(3, 4);
    f.run();
    SCOPED_TRACE(c.extra);
    for (int j = 0; j < 10; ++j) {
      EXPECT_NEAR(f.L(j, 0), base.L(j, 0), 1e-6);
      EXPECT_NEAR(f.T(j, 0), base.T(j, 0), 1e-6);
    }
    EXPECT_EQ(f.L(10, 0), 0.0);
    if (c.ncat == 2.0) {
      EXPECT_EQ(f.T(10, 0), -0.25);
    } else {
      // S holds 9 N; the residual takes off the small regression on the
      // factor of the sample's latent means
      EXPECT_NEAR(f.psi[10], 9.0, 0.05);
      EXPECT_EQ(f.T(10, 0), -0.25);  // an observed item has no thresholds
    }
    EXPECT_EQ(f.window.find("zero likelihood"), std::string::npos);
  }
}

TEST(DSMCEM, PatternOfZeroLikelihoodIsLeftOut) {
  // A threshold far below every draw makes response 0 impossible: those
  // patterns are named and left out; the estimates stay finite.
  reset_ranlib();
  Fit f(small_set(), 1, all_free(10, 1), 2);
  f.tau0[0] = -1e6;
  f.itmax = 1;
  f.run();
  EXPECT_NE(f.window.find(" zero likelihood at every draw: pattern           1\n"),
            std::string::npos);
  for (double v : f.lam) EXPECT_TRUE(std::isfinite(v));
  for (double v : f.tau) EXPECT_TRUE(std::isfinite(v));
  // a missing response (998) multiplies in no factor
  Fit g(small_set(), 1, all_free(10, 1), 2);
  for (int p = 0; p < g.npat; p += 3) g.iy[p] = 998;
  g.itmax = 2;
  g.run();
  EXPECT_EQ(g.window.find("zero likelihood"), std::string::npos);
  for (double v : g.lam) EXPECT_TRUE(std::isfinite(v));
}

TEST(DSMCEM, UnfactorableRStopsTheRun) {
  reset_ranlib();
  Fit f(small_set(), 2, all_free(10, 2), 2, 1.5);
  f.estr = 0;
  try {
    f.run();
    ADD_FAILURE() << "no stop";
  } catch (const rt::Stop& s) {
    testing::internal::GetCapturedStdout();
    rt::close(UNIT_LISTING);
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.text.find("COVM not positive definite in SETGMN"), std::string::npos);
  }
}

// --- recovery against a full-information ML fit ---------------------------

struct Reference {
  std::vector<std::vector<double>> lam, tau;
  double rho = 0;
};

Reference read_fit(const char* name, int q) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR "/tests/data/MCEM/") + name);
  Reference r;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    if (line.rfind("rho", 0) == 0) {
      std::string w;
      s >> w >> r.rho;
      continue;
    }
    int item;
    s >> item;
    std::vector<double> l(q), t;
    for (auto& v : l) s >> v;
    for (double v; s >> v;) t.push_back(v);
    r.lam.push_back(l);
    r.tau.push_back(t);
  }
  return r;
}

// A stop rule of window 1 that ends the run once an iterate differs from
// the one before by less than CHANGE everywhere: quick runs for the
// recovery checks, whose Monte Carlo spread they measure over seeds.
McemStopRule stop_on_change(double change) {
  auto before = std::make_shared<std::vector<double>>();
  McemStopRule rule;
  rule.accept = [before, change](std::span<const double> t, std::span<const double> l,
                                 std::span<const double> p, std::span<const double> r) {
    std::vector<double> now(t.begin(), t.end());
    for (const auto part : {l, p, r}) now.insert(now.end(), part.begin(), part.end());
    bool small = before->size() == now.size();
    for (std::size_t i = 0; small && i < now.size(); ++i)
      small = std::fabs(now[i] - (*before)[i]) < change;
    *before = now;
    return small;
  };
  return rule;
}

// Five calls from different seeds, each ending at the first iteration that
// changes every value by less than 0.005 (or at the limit); every mean
// within max(3 Monte Carlo SEs, 0.05) of the reference.
void check_recovery(Fit f, const Reference& ref, int32_t seeds) {
  std::vector<std::vector<double>> lams, taus, rhos;
  for (int32_t s = 1; s <= seeds; ++s) {
    SETALL(1000 + 17 * s, 2000 + 31 * s);
    f.stop = stop_on_change(0.005);
    f.run();
    lams.push_back(f.lam);
    taus.push_back(f.tau);
    rhos.push_back({f.q == 2 ? f.r[1] : 0.0});
  }
  auto check = [&](const std::vector<std::vector<double>>& runs, std::size_t i, double want,
                   double tol_floor, const char* what) {
    double m = 0, v = 0;
    for (const auto& r : runs) m += r[i];
    m /= double(runs.size());
    for (const auto& r : runs) v += (r[i] - m) * (r[i] - m);
    const double se = std::sqrt(v / double(runs.size() - 1) / double(runs.size()));
    EXPECT_NEAR(m, want, std::max(3 * se, tol_floor)) << what << " " << i;
  };
  for (int j = 0; j < f.n; ++j) {
    for (int k = 0; k < f.q; ++k)
      check(lams, std::size_t(k) * f.n + j, ref.lam[j][k], 0.05, "loading");
    for (int k = 0; k + 1 < f.maxcat; ++k)
      check(taus, std::size_t(k) * f.n + j, ref.tau[j][k], 0.05, "threshold");
  }
  if (f.q == 2) check(rhos, 0, ref.rho, 0.05, "correlation");
}

TEST(DSMCEM, RecoversOneFactorFit) {
  reset_ranlib();
  Fit f(read_cases("onefactor.dat"), 1, all_free(10, 1), 2);
  f.numdra = 50;
  f.indra = 5;
  f.maxdra = 500;
  f.itmax = 20;
  check_recovery(f, read_fit("onefactor_fit.txt", 1), 5);
}

TEST(DSMCEM, RecoversTwoFactorGradedFit) {
  reset_ranlib();
  std::vector<std::vector<bool>> free(8, std::vector<bool>(2, false));
  for (int j = 0; j < 8; ++j) free[j][j < 4 ? 0 : 1] = true;
  Fit f(read_cases("twofactor.dat"), 2, free, 4, 0.5);
  f.numdra = 100;  // the MCEM entry's schedule for two factors
  f.indra = 10;
  f.maxdra = 1000;
  f.itmax = 25;  // the largest loading converges slowly from below
  for (auto& v : f.lam0)
    if (v != 0) v = 0.9;
  check_recovery(f, read_fit("twofactor_fit.txt", 2), 5);
}

}  // namespace
}  // namespace pellam
