// irtxml_bench.cpp: the XML result file of ML estimates for 200
// four-category graded items over 10 and 100 replications of a simulation
// (one RESULT element, one IRTtable per replication). The time per
// replication should be the same at both counts: each call appends its
// table to the open file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/irtxml.h"
#include "runtime/rt.h"

namespace {

void BM_IRTXML(benchmark::State& state) {
  using namespace pellam;
  bench::reset_all();
  const int32_t J = 200, M = 4;
  RUNOPT.MAXCAT = M;
  RUNOPT.ESTIMATE = 1;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  NTOTAL = 5000;
  std::vector<double> X, SE;
  const std::vector<int32_t> indx = bench::item_list(J);
  const std::string labels = bench::item_labels(J);
  bench::reported_items(J, M, 4, X, SE);
  const auto dir = std::filesystem::temp_directory_path() / "pellam_irtxml_bench";
  std::filesystem::create_directories(dir);
  rt::open(UNIT_LISTING, (dir / "run.out").string(), rt::Status::Replace);
  const auto reps = static_cast<int32_t>(state.range(0));
  for (auto _ : state) bench::replications(reps, [&] { IRTXML(X, 2500.0, SE, indx, labels); });
  state.counters["replications"] = reps;
  rt::close(UNIT_LISTING);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IRTXML)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
