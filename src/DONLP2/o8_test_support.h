// o8_test_support.h: a solver state for the tests of the DONLP2 routines.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "DONLP2/o8.h"
#include "input/option_blocks.h"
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
