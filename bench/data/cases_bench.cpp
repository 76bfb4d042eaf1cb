// cases_bench.cpp: the case passes over 10^5 cases of 100 variables (once a
// run), from the case scratch file and from text data; the category coding
// of such a data matrix (every replication); SORT of 10^6 keys (the drawn
// case numbers of a bootstrap replication).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/getcat.h"
#include "data/ncovariate.h"
#include "data/readda.h"
#include "data/readdb.h"
#include "data/sort.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Times the two reading passes, the category coding and the two sorts on data generated from fixed
// seeds. setup_records brings the global records and units to a known state, after which a
// benchmark sets its own format and case count. The two read benchmarks share passes, which takes
// the case count from DATDES.NNN, so that must be set before the call. Copies and reconnections
// are made while the timer is paused.
constexpr int32_t kCases = 100000, kVars = 100;

void setup_records() {
  rt::close_all();
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
  reset_getcat_saved();
  rt::open_memory(UNIT_LISTING);
  CTLCOM.NVAR = kVars;
  for (int32_t v = 1; v <= kVars; ++v) VARCODE.VARCODE[std::size_t(v - 1)] = v;
  for (int32_t v = 1; v <= kVars; ++v) DATDES.data_units[std::size_t(v - 1)] = 1;
  DATDES.DATUNIT = 9;
}

int32_t response(std::mt19937& gen) { return int32_t(gen() % 5) + 1; }

// Both passes, as the run sequencer makes them; CONNECT puts the data on
// the data unit again (the second pass closes it).
template <class Connect>
void passes(benchmark::State& state, Connect connect) {
  std::vector<int32_t> indx(kVars + 1), jndx(kVars), flags(kCases), keys(kVars);
  std::vector<double> row(kVars);
  CINDX(indx, jndx, {});
  std::vector<int32_t> data;
  std::vector<double> cont(1);
  // Kept so that every iteration starts from the full case count, whatever the first pass leaves
  // in DATDES.NNN.
  const int32_t nnn = DATDES.NNN;
  for (auto _ : state) {
    state.PauseTiming();
    connect();
    rt::open_memory(UNIT_LISTING);
    state.ResumeTiming();
    DATDES.NNN = nnn;
    int32_t missing = 0;
    READDB(indx, jndx, flags, keys, row, missing);
    const int32_t n = DATDES.NNN - missing;
    NTOTAL = DATDES.NNN;
    // The size depends on the first pass's missing count, so this clearing of kVars + 2 columns
    // falls inside the timed region.
    data.assign(std::size_t(n) * (kVars + 2), 0);
    READDA(data, cont, indx, jndx, flags, keys, row, n);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kCases) * kVars);
}

void BM_ReadCaseFile(benchmark::State& state) {
  setup_records();
  CTLCOM.DATAFH = 1;
  rt::open(DATDES.DATUNIT, "cases_bench_JUNK.OUT", rt::Status::Replace, rt::Form::Unformatted);
  std::mt19937 gen(1);
  std::vector<std::byte> rec(kVars * 8);
  for (int32_t i = 0; i < kCases; ++i) {
    for (int32_t v = 0; v < kVars; ++v) {
      const auto u = std::bit_cast<uint64_t>(double(response(gen)));
      // Writes the double lowest byte first, whatever the host's byte order: 3.0 has the bits
      // 0x4008000000000000, so bytes 0 to 5 are 0, byte 6 is 0x08 and byte 7 is 0x40. A record is
      // 800 bytes.
      for (int b = 0; b < 8; ++b) rec[std::size_t(8 * v + b)] = std::byte((u >> (8 * b)) & 0xff);
    }
    rt::write_record(DATDES.DATUNIT, rec);
  }
  rt::close(DATDES.DATUNIT);
  DATDES.NNN = kCases;
  passes(state, [] {
    rt::open(DATDES.DATUNIT, "cases_bench_JUNK.OUT", rt::Status::Old, rt::Form::Unformatted);
  });
  // The last pass left the unit closed, so it is connected to the file once more for the final
  // close to act on it.
  rt::open(DATDES.DATUNIT, "cases_bench_JUNK.OUT", rt::Status::Old, rt::Form::Unformatted);
  rt::close(DATDES.DATUNIT, false);
}
BENCHMARK(BM_ReadCaseFile)->Unit(benchmark::kMillisecond);

void BM_ReadTextData(benchmark::State& state) {
  setup_records();
  CTLCOM.DATAFH = 2;
  // Each value takes two columns, matching the blank and digit written below; a line is 200
  // characters and a newline, the 2 * kVars + 1 reserved per case.
  DATFMT = "(100F2.0)";
  std::mt19937 gen(2);
  std::string text;
  text.reserve(std::size_t(kCases) * (2 * kVars + 1));
  for (int32_t i = 0; i < kCases; ++i) {
    for (int32_t v = 0; v < kVars; ++v) {
      text.push_back(' ');
      text.push_back(char('0' + response(gen)));
    }
    text.push_back('\n');
  }
  DATDES.NNN = kCases;
  passes(state, [&text] { rt::set_contents(DATDES.DATUNIT, text); });
}
BENCHMARK(BM_ReadTextData)->Unit(benchmark::kMillisecond);

// Codes 0..4 in every item: each call shifts every column, so each
// iteration starts from a fresh copy.
void BM_Getcat(benchmark::State& state) {
  setup_records();
  DATDES.IVB = kVars;
  DATDES.NNN = kCases;
  std::mt19937 gen(3);
  // Only the first kVars columns are overwritten with codes; the two extra columns keep the 1.
  std::vector<int32_t> fresh(std::size_t(kCases) * (kVars + 2), 1);
  for (std::size_t k = 0; k < std::size_t(kCases) * kVars; ++k) fresh[k] = response(gen) - 1;
  std::vector<int32_t> indx(kVars + 1), codes(40), work(300), scratch(kVars), shift(kVars + 2);
  for (int32_t v = 1; v <= kVars; ++v) indx[std::size_t(v - 1)] = v;
  std::vector<char> labels(32 * kVars, ' ');
  std::vector<int32_t> data;
  for (auto _ : state) {
    state.PauseTiming();
    data = fresh;
    rt::open_memory(UNIT_LISTING);
    state.ResumeTiming();
    GETCAT(data, indx, {}, codes, work, scratch, labels, shift);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kCases) * kVars);
}
BENCHMARK(BM_Getcat)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  const int32_t n = 1000000;
  std::mt19937 gen(4);
  std::vector<int32_t> fresh(n);
  // Keys are drawn with replacement from 1 to n, so the sort meets many duplicates.
  for (auto& x : fresh) x = int32_t(gen() % uint32_t(n)) + 1;
  std::vector<int32_t> a;
  for (auto _ : state) {
    state.PauseTiming();
    // Without a new copy, every iteration after the first would time the sorting of keys already
    // in order.
    a = fresh;
    state.ResumeTiming();
    SORT(n, a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

void BM_Sortiv(benchmark::State& state) {
  const int32_t n = 1000000;
  std::mt19937 gen(5);
  std::vector<int32_t> keys(n), iv(n);
  for (auto& x : keys) x = int32_t(gen() % uint32_t(n)) + 1;
  for (auto _ : state) {
    // The keys are passed again without a copy, so iterations are comparable only as long as
    // SORTIV leaves them in their drawn order and returns its result through iv.
    SORTIV(keys, n, iv);
    benchmark::DoNotOptimize(iv.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_Sortiv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
