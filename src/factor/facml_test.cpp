// Tests of the maximum-likelihood fit FACML, run through FACALC, against
// stats::factanal (generator tests/gen/factor_extraction.R, table
// tests/data/factor/extraction_ref.txt): criterion, uniquenesses, the
// chi-square line and the loadings; and its failures.
#include "factor/facml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "factor/factor_fixture_test.h"
#include "numerics/eigsym.h"
#include "numerics/invsym.h"

namespace pellam {
namespace {

const std::map<std::string, testref::Mat>& table() {
  static const auto t = testref::load_table("extraction_ref.txt");
  return t;
}
const testref::Mat& reft(const std::string& key) { return table().at(key); }

// R^-1, packed as FACML takes it.
std::vector<double> packed_inverse(const testref::Mat& R) {
  const int n = R.rows;
  std::vector<double> ri = testref::packed(R), w1(n), w2(n);
  std::vector<int32_t> ip(n);
  double logdet = 0, det = 0;
  int32_t ier = 0;
  INVSYM(n, ri, ip, w1, w2, 1e-10f, -1, "TEST    ", logdet, det, ier);
  return ri;
}

// FACML on R with F factors, every psi starting at psi0, the number of
// cases in the first word of Z, at most maxit iterations, listing to unit.
struct FacmlRun {
  std::vector<double> h;  // the communalities
  int32_t ierr = -1, iter = 0;
};
FacmlRun run_facml(const testref::Mat& R, int F, double psi0, double cases, int32_t maxit,
                   int32_t unit) {
  const int n = R.rows;
  std::vector<double> ri = packed_inverse(R);
  std::vector<double> psi(n, psi0), load(n * F), a((n + 1) * (n + 2) / 2), v1(n), h(n), g(n),
      v2(n), s(n), z(n * n);
  z[0] = cases;
  FacmlRun r;
  FACML(ri, n, F, psi, load, maxit, r.ierr, a, v1, h, g, v2, s, z, r.iter, 1e-4f, unit);
  r.h = h;
  return r;
}

// The criterion at psi: sum over the N-M smallest eigenvalues g of
// diag(psi) R^-1 diag(psi) of ln g + 1/g - 1.
double criterion(const testref::Mat& R, const std::vector<double>& psi, int M) {
  const int n = R.rows;
  std::vector<double> ri = packed_inverse(R), w1(n), w2(n), g(n), z(n * n);
  int32_t ier = 0;
  for (int i = 1, p = 0; i <= n; ++i)
    for (int j = 1; j <= i; ++j, ++p) ri[p] *= psi[i - 1] * psi[j - 1];
  EIGSYM(n, n, n * (n + 1) / 2, ri, g, 0, z, w1, w2, ier);
  double f = 0;
  for (int k = 1; k <= n - M; ++k) f += std::log(g[k - 1]) + 1 / g[k - 1] - 1;
  return f;
}

TEST(Facml, FitsAsFactanal) {
  for (const char* c : {"ability_ml1", "ability_ml2", "harman_ml4"}) {
    SCOPED_TRACE(c);
    testref::fresh_records();
    const std::string m = std::string(c).substr(0, std::string(c).find('_'));
    FACINF.METHOD = 3;
    FACINF.FACTORS = int32_t(reft(std::string(c) + ".F")(1, 1));
    DATDES.NNN = int32_t(reft(m + ".n")(1, 1));
    const testref::Mat& R = reft(m + ".R");
    testref::Extraction x(R);
    const std::string out = x.run();
    ASSERT_EQ(RUNOPT.ERRCODE, 0) << out;
    const int n = x.n, F = FACINF.FACTORS;
    // CE holds the final unique standard deviations.
    const auto& uniq = reft(std::string(c) + ".uniq");
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x.CE[i - 1] * x.CE[i - 1], uniq(i, 1), 1e-5);
    const double f = reft(std::string(c) + ".objective")(1, 1);
    EXPECT_NEAR(criterion(R, x.CE, F), f, 1e-6 * f);
    testref::expect_columns(x.LOAD, reft(std::string(c) + ".load"), n, F, 1e-4, c);
    // The chi-square line uses the criterion at its own psi times n.
    char line[120];
    std::snprintf(line, sizeof line,
                  " GOODNESS-OF-FIT CHI-SQUARE =%10.3f  D.F. =%4d  P-VALUE =%6.3f\n",
                  reft(std::string(c) + ".chisq")(1, 1),
                  int(reft(std::string(c) + ".dof")(1, 1)), reft(std::string(c) + ".p")(1, 1));
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find(" FOR MAXIMUM LIKELIHOOD"), std::string::npos);
    EXPECT_EQ(out.find("FAILED TO CONVERGE"), std::string::npos);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x.COMM[i - 1], 1 - uniq(i, 1), 1e-5);
  }
}

TEST(Facml, TooManyFactorsFail) {
  // Five of six factors: the Newton system cannot be solved (error 2) or a
  // criterion eigenvalue is not positive (error 5); six: the criterion is
  // empty, both solves fail, error 2.
  for (int F : {5, 6}) {
    SCOPED_TRACE(F);
    rt::open_memory(UNIT_LISTING);
    const FacmlRun r = run_facml(reft("ability.R"), F, 0.5, 112, 25, -UNIT_LISTING);
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_TRUE(r.ierr == 2 || r.ierr == 5) << r.ierr;
    if (F == 6) {
      EXPECT_EQ(r.ierr, 2);
    }
    EXPECT_NE(out.find("***  ERROR  ***"), std::string::npos);
    EXPECT_EQ(out.find("ITERATION FOR MAXIMUM LIKELIHOOD"), std::string::npos);
  }
  // Through the driver: the failure line, one error, nothing listed after.
  testref::fresh_records();
  FACINF.METHOD = 3;
  FACINF.FACTORS = 6;
  DATDES.NNN = 112;
  testref::Extraction x(reft("ability.R"));
  const std::string out = x.run();
  EXPECT_NE(out.find("\n *** ERROR   *** MAXIMUM LIKELIHOOD SOLUTION FAILED.\n"),
            std::string::npos);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(out.find("UNROTATED"), std::string::npos);
}

TEST(Facml, IterationLimitIsNotConverged) {
  rt::open_memory(UNIT_LISTING);
  const FacmlRun r = run_facml(reft("harman.R"), 4, 0.9, 145, 1, UNIT_LISTING);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.iter, 1);
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("CANONICAL CORRELATIONS"), std::string::npos);
  for (const double v : r.h) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace pellam
