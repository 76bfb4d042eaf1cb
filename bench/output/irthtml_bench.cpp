// irthtml_bench.cpp: the interactive results page of 40 four-category
// generalized partial credit items over 100 and 200 replications. The page
// grows by one set of arrays per replication, and the body written at the
// last one holds a section per replication in each view, so the time per
// replication should be about the same at both counts.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "output/bench_report.h"
#include "output/irthtml.h"

namespace {

void BM_IRTHTML(benchmark::State& state) {
  using namespace pellam;
  bench::reset_all();
  reset_irthtml_page();
  RUNOPT.ESTIMATE = 2;
  TECOPT.ARBADF = 1;
  const bench::ReportedRun r("pellam_irthtml_bench", 40, 4, 2);
  const auto reps = static_cast<int32_t>(state.range(0));
  for (auto _ : state)
    bench::replications(reps, [&] { IRTHTML(r.X, 2500.0, r.SE, r.indx, r.labels); });
  state.counters["per_replication"] = benchmark::Counter(
      double(reps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The page's own files go before the listing and its folder.
  reset_irthtml_page();
}
BENCHMARK(BM_IRTHTML)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
