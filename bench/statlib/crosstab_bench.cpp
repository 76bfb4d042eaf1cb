// Two-way cross-tabulations read from a data file: 10^6 cases in a 20 x 20
// table and 10^5 cases in a 200 x 200 table (listing and XML written to
// /tmp), and three-way tables of 10^6 cases in 20 x 20 x 5 and of 10^5 and
// 10^6 cases in 10 x 10 x 10 (time linear in the cases).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../tests/statlib/zuv_builder.h"
#include "analyses.h"
#include "operations.h"
#include "output.h"

namespace {

using namespace tabulon;

std::string dataFile(int cases, int categories, int layers) {
  const std::string path = "/tmp/tabulon_crosstab_bench_" + std::to_string(cases) + "_" +
                           std::to_string(categories) + "_" + std::to_string(layers) + ".kdf";
  statlibtest::DataFile f;
  uint64_t state = 99;
  auto next = [&](int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((state >> 33) % uint64_t(n));
  };
  for (const char* name : {"row", "column", "layer"}) {
    statlibtest::Variable v;
    v.name = name;
    v.values.resize(std::size_t(cases));
    const int n = v.name == "layer" ? layers : categories;
    for (double& x : v.values) x = next(n) + 1;
    f.columns.push_back(std::move(v));
  }
  statlibtest::writeFile(path, statlibtest::build(f));
  return path;
}

void crosstab(benchmark::State& state, bool three) {
  const int cases = int(state.range(0)), categories = int(state.range(1));
  const int layers = int(state.range(2));  // only the three-way table has a layer
  const std::string path = dataFile(cases, categories, layers);
  std::vector<int32_t> vars = {1, 2, 3};
  for (auto _ : state) {
    const int status =
        three ? crosstabThreeOperation(path.c_str(), "bench", {}, vars, 0x1111)
              : crosstabTwoOperation(path.c_str(), "bench", {},
                                     std::span<int32_t>(vars).first(2), 0x1111);
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations() * cases);
}

void BM_crosstabTwo(benchmark::State& state) { crosstab(state, false); }
void BM_crosstabThree(benchmark::State& state) { crosstab(state, true); }
BENCHMARK(BM_crosstabTwo)
    ->Args({1000000, 20, 1})
    ->Args({100000, 200, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crosstabThree)
    ->Args({1000000, 20, 5})
    ->Args({100000, 10, 10})
    ->Args({1000000, 10, 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace
