// bench_support.h: the set-up that the benchmarks of the likelihood and of
// the routines reading its results share: the records of a one-group model
// on an equally spaced grid, item parameters placed in X with their codes
// (fixed, random, or as a report reads them), pattern tables of simulated
// responses, the label area and item list of the items, and a stopwatch
// summing the time of the measured calls. The set-up of one folder only
// stands beside its benchmarks (factor/, mcmc/, output/bench_*.h).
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

// J items of at most M categories on D dimensions.
inline void shape(int32_t J, int32_t M, int32_t D) {
  RUNOPT.MAXCAT = M;
  FACINF.FACTORS = D;
  DATDES.IVB = J;
}

// One group of N pattern rows answering J items of at most M categories on
// D dimensions.
inline void one_group(int32_t J, int32_t M, int32_t D, int32_t N) {
  shape(J, M, D);
  DATDES.NNN = N;
  GRPCOM.NGRP = 1;
  GRPCOM.NPATG[0] = N;
}

// One group of N pattern rows answering J two-category items on D
// dimensions, Q nodes a dimension (see normal_grid), the group's standard
// deviation fixed.
inline void fixed_scale_group(int32_t J, int32_t D, int32_t N, int32_t Q) {
  one_group(J, 2, D, N);
  normal_grid(Q);
  GRPCOM.SDCD[0] = -1;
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

// Item rows 1..J of two categories of item type TYPE, not in use, with
// fixed values as the scoring and fit routines read them: for item j (from
// 1) DIFFICULTY(j) in slot 3, then SLOPE(j) in slot SLOPE_SLOT, appended to X.
template <class Difficulty, class Slope>
void fixed_items(std::vector<double>& X, int32_t J, int32_t TYPE, int32_t SLOPE_SLOT,
                 Difficulty&& difficulty, Slope&& slope) {
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 2, TYPE, false);
    put(X, j, 3, difficulty(j));
    put(X, j, SLOPE_SLOT, slope(j));
  }
}

// Item row J (from 1) of two categories of item type 12, in use, with
// random values drawn from RNG (U uniform on [0, 1)): the difficulty
// -1.5 + 3U in slot 3, then D slopes (0.5 + U) / D in slots 5 .. 4 + D.
inline void random_item(std::vector<double>& X, int32_t J, int32_t D, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> U(0.0, 1.0);
  item(J, 2, 12);
  put(X, J, 3, -1.5 + 3 * U(rng));
  for (int32_t d = 1; d <= D; ++d) put(X, J, 4 + d, (0.5 + U(rng)) / D);
}

// Slopes A and difficulties B of J items: for each item in turn the slope
// from U(0.7, 1.7), then the difficulty from U(-1.5, 1.5), drawn from RNG.
inline void draw_items(int32_t J, std::mt19937_64& rng, std::vector<double>& A,
                       std::vector<double>& B) {
  std::uniform_real_distribution<double> U(0.0, 1.0);
  A.assign(std::size_t(J), 0.0);
  B.assign(std::size_t(J), 0.0);
  for (std::size_t i = 0; i < std::size_t(J); ++i) {
    A[i] = 0.7 + U(rng);
    B[i] = -1.5 + 3 * U(rng);
  }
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

// The pattern table of N cases answering J two-category items with the
// difficulty and slope of item j (from 0) at X[2j] and X[2j + 1]: each case
// draws a standard normal trait t from RNG, then answers each item in turn 1
// with the logistic probability of slope t - difficulty.
inline std::vector<int32_t> logistic_responses(const std::vector<double>& X, int32_t N, int32_t J,
                                               std::mt19937_64& rng) {
  std::normal_distribution<double> Z(0.0, 1.0);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  double t = 0.0;
  return pattern_table(N, J, [&](int32_t, int32_t j) {
    if (j == 0) t = Z(rng);
    const double z = X[std::size_t(2 * j + 1)] * t - X[std::size_t(2 * j)];
    return U(rng) < 1.0 / (1.0 + std::exp(-z)) ? 1 : 0;
  });
}

// The pattern table of N rows and J two-category items, every response 0 or
// 1 with probability 1/2 from RNG.
inline std::vector<int32_t> coin_responses(int32_t N, int32_t J, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> U(0.0, 1.0);
  return pattern_table(N, J, [&](int32_t, int32_t) { return U(rng) < 0.5 ? 1 : 0; });
}

// A model's parameter vector, pattern table and covariate values.
struct Model {
  std::vector<double> X, COV;
  std::vector<int32_t> IY;
};

// A one-group 2PL of J items as the person scorers read it, with its
// pattern table: item type 1 with fixed values (see fixed_items), the
// difficulties evenly spaced over [-1.5, 1.5] and the slopes 0.7 + STEP j of
// item j (from 1); trait range 4 and the group's scale fixed; N cases drawn
// by logistic_responses from a generator seeded with SEED.
inline Model scored_two_pl(int32_t J, int32_t N, double STEP, uint64_t SEED) {
  one_group(J, 2, 1, N);
  RUNOPT.THRANGE = 4.0;
  GRPCOM.SDCD[0] = -1;
  Model m;
  fixed_items(
      m.X, J, 1, 5, [&](int32_t j) { return -1.5 + 3.0 * (j - 1) / (J - 1); },
      [&](int32_t j) { return 0.7 + STEP * j; });
  PARVAL.NFRCE = int32_t(m.X.size());
  std::mt19937_64 rng(SEED);
  m.IY = logistic_responses(m.X, N, J, rng);
  return m;
}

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
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 2, 12);
    const double a = 0.7 + U(rng);
    put(m.X, j, 3, -1.5 + 3 * U(rng));
    put(m.X, j, 5, a);
  }
  PARVAL.NFRCE = int32_t(m.X.size());
  m.IY = logistic_responses(m.X, N, J, rng);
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
