// irthtml_bench.cpp: the interactive results page of 40 four-category
// generalized partial credit items over 100 and 200 replications. The page
// grows by one set of arrays per replication, and the body written at the
// last one holds a section per replication in each view, so the time per
// replication should be about the same at both counts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/irthtml.h"
#include "runtime/rt.h"

namespace {

void BM_IRTHTML(benchmark::State& state) {
  using namespace pellam;
  reset_option_blocks();
  reset_model_records();
  reset_irthtml_page();
  const int32_t J = 40, M = 4;
  RUNOPT.MAXCAT = M;
  RUNOPT.ESTIMATE = 2;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  TECOPT.ARBADF = 1;
  NTOTAL = 5000;
  std::vector<double> X, SE;
  std::vector<int32_t> indx;
  std::string labels(32 * J, ' ');
  for (int32_t j = 1; j <= J; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = M;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 2;
    for (int32_t s : {3, 4, 5, 7}) {
      X.push_back(0.1 * s + 0.001 * j);
      SE.push_back(0.05);
      PATTERN_MATRIX.at(j, s) = int32_t(X.size());
    }
    indx.push_back(j);
    const std::string l = "ITEM" + std::to_string(j);
    labels.replace(std::size_t(j - 1) * 32, l.size(), l);
  }
  PARVAL.NFRCE = int32_t(X.size());
  const auto dir = std::filesystem::temp_directory_path() / "pellam_irthtml_bench";
  std::filesystem::create_directories(dir);
  rt::open(UNIT_LISTING, (dir / "run.out").string(), rt::Status::Replace);
  SIMOPT.SIMPRES = 1;
  const auto reps = static_cast<int32_t>(state.range(0));
  SIMOPT.REPLICATION = reps;
  for (auto _ : state) {
    for (int32_t r = 1; r <= reps; ++r) {
      SIMOPT.REPNO = r;
      IRTHTML(X, 2500.0, SE, indx, labels);
    }
  }
  state.counters["per_replication"] = benchmark::Counter(
      double(reps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rt::close(UNIT_LISTING);
  reset_irthtml_page();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IRTHTML)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
