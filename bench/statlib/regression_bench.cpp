// Multiple regression on raw data: standard and forward stepwise with 20
// predictors over N cases, the whole operation (session, fit, listing and
// XML). The time should grow linearly in N, and each column is read once
// per analysis whatever the number of steps.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "operations.h"

namespace {

constexpr int kPredictors = 20;

std::string dataFile(int N) {
  const std::string name = "regbench_" + std::to_string(N) + ".kdf";
  std::mt19937 gen(17);
  std::normal_distribution<double> z;
  statlibtest::DataFile f;
  std::vector<double> y(std::size_t(N), 0.0);
  for (int p = 0; p < kPredictors; ++p) {
    statlibtest::Variable x;
    x.name = "x";
    x.name += std::to_string(p + 1);
    for (int t = 0; t < N; ++t) {
      x.values.push_back(z(gen));
      y[std::size_t(t)] += (p % 3 == 0 ? 0.5 : 0.01) * x.values.back();
    }
    f.columns.push_back(x);
  }
  for (double& v : y) v += z(gen);
  f.columns.insert(f.columns.begin(), statlibtest::Variable{"y", y});
  statlibtest::writeFile(name, statlibtest::build(f));
  return name;
}

void run(benchmark::State& state, bool stepwise) {
  const int N = int(state.range(0));
  const std::string name = dataFile(N);
  std::vector<int32_t> predictors;
  for (int p = 2; p <= kPredictors + 1; ++p) predictors.push_back(p);
  // The library's console lines go to /dev/null while the loop runs.
  std::fflush(stdout);
  const int console = dup(1);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  for (auto _ : state) {
    tabulon::RegressionOutput output;
    if (stepwise)
      tabulon::regressionStepOperation(name.c_str(), "bench", {}, 1, kPredictors, predictors, true,
                                       -1, output);
    else
      tabulon::regressionOperation(name.c_str(), "bench", {}, 1, kPredictors, predictors, 1,
                                   output);
    benchmark::DoNotOptimize(output.count);
  }
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  std::fclose(null);
  std::remove(name.c_str());
}

void BM_StandardRegression(benchmark::State& state) { run(state, false); }
void BM_ForwardStepwiseRegression(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_StandardRegression)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardStepwiseRegression)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
