// irtxml_bench.cpp: the XML result file of ML estimates for 200
// four-category graded items over 10 and 100 replications of a simulation
// (one RESULT element, one IRTtable per replication). The time per
// replication should be the same at both counts: each call appends its
// table to the open file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/irtxml.h"
#include "runtime/rt.h"

namespace {

void BM_IRTXML(benchmark::State& state) {
  using namespace pellam;
  reset_option_blocks();
  reset_model_records();
  const int32_t J = 200, M = 4;
  RUNOPT.MAXCAT = M;
  RUNOPT.ESTIMATE = 1;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  NTOTAL = 5000;
  std::vector<double> X, SE;
  std::vector<int32_t> indx;
  std::string labels(32 * J, ' ');
  for (int32_t j = 1; j <= J; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = M;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 4;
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
  const auto dir = std::filesystem::temp_directory_path() / "pellam_irtxml_bench";
  std::filesystem::create_directories(dir);
  rt::open(UNIT_LISTING, (dir / "run.out").string(), rt::Status::Replace);
  SIMOPT.SIMPRES = 1;
  const auto reps = static_cast<int32_t>(state.range(0));
  SIMOPT.REPLICATION = reps;
  for (auto _ : state) {
    for (int32_t r = 1; r <= reps; ++r) {
      SIMOPT.REPNO = r;
      IRTXML(X, 2500.0, SE, indx, labels);
    }
  }
  state.counters["replications"] = reps;
  rt::close(UNIT_LISTING);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IRTXML)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
