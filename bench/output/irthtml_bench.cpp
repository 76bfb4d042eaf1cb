// irthtml_bench.cpp: the interactive results page of 40 four-category
// generalized partial credit items over 100 and 200 replications. The page
// grows by one set of arrays per replication, and the body written at the
// last one holds a section per replication in each view, so the time per
// replication should be about the same at both counts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/irthtml.h"
#include "runtime/rt.h"

namespace {

void BM_IRTHTML(benchmark::State& state) {
  using namespace pellam;
  bench::reset_all();
  reset_irthtml_page();
  const int32_t J = 40, M = 4;
  RUNOPT.MAXCAT = M;
  RUNOPT.ESTIMATE = 2;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  TECOPT.ARBADF = 1;
  NTOTAL = 5000;
  std::vector<double> X, SE;
  const std::vector<int32_t> indx = bench::item_list(J);
  const std::string labels = bench::item_labels(J);
  bench::reported_items(J, M, 2, X, SE);
  const auto dir = std::filesystem::temp_directory_path() / "pellam_irthtml_bench";
  std::filesystem::create_directories(dir);
  rt::open(UNIT_LISTING, (dir / "run.out").string(), rt::Status::Replace);
  const auto reps = static_cast<int32_t>(state.range(0));
  for (auto _ : state) bench::replications(reps, [&] { IRTHTML(X, 2500.0, SE, indx, labels); });
  state.counters["per_replication"] = benchmark::Counter(
      double(reps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rt::close(UNIT_LISTING);
  reset_irthtml_page();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IRTHTML)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
