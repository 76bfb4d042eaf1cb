// eap_bench.cpp: EAP scoring (eap_scores) of 10^4 response patterns of 40
// two-parameter items on 15 points per trait, for 1, 2 and 3 traits, against
// one evaluation of the marginal likelihood GIRTFCNALL on the same patterns
// and grid (its probability table built beforehand by MAKEFARRAY, timed
// apart). Counters: EAP_ms, F_ms and MAKEF_ms per call, and EAP_over_F, the
// ratio of the two main figures (target: at most 2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "diagnostics/apabili.h"
#include "likelihood/girtfcn.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 40, kPatterns = 10000, kNodes = 15;

struct Problem {
  std::vector<double> X;
  std::vector<int32_t> IY;
  ProbArray fa;
};

void setup(Problem& P, int32_t D) {
  bench::reset_all();
  const int32_t M = 2;
  bench::one_group(kItems, M, D, kPatterns);
  bench::normal_grid(kNodes);
  RUNOPT.THRANGE = 4.0;
  GRPCOM.SDCD[0] = -1;
  NTOTAL = kPatterns;
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::normal_distribution<double> Z(0.0, 1.0);
  P.X.clear();
  for (int32_t j = 1; j <= kItems; ++j) {
    bench::item(j, M, 1);
    bench::put(P.X, j, 3, -1.5 + 3.0 * (j - 1) / (kItems - 1));
    for (int32_t d = 1; d <= D; ++d) bench::put(P.X, j, M + 2 + d, (0.6 + U(rng)) / D);
  }
  PARVAL.NFRCE = int32_t(P.X.size());
  double t[3];
  P.IY = bench::pattern_table(kPatterns, kItems, [&](int32_t, int32_t j) {
    if (j == 0)
      for (int32_t d = 0; d < D; ++d) t[d] = Z(rng);
    const std::size_t c = std::size_t(j) * std::size_t(D + 1);
    double z = -P.X[c];
    for (int32_t d = 0; d < D; ++d) z += P.X[c + 1 + std::size_t(d)] * t[d];
    return U(rng) < 1.0 / (1.0 + std::exp(-z)) ? 1 : 0;
  });
  size_prob_array(P.fa, 0, kItems, 0, M, grid_points(kNodes, D));
}

void BM_EapAgainstLikelihood(benchmark::State& state) {
  const int32_t D = int32_t(state.range(0));
  Problem P;
  setup(P, D);
  std::vector<double> TH(std::size_t(kPatterns) * std::size_t(D + 2)),
      SE(std::size_t(kPatterns) * std::size_t(D + 2));
  double F = 0.0;
  bench::Stopwatch te, tf, tm;
  for (auto _ : state) {
    te.time([&] {
      eap_scores(P.IY, P.X, TH, SE);
      benchmark::DoNotOptimize(TH.data());
    });
    tm.time([&] { MAKEFARRAY(PARVAL.NFRCE, P.X, P.IY, P.fa); });
    tf.time([&] {
      GIRTFCNALL(PARVAL.NFRCE, P.X, F, P.IY, {}, P.fa);
      benchmark::DoNotOptimize(F);
    });
  }
  state.counters["EAP_ms"] = 1e3 * te.mean();
  state.counters["F_ms"] = 1e3 * tf.mean();
  state.counters["MAKEF_ms"] = 1e3 * tm.mean();
  state.counters["EAP_over_F"] = te.seconds / tf.seconds;
}
BENCHMARK(BM_EapAgainstLikelihood)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
