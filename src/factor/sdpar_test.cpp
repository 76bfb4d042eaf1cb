// Tests of SDPAR, PARCOV, XMCOV2 and XMCOV.
#include "factor/sdpar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "factor/polyc.h"
#include "factor/reftable_test.h"

namespace pellam {
namespace {

using testref::fields;
using testref::nums;

struct Pair {
  int32_t ki = 0, kj = 0;
  double rho = 0;
  std::vector<double> t1, t2;
  std::map<std::vector<int>, double> d;  // (a, b, k) -> derivative
};

std::vector<Pair> read_sdpar() {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/factor/sdpar_ref.txt");
  std::vector<Pair> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("case", 0) == 0) {
      const auto f = fields(line.substr(4));
      const auto h = nums(f[0]);
      Pair p;
      p.ki = int32_t(h[1]);
      p.kj = int32_t(h[2]);
      p.rho = h[3];
      p.t1 = nums(f[1]);
      p.t2 = nums(f[2]);
      out.push_back(p);
    } else if (line.rfind("d ", 0) == 0) {
      const auto v = nums(line.substr(2));
      out[std::size_t(v[0]) - 1].d[{int(v[1]), int(v[2]), int(v[3])}] = v[4];
    }
  }
  return out;
}

constexpr int32_t MC = 6;

void put_tau(std::vector<double>& tau, const Pair& p) {
  tau.assign(2 * (MC + 1), 0.0);
  for (std::size_t m = 0; m < p.t1.size(); ++m) tau[2 * m] = p.t1[m];
  for (std::size_t m = 0; m < p.t2.size(); ++m) tau[2 * m + 1] = p.t2[m];
}

// SDPAR against the closed form of tests/gen/factor_polyc.R (the outermost
// thresholds as minus and plus infinity, exact normal probabilities); a
// threshold that is neither limit of a cell gives exactly 0.
TEST(SDPAR, ClosedFormAndZeros) {
  const auto pairs = read_sdpar();
  ASSERT_EQ(pairs.size(), 3u);
  for (const Pair& p : pairs) {
    std::vector<double> tau, dp(MC * MC * (2 * MC - 1), -9.0);
    put_tau(tau, p);
    const std::vector<double> rpack{1.0, p.rho, 1.0};
    SdparWork w;
    SDPAR(tau, MC, p.ki, p.kj, rpack, dp, w);
    int zeros = 0;
    for (const auto& [key, want] : p.d) {
      const double got = dp[(key[0] - 1) + (key[1] - 1) * MC + (key[2] - 1) * MC * MC];
      if (want == 0.0) {
        EXPECT_EQ(got, 0.0);
        ++zeros;
      } else {
        EXPECT_NEAR(got, want, 1e-12) << p.rho << " " << key[0] << key[1] << key[2];
      }
    }
    EXPECT_GT(zeros, 0);
    EXPECT_EQ(p.d.size(), std::size_t(p.ki * p.kj * (p.ki + p.kj - 1)));
  }
}

// Central differences of SPROB's cells agree with SDPAR: both take the
// outermost thresholds as infinite, so that a rare cell's derivative is as
// exact as the cell (a tail cut at z = -4 left such cells' derivatives wrong
// by their whole size, and scoring stopped short of the maximum).
TEST(SDPAR, CentralDifferencesOfCells) {
  for (const Pair& p : read_sdpar()) {
    std::vector<double> tau, dp(MC * MC * (2 * MC - 1));
    put_tau(tau, p);
    SdparWork w;
    const std::vector<double> rpack{1.0, p.rho, 1.0};
    SDPAR(tau, MC, p.ki, p.kj, rpack, dp, w);
    std::vector<double> up(2), lo(7), sg(1), cump((MC + 1) * (MC + 1)), pp(MC * MC), pm(MC * MC);
    std::vector<int32_t> inf(7);
    const int32_t npar = p.ki + p.kj - 1;
    const double h = 1e-5;
    for (int32_t k = 1; k <= npar; ++k) {
      std::vector<double> tp = tau, tm = tau;
      double rp = p.rho, rm = p.rho;
      if (k < p.ki) {
        tp[2 * k] += h;
        tm[2 * k] -= h;
      } else if (k < npar) {
        tp[2 * (k - p.ki + 1) + 1] += h;
        tm[2 * (k - p.ki + 1) + 1] -= h;
      } else {
        rp += h;
        rm -= h;
      }
      SPROB(p.ki, p.kj, MC, tp, rp, up, lo, sg, inf, cump, pp);
      SPROB(p.ki, p.kj, MC, tm, rm, up, lo, sg, inf, cump, pm);
      for (int32_t a = 1; a <= p.ki; ++a)
        for (int32_t b = 1; b <= p.kj; ++b) {
          const int32_t c = (a - 1) + (b - 1) * MC;
          EXPECT_NEAR(dp[c + (k - 1) * MC * MC], (pp[c] - pm[c]) / (2 * h), 1e-6)
              << p.rho << " cell " << a << "," << b << " parameter " << k;
        }
    }
  }
}

