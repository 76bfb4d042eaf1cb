// bench_support.h: the set-up that the benchmarks of the likelihood and of
// the routines reading its results share: the records of a one-group model
// on an equally spaced grid, item parameters placed in X with their codes,
// a pattern table of responses, the label area and item list of the items,
// and a stopwatch summing the time of the measured calls.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"

namespace pellam::bench {

// Every record at its initial value.
inline void reset_all() {
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
}

// Q nodes equally spaced on [-4, 4], each weighted by the standard normal
// density times the spacing.
inline void normal_grid(int32_t Q) {
  RUNOPT.NQUAD = Q;
  const double h = 8.0 / (Q - 1);
  for (int32_t q = 0; q < Q; ++q) {
    const double x = -4.0 + q * h;
    QUADGR.QNODE[std::size_t(q)] = x;
    QUADGR.QWGT[std::size_t(q)] = std::exp(-x * x / 2) / 2.5066282749176025 * h;
  }
}

// One group of N pattern rows answering J items of at most M categories on
// D dimensions.
inline void one_group(int32_t J, int32_t M, int32_t D, int32_t N) {
  RUNOPT.MAXCAT = M;
  FACINF.FACTORS = D;
  DATDES.IVB = J;
  DATDES.NNN = N;
  GRPCOM.NGRP = 1;
  GRPCOM.NPATG[0] = N;
}

// Item row J (from 1): M categories of item type TYPE; IN_USE sets its use
// flag (the likelihood counts only items in use).
inline void item(int32_t J, int32_t M, int32_t TYPE, bool IN_USE = true) {
  ITEM_CATEGORY_TABLE.JITEMC[std::size_t(J - 1)] = M;
  ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(J - 1)] = TYPE;
  if (IN_USE) PARMAP.IUSE[std::size_t(J - 1)] = 1;
}

// Appends V to X as the free parameter of slot S of item row J: its code in
// the pattern matrix is X's new length.
inline void put(std::vector<double>& X, int32_t J, int32_t S, double V) {
  X.push_back(V);
  PATTERN_MATRIX.at(J, S) = int32_t(X.size());
}

// The pattern table of N rows and J items by columns, each row's frequency
// 1: RESPONSE(p, j) is the response of row p to item j (both from 0), asked
// row by row and within a row item by item.
template <class Response>
std::vector<int32_t> pattern_table(int32_t N, int32_t J, Response&& response) {
  const std::size_t n = std::size_t(N);
  std::vector<int32_t> IY(n * std::size_t(J + 1), 1);
  for (std::size_t p = 0; p < n; ++p)
    for (int32_t j = 0; j < J; ++j) IY[std::size_t(j) * n + p] = response(int32_t(p), j);
  return IY;
}

// A model's parameter vector, pattern table and covariate values.
struct Model {
  std::vector<double> X, COV;
  std::vector<int32_t> IY;
};

// A 2PL model of J items with its pattern table: for each item in turn a
// slope 0.7 + U and a difficulty -1.5 + 3U (U uniform on [0, 1)), X holding
// the difficulty in slot 3 and the slope in slot 5; then N cases, each its
// own pattern row, with a standard normal trait and the responses it draws.
// One group on Q nodes; the draws come from a generator seeded with SEED.
inline Model two_pl(int32_t J, int32_t N, int32_t Q, uint64_t SEED) {
  one_group(J, 2, 1, N);
  normal_grid(Q);
  Model m;
  std::mt19937_64 rng(SEED);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::normal_distribution<double> Z(0.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(J)), b(static_cast<std::size_t>(J));
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 2, 12);
    a[std::size_t(j - 1)] = 0.7 + U(rng);
    b[std::size_t(j - 1)] = -1.5 + 3 * U(rng);
    put(m.X, j, 3, b[std::size_t(j - 1)]);
    put(m.X, j, 5, a[std::size_t(j - 1)]);
  }
  PARVAL.NFRCE = int32_t(m.X.size());
  double t = 0.0;
  m.IY = pattern_table(N, J, [&](int32_t, int32_t j) {
    if (j == 0) t = Z(rng);
    const double P = 1 / (1 + std::exp(-(a[std::size_t(j)] * t - b[std::size_t(j)])));
    return U(rng) < P ? 1 : 0;
  });
  return m;
}

// Item rows 1..J of M categories of item type TYPE as a report of the
// results reads them: estimates in slots 3, 4, 5 and 7 (0.1 s + 0.001 j for
// slot s of item j) appended to X, each with the standard error 0.05 in SE.
inline void reported_items(int32_t J, int32_t M, int32_t TYPE, std::vector<double>& X,
                           std::vector<double>& SE) {
  for (int32_t j = 1; j <= J; ++j) {
    item(j, M, TYPE, false);
    for (int32_t s : {3, 4, 5, 7}) {
      put(X, j, s, 0.1 * s + 0.001 * j);
      SE.push_back(0.05);
    }
  }
  PARVAL.NFRCE = int32_t(X.size());
}

// The results of REPS replications, as a simulation run writes them: WRITE()
// once for each replication number 1..REPS.
template <class Write>
void replications(int32_t REPS, Write&& write) {
  SIMOPT.SIMPRES = 1;
  SIMOPT.REPLICATION = REPS;
  for (int32_t r = 1; r <= REPS; ++r) {
    SIMOPT.REPNO = r;
    write();
  }
}

// The label area (32 characters per item, "ITEM<j>") and the item list
// 1..J of J items.
inline std::string item_labels(int32_t J) {
  std::string labels(32 * std::size_t(J), ' ');
  for (int32_t j = 1; j <= J; ++j) {
    const std::string name = "ITEM" + std::to_string(j);
    labels.replace(32 * std::size_t(j - 1), name.size(), name);
  }
  return labels;
}
inline std::vector<int32_t> item_list(int32_t J) {
  std::vector<int32_t> indx;
  for (int32_t j = 1; j <= J; ++j) indx.push_back(j);
  return indx;
}

// Sums the wall time of the calls it times.
struct Stopwatch {
  double seconds = 0.0;
  int64_t laps = 0;
  // Runs F, adds its time; returns what F returns.
  template <class F>
  decltype(auto) time(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    struct Lap {
      Stopwatch& w;
      std::chrono::steady_clock::time_point t0;
      ~Lap() {
        w.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++w.laps;
      }
    } lap{*this, t0};
    return std::forward<F>(f)();
  }
  double mean() const { return laps > 0 ? seconds / double(laps) : 0.0; }
};

}  // namespace pellam::bench
