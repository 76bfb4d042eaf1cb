// Benchmarks of the older MML driver on the data of the end-to-end case
// mml_2pl (1000 cases, ten 2PL items, 15 nodes on -4..4): NEWTON 1 (DONLP2
// on the item-response problem) and NEWTON 3 (the unconstrained minimiser on
// LOGLIK with the finite-difference Hessian). Counters: the objective
// evaluations of the call.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "DONLP2/o8.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/getptn.h"
#include "legacy/legacy_tables.h"
#include "legacy/mmlr.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

// The records of the case as a run leaves them before the estimator.
void setup() {
  bench::reset_all();
  reset_legacy_saved();
  reset_mmlr_saved();
  reset_donlp2_records();
  const int32_t J = 10, Q = 15;
  bench::shape(J, 2, 1);
  bench::normal_grid(Q);
  for (int32_t j = 1; j <= J; ++j) {
    bench::item(j, 2, 12);
    PATTERN_MATRIX.at(j, 3) = 2 * j - 1;
    PATTERN_MATRIX.at(j, 5) = 2 * j;
  }
  PARVAL.NFRCE = 2 * J;
  PARVAL.DSCALE = 1.0;
  TECOPT.ITENOR = 500;
  TECOPT.IGRADN = 1;
  std::map<std::string, int32_t> freq;
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/e2e/mml_2pl/files/items.dat");
  for (std::string l; std::getline(in, l);) ++freq[l.substr(0, 10)];
  DATDES.NNN = int32_t(freq.size());
  GRPCOM.NGRP = 1;
  GRPCOM.NPATG[0] = DATDES.NNN;
  rt::open_memory(UNIT_PATTERN);
  write_int_record(UNIT_PATTERN, std::vector<int32_t>(std::size_t(J), 2));
  for (const auto& [key, f] : freq) {
    std::vector<int32_t> rec;
    for (const char c : key) rec.push_back(c - '0');
    rec.push_back(f);
    write_int_record(UNIT_PATTERN, rec);
  }
}

void run(benchmark::State& state, int32_t newton) {
  int64_t evaluations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup();
    TECOPT.NEWTON = newton;
    const std::size_t J = 10, n = std::size_t(DATDES.NNN), Q = 15;
    std::vector<int32_t> IY(n * (J + 1)), ITEMNO(J), ICOLX(J, 0);
    std::vector<char> NAMES(8 * J, 'I');
    std::vector<double> ITAB(J), LQ(n * Q), PMARG(n), RJQ(J * Q), NJQ(J * Q), PW(J), COL(J);
    std::vector<double> B(J), A(J), WK(20), X(3 * J);
    for (std::size_t j = 0; j < J; ++j) ITEMNO[j] = int32_t(j + 1);
    state.ResumeTiming();
    MMLR(IY, ITEMNO, LQ, PMARG, RJQ, NJQ, PW, B, COL, A, NAMES, ITAB, ICOLX, WK, X, {});
    evaluations = newton == 1 ? O8.NFEVAL : LEGACY_SAVED.evaluations;
  }
  state.counters["objective_evaluations"] = double(evaluations);
}

void BM_MMLR_DONLP2(benchmark::State& state) { run(state, 1); }
void BM_MMLR_OPTIF9(benchmark::State& state) { run(state, 3); }
BENCHMARK(BM_MMLR_DONLP2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MMLR_OPTIF9)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
