// o8_test_support.h: a solver state for the tests of the DONLP2 routines.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "DONLP2/o8.h"
#include "core/option_blocks.h"
#include "runtime/rt.h"

namespace pellam {

// Fresh records, protocol and message units in memory, identity
// permutations and an identity quasi-Newton factor.
class O8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_donlp2_records();
    rt::open_memory(10);
    rt::open_memory(20);
  }
  void TearDown() override {
    rt::close(10);
    rt::close(20);
    reset_donlp2_records();
  }
  static void problem(int32_t n, int32_t nh, int32_t ng) {
    O8.N = n;
    O8.NH = nh;
    O8.NG = ng;
    O8.NRESTR = nh + ng;
    o8_size_tables();
    for (int32_t i = 1; i <= n; ++i) {
      O8.PERM[i] = i;
      O8.PERMNEW[i] = i;
      O8.QNMAT(i, i) = 1.0;
    }
  }
  // A random upper triangle with a diagonal of 1..2 in size and signs mixed.
  static void random_upper(O8Mat& R, int32_t n, std::mt19937& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = 1; i <= j; ++i)
        R(i, j) = i == j ? (u(gen) < 0 ? -1.0 : 1.0) * (1.0 + std::fabs(u(gen))) : 0.3 * u(gen);
  }
  static std::string prot() { return rt::contents(10); }
  static std::string msg() { return rt::contents(20); }
};

inline O8Mat square(int32_t n) {
  O8Mat m;
  m.shape(n, n);
  return m;
}

}  // namespace pellam

#include "DONLP2/problem.h"

namespace pellam {

// A smooth problem of three variables with one equality and one inequality:
//   f = exp(x1/2) + x1 x2^2 + sin(x3)
//   h1 = x1 + 2 x2 - x3^2
//   g1 = 1 - x1^2 - x2 x3
// The hooks count in the solver's counters, keep their own call counts and
// remember the first coordinate of every point of a value evaluation.
struct SmoothProblem : O8Problem {
  int calls_f = 0, calls_h = 0, calls_g = 0, calls_grad = 0;
  std::vector<double> x1_seen, f_seen;
  bool fail_f = false;

  static double f(Vec1 x) { return std::exp(0.5 * x(1)) + x(1) * x(2) * x(2) + std::sin(x(3)); }
  static double h(Vec1 x) { return x(1) + 2.0 * x(2) - x(3) * x(3); }
  static double g(Vec1 x) { return 1.0 - x(1) * x(1) - x(2) * x(3); }
  static void gradf(Vec1 x, Vec1 d) {
    d(1) = 0.5 * std::exp(0.5 * x(1)) + x(2) * x(2);
    d(2) = 2.0 * x(1) * x(2);
    d(3) = std::cos(x(3));
  }
  static void gradh(Vec1 x, Vec1 d) { d(1) = 1.0, d(2) = 2.0, d(3) = -2.0 * x(3); }
  static void gradg(Vec1 x, Vec1 d) { d(1) = -2.0 * x(1), d(2) = -x(3), d(3) = -x(2); }

  void EF(Vec1 X, double& FX) override {
    ++calls_f;
    O8.NFEVAL += 1;
    FX = f(X);
    x1_seen.push_back(X(1));
    f_seen.push_back(FX);
    if (fail_f) O8.FERR = true;
  }
  void EGRADF(Vec1 X, Vec1 G) override {
    ++calls_grad;
    O8.NGFEVAL += 1;
    gradf(X, G);
  }
  void EH(int32_t I, Vec1 X, double& H) override {
    ++calls_h;
    O8.NCEVAL[I] += 1;
    H = h(X);
  }
  void EGRADH(int32_t I, Vec1 X, Vec1 G) override {
    ++calls_grad;
    O8.NCGEVAL[I] += 1;
    gradh(X, G);
  }
  void EG(int32_t I, Vec1 X, double& G) override {
    ++calls_g;
    O8.NCEVAL[O8.NH + I] += 1;
    G = g(X);
  }
  void EGRADG(int32_t I, Vec1 X, Vec1 G) override {
    ++calls_grad;
    O8.NCGEVAL[O8.NH + I] += 1;
    gradg(X, G);
  }
};

}  // namespace pellam
