// General linear model: the time of one fit iteration (case inverses,
// generalized least squares and the scoring step) after the set-up, for
// factors of 3, 4 and 5 codes with two covariates at N = 25000 and 50000,
// and for ten two-code factors at N = 10000 (q = 1015). The time per
// iteration should be linear in N: the cell columns enter once per cell.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "glm_fit.h"
#include "output.h"

namespace {

// Builds y from the other columns as they are drawn: 0.3 per factor code, 0.5 per covariate unit,
// then unit normal noise. The fixed seed makes repeated calls with the same arguments write the
// same data.
std::string dataFile(int N, const std::vector<int>& codes) {
  // The name holds only N and the number of factors, as in glmbench_25000_3.kdf, so two designs
  // that agree in both would share a file.
  const std::string name = "glmbench_" + std::to_string(N) + "_" + std::to_string(codes.size()) +
                           ".kdf";
  std::mt19937 gen(23);
  std::normal_distribution<double> z;
  statlibtest::DataFile f;
  std::vector<double> y(std::size_t(N), 0.0);
  for (std::size_t k = 0; k < codes.size(); ++k) {
    statlibtest::Variable factor;
    factor.name = std::string(1, char('a' + k)) + "f";
    for (int t = 0; t < N; ++t) {
      factor.values.push_back(double(gen() % unsigned(codes[k]) + 1));
      y[std::size_t(t)] += 0.3 * factor.values.back();
    }
    f.columns.push_back(factor);
  }
  for (int c = 0; c < 2; ++c) {
    statlibtest::Variable x;
    x.name = c == 0 ? "xc" : "yc";
    for (int t = 0; t < N; ++t) {
      x.values.push_back(z(gen));
      y[std::size_t(t)] += 0.5 * x.values.back();
    }
    f.columns.push_back(x);
  }
  for (double& v : y) v += z(gen);
  // The dependent goes in front last, once its sums are complete. This makes it variable 1 and
  // moves the factors to 2 onwards, the numbering run() relies on.
  f.columns.insert(f.columns.begin(), statlibtest::Variable{"dep", y});
  statlibtest::writeFile(name, statlibtest::build(f));
  return name;
}

void run(benchmark::State& state, const std::vector<int>& codes) {
  using namespace tabulon;
  const int N = int(state.range(0));
  const std::string name = dataFile(N, codes);
  // Text already buffered must reach the console before descriptor 1 is pointed at /dev/null.
  std::fflush(stdout);
  const int console = dup(1);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  AnalysisSession session;
  openSession(name.c_str(), "bench", session);
  GlmModel g;
  // The fit functions take no model argument and work through this global pointer, so g must
  // outlive every call to them.
  glmModel = &g;
  g.weightVariable = -1;
  g.hasIntercept = 1;
  g.maxIterations = 100;
  g.maxStepHalvings = 20;
  g.pivotTolerance = 1e-6;
  g.responseCount = 1;
  g.dependents = {1};
  for (std::size_t k = 0; k < codes.size(); ++k) g.factors.push_back(int32_t(k + 2));
  g.factorCount = int32_t(codes.size());
  // Variable numbers count from 1: codes {3, 4, 5} give factors 2, 3, 4 and covariates 5 and 6.
  g.covariates = {int32_t(codes.size() + 2), int32_t(codes.size() + 3)};
  g.covariateCount = 2;
  g.covarianceStructure = 3;
  g.covarianceParameterCount = 1;
  int status = readGlmData(session);
  // Each step runs only if those before it returned 0.
  if (status == 0) status = countGlmEffects();
  if (status == 0) status = buildGlmEffects(session);
  if (status == 0) status = buildGlmDesign(session);
  if (status == 0) rankGlmCells();
  if (status == 0) status = allocateGlmWorkspace();
  if (status != 0) state.SkipWithError("set-up failed");
  g.theta[0] = g.initialVariance;
  prepareGlmScratch();
  for (auto _ : state) {
    // A fresh summary each iteration carries the results of the solve into the scoring step.
    SweepSummary summary;
    benchmark::DoNotOptimize(invertCaseCovariances());
    benchmark::DoNotOptimize(solveRegressionParameters(summary));
    computeScoringStep(summary);
  }
  state.counters["q"] = g.regressionParameterCount;
  state.counters["cells"] = g.cellCount;
  glmModel = nullptr;
  closeSession(session);
  // Flushed before the console is restored, so that leftover library text still goes to /dev/null.
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  std::fclose(null);
  std::remove(name.c_str());
}

void BM_GlmIterationThreeFactors(benchmark::State& state) { run(state, {3, 4, 5}); }
void BM_GlmIterationTenFactors(benchmark::State& state) {
  // The parentheses matter: braces would give two factors, of 10 and 2 codes, instead of ten
  // factors of 2.
  run(state, std::vector<int>(10, 2));
}

BENCHMARK(BM_GlmIterationThreeFactors)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmIterationTenFactors)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
