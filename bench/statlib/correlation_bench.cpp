// The correlation matrix of 11 variables over 10^5 and 10^6 cases, against
// R's cor() on the same values in the same run.
//   BM_CorrelationMatrix/N/pairwise  covarianceMatrix and
//                        covarianceToCorrelation on the open session (what
//                        cor() computes); after its loop R times cor() on
//                        the same values (use="complete.obs" for listwise
//                        deletion, "pairwise.complete.obs" for pairwise),
//                        and the counters give R's processor time a call
//                        (R_ms) and the ratio of ours to it (vs_R);
//   BM_CorrelationAnalysis/N/pairwise  the whole operation: session,
//                        matrix, listing, XML file and matrix file.
// The complete data (pairwise 0) hold no missing value; the pairwise data
// miss each value with probability 0.01 (1e35 in the data file, NA for R).
// Run it with --benchmark_repetitions=5 for interleaved pairs of figures.
//
// The listings, XML and matrix files of the analysis (covariances and
// correlations, listwise and pairwise, and the factor analysis) stay in
// /tmp/tabulon_correlation_bench/<N>_<kind>.* for comparison with those of
// another build: `cmp` tells whether a change to the sums moved any figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "covariance.h"
#include "operations.h"
#include "output.h"
#include "session.h"

namespace {

using namespace tabulon;

constexpr int kVars = 11;
const std::string kFolder = "/tmp/tabulon_correlation_bench";

std::string stem(int N, bool missing) {
  return kFolder + "/" + std::to_string(N) + (missing ? "_missing" : "_complete");
}

// The data file (<stem>.kdf) and the same values for R (<stem>.bin, by
// columns, NA for a missing value), written at their first use. Two common
// factors give the variables correlations between about 0.1 and 0.8; the
// means and scales differ by variable.
std::string dataFile(int N, bool missing) {
  const std::string name = stem(N, missing);
  if (std::filesystem::exists(name + ".kdf")) return name;
  std::filesystem::create_directories(kFolder);
  std::mt19937_64 gen(20240611 + uint64_t(N) + (missing ? 1 : 0));
  std::normal_distribution<double> z;
  std::uniform_real_distribution<double> u;
  std::vector<double> f1(static_cast<std::size_t>(N)), f2(static_cast<std::size_t>(N));
  for (int k = 0; k < N; ++k) f1[std::size_t(k)] = z(gen), f2[std::size_t(k)] = z(gen);
  statlibtest::DataFile f;
  std::vector<double> forR;
  forR.reserve(std::size_t(N) * kVars);
  for (int v = 0; v < kVars; ++v) {
    statlibtest::Variable column;
    column.name = "x";
    column.name += std::to_string(v + 1);
    column.values.resize(std::size_t(N));
    const double a = 0.3 + 0.06 * v, b = 0.7 - 0.05 * v;
    for (int k = 0; k < N; ++k) {
      double x = 10.0 * (v + 1) + (v + 1) * (a * f1[std::size_t(k)] + b * f2[std::size_t(k)] +
                                             0.6 * z(gen));
      const bool lost = missing && u(gen) < 0.01;
      column.values[std::size_t(k)] = lost ? 1e35 : x;
      forR.push_back(lost ? NAN : x);
    }
    f.columns.push_back(std::move(column));
  }
  statlibtest::writeFile(name + ".kdf", statlibtest::build(f));
  std::FILE* out = std::fopen((name + ".bin").c_str(), "wb");
  if (!out || std::fwrite(forR.data(), 8, forR.size(), out) != forR.size()) std::abort();
  std::fclose(out);
  return name;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// R's processor seconds for one cor() call on the values of <name>.bin: the
// median of five rounds, each timing enough calls to take about half a
// second; 0 without R.
double rCorSeconds(const std::string& name, int N, bool pairwise) {
  const std::string script =
      "x <- matrix(readBin('" + name + ".bin', 'double', " + std::to_string(N * kVars) +
      "), ncol = " + std::to_string(kVars) + ");"
      "use <- '" + (pairwise ? "pairwise.complete.obs" : "complete.obs") + "';"
      "cpu <- function(k) { t <- system.time(for (i in 1:k) cor(x, use = use));"
      "  (t[['user.self']] + t[['sys.self']]) / k };"
      "k <- max(1, ceiling(0.5 / max(cpu(1), 1e-3)));"
      "cat(median(replicate(5, cpu(k))), '\\n')";
  const std::string command = "Rscript --vanilla -e \"" + script + "\" 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return 0.0;
  double seconds = 0.0;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0.0;
  pclose(p);
  return seconds;
}

void BM_CorrelationMatrix(benchmark::State& state) {
  const int N = int(state.range(0));
  const bool pairwise = state.range(1) != 0;
  const std::string name = dataFile(N, pairwise);
  AnalysisSession session;
  consoleEcho = 0;
  if (openSession((name + ".kdf").c_str(), "bench", session) != 0) {
    state.SkipWithError("the data file cannot be opened");
    return;
  }
  std::vector<int32_t> vars(kVars);
  for (int v = 0; v < kVars; ++v) vars[std::size_t(v)] = v + 1;
  std::vector<double> C(std::size_t(kVars) * (kVars + 1) / 2), means(kVars), s(kVars);
  CovarianceSettings settings;
  settings.listwise = pairwise ? 0 : 1;
  const double start = cpuSeconds();
  for (auto _ : state) {
    benchmark::DoNotOptimize(covarianceMatrix(kVars, vars, settings, C, means, session));
    covarianceToCorrelation(kVars, s, C);
    benchmark::ClobberMemory();
  }
  const double ours = (cpuSeconds() - start) / double(state.iterations());
  closeSession(session);
  state.counters["cases"] = settings.casesUsed;
  const double r = rCorSeconds(name, N, pairwise);
  if (r > 0) {
    state.counters["R_ms"] = 1e3 * r;
    state.counters["vs_R"] = ours / r;
  }
}
BENCHMARK(BM_CorrelationMatrix)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"N", "pairwise"})
    ->Unit(benchmark::kMillisecond);