TEST(PARCOV, ConditionalCovariance) {
  // 3 x 3 covariance, conditioned on variable 2
  const std::vector<double> s{2.0, 0.6, 1.5, -0.4, 0.3, 1.2};  // (1,1) (2,1) (2,2) (3,1) ...
  std::vector<double> sq(9), pc(3), s21(2), s22(1), prod(3), w1(1), w2(1);
  std::vector<int32_t> ic{2}, ip(1), idx(2);
  PARCOV(3, 1, 2, s, sq, pc, ic, s21, s22, prod, ip, w1, w2, idx);
  EXPECT_EQ(idx, (std::vector<int32_t>{1, 3}));
  EXPECT_NEAR(pc[0], 2.0 - 0.6 * 0.6 / 1.5, 1e-12);
  EXPECT_NEAR(pc[1], -0.4 - 0.6 * 0.3 / 1.5, 1e-12);
  EXPECT_NEAR(pc[2], 1.2 - 0.3 * 0.3 / 1.5, 1e-12);
  // the pair case: 1 - rho^2
  for (double r : {-0.95, 0.0, 0.4}) {
    const std::vector<double> rp{1.0, r, 1.0};
    std::vector<int32_t> ic1{1}, idx1(1);
    PARCOV(2, 1, 1, rp, sq, pc, ic1, s21, s22, prod, ip, w1, w2, idx1);
    EXPECT_NEAR(pc[0], 1.0 - r * r, 1e-12);
    EXPECT_EQ(idx1[0], 2);
  }
}

// XMCOV2's correlation of the category numbers against R's cov.wt on the
// corrected fixture tables of tests/gen/factor_polyc.R; only the Ki x Kj
// cells are read.
TEST(XMCOV2, CorrelationAgainstCovWt) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/factor/polychor_ref.txt");
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = fields(line);
    std::istringstream h(f[0]);
    std::string name;
    int32_t ki, kj;
    h >> name >> ki >> kj;
    const auto counts = nums(f[1]);
    std::vector<double> table(MC * MC, 1.0e6);  // cells outside the pair must not count
    for (int32_t b = 1; b <= kj; ++b)
      for (int32_t a = 1; a <= ki; ++a) {
        const double c = counts[(a - 1) + (b - 1) * ki];
        table[(a - 1) + (b - 1) * MC] = c > 0 ? c : 0.5;
      }
    std::vector<double> m(2), s(3);
    XMCOV2(ki, kj, table, MC, m, s);
    EXPECT_NEAR(s[1] / std::sqrt(s[0] * s[2]), nums(f[6])[0], 1e-12) << name;
    ++cases;
  }
  EXPECT_EQ(cases, 8);
}

TEST(XMCOV, MomentsOfColumns) {
  reset_option_blocks();
  // 5 cases, 2 columns, weights in column 3
  const std::vector<double> data{1, 2, 4, 3, 5, 2, 2, 7, 1, 4, 1, 3, 2, 1, 2};
  std::vector<double> m(2), s(3);
  auto direct = [&](bool weighted, std::vector<double>& dm, std::vector<double>& ds) {
    double W = 0;
    dm.assign(2, 0.0);
    ds.assign(3, 0.0);
    for (int c = 0; c < 5; ++c) {
      const double w = weighted ? data[10 + c] : 1.0;
      W += w;
      for (int v = 0; v < 2; ++v) dm[v] += w * data[v * 5 + c];
    }
    for (int v = 0; v < 2; ++v) dm[v] /= W;
    for (int c = 0; c < 5; ++c) {
      const double w = weighted ? data[10 + c] : 1.0;
      const double d0 = data[c] - dm[0], d1 = data[5 + c] - dm[1];
      ds[0] += w * d0 * d0;
      ds[1] += w * d1 * d0;
      ds[2] += w * d1 * d1;
    }
    for (double& x : ds) x /= (W - 1);
  };
  for (bool weighted : {false, true}) {
    TECOPT.WTVAR = weighted ? 3 : 0;
    XMCOV(5, 5, 2, 3, data, m, s);
    std::vector<double> dm, ds;
    direct(weighted, dm, ds);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(m[k], dm[k], 1e-12) << weighted;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], ds[k], 1e-12) << weighted;
  }
  reset_option_blocks();
}

}  // namespace
}  // namespace pellam
