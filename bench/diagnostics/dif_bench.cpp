// dif_bench.cpp: cost of the DIF tests. MHDIF on 10^5 rows of 100
// dichotomous items in two groups; DIFITEM on 40 2PL items in two groups
// (slopes shared, intercepts per group, 2000 pattern rows) and LMCON on 100
// items in two groups (every item parameter shared, 2000 rows: the pattern
// scores of the 302 parameters with the slopes released). Counter
// Hessian_share: the part of a DIFITEM call that the numerical Hessian takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "diagnostics/difitem.h"
#include "diagnostics/lmcon.h"
#include "diagnostics/mhdif.h"
#include "likelihood/girthessian.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

// Input of one DIF run. X holds the parameter values, which the global records refer to by 1-based
// position; IY holds the patterns column by column with the frequency last; LABELS packs 32
// characters per item.
struct Model {
  std::vector<double> X;
  std::vector<int32_t> IY;
  std::string LABELS;
  std::vector<int32_t> INDX;
};

// J 2PL items in two groups of R/2 pattern rows; intercepts shared unless
// FREE_B.
Model build(int32_t J, int32_t R, bool free_b) {
  bench::reset_all();
  RUNOPT.MAXCAT = 2;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  GRPCOM.NGRP = 2;
  CTLCOM.NVAR = J;
  bench::normal_grid(15);
  Model m;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(J)), b(static_cast<std::size_t>(J));
  for (int32_t j = 1; j <= J; ++j) {
    bench::item(j, 2, 12, false);
    VARCODE.VARCODE[std::size_t(j - 1)] = j;
    a[std::size_t(j - 1)] = 0.7 + 0.6 * U(rng);
    b[std::size_t(j - 1)] = -1.0 + 2.0 * U(rng);
    m.X.push_back(a[std::size_t(j - 1)]);
    // The size after the push is the 1-based position of the new value: item 1 gets ca = 1 and cb
    // = 2. With free_b the second group's intercept takes position 3, so item 2 starts at 4.
    const int32_t ca = int32_t(m.X.size());
    m.X.push_back(b[std::size_t(j - 1)]);
    const int32_t cb = int32_t(m.X.size());
    for (int32_t g = 0; g < 2; ++g) {
      // Rows of the second group follow all J rows of the first: with J = 40, item 3 of group 2 is
      // row 43.
      const int32_t r = g * J + j;
      PATTERN_MATRIX.at(r, 5) = ca;
      if (g == 1 && free_b) {
        bench::put(m.X, r, 3, b[std::size_t(j - 1)]);
      } else {
        PATTERN_MATRIX.at(r, 3) = cb;
      }
      PARMAP.IUSE[std::size_t(r - 1)] = 1;
    }
    m.INDX.push_back(j);
    const std::string l = "ITEM" + std::to_string(j);
    m.LABELS += l + std::string(32 - l.size(), ' ');
  }
  // With shared intercepts the second group's mean can be a parameter of its own. With free
  // intercepts it could not be told apart from a common shift of them, so none is added.
  if (!free_b) {
    m.X.push_back(0.0);
    GRPCOM.MEANCD[1] = int32_t(m.X.size());
  }
  m.X.push_back(1.0);
  GRPCOM.SDCD[1] = int32_t(m.X.size());
  GRPCOM.SDCD[0] = -1;
  // Taken after the last push, so that it counts all parameters: 100 items with shared intercepts
  // give 200 + mean + SD = 302.
  PARVAL.NFRCE = int32_t(m.X.size());
  std::normal_distribution<double> Z;
  m.IY.assign(std::size_t(R) * std::size_t(J + 1), 0);
  // Both groups draw from the same trait distribution and the same a and b, so the data contain no
  // true DIF.
  for (int32_t p = 0; p < R; ++p) {
    const double t = Z(rng);
    for (int32_t j = 0; j < J; ++j)
      m.IY[std::size_t(j) * std::size_t(R) + std::size_t(p)] =
          U(rng) < 1.0 / (1.0 + std::exp(-(a[std::size_t(j)] * t - b[std::size_t(j)])));
    m.IY[std::size_t(J) * std::size_t(R) + std::size_t(p)] = 1;
  }
  DATDES.NNN = R;
  // R should be even, or the two halves would not add up to NNN. Each row has frequency 1, so
  // pattern and case counts agree.
  GRPCOM.NPATG[0] = GRPCOM.NPATG[1] = R / 2;
  GRPCOM.NCASEG[0] = GRPCOM.NCASEG[1] = R / 2;
  return m;
}

