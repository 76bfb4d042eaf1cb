// Tests of the Ramsay-curve likelihood against an independent computation
// in R (tests/gen/likelihood_ramsay_ref.R): -log L of 2PL pattern tables
// under quadratic and cubic curves, and the curve's trapezoid mean and
// standard deviation by which the items are re-expressed.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "likelihood/girtfcn.h"
#include "likelihood/likelihood_test_support.h"
#include "model/rcurve.h"

namespace pellam::test {
namespace {

class GirtfcnRcTest : public LikelihoodTest {};

TEST_F(GirtfcnRcTest, LikelihoodAndMomentsAgreeWithR) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/likelihood/ramsay_ref.txt");
  ASSERT_TRUE(in.good());
  int32_t cases = 0;
  in >> cases;
  ASSERT_GT(cases, 0);
  for (int32_t c = 1; c <= cases; ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    TearDown();
    SetUp();
    rows.clear();
    int32_t order = 0, K = 0, Q = 0, J = 0, patterns = 0;
    double range = 0.0;
    in >> order >> K >> Q >> range >> J >> patterns;
    std::vector<double> a(static_cast<std::size_t>(J)), B(a.size()), beta(static_cast<std::size_t>(K));
    for (auto& v : a) in >> v;
    for (auto& v : B) in >> v;
    for (auto& v : beta) in >> v;
    grid(Q, range);
    layout(2, 1, J);
    for (int32_t j = 1; j <= J; ++j) {
      item(j, 12, 2);
      put(j, 3, -B[std::size_t(j - 1)]);  // slot 3 holds b of a x - b
      put(j, 5, a[std::size_t(j - 1)]);
    }
    MLRCOM.BSP = order;
    MLRCOM.KNOTS = K;
    for (int32_t k = 0; k < K; ++k) {
      X.push_back(beta[std::size_t(k)]);
      MLRCOM.IKNOTS[std::size_t(k)] = int32_t(X.size());
    }
    for (int32_t p = 0; p < patterns; ++p) {
      std::vector<int32_t> row(std::size_t(J) + 1);
      for (auto& v : row) in >> v;
      rows.push_back(row);
    }
    double F_ref = 0.0, mean_ref = 0.0, sd_ref = 0.0;
    in >> F_ref >> mean_ref >> sd_ref;
    ASSERT_TRUE(in.good());
    finish();

    double F = 0.0;
    GIRTFCNRC(PARVAL.NFRCE, X, F, IY);
    EXPECT_NEAR(F, F_ref, 1e-10 * F_ref);

    std::vector<double> g(static_cast<std::size_t>(Q)), z(g.size()), gz(g.size());
    const std::span<const double> nodes(QUADGR.QNODE.data(), std::size_t(Q));
    RCURVE(X, Q, nodes, g);
    double mean = 0.0, sd = 0.0;
    RCNORM(Q, nodes, g, mean, sd, z, gz);
    EXPECT_NEAR(mean, mean_ref, 1e-12);
    EXPECT_NEAR(sd, sd_ref, 1e-12);
  }
}

}  // namespace
}  // namespace pellam::test
