// One DSMCEM iteration for 20 binary items, two factors and 1000 distinct
// patterns at 100, 500 and 1000 draws: the time should grow linearly with
// the draws.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "MCEM/dsmcem.h"
#include "core/units.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

// Builds a fixed synthetic two-factor problem once, then times repeated DSMCEM calls on it, with
// the draw count as the benchmark argument. The tables are stored by columns, so the entry of item
// j in column k stands at k * n + j. The start values go in through separate arrays from those
// that take the results, and the listing unit stays open in memory across all iterations.
void BM_DsmcemIteration(benchmark::State& state) {
  const int32_t n = 20, q = 2, npat = 1000, maxcat = 2;
  const int32_t draws = int32_t(state.range(0));
  std::vector<int32_t> iy(std::size_t(npat) * (n + 1));
  for (int32_t p = 0; p < npat; ++p) {
    // One bit of a mixed integer serves as the response, so the data need no generator: p = 1, j =
    // 1 gives 112648 >> 1 = 56324, which is even, hence 0.
    for (int32_t j = 0; j < n; ++j) iy[std::size_t(j) * npat + p] = ((p * 7919 + j * 104729) >> (j % 5)) & 1;
    iy[std::size_t(n) * npat + p] = 1 + p % 3;
  }
  std::vector<double> cump(n * maxcat, 1.0), tau0(n, 0.0), catv(n * maxcat), ncat(n, 2.0);
  std::vector<double> lam0(n * q, 0.0), lidx(n * (q + 1), 0.0), psi0(n, 1.0), r0 = {1, 0.3, 0.3, 1};
  for (int32_t j = 0; j < n; ++j) {
    cump[j] = 0.3 + 0.02 * j;
    catv[j] = 0;
    catv[n + j] = 1;
    lam0[j] = 0.5;
    lam0[n + j] = 0.5;
    lidx[j] = 2;
    lidx[n + j] = 1;
    lidx[2 * n + j] = 2;
  }
  std::vector<double> tau(n), lam(n * q), psi(n), r(q * q);
  rt::open_memory(UNIT_LISTING);
  int32_t iter = 0;
  for (auto _ : state) {
    DSMCEM(2000, npat, n, q, maxcat, iy, cump, tau0, catv, ncat, lam0, lidx, psi0, r0, draws, 0,
           draws, 1, 1, 1, McemStopRule{}, tau, lam, psi, r, 1, iter);
    benchmark::DoNotOptimize(lam.data());
  }
  rt::close(UNIT_LISTING);
}
BENCHMARK(BM_DsmcemIteration)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
