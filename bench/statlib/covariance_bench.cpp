// Covariance matrices of 200 variables over 100000 cases read from a data
// file, with listwise and with pairwise deletion (2% of the cases carry
// missing values, each of their values missing with probability 0.3), and the eigenvalues of a 500-variable correlation
// matrix (reduction and QL iteration, no eigenvectors).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "covariance.h"
#include "eigenvalues.h"
#include "output.h"
#include "session.h"
#include "bench_session.h"

namespace {

using namespace tabulon;

constexpr int kVars = 200;
constexpr int kCases = 100000;

// The static string is built once, at the first call, so both covariance benchmarks read the same
// file and the returned pointer stays valid after the function ends.
const char* dataFile() {
  static const std::string name = [] {
    statlibtest::DataFile f;
    uint64_t state = 12345;
    auto next = [&] {
      // The unsigned product wraps modulo 2^64, which the generator relies on; the fixed seed
      // gives the same data in every run.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top 53 bits divided by 2^53 give a value from 0 up to but not including 1.
      return double(state >> 11) / 9007199254740992.0;
    };
    std::vector<double> common(kCases);
    std::vector<char> incomplete(kCases);
    for (int k = 0; k < kCases; ++k) {
      common[std::size_t(k)] = next();
      // The flag is drawn once per case and shared by all columns, so missing values gather in
      // about 2% of the cases instead of touching nearly every one.
      incomplete[std::size_t(k)] = next() < 0.02;
    }
    for (int v = 0; v < kVars; ++v) {
      statlibtest::Variable column;
      column.name = "v";
      column.name += std::to_string(v);
      column.values.resize(kCases);
      for (int k = 0; k < kCases; ++k) {
        // The shared term has four times the variance of the column's own, so two columns
        // correlate at about 0.8.
        const double x = 50 + 10 * common[std::size_t(k)] + 5 * next();
        // The second draw happens only for flagged cases; overall about 0.02 x 0.3 = 0.6% of the
        // values are missing.
        const bool missing = incomplete[std::size_t(k)] && next() < 0.3;
        column.values[std::size_t(k)] = missing ? 1e35 : x;
      }
      f.columns.push_back(std::move(column));
    }
    const std::string path = "/tmp/tabulon_covariance_bench2.kdf";
    statlibtest::writeFile(path, statlibtest::build(f));
    return path;
  }();
  return name.c_str();
}

void covariance(benchmark::State& state, int listwise) {
  const char* name = dataFile();
  AnalysisSession session;
  // On failure the helper has already closed the session and marked the benchmark skipped.
  if (!bench::open_bench_session(state, name, session)) return;
  std::vector<int32_t> vars(kVars);
  for (int v = 0; v < kVars; ++v) vars[std::size_t(v)] = v + 1;
  // A packed triangle: 200 x 201 / 2 = 20100 values.
  std::vector<double> C(std::size_t(kVars) * (kVars + 1) / 2), means(kVars);
  CovarianceSettings settings;
  settings.listwise = listwise;
  for (auto _ : state) {
    benchmark::DoNotOptimize(covarianceMatrix(kVars, vars, settings, C, means, session));
    benchmark::ClobberMemory();
  }
  state.counters["cases"] = settings.casesUsed;
  closeSession(session);
}

void BM_covarianceListwise(benchmark::State& state) { covariance(state, 1); }
void BM_covariancePairwise(benchmark::State& state) { covariance(state, 0); }
BENCHMARK(BM_covarianceListwise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_covariancePairwise)->Unit(benchmark::kMillisecond);

void BM_symmetricEigenvalues(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<double> R;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) R.push_back(i == j ? 1.0 : 0.3 + 0.2 * std::cos(i * 0.7 + j));
  const std::size_t size = static_cast<std::size_t>(n);
  std::vector<double> m, d(size), e(d), e2(d), w(d), work(d);
  std::vector<int32_t> ind(size);
  for (auto _ : state) {
    // This copy is timed too, but it grows with n squared against the cubic cost fitted below.
    m = R;
    benchmark::DoNotOptimize(symmetricEigenvalues(n, m, d, e, e2, w, ind, work));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_symmetricEigenvalues)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);

}  // namespace
