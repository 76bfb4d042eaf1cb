// classmix_bench.cpp: the whole latent class analysis of a run (listing to
// memory, 40 binary items, 5 classes, 100 iterations) for 2000 and 4000
// patterns of 10^5 cases: beside the EM, only the class assignment of the
// cases and the case map pass over the cases, so the time should grow with
// the patterns as the EM's does (bench_analyses_cxem).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analyses/classmix.h"
#include "analyses/cxem.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "runtime/rt.h"

namespace {

void BM_LatentClassAnalysis(benchmark::State& state) {
  using namespace pellam;
  const int32_t P = int32_t(state.range(0)), I = 40, N = 100000;
  std::mt19937 gen(11);
  std::vector<int32_t> iy(std::size_t(P) * (I + 2)), resp(std::size_t(N) * (I + 2));
  for (int32_t i = 0; i < P; ++i)
    for (int32_t j = 0; j < I; ++j) iy[std::size_t(i + P * j)] = int32_t(gen() & 1u);
  for (int32_t n = 0; n < N; ++n) {
    const int32_t p = n % P;
    iy[std::size_t(p + P * I)] += 1;
    for (int32_t j = 0; j < I; ++j) resp[std::size_t(n + N * j)] = iy[std::size_t(p + P * j)];
    resp[std::size_t(n + N * I)] = p + 1;
  }
  std::vector<int32_t> INDX(I);
  std::string labels(std::size_t(I) * 32, ' ');
  for (int32_t j = 0; j < I; ++j) INDX[std::size_t(j)] = j + 1;
  std::vector<double> Y;
  for (auto _ : state) {
    state.PauseTiming();
    reset_option_blocks();
    reset_model_records();
    std::vector<int32_t> IY = iy, RESP = resp;
    DATDES.NNN = P;
    DATDES.IVB = I;
    NTOTAL = N;
    NCOVT = 0;
    RUNOPT.MAXCAT = 2;
    RUNOPT.NCLASS = 5;
    TECOPT.ITENOR = 100;
    TECOPT.TOL = 0.0f;
    for (int32_t j = 0; j < I; ++j) ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j)] = 2;
    rt::open_memory(UNIT_LISTING);
    rt::open_memory(UNIT_PATTERN);
    state.ResumeTiming();
    CLASSMIX(RESP, IY, labels, INDX, {}, Y);
    state.PauseTiming();
    rt::close(UNIT_LISTING, false);
    rt::close(UNIT_PATTERN, false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LatentClassAnalysis)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
