// mcmc_test_support.h: a dichotomous model for the sampler tests (items in
// simple structure, one threshold and one slope code each), responses
// simulated from the normal ogive, and a sampler run on a carved area.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/fmrg.h"
#include "mcmc/gsmul2.h"
#include "model/model_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {

class McmcTest : public ModelTest {
 protected:
  int32_t N = 0, J = 0, q = 1;
  std::vector<int32_t> Y;  // N x (J + 1) by columns

  void SetUp() override {
    ModelTest::SetUp();
    reset_fmrg();
    reset_case_words();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_fmrg();
    reset_case_words();
    ModelTest::TearDown();
  }

  // J dichotomous items; item j on factor FAC[j-1] (1-based); TYPE 1 (1PL:
  // one common slope code) or 2 (2PL: a slope code per item), 4 Rasch
  // (slopes fixed at 1). Sets MCMCST's sizes too.
  void model(int32_t items, int32_t factors, int32_t type, std::vector<int32_t> fac = {}) {
    J = items;
    q = factors;
    if (fac.empty()) fac.assign(std::size_t(J), 1);
    layout(2, q, J);
    RUNOPT.JNPARA = type;
    int32_t common = 0;
    for (int32_t j = 1; j <= J; ++j) {
      item(j, type == 4 ? 14 : 10 + type, 2);
      put(j, 3, 0.0);
      const int32_t s = slot_a(fac[std::size_t(j - 1)]);
      if (type == 4)
        fix(j, s, -1);
      else if (type == 1 && common > 0)
        fix(j, s, common);
      else
        common = put(j, s, 1.0);
    }
    PARVAL.NFRCE = int32_t(X.size());
    GRPCOM.NGRP = 1;
    MCMCST.items = J;
    MCMCST.factors = q;
    MCMCST.parameter_type = type == 4 ? 1 : type;
  }
  // Responses of N cases from the normal ogive with slopes A, thresholds B,
  // abilities with correlation RHO between factors.
  void simulate(int32_t cases, const std::vector<double>& a, const std::vector<double>& b,
                const std::vector<int32_t>& fac, double rho, unsigned seed) {
    N = cases;
    NTOTAL = N;
    MCMCST.cases = N;
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> z;
    Y.assign(std::size_t(N) * std::size_t(J + 1), 0);
    std::vector<double> th(static_cast<std::size_t>(q));
    for (int32_t i = 0; i < N; ++i) {
      const double z0 = z(gen);
      for (int32_t k = 0; k < q; ++k)
        th[std::size_t(k)] = std::sqrt(rho) * z0 + std::sqrt(1.0 - rho) * z(gen);
      for (int32_t j = 0; j < J; ++j) {
        const double eta = a[std::size_t(j)] * th[std::size_t(fac[std::size_t(j)] - 1)] -
                           b[std::size_t(j)] + z(gen);
        Y[std::size_t(j) * std::size_t(N) + std::size_t(i)] = eta > 0 ? 1 : 0;
      }
      Y[std::size_t(J) * std::size_t(N) + std::size_t(i)] = 1;
    }
  }
  // Responses read from a file of one digit string per case.
  void read_responses(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);)
      if (!s.empty()) lines.push_back(s);
    N = int32_t(lines.size());
    NTOTAL = N;
    MCMCST.cases = N;
    Y.assign(std::size_t(N) * std::size_t(J + 1), 1);
    for (int32_t i = 0; i < N; ++i)
      for (int32_t j = 0; j < J; ++j)
        Y[std::size_t(j) * std::size_t(N) + std::size_t(i)] = lines[std::size_t(i)][std::size_t(j)] - '0';
  }

  // The sampler's blocks and area for B burn-in and T iterations.
  struct Chain {
    std::vector<int32_t> nk;
    std::vector<double> reserved, aprior, bprior, adraw, bdraw, rdraw, area;
    SamplerArea s;
  };
  void start(Chain& c, int32_t burn, int32_t length) {
    MCMCST.burn_in = burn;
    MCMCST.chain_length = length;
    const std::size_t K = std::size_t(length - burn);
    c.nk.assign(std::size_t(q), 0);
    c.reserved.assign(std::size_t(q * q), 0.0);
    c.aprior.assign(std::size_t(2 * q), 0.0);
    c.bprior.assign(std::size_t(2 * q), 0.0);
    c.adraw.assign(std::size_t(J) * K, 0.0);
    c.bdraw.assign(std::size_t(J) * K, 0.0);
    c.rdraw.assign(std::size_t(q * q) * K, 0.0);
    c.area.assign(std::size_t(sampler_area_doubles(N, J, q)), 0.0);
    c.s = carve_sampler_area(c.area, N, J, q);
    auto& s = c.s.sub;
    INIT(c.nk, c.reserved, Y, c.aprior, c.bprior, s[1], s[2], s[3], s[4], s[5],
         s[5].subspan(std::size_t(q * q)));
  }
  void sweep(Chain& c) {
    auto& s = c.s.sub;
    GSMUL2(Y, {}, c.nk, c.aprior, c.bprior, c.adraw, c.bdraw, c.rdraw, s[1], s[2], s[3], s[4],
           s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17],
           s[18], s[19], s[20], s[21], s[22], s[23], s[24], s[25], s[26], s[27], s[28], s[29],
           s[30]);
  }
  void run(Chain& c, int32_t burn, int32_t length) {
    start(c, burn, length);
    sweep(c);
  }
};

}  // namespace pellam::test
