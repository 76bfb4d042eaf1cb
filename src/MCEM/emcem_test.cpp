// Tests of EMCEM.
#include "MCEM/emcem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MCEM/dsmcem.h"
#include "core/units.h"
#include "numerics/dcdflib.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// The one-factor binary set (first CASES cases) as patterns: Y for EMCEM,
// IY for DSMCEM, with the start values of both.
struct Set {
  // N is the number of cases actually read, so it is smaller than the number asked for when the
  // data file is shorter.
  int32_t n = 10, npat = 0, N = 0;
  std::vector<double> Y, tau0, lam0, free, psi0, r0 = {1.0};
  std::vector<int32_t> iy;
  std::vector<double> cump, catv, ncat, lidx;

  explicit Set(std::size_t cases) {
    std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/MCEM/onefactor.dat");
    // The key is the whole line, so equal lines merge into one pattern with a frequency. The map's
    // sorted order fixes the pattern order, and with it which draws each pattern receives.
    std::map<std::string, int> freq;
    std::vector<int> ones(n, 0);
    for (std::string line; std::getline(in, line) && std::size_t(N) < cases;) {
      ++freq[line];
      ++N;
      for (int j = 0; j < n; ++j) ones[j] += line[j] == '1';
    }
    npat = int32_t(freq.size());
    Y.assign(std::size_t(npat) * (n + 1), 0.0);
    iy.assign(Y.size(), 0);
    int p = 0;
    for (const auto& [pat, f] : freq) {
      // Stored by columns: item j of pattern p is at j * npat + p, and the frequencies fill the
      // last column.
      for (int j = 0; j < n; ++j) iy[std::size_t(j) * npat + p] = pat[j] - '0';
      iy[std::size_t(n) * npat + p] = f;
      ++p;
    }
    for (std::size_t i = 0; i < Y.size(); ++i) Y[i] = iy[i];
    tau0.assign(n, 0.0);
    // The second column stays at 1, the cumulative proportion over both categories; the first is
    // set per item below.
    cump.assign(2 * n, 1.0);
    catv.assign(2 * n, 0.0);
    ncat.assign(n, 2.0);
    lidx.assign(2 * n, 1.0);
    // Q + 3 = 4 columns. The second, the position fixed at 1, stays 0 for none.
    free.assign(std::size_t(n) * 4, 0.0);
    for (int j = 0; j < n; ++j) {
      double P = 1.0 - double(ones[j]) / N, Qc = 1.0 - P, X = 0, m = 0, s = 1, b = 0;
      int32_t st = 0;
      // Mode 2 solves for X from P. With 150 ones among 200 cases P is 0.25 and the threshold
      // about -0.674, which EMCEM needs as an intercept of +0.674.
      CDFNOR(2, P, Qc, X, m, s, st, b);
      tau0[j] = X;
      cump[j] = P;
      catv[n + j] = 1.0;
      free[j] = 2;           // threshold and loading free
      free[2 * n + j] = 1;   // position 1: the threshold
      free[3 * n + j] = 2;   // position 2: the loading
    }
    lam0.assign(n, 0.5);
    psi0.assign(n, 1.0);
  }
};

struct Result {
  std::vector<double> tau, lam, psi, r;
  std::string window;
};

// Runs EMCEM with one factor, 2 more draws per iteration and 3 inner steps. The result vectors are
// sized beforehand because EMCEM writes through spans and cannot grow them. A non-null Y replaces
// the responses of the set.
Result run_emcem(const Set& s, std::span<const double> tau0, int32_t D, int32_t itmax,
                 double conv, const std::vector<double>* Y = nullptr) {
  Result r{std::vector<double>(s.n), std::vector<double>(s.n), std::vector<double>(s.n),
           std::vector<double>(1), {}};
  testing::internal::CaptureStdout();
  EMCEM(s.npat, s.n, 1, Y ? *Y : s.Y, tau0, s.lam0, s.free, s.psi0, s.r0, D, 2, itmax, 3, conv,
        r.tau, r.lam, r.psi, r.r);
  r.window = testing::internal::GetCapturedStdout();
  return r;
}

