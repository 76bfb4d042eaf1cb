// The Item Fit tab of the outcome report at 10^4 and 2*10^4 response
// patterns of 40 dichotomous items (one group, EAP scores), written to
// /dev/null from a pattern table in memory. Reports the time per cell line
// of the latent-trait table (NPAT x (IVB + 2*FACTORS + 2)).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "output/irthitemfit.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

void BM_ItemFitTab(benchmark::State& state) {
  const int32_t npat = int32_t(state.range(0)), ivb = 40;
  bench::reset_all();
  bench::one_group(ivb, 2, 1, npat);
  RUNOPT.LTRAIT = 2;
  std::vector<double> x;
  bench::fixed_items(
      x, ivb, 12, 5, [](int32_t j) { return 0.05 * double(j % 13) - 0.3; },
      [](int32_t j) { return 1.0 + 0.01 * double(j); });
  GRPCOM.SDCD[0] = -1;
  PARVAL.NFRCE = int32_t(x.size());
  const std::string labels = bench::item_labels(ivb);
  const std::vector<int32_t> itemvar = bench::item_list(ivb);
  const std::size_t n = std::size_t(npat);
  std::vector<int32_t> IY(n * std::size_t(ivb + 1));
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t j = 0; j < std::size_t(ivb); ++j) IY[j * n + p] = int32_t((p >> (j % 20)) & 1);
    IY[std::size_t(ivb) * n + p] = 1;
  }
  std::vector<double> theta(n * 3), thse(n * 3, 0.4), fit(std::size_t(ivb), 12.5);
  for (std::size_t p = 0; p < n; ++p) theta[p] = -3.0 + 6.0 * double(p) / double(n);
  rt::open(UNIT_HTMLRESULT, "/dev/null", rt::Status::Replace);
  for (auto _ : state)
    item_fit_tab(UNIT_HTMLRESULT, IY, npat, x, itemvar, labels, theta, thse, fit, fit, fit, fit,
                 fit);
  rt::close(UNIT_HTMLRESULT);
  const double cells = double(npat) * double(ivb + 2 + 2);
  state.counters["s_per_cell"] = benchmark::Counter(
      cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ItemFitTab)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
