// Tests of DMVNORM.
#include "MCEM/dmvnorm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellam {
namespace {

// With zero deviation and unit variance the exponential and the determinant are both 1, leaving
// only the constant, so exact equality can be asked.
TEST(DMVNORM, OneDimensionAtTheMean) {
  const double x[1] = {0.7}, mu[1] = {0.7}, s[1] = {1.0};
  double d = 0;
  DMVNORM(1, x, mu, s, d);
  EXPECT_EQ(d, double(0.3989423f));
}

TEST(DMVNORM, ThreeDimensionsAsMvtnorm) {
  // from tests/gen/mcem_mvnorm.R
  const std::vector<double> mu = {0.2, -0.1, 0.3};
  const std::vector<double> S = {1, 0.3, 0.2, 0.3, 1.5, -0.4, 0.2, -0.4, 0.8};
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/MCEM/mvnorm.txt");
  ASSERT_TRUE(in);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    // The same file carries the box line that the ADAPT test reads, so other kinds are skipped.
    if (kind != "density") continue;
    std::vector<double> x(3);
    double want;
    s >> x[0] >> x[1] >> x[2] >> want;
    double d = 0;
    DMVNORM(3, x, mu, S, d);
    EXPECT_NEAR(d, want, 1e-5 * want) << line;
    ++n;
  }
  // Without this count, a file with no density lines would pass unnoticed.
  EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace pellam
