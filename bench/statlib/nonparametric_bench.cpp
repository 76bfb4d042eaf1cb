// The nonparametric analysis end to end, from the data file to the listing
// and XML results, at growing case counts: Kruskal-Wallis on 10 variables
// over 15 groups (each variable ranked once), and all seven tests on 20
// variables (every test of pairs by sorting, so each pair costs m log m).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "operations.h"

namespace {

using namespace tabulon;

// A data file of numeric variables (odd ones continuous, even ones with many
// ties) and a grouping variable last; returns its name.
std::string writeBenchFile(int variables, int cases, int groups) {
  statlibtest::DataFile f;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(0.0, 100.0);
  for (int v = 0; v < variables; ++v) {
    char name[8];
    std::snprintf(name, sizeof name, "x%d", v);
    f.columns.push_back(statlibtest::Variable{name, {}});
    auto& values = f.columns.back().values;
    values.reserve(std::size_t(cases));
    for (int i = 0; i < cases; ++i)
      values.push_back(v % 2 ? uniform(random) : double(int(uniform(random))));
  }
  f.columns.push_back(statlibtest::Variable{"g", {}});
  for (int i = 0; i < cases; ++i) f.columns.back().values.push_back(i % groups);
  char name[64];
  std::snprintf(name, sizeof name, "bench_nonparametric_%d_%d.kdf", variables, cases);
  statlibtest::writeFile(name, statlibtest::build(f));
  return name;
}

void removeBenchFiles(const std::string& name) {
  const std::string stem = name.substr(0, name.size() - 4);
  for (const char* ext : {"_bench.out", "_bench.log", "_bench.xml"})
    std::remove((stem + ext).c_str());
  std::remove(name.c_str());
}

void runBench(benchmark::State& state, int variables, int groups, int tests) {
  const int cases = int(state.range(0));
  const std::string name = writeBenchFile(variables, cases, groups);
  std::vector<int32_t> vars;
  for (int v = 1; v <= variables; ++v) vars.push_back(v);
  for (auto _ : state) {
    const int status = nonparametricOperation(name.c_str(), "bench", {}, variables, vars,
                                              variables + 1, "pair", tests);
    if (status != 0) state.SkipWithError("the analysis failed");
  }
  state.SetComplexityN(cases);
  removeBenchFiles(name);
}

void BM_KruskalWallis(benchmark::State& state) { runBench(state, 10, 15, 1); }
BENCHMARK(BM_KruskalWallis)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void BM_AllSevenTests(benchmark::State& state) { runBench(state, 20, 5, 127); }
BENCHMARK(BM_AllSevenTests)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
