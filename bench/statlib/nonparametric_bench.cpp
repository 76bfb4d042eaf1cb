// The nonparametric analysis end to end: Kruskal-Wallis on 10 variables over
// 15 groups, from the data file to the listing, at growing case counts. Each
// variable is ranked once; the cost should grow as n log n.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "operations.h"

namespace {

using namespace tabulon;

void BM_KruskalWallis(benchmark::State& state) {
  const int cases = int(state.range(0));
  statlibtest::DataFile f;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(0.0, 100.0);
  for (int v = 0; v < 10; ++v) {
    char name[8];
    std::snprintf(name, sizeof name, "x%d", v);
    f.columns.push_back(statlibtest::Variable{name, {}});
    auto& values = f.columns.back().values;
    values.reserve(std::size_t(cases));
    // half the variables with many ties
    for (int i = 0; i < cases; ++i)
      values.push_back(v % 2 ? uniform(random) : double(int(uniform(random))));
  }
  f.columns.push_back(statlibtest::Variable{"g", {}});
  for (int i = 0; i < cases; ++i) f.columns.back().values.push_back(i % 15);
  const std::string name = "bench_nonparametric_" + std::to_string(cases) + ".kdf";
  statlibtest::writeFile(name, statlibtest::build(f));
  f = {};
  std::vector<int32_t> vars = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (auto _ : state) {
    const int status = nonparametricOperation(name.c_str(), "bench", {}, 10, vars, 11, "pair", 1);
    if (status != 0) state.SkipWithError("the analysis failed");
  }
  state.SetComplexityN(cases);
  for (const char* ext : {".kdf", "_bench.out", "_bench.log", "_bench.xml"})
    std::remove(("bench_nonparametric_" + std::to_string(cases) + ext).c_str());
}
BENCHMARK(BM_KruskalWallis)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
