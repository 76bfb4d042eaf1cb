// EM estimates under missing data: u = 50000 cases of p = 20 normal
// variables with 10% of the cells missing completely at random. Measured
// apart: the ordering of the missingness patterns, and one iteration (its
// time should follow the missing cells and the pattern changes, not u p^2,
// since the pattern sums are reused and complete rows are not touched).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "missing_em.h"
#include "session.h"

namespace {

constexpr int kCases = 50000, kVariables = 20;

std::string dataFile() {
  const std::string name = "embench.kdf";
  std::mt19937 gen(29);
  std::normal_distribution<double> z;
  std::uniform_real_distribution<double> uniform;
  statlibtest::DataFile f;
  std::vector<double> common(kCases);
  for (double& c : common) c = z(gen);
  for (int v = 0; v < kVariables; ++v) {
    statlibtest::Variable x;
    x.name = "x";
    x.name += std::to_string(v + 1);
    for (int t = 0; t < kCases; ++t)
      x.values.push_back(uniform(gen) < 0.1 ? 1e35 : 0.6 * common[std::size_t(t)] + z(gen));
    f.columns.push_back(x);
  }
  statlibtest::writeFile(name, statlibtest::build(f));
  return name;
}

// Reads the data and orders the patterns; the session's console lines go
// to /dev/null.
void prepare(tabulon::AnalysisSession& session, const std::string& name) {
  std::fflush(stdout);
  const int console = dup(1);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  tabulon::openSession(name.c_str(), "bench", session);
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  std::fclose(null);
  tabulon::emState = tabulon::EmState{};
  for (int v = 1; v <= kVariables; ++v) tabulon::emState.variables.push_back(v);
  tabulon::emState.variableCount = kVariables;
  tabulon::readEmData(session);
}

void BM_OrderPatterns(benchmark::State& state) {
  const std::string name = dataFile();
  tabulon::AnalysisSession session;
  prepare(session, name);
  for (auto _ : state) tabulon::orderMissingPatterns();
  state.counters["patterns"] = tabulon::emState.patternCount;
  tabulon::closeSession(session);
}
BENCHMARK(BM_OrderPatterns)->Unit(benchmark::kMillisecond);

void BM_Iteration(benchmark::State& state) {
  const std::string name = dataFile();
  tabulon::AnalysisSession session;
  prepare(session, name);
  tabulon::orderMissingPatterns();
  tabulon::permuteCaseRows();
  tabulon::computePairwiseStatistics();
  tabulon::computeStartingValues();
  tabulon::emIteration(0);
  const tabulon::EmState start = tabulon::emState;
  int iteration = 1;
  for (auto _ : state) {
    state.PauseTiming();
    tabulon::emState = start;
    state.ResumeTiming();
    benchmark::DoNotOptimize(tabulon::emIteration(iteration));
  }
  state.counters["patterns"] = start.patternCount;
  tabulon::closeSession(session);
}
BENCHMARK(BM_Iteration)->Unit(benchmark::kMillisecond);

}  // namespace
