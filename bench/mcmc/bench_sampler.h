// bench_sampler.h: the set-up the benchmarks of the samplers share: the
// records of a chain and the reference work of the latent-response step.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "core/option_blocks.h"
#include "data/fmrg.h"
#include "numerics/dcdflib.h"

namespace pellam::bench {

// A chain of LENGTH iterations, BURN of them burn-in, on N cases and J
// items with F factors of parameter type TYPE, its draws seeded with SEED.
inline void chain(int32_t N, int32_t J, int32_t F, int32_t TYPE, int32_t BURN, int32_t LENGTH,
                  int32_t SEED) {
  MCMCST.cases = N, MCMCST.items = J, MCMCST.factors = F, MCMCST.parameter_type = TYPE;
  MCMCST.burn_in = BURN, MCMCST.chain_length = LENGTH;
  RUNOPT.MCSEED = SEED;
}

// The reference work of CELLS latent-response draws in each iteration: for
// each cell a normal probability (CUMNOR), a uniform (RANDU, the generator
// seeded with SEED once) and a normal quantile (STVALN).
inline void cell_draws(benchmark::State& state, double SEED, int64_t CELLS) {
  FMRGI(0, SEED);
  double u = 0, acc = 0;
  std::span<double> u1(&u, 1);
  for (auto _ : state) {
    for (int64_t c = 0; c < CELLS; ++c) {
      double P, Qv;
      CUMNOR(0.001 * double(c % 2000) - 1.0, P, Qv);
      RANDU(1, u1);
      acc += STVALN(Qv * u + 1e-300);
    }
  }
  benchmark::DoNotOptimize(acc);
}

}  // namespace pellam::bench
