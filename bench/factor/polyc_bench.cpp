// polyc_bench.cpp: the partition estimation of the polychoric correlations
// (POLYC) of 20 and 60 five-category variables over 3000 cases drawn from a
// one-factor model; counters: seconds per pair (which should not grow with
// the number of variables) and heap allocations per pair (none: the pair
// arrays come from the caller).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/polyc.h"
#include "runtime/rt.h"

namespace {
std::atomic<long> g_allocs{0};
}  // namespace

// Counting replacements of the global allocation functions (the pair
// arrays must not use them).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++g_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace pellam {
namespace {

constexpr int32_t kCases = 3000, kCats = 5, kHist = 501;

void BM_POLYC(benchmark::State& state) {
  const int32_t nv = int32_t(state.range(0));
  reset_option_blocks();
  rt::open_memory(UNIT_LISTING);
  std::mt19937 gen(4711);
  std::normal_distribution<double> z;
  std::vector<int32_t> idata(std::size_t(kCases) * (nv + 1), 1);
  const double cuts[] = {-1.2, -0.4, 0.3, 1.1};
  for (int32_t m = 0; m < kCases; ++m) {
    const double f = z(gen);
    for (int32_t v = 0; v < nv; ++v) {
      const double load = 0.4 + 0.4 * (v % 5) / 4.0;
      const double x = load * f + std::sqrt(1 - load * load) * z(gen);
      int32_t c = 1;
      for (double t : cuts) c += x > t;
      idata[std::size_t(m) + std::size_t(v) * kCases] = c;
    }
  }
  const std::vector<int32_t> ncat(std::size_t(nv), kCats);
  std::vector<int32_t> itemno(static_cast<std::size_t>(nv));
  for (int32_t v = 0; v < nv; ++v) itemno[std::size_t(v)] = v + 1;
  const std::string labels(std::size_t(32 * nv), 'V');
  PolycStore store(kCats, kHist);
  std::vector<double> thravg(std::size_t(nv) * (kCats + 1)), rpoly(std::size_t(nv) * (nv + 1) / 2);
  const double pairs = nv * (nv - 1) / 2.0;
  long allocs = 0;
  for (auto _ : state) {
    const long before = g_allocs.load();
    POLYC(kCases, nv, ncat, kCats, kHist, store.w, thravg, rpoly, idata, kCases, 0.0005, 500, 10,
          labels, itemno);
    allocs += g_allocs.load() - before;
    benchmark::DoNotOptimize(rpoly.data());
  }
  state.counters["per_pair"] = benchmark::Counter(
      pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_pair"] = double(allocs) / (pairs * double(state.iterations()));
  if (std::getenv("POLYC_LISTING")) std::fputs(rt::contents(UNIT_LISTING).c_str(), stderr);
  rt::close(UNIT_LISTING);
}
BENCHMARK(BM_POLYC)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace pellam
