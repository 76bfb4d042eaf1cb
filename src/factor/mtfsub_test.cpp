// Tests of minimum-trace factor analysis: MTFSUB against the semidefinite
// programme "maximise sum(psi) subject to S - diag(psi) psd" solved by CSDP
// (generator tests/gen/factor_mtfa.R, table tests/data/factor/mtfa_ref.txt),
// its completion codes, the start GETPSI, the line-search steps NEWALF and
// QUADFIT, MLPSVC and MTFLOAD.
#include "factor/mtfsub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/option_blocks.h"
#include "factor/reftable_test.h"
#include "numerics/eigsym.h"

// Every allocation of this test program is counted. The replaced operators
// pair malloc with free, which GCC cannot see through once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocations{0};
}  // namespace
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace pellam {
namespace {

std::vector<double> packed(const testref::Mat& a) {
  std::vector<double> p;
  for (int i = 1; i <= a.rows; ++i)
    for (int j = 1; j <= i; ++j) p.push_back(a(i, j));
  return p;
}

double smallest_eigenvalue(std::vector<double> p, const std::vector<double>& psi) {
  const int n = static_cast<int>(psi.size());
  for (int i = 1; i <= n; ++i) p[i * (i + 1) / 2 - 1] -= psi[i - 1];
  std::vector<double> w(n), fv1(n), fv2(n);
  int32_t ierr = 0;
  EIGSYM(n, n, static_cast<int32_t>(p.size()), p, w, 0, {}, fv1, fv2, ierr);
  EXPECT_EQ(ierr, 0);
  return w[n - 1];
}

struct Result {
  std::vector<double> psi, start;
  int code = -1;
  MtfWork work;
};

Result run(const std::vector<double>& s, int n) {
  Result r;
  r.psi.assign(n, -99.0);
  std::vector<int32_t> info(4, -5);
  MTFSUB(n, n * (n + 1) / 2, s, r.work, r.psi, info);
  r.code = info[3];
  EXPECT_EQ(info[0], -5);  // only the fourth entry is written
  std::vector<double> sc(s.size()), p1(n), p2(n);
  std::vector<int32_t> kd(n);
  GETPSI(s, sc, n, n * (n + 1) / 2, kd, p1, p2);
  r.start = p1;
  return r;
}

class MtfsubTest : public ::testing::Test {
 protected:
  void SetUp() override { TECOPT = Tecopt{}; }
  void TearDown() override { TECOPT = Tecopt{}; }
};

TEST_F(MtfsubTest, AgreesWithSemidefiniteProgramme) {
  const auto t = testref::load_table("mtfa_ref.txt");
  int checked = 0;
  for (const auto& name : testref::case_names(t)) {
    if (name.rfind("mtf_", 0) != 0) continue;
    SCOPED_TRACE(name);
    const auto& S = t.at(name + ".S");
    const int n = S.rows;
    const auto s = packed(S);
    Result r = run(s, n);
    ASSERT_EQ(r.code, 0);
    double trace = 0, sum = 0;
    for (int i = 1; i <= n; ++i) trace += S(i, i);
    for (double p : r.psi) sum += p;
    EXPECT_NEAR(sum, t.at(name + ".sumpsi").v[0], 0.001 * trace);
    EXPECT_NEAR(smallest_eigenvalue(s, r.psi), 0.0, 1e-3);
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

// Equicorrelation 0.4 among 5 variables: psi = 0.6 each, the reduced matrix
// of rank 1 with four zero eigenvalues (equalities in the programmes).
TEST_F(MtfsubTest, EquicorrelationHasClosedForm) {
  const int n = 5;
  std::vector<double> s;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) s.push_back(i == j ? 1.0 : 0.4);
  Result r = run(s, n);
  ASSERT_EQ(r.code, 0);
  double sum = 0;
  for (double p : r.psi) sum += p;
  EXPECT_NEAR(sum, 3.0, 0.005);
  EXPECT_NEAR(smallest_eigenvalue(s, r.psi), 0.0, 1e-3);
}

TEST_F(MtfsubTest, CompletionCodesKeepTheStart) {
  {  // not positive definite with sum(psi) < -0.01 1'S1: the fit index never
     // enters [-0.01, 1.01]; the iteration settles, restarts, and the
     // update without curvature in the second iteration after the restart
     // ends the call
    const auto t = testref::load_table("mtfa_ref.txt");
    const auto& S = t.at("mtfx_notpd5.S");
    Result r = run(packed(S), S.rows);
    EXPECT_EQ(r.code, 3);
    EXPECT_GE(r.work.restarts, 1);
    EXPECT_EQ(r.psi, r.start);
  }
  {  // the same matrix times 1e16: the steps stay large enough for the
     // updates, and the 500 iterations run out over several restarts
    const auto t = testref::load_table("mtfa_ref.txt");
    auto s = packed(t.at("mtfx_notpd5.S"));
    for (double& x : s) x *= 1e16;
    Result r = run(s, 5);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.work.iterations, 500);
    EXPECT_GE(r.work.restarts, 3);
    EXPECT_EQ(r.psi, r.start);
  }
  {  // near-diagonal: the start is already the solution and the first
     // search finds no lower merit; the update in the second iteration has
     // no curvature and ends the call
    Result r = run({1.0, -6.6177427987118564e-06, 1.0}, 2);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.work.iterations, 2);
    EXPECT_EQ(r.psi, r.start);
  }
  {  // malformed calls end with code 3
    std::vector<double> s{1.0, 0.5, 1.0}, psi(2, 7.0);
    std::vector<int32_t> info(4, 0);
    MtfWork w;
    MTFSUB(0, 0, s, w, psi, info);
    EXPECT_EQ(info[3], 3);
    MTFSUB(2, 2, s, w, psi, info);
    EXPECT_EQ(info[3], 3);
    EXPECT_EQ(psi, (std::vector<double>{7.0, 7.0}));
  }
  {  // an entry that is not finite ends the call at once, never hangs
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      Result r = run({1.0, 0.5, 1.0, 0.3, bad, 1.0}, 3);
      EXPECT_EQ(r.code, 3);
      EXPECT_EQ(r.work.iterations, 0);
    }
  }
}

