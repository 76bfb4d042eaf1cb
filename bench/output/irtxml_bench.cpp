// irtxml_bench.cpp: the XML result file of ML estimates for 200
// four-category graded items over 10 and 100 replications of a simulation
// (one RESULT element, one IRTtable per replication). The time per
// replication should be the same at both counts: each call appends its
// table to the open file.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "output/bench_report.h"
#include "output/irtxml.h"

namespace {

void BM_IRTXML(benchmark::State& state) {
  using namespace pellam;
  bench::reset_all();
  RUNOPT.ESTIMATE = 1;
  const bench::ReportedRun r("pellam_irtxml_bench", 200, 4, 4);
  const auto reps = static_cast<int32_t>(state.range(0));
  for (auto _ : state)
    bench::replications(reps, [&] { IRTXML(r.X, 2500.0, r.SE, r.indx, r.labels); });
  state.counters["replications"] = reps;
}
BENCHMARK(BM_IRTXML)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
