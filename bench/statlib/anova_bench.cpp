// The two-way analysis of variance's run function on a balanced 6 x 6 design
// of growing size (about 10^4 to 10^6 cases). The data files are written once
// into the current folder; the listing and XML go to the files of one open
// session, without the console echo.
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

void BM_runAnovaTwo(benchmark::State& state) {
  const int perCell = int(state.range(0));
  const int n = 36 * perCell;
  statlibtest::Variable y{"y", {}}, a{"a", {}}, b{"b", {}};
  std::vector<int> cells(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) cells[std::size_t(i)] = i % 36;
  std::mt19937 random(5);
  std::shuffle(cells.begin(), cells.end(), random);
  std::normal_distribution<double> noise(50.0, 10.0);
  for (const int c : cells) {
    a.values.push_back(c % 6 + 1);
    b.values.push_back(c / 6 + 1);
    y.values.push_back(noise(random) + c % 6);
  }
  statlibtest::DataFile f;
  f.columns = {y, a, b};
  const std::string path = "bench_anova_" + std::to_string(n) + ".kdf";
  statlibtest::writeFile(path, statlibtest::build(f));

  AnalysisSession session;
  if (!bench::open_bench_session(state, path, session)) return;
  std::vector<int32_t> list = {1, 2, 3};
  for (auto _ : state) benchmark::DoNotOptimize(runAnovaTwo(session, list));
  state.SetItemsProcessed(state.iterations() * n);
  closeSession(session);
}
BENCHMARK(BM_runAnovaTwo)->Arg(278)->Arg(2778)->Arg(27778)->Unit(benchmark::kMillisecond);

}  // namespace