// A diagonal S is its own solution: the start psi = S(i,i) has merit 0,
// which no step can lower; the call still converges. With one variable the
// programme's need (2n + k(k+5)/2 + 2q + 1 = 8 words) exceeds the
// n^2 + 5n + 1 = 7 words of a fixed segment.
TEST_F(MtfsubTest, DiagonalMatrixAndOneVariable) {
  Result r = run({2.5}, 1);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.psi, (std::vector<double>{2.5}));
  EXPECT_EQ(r.work.qpwork.size(), 8u);
  // the caller's layout for two variables, its 27 segments summed by hand
  EXPECT_EQ(mtfsub_words(2), 101);
  r = run({1.0, 0.0, 2.0, 0.0, 0.0, 0.5}, 3);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.psi, (std::vector<double>{1.0, 2.0, 0.5}));
}

// CONVCR of TECOPT loosens the step criterion (never below 0.001).
TEST_F(MtfsubTest, ReadsConvergenceCriterion) {
  const auto t = testref::load_table("mtfa_ref.txt");
  const auto s = packed(t.at("mtf_cov12.S"));
  const Result strict = run(s, 12);
  TECOPT.CONVCR = 0.0001f;
  const Result same = run(s, 12);
  TECOPT.CONVCR = 0.2f;
  const Result loose = run(s, 12);
  EXPECT_EQ(strict.code, 0);
  EXPECT_EQ(same.psi, strict.psi);
  EXPECT_EQ(loose.code, 0);
  EXPECT_LT(loose.work.iterations, strict.work.iterations);
}

// Once its work space is sized, a call allocates nothing.
TEST_F(MtfsubTest, AllocatesNothingOnceSized) {
  const auto t = testref::load_table("mtfa_ref.txt");
  const auto s = packed(t.at("mtf_cov12.S"));
  MtfWork w(12);
  std::vector<double> psi(12);
  std::vector<int32_t> info(4);
  const long before = g_allocations.load();
  MTFSUB(12, 78, s, w, psi, info);
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_EQ(info[3], 0);
  EXPECT_GT(w.iterations, 3);
}

TEST(GETPSI, StartFromLargestCorrelation) {
  // standard deviations 2, 1, 0.5; correlations 0.5, 0.8, -0.95
  const std::vector<double> s{4.0, 1.0, 1.0, 0.8, -0.475, 0.25};
  std::vector<double> sc(6), psi(3), psi2(3);
  std::vector<int32_t> kd(3);
  GETPSI(s, sc, 3, 6, kd, psi, psi2);
  EXPECT_EQ(psi[0], (1.0 - 0.8) * 4.0);
  EXPECT_EQ(psi[1], 0.1 * 1.0);
  EXPECT_EQ(psi[2], 0.1 * 0.25);
  EXPECT_EQ(psi2, psi);
  EXPECT_EQ(s[0], 4.0);  // S is only read
}