int count_lines(const std::string& text, const std::string& key) {
  int n = 0;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
  return n;
}

TEST(EMCEM, IterationLimitWindowAndFixedParts) {
  const Set s(200);
  std::vector<double> neg(s.tau0);
  for (double& t : neg) t = -t;
  struct Case {
    int32_t itmax;
    double conv;
    int lines;
  };
  // The message starts with the second iteration, so 3 iterations give 2 lines. A limit of 0 still
  // runs one iteration, and a criterion of 1e9 is met after the first.
  const Case cases[] = {{1, 0.0, 0}, {0, 0.0, 0}, {3, 0.0, 2}, {5, 1e9, 0}};
  for (const auto& c : cases) {
    reset_ranlib();
    const Result r = run_emcem(s, neg, 10, c.itmax, c.conv);
    SCOPED_TRACE(c.itmax);
    EXPECT_EQ(count_lines(r.window, " biggest parameter change:"), c.lines);
    EXPECT_EQ(r.psi, s.psi0);
    EXPECT_EQ(r.r, s.r0);
    for (double v : r.lam) EXPECT_TRUE(std::isfinite(v));
  }
  // any response other than 1 counts as 0
  std::vector<double> y2 = s.Y;
  // Only the first item's column is changed: its zeros become 2 at odd patterns and 998 at even
  // ones.
  for (int p = 0; p < s.npat; ++p)
    if (y2[p] == 0.0) y2[p] = (p % 2) ? 2.0 : 998.0;
  // Both runs have to start from the same generator state, since the estimates are compared for
  // exact equality.
  reset_ranlib();
  const Result a = run_emcem(s, neg, 10, 2, 0.0);
  reset_ranlib();
  const Result b = run_emcem(s, neg, 10, 2, 0.0, &y2);
  EXPECT_EQ(a.lam, b.lam);
  EXPECT_EQ(a.tau, b.tau);
}

TEST(EMCEM, AgreesWithDsmcem) {
  // EMCEM's intercepts are DSMCEM's thresholds negated. Both climb slowly
  // from loadings of 0.5; EMCEM runs its 40 iterations, as its own stop at a
  // change of 0.005 comes while they still climb.
  const Set s(2000);
  std::vector<double> neg(s.tau0);
  for (double& t : neg) t = -t;
  reset_ranlib();
  SETALL(97, 89);
  // Draws rise from 40 in the first iteration to 40 + 39 * 2 = 118 in the last.
  const Result e = run_emcem(s, neg, 40, 40, 0.0);

  std::vector<double> tau(s.n), lam(s.n), psi(s.n), r(1);
  int32_t iter = 0;
  rt::open_memory(UNIT_LISTING);
  testing::internal::CaptureStdout();
  // Seeded as before the EMCEM run, so the result does not depend on how many numbers that run
  // used.
  SETALL(97, 89);
  DSMCEM(s.N, s.npat, s.n, 1, 2, s.iy, s.cump, s.tau0, s.catv, s.ncat, s.lam0, s.lidx, s.psi0,
         s.r0, 50, 5, 500, 20, 3, 1, McemStopRule{}, tau, lam, psi, r, 20, iter);
  testing::internal::GetCapturedStdout();
  rt::close(UNIT_LISTING);
  for (int j = 0; j < s.n; ++j) {
    // The two cores draw different numbers of factor vectors, so the estimates agree only within
    // Monte Carlo error, hence a tolerance instead of equality.
    EXPECT_NEAR(e.lam[j], lam[j], 0.05) << j;
    EXPECT_NEAR(e.tau[j], -tau[j], 0.05) << j;
  }
}

}  // namespace
}  // namespace pellam