// Times one numerical Hessian at the current m.X. It works on a copy of the parameters, and the n
// by n matrix is allocated before the clock starts.
double hessian_ms(Model& m) {
  const std::size_t n = m.X.size();
  std::vector<double> x = m.X, H(n * n);
  const auto t0 = std::chrono::steady_clock::now();
  GIRTNUMHESSIAN(int32_t(n), x, H, m.IY, {});
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Mhdif(benchmark::State& state) {
  bench::reset_all();
  const int32_t R = 100000, I = 100;
  DATDES.NNN = R;
  DATDES.IVB = I;
  GRPCOM.NGRP = 2;
  GRPCOM.GCODE[0] = 1;
  GRPCOM.GCODE[1] = 2;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::vector<int32_t> DATA(static_cast<std::size_t>(R) * std::size_t(I + 2)), INDX;
  std::string LABELS;
  for (int32_t i = 1; i <= I; ++i) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)] = 2;
    INDX.push_back(i);
    LABELS += std::string(32, 'L');
  }
  std::normal_distribution<double> Z;
  for (int32_t m = 0; m < R; ++m) {
    const double t = Z(rng);
    for (int32_t i = 0; i < I; ++i)
      DATA[std::size_t(i) * std::size_t(R) + std::size_t(m)] =
          U(rng) < 1.0 / (1.0 + std::exp(-(t - 0.02 * (i - 50))));
    // The group code goes in the last column, I + 1, and alternates 1, 2 to match GCODE, giving
    // 50000 rows per group.
    DATA[std::size_t(I + 1) * std::size_t(R) + std::size_t(m)] = 1 + m % 2;
  }
  const std::size_t nr = static_cast<std::size_t>(R);
  std::vector<int32_t> g(nr), s(nr), so(nr);
  rt::open_memory(UNIT_LISTING);
  for (auto _ : state) {
    MHDIF(DATA, INDX, LABELS, g, s, so);
    // Reopening the listing keeps its text from piling up over iterations; this small cost is
    // inside the measured time.
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
  }
  rt::close(UNIT_LISTING);
}
BENCHMARK(BM_Mhdif)->Unit(benchmark::kMillisecond);

void BM_Difitem(benchmark::State& state) {
  Model m = build(40, 2000, true);
  // 80 cells are 40 items times 2 groups. X has 40 slopes, 80 intercepts and one SD, so n = 121
  // and the packed triangle HP has 121 * 122 / 2 = 7381 elements.
  const std::size_t n = m.X.size(), cells = 80;
  std::vector<double> LOC(cells), ADJ(cells), VAR(cells), HP(n * (n + 1) / 2), W(n);
  double total = 0.0, hess = 0.0;
  for (auto _ : state) {
    rt::open_memory(UNIT_LISTING);
    const auto t0 = std::chrono::steady_clock::now();
    DIFITEM(m.X, LOC, ADJ, HP, W, VAR, m.LABELS, m.INDX, m.IY, {});
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    rt::close(UNIT_LISTING);
    // This separate Hessian run is outside total but inside the benchmark's own time, so the
    // reported time per iteration is longer than one DIFITEM call.
    hess += hessian_ms(m);
  }
  // An estimate from two separate timings, not a measurement taken inside DIFITEM.
  state.counters["Hessian_share"] = hess / total;
}
BENCHMARK(BM_Difitem)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Lmcon(benchmark::State& state) {
  Model m = build(100, 2000, false);
  for (auto _ : state) {
    rt::open_memory(UNIT_LISTING);
    LMCON(m.X, m.LABELS, {}, m.IY, {});
    rt::close(UNIT_LISTING);
  }
}
BENCHMARK(BM_Lmcon)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
