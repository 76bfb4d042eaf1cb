// The Parameter Estimation tab of the outcome report at 100 and 200 items
// (four categories, partial credit, three groups, standard-error rows),
// written to /dev/null. Reports the time per table cell.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/irthparest.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

void BM_IRTHPAREST(benchmark::State& state) {
  const int32_t ivb = int32_t(state.range(0)), ngrp = 3, M = 4;
  bench::reset_all();
  RUNOPT.MAXCAT = M;
  FACINF.FACTORS = 1;
  DATDES.IVB = ivb;
  GRPCOM.NGRP = ngrp;
  TECOPT.ARBADF = 1;
  NTOTAL = 1000;
  std::vector<double> x;
  for (int32_t g = 1; g <= ngrp; ++g)
    for (int32_t j = 1; j <= ivb; ++j) {
      bench::item(j, M, 2, false);
      for (int32_t s : {3, 4, 5, M + 3}) {
        bench::put(x, (g - 1) * ivb + j, s, 0.01 * double(x.size() % 97) - 0.3);
      }
    }
  for (int32_t g = 1; g <= ngrp; ++g) GRPCOM.SDCD[std::size_t(g - 1)] = -1;
  PARVAL.NFRCE = int32_t(x.size());
  const std::vector<double> se(x.size(), 0.05);
  const std::string labels = bench::item_labels(ivb);
  const std::vector<int32_t> itemvar = bench::item_list(ivb);
  rt::open(UNIT_HTMLRESULT, "/dev/null", rt::Status::Replace);
  for (auto _ : state) IRTHPAREST(UNIT_HTMLRESULT, x, 1000.0, se, itemvar, labels);
  rt::close(UNIT_HTMLRESULT);
  // Item, s.e. and difficulty rows of 5 cells each, per item and group.
  const double cells = double(ngrp) * double(ivb) * 15.0;
  state.counters["s_per_cell"] = benchmark::Counter(
      cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IRTHPAREST)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
