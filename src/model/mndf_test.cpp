// The correlated-density factor: the identity, the closed forms of one and
// two dimensions, and figures of an independent program (mvtnorm's dmvnorm
// over R's dnorm; generator tests/gen/mndf_ref.R, table
// tests/data/model/mndf_ref.txt), each with the inverse and determinant
// that DPINV leaves for the factor.
#include "model/mndf.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_test_support.h"
#include "numerics/dpinv.h"

namespace pellam {
namespace {

using namespace test;

constexpr double kRatio = 1e-12;  // relative agreement with the closed forms and R

class MndfTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    RUNOPT.NQUAD = 15;
    for (int32_t q = 1; q <= 15; ++q)
      QUADGR.QNODE[std::size_t(q - 1)] = -4.0 + (q - 1) * (8.0 / 14.0);
  }
  // CORCOM from a packed correlation matrix of order N, inverted by DPINV.
  void correlations(int32_t N, const std::vector<double>& packed) {
    std::copy(packed.begin(), packed.end(), CORCOM.CORRM.begin());
    std::copy(packed.begin(), packed.end(), CORCOM.inverse.begin());
    std::vector<double> w(std::size_t(N), 0.0);
    int32_t ier = -1;
    DPINV(N, CORCOM.inverse, w, 1e-12, CORCOM.determinant, ier, 0, "CORRM");
    ASSERT_EQ(ier, 0);
  }
};

bool close(double got, double want) { return std::fabs(got - want) <= kRatio * std::fabs(want); }

TEST_F(MndfTest, IdentityGivesOne) {
  FACINF.FACTORS = 3;
  MLRCOM.MLSIZE1 = 2;
  correlations(3, {1, 0, 1, 0, 0, 1});
  for (int32_t a = 1; a <= 15; a += 2)
    for (int32_t b = 1; b <= 15; b += 3)
      for (int32_t c = 1; c <= 15; c += 7) {
        const int32_t k[] = {a, b, c};
        EXPECT_EQ(MNDF(k), 1.0);
        EXPECT_EQ(MNDFML(k), 1.0);
      }
}

TEST_F(MndfTest, ClosedFormsOfOneAndTwoDimensions) {
  // theta = (1, 1), rho = 0.5.
  QUADGR.QNODE[15] = 1.0;
  FACINF.FACTORS = 2;
  correlations(2, {1, 0.5, 1});
  const int32_t ones[] = {16, 16};
  EXPECT_NEAR(MNDF(ones), 1.6115144186156805, 1e-14 * 1.6115144186156805);
  // exp(-((a^2 - 2rab + b^2)/(1 - r^2) - a^2 - b^2)/2) / sqrt(1 - r^2)
  for (double r : {-0.7, 0.2, 0.9}) {
    correlations(2, {1, r, 1});
    for (int32_t p = 2; p <= 14; p += 3)
      for (int32_t q = 1; q <= 15; q += 4) {
        const double a = QUADGR.QNODE[std::size_t(p - 1)], b = QUADGR.QNODE[std::size_t(q - 1)];
        const double want =
            std::exp(-((a * a - 2 * r * a * b + b * b) / (1 - r * r) - a * a - b * b) / 2) /
            std::sqrt(1 - r * r);
        const int32_t k[] = {p, q};
        EXPECT_TRUE(close(MNDF(k), want)) << r << " " << a << " " << b << ": " << MNDF(k);
      }
  }
  // One dimension with a variance v: exp(-(x^2/v - x^2)/2) / sqrt(v).
  FACINF.FACTORS = 1;
  correlations(1, {2.5});
  const int32_t k[] = {3};
  const double x = QUADGR.QNODE[2];
  EXPECT_TRUE(close(MNDF(k), std::exp(-(x * x / 2.5 - x * x) / 2) / std::sqrt(2.5)));
}

TEST_F(MndfTest, MultilevelFactorReadsTheLeadingBlock) {
  // M = 1 with a 2-by-2 inverse: only packed element 1 is read, and the
  // second node number does not matter.
  MLRCOM.MLSIZE1 = 1;
  CORCOM.inverse[0] = 1.0 / 1.5;
  CORCOM.inverse[1] = 0.3;
  CORCOM.inverse[2] = 7.0;
  CORCOM.determinant = 1.5;
  const int32_t a[] = {4, 1}, b[] = {4, 15};
  const double x = QUADGR.QNODE[3];
  EXPECT_EQ(MNDFML(a), MNDFML(b));
  EXPECT_TRUE(close(MNDFML(a), std::exp(-(x * x / 1.5 - x * x) / 2) / std::sqrt(1.5)));
  // The ordinary grid with two dimensions reads the whole block.
  FACINF.FACTORS = 2;
  EXPECT_NE(MNDF(a), MNDF(b));
}

TEST_F(MndfTest, AgreesWithIndependentFigures) {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/model/mndf_ref.txt");
  ASSERT_TRUE(in.good());
  int32_t cases = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    int32_t D = 0;
    s >> D;
    std::vector<double> packed(static_cast<std::size_t>(D * (D + 1) / 2));
    for (double& v : packed) s >> v;
    std::vector<int32_t> k(static_cast<std::size_t>(D));
    for (int32_t& q : k) s >> q;
    double want = 0.0;
    s >> want;
    ASSERT_FALSE(s.fail()) << line;
    FACINF.FACTORS = D;
    MLRCOM.MLSIZE1 = D;
    correlations(D, packed);
    EXPECT_TRUE(close(MNDF(k), want)) << line << ": " << MNDF(k);
    EXPECT_EQ(MNDFML(k), MNDF(k));
    ++cases;
  }
  EXPECT_EQ(cases, 25);
}

TEST_F(MndfTest, OutOfRangeArgumentsGiveNaN) {
  FACINF.FACTORS = 2;
  correlations(2, {1, 0.5, 1});
  const int32_t short_k[] = {3};
  const int32_t bad_node[] = {3, 151};
  EXPECT_TRUE(std::isnan(MNDF(short_k)));
  EXPECT_TRUE(std::isnan(MNDF(bad_node)));
  FACINF.FACTORS = 14;  // beyond the packed inverse's room
  const std::vector<int32_t> k(14, 8);
  EXPECT_TRUE(std::isnan(MNDF(k)));
}

}  // namespace
}  // namespace pellam
