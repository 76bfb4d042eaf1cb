// pfunc_bench.cpp: cost of filling a probability table (items x categories x
// grid points) as the likelihood routines do once per evaluation: 30 items of
// 5 categories on a grid of 15 nodes per dimension, in 1, 2 and 3 dimensions,
// per model family. "PerCall" asks PFUNC once per item, category and point;
// "AllAtOnce" reads each item's parameters once and evaluates all categories
// of an item at a point in one pass (item_probs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "model/item_terms.h"
#include "model/pfunc.h"
#include "model/qmultiiter.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 30, kCats = 5, kNodes = 15;

// A model of kItems items of one family in D dimensions, every slot free.
std::vector<double> setup(int32_t type, int32_t D) {
  reset_option_blocks();
  reset_model_records();
  RUNOPT.MAXCAT = kCats;
  RUNOPT.NQUAD = kNodes;
  FACINF.FACTORS = D;
  DATDES.IVB = kItems;
  GRPCOM.NGRP = 1;
  for (int32_t q = 1; q <= kNodes; ++q)
    QUADGR.QNODE[std::size_t(q - 1)] = -4.0 + (q - 1) * (8.0 / (kNodes - 1));
  std::vector<double> X;
  const int32_t last = 2 * kCats + D + 3;
  for (int32_t j = 1; j <= kItems; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = type == 1 ? 2 : kCats;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = type;
    for (int32_t s = 1; s <= last; ++s) {
      double v = 0.1 * ((j * 7 + s * 3) % 11) - 0.5;  // spread of values
      if (s == 1) v = 0.15;
      if (s >= kCats + 3 && s <= kCats + 2 + D) v = 0.8 + 0.05 * (j % 7);
      if (type == 4 && s >= 3 && s <= kCats + 1) v = -1.5 + 0.75 * (s - 3) + 0.01 * j;  // ordered
      X.push_back(v);
      PATTERN_MATRIX.at(j, s) = int32_t(X.size());
    }
  }
  return X;
}

int32_t points(int32_t D) {
  int32_t n = 1;
  for (int32_t d = 0; d < D; ++d) n *= kNodes;
  return n;
}

void PerCall(benchmark::State& state) {
  const int32_t type = int32_t(state.range(0)), D = int32_t(state.range(1));
  const std::vector<double> X = setup(type, D);
  const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[0], np = points(D);
  std::vector<double> table(std::size_t(np) * kItems * std::size_t(K));
  std::vector<int32_t> g(static_cast<std::size_t>(D));
  for (auto _ : state) {
    std::size_t at = 0;
    for (int32_t n = 1; n <= np; ++n) {
      QMULTIITER(n, g);
      for (int32_t j = 1; j <= kItems; ++j)
        for (int32_t cat = 0; cat < K; ++cat) table[at++] = PFUNC(j, X, cat, g);
    }
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(table.size()));
}

void AllAtOnce(benchmark::State& state) {
  const int32_t type = int32_t(state.range(0)), D = int32_t(state.range(1));
  const std::vector<double> X = setup(type, D);
  const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[0], np = points(D);
  std::vector<double> table(std::size_t(np) * kItems * std::size_t(K));
  std::vector<ItemTerms> items(kItems);  // scratch sized once
  std::vector<int32_t> g(static_cast<std::size_t>(D));
  double theta[MAX_DIMS];
  for (auto _ : state) {
    for (int32_t j = 1; j <= kItems; ++j) resolve_item(j, X, items[std::size_t(j - 1)]);
    std::size_t at = 0;
    for (int32_t n = 1; n <= np; ++n) {
      QMULTIITER(n, g);
      node_traits(g, D, theta);
      for (const ItemTerms& it : items) {
        item_probs(it, theta, std::span<double>(table.data() + at, std::size_t(K)));
        at += std::size_t(K);
      }
    }
    benchmark::DoNotOptimize(table.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(table.size()));
}

void Families(benchmark::internal::Benchmark* b) {
  b->ArgNames({"family", "dims"});
  for (int64_t type = 1; type <= 5; ++type)
    for (int64_t D = 1; D <= 3; ++D) b->Args({type, D});
}

BENCHMARK(PerCall)->Apply(Families);
BENCHMARK(AllAtOnce)->Apply(Families);

}  // namespace
}  // namespace pellam
