// polybin_bench.cpp: the tetrachoric path with the weight matrix (POLYBIN
// with every triple and quadruple) for 20 and 40 binary variables over 5000
// cases; counter: seconds per case and quadruple, which should not grow
// with the number of variables.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/option_blocks.h"
#include "factor/polybin.h"

namespace pellam {
namespace {

constexpr int32_t kCases = 5000;

void BM_POLYBIN(benchmark::State& state) {
  const int32_t nu = int32_t(state.range(0));
  reset_option_blocks();
  std::mt19937 gen(99);
  std::normal_distribution<double> z;
  std::vector<int32_t> idata(std::size_t(kCases) * (nu + 1), 1);
  for (int32_t m = 0; m < kCases; ++m) {
    const double f = z(gen);
    for (int32_t v = 0; v < nu; ++v)
      idata[std::size_t(m) + std::size_t(v) * kCases] =
          (0.6 * f + 0.8 * z(gen) > 0.1 * (v % 7 - 3)) ? 1 : 0;
  }
  const int64_t nt = int64_t(nu) * (nu + 1) / 2, g = int64_t(nu) * (nu - 1) / 2;
  const int64_t c3 = int64_t(nu) * (nu - 1) * (nu - 2) / 6;
  const int64_t c4 = c3 * (nu - 3) / 4;
  using sz = std::size_t;
  std::vector<int32_t> resp(static_cast<sz>(nu)), t2(static_cast<sz>(4 * nt)),
      t3(static_cast<sz>(8 * c3)), t4(static_cast<sz>(16 * c4));
  std::vector<double> rcor(static_cast<sz>(nt)), wmat(static_cast<sz>(g * (g + 1) / 2)),
      deriv(static_cast<sz>(nt));
  for (auto _ : state) {
    POLYBIN(0, nu, kCases, idata, resp, t2, t3, t4, rcor, int32_t(nt), int32_t(c3), int32_t(c4),
            wmat, deriv);
    benchmark::DoNotOptimize(wmat.data());
  }
  state.counters["per_case_quad"] = benchmark::Counter(
      double(kCases) * double(c4),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_POLYBIN)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pellam
