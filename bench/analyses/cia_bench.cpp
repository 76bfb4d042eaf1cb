// cia_bench.cpp: the classical item analysis with its quintile tables (every
// replication of a run with a STATISTICS section) for 10^5 and 2 x 10^5
// cases of 50 items of five categories, the item statistics beside it. The
// time should grow with the cases and not faster (the score sort is the
// only step above linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analyses/cia.h"
#include "analyses/unistat2.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 50, kCats = 5;

struct Data {
  std::vector<int32_t> resp, itemv;
  std::string labels;
};

// N cases answering from a common trait, so that the scores spread.
Data setup(int32_t N) {
  rt::close_all();
  reset_option_blocks();
  reset_model_records();
  DATDES.IVB = kItems;
  DATDES.NNN = N;
  RUNOPT.MAXCAT = kCats;
  RUNOPT.STATQU = 1;
  FACINF.FACTORS = 1;
  Data d;
  d.resp.resize(std::size_t(N) * kItems);
  std::mt19937 gen(12345);
  std::normal_distribution<double> z;
  for (int32_t i = 0; i < N; ++i) {
    const double t = z(gen);
    for (int32_t j = 0; j < kItems; ++j) {
      const int32_t x = int32_t(std::clamp(t + z(gen), -2.4999, 2.4999) + 3.5);
      d.resp[std::size_t(j) * std::size_t(N) + std::size_t(i)] = x;
    }
  }
  for (int32_t j = 1; j <= kItems; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = kCats;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 4;
    d.itemv.push_back(j);
  }
  d.labels.assign(32 * kItems, ' ');
  return d;
}

void BM_CIA(benchmark::State& state) {
  const int32_t N = int32_t(state.range(0));
  Data d = setup(N);
  const std::size_t I = kItems, M = kCats, n = std::size_t(N);
  std::vector<double> s[5], sp[5], rppl(I), spec1(3 * I), rpls(I), spec2(3 * I), freq(I * M),
      t1(I * M), t2(I * M), a(I);
  for (auto& v : s) v.resize(I * M);
  for (auto& v : sp) v.resize(3 * I);
  std::vector<int32_t> ncat(I), score(n), quint(n), q[5], high(5), low(5), sizes(5), upper(5);
  for (auto& v : q) v.resize(I * M);
  std::string flags(I * M, ' ');
  CiaArgs A;
  A.RESP = d.resp;
  A.ITEMV = d.itemv;
  A.SXY = s[0], A.SX = s[1], A.SY = s[2], A.SXX = s[3], A.SYY = s[4];
  for (int k = 0; k < 5; ++k) A.SPECIAL[std::size_t(k)] = sp[k], A.QCOUNT[std::size_t(k)] = q[k];
  A.RPPL = rppl, A.SPEC1 = spec1, A.RPLS = rpls, A.SPEC2 = spec2, A.FREQ = freq;
  A.NCAT = ncat, A.SCORE = score, A.QUINT = quint, A.FLAGS = flags;
  A.HIGH = high, A.LOW = low, A.SIZES = sizes, A.UPPER = upper;
  A.THRESH = t1, A.THRESH2 = t2, A.SLOPE = a;
  for (auto _ : state) {
    state.PauseTiming();
    rt::open_memory(UNIT_LISTING);
    state.ResumeTiming();
    CIA(A);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetComplexityN(N);
}
BENCHMARK(BM_CIA)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_UNISTAT2(benchmark::State& state) {
  const int32_t N = int32_t(state.range(0));
  Data d = setup(N);
  std::vector<double> mean(kItems), skew(kItems), kurt(kItems), sd(kItems);
  for (auto _ : state) {
    state.PauseTiming();
    rt::open_memory(UNIT_LISTING);
    state.ResumeTiming();
    UNISTAT2(d.resp, d.itemv, {}, {}, mean, skew, kurt, sd, kItems, d.labels);
    benchmark::DoNotOptimize(mean.data());
  }
}
BENCHMARK(BM_UNISTAT2)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