TEST(NEWALF, StepsAndEnds) {
  struct Case {
    const char* what;
    int k;
    float alf2, alf3;
    double fv2, fv3;
    bool have2, have3;
    int want_k;
    float want_alpha, want_alf2, want_alf3;
    bool want_have2, want_have3;
  };
  // slot 1 always: ALF 0, FV 1, HAVE true
  const Case cases[] = {
      {"first call", 0, 0.3f, 0.2f, 5, 5, true, true, 1, 1.0f, 1.0f, 0.2f, false, false},
      {"nothing to fit: half step, trial kept", 1, 1.0f, 0, 1.5, 0, true, false, 2, 0.5f, 0.5f,
       1.0f, false, true},
      {"parabola 1 - a + 2a^2", 2, 0.5f, 1.0f, 1.0, 2.0, true, true, 3, 0.25f, 0.25f, 0.5f, false,
       true},
      {"concave: half step, the earlier trial stays best", 2, 0.5f, 1.0f, 1.2, 1.1, true, true, 3,
       0.25f, 0.25f, 1.0f, false, true},
      {"minimiser at or below 0: half step", 2, 0.5f, 1.0f, 1.5, 3.0, true, true, 3, 0.25f, 0.25f,
       0.5f, false, true},
      {"half step floored at the tolerance", 3, 0.0015f, 1.0f, 0, 2.0, false, true, 4, 0.001f,
       0.001f, 1.0f, false, true},
      {"at the tolerance, nothing recorded", 5, 0.001f, 0, 0, 0, false, false, -1, 0.7f, 0.001f, 0,
       false, false},
      {"12th call", 11, 0.01f, 0, 0, 0, false, false, -1, 0.7f, 0.01f, 0, false, false},
      {"after 7 with a recorded trial", 7, 0.1f, 0, 1.2, 0, true, false, -2, 0.7f, 0.1f, 0, true,
       false},
      {"after 7, trial no worse than the best", 7, 0.1f, 0.2f, 1.2005, 1.2, true, true, -2, 0.7f,
       0.1f, 0.2f, true, true},
      {"after 7, earlier trial better: back to it", 7, 0.1f, 0.2f, 1.3, 1.2, true, true, -3, 0.2f,
       0.1f, 0.2f, true, true},
      {"after 7, only the earlier trial", 7, 0.1f, 0.2f, 0, 1.2, false, true, -3, 0.2f, 0.1f, 0.2f,
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float alf[3] = {0.0f, c.alf2, c.alf3};
    double fv[3] = {1.0, c.fv2, c.fv3};
    bool have[3] = {true, c.have2, c.have3};
    int32_t k = c.k;
    float alpha = 0.7f;
    NEWALF(0.001f, k, alf, fv, have, alpha);
    EXPECT_EQ(k, c.want_k);
    EXPECT_FLOAT_EQ(alpha, c.want_alpha);
    EXPECT_FLOAT_EQ(alf[1], c.want_alf2);
    EXPECT_FLOAT_EQ(alf[2], c.want_alf3);
    EXPECT_EQ(have[1], c.want_have2);
    EXPECT_EQ(have[2], c.want_have3);
  }
  // A search that records nothing gets 11 trial steps: 1, 1/2, ..., 0.001.
  float alf[3] = {0, 0, 0};
  double fv[3] = {1, 0, 0};
  bool have[3] = {true, false, false};
  int32_t k = 0, trials = 0;
  float alpha = 0;
  for (;;) {
    NEWALF(0.001f, k, alf, fv, have, alpha);
    if (k < 1) break;
    ++trials;
  }
  EXPECT_EQ(trials, 11);
  EXPECT_EQ(k, -1);
  EXPECT_FLOAT_EQ(alpha, 0.001f);
}

TEST(MLPSVC, PackedProductAndLoadings) {
  // S = l l' + diag(psi): R = l l', R1 / sqrt(1'R1) = l
  const double l[3] = {0.8, 0.6, 0.4}, psi[3] = {0.36, 0.64, 0.81};
  std::vector<double> s, r(6), one(3), a(3), y(3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) s.push_back(l[i] * l[j] + (i == j ? psi[i] : 0.0));
  MLPSVC(3, s, std::vector<double>{1, -1, 2}, y);
  for (int i = 0; i < 3; ++i) {
    double want = 0;
    const double x[3] = {1, -1, 2};
    for (int j = 0; j < 3; ++j) want += (l[i] * l[j] + (i == j ? psi[i] : 0.0)) * x[j];
    EXPECT_NEAR(y[i], want, 1e-15);
  }
  MTFLOAD(3, 6, s, psi, 1.0, r, one, a);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], l[i], 1e-15);
  const double root[3] = {0.6, 0.8, 0.9};  // psi = root^2
  MTFLOAD(3, 6, s, root, 2.0, r, one, a);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], l[i], 1e-15);
  // 1'R1 <= 0: zero loadings, no division
  const double big[3] = {2, 2, 2};
  MTFLOAD(3, 6, s, big, 1.0, r, one, a);
  EXPECT_EQ(a, (std::vector<double>{0, 0, 0}));
}

}  // namespace
}  // namespace pellam