// The operations of one data file: covariances and correlations, listwise
// and pairwise, with alpha and the matrix file, and the factor analysis
// both ways; their files under <stem>_<kind>.
void analyses(const std::string& name, bool keep) {
  std::vector<int32_t> vars(kVars);
  struct Run {
    const char* tag;
    const char* mode;
    const char* kind;
  };
  const Run runs[] = {{"covc", "complete", "cov"},
                      {"corc", "complete", "corr"},
                      {"covp", "pair", "cov"},
                      {"corp", "pair", "corr"}};
  for (const Run& r : runs) {
    for (int v = 0; v < kVars; ++v) vars[std::size_t(v)] = v + 1;
    correlationOperation((name + ".kdf").c_str(), r.tag, {}, kVars, vars, r.mode, r.kind, true,
                         keep);
  }
  for (const char* process : {"Complete", "Pair"}) {
    for (int v = 0; v < kVars; ++v) vars[std::size_t(v)] = v + 1;
    factorAnalysisOperation((name + ".kdf").c_str(), process, {}, kVars, vars, "Varimax", "PCA",
                            process, false, nullptr, 0.0);
  }
}

void BM_CorrelationAnalysis(benchmark::State& state) {
  const int N = int(state.range(0));
  const std::string name = dataFile(N, state.range(1) != 0);
  // The library's console lines go to /dev/null.
  std::fflush(stdout);
  const int console = dup(1);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  std::vector<int32_t> vars(kVars);
  for (auto _ : state) {
    for (int v = 0; v < kVars; ++v) vars[std::size_t(v)] = v + 1;
    benchmark::DoNotOptimize(correlationOperation((name + ".kdf").c_str(), "corc", {}, kVars,
                                                  vars, "complete", "corr", false, false));
  }
  analyses(name, true);
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  std::fclose(null);
}
BENCHMARK(BM_CorrelationAnalysis)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"N", "pairwise"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
