// The frequency analysis's run function over one variable: a column of
// distinct values (as many categories as cases) and a long column of five
// values. The data files are written once into the current folder; the run's
// listing and XML go to the files of one open session, without the console
// echo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "analyses.h"
#include "output.h"
#include "session.h"
#include "bench_session.h"

namespace {

using namespace tabulon;

void writeColumn(const std::string& path, std::vector<double> values) {
  statlibtest::DataFile f;
  f.columns.push_back(statlibtest::Variable{"x", std::move(values)});
  statlibtest::writeFile(path, statlibtest::build(f));
}

void runOn(benchmark::State& state, const std::string& path) {
  AnalysisSession session;
  if (!bench::open_bench_session(state, path, session)) return;
  std::vector<int32_t> vars = {1};
  for (auto _ : state) benchmark::DoNotOptimize(runFrequency(1, vars, 0, session));
  state.SetItemsProcessed(state.iterations() * session.header.numberOfCases);
  closeSession(session);
}

// Every value distinct, in random order.
void BM_runFrequencyDistinct(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<double> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) values[std::size_t(i)] = i * 0.5;
  std::shuffle(values.begin(), values.end(), std::mt19937(7));
  const std::string path = "bench_distinct_" + std::to_string(n) + ".kdf";
  writeColumn(path, values);
  runOn(state, path);
}
BENCHMARK(BM_runFrequencyDistinct)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

// Five values over many cases.
void BM_runFrequencyFiveValues(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<double> values(static_cast<std::size_t>(n));
  std::mt19937 random(11);
  for (auto& v : values) v = double(random() % 5) + 1;
  const std::string path = "bench_five_" + std::to_string(n) + ".kdf";
  writeColumn(path, values);
  runOn(state, path);
}
BENCHMARK(BM_runFrequencyFiveValues)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
