// itemfit.h: item fit over ability intervals after MML estimation and person
// scoring: Yen's Q1, Bock's chi-square and the McKinley-Mills G².
//
// The persons of each group are ordered by their trait estimate (THETA
// column 1, one value per distinct response pattern) and cut into NINT
// intervals of equal case count; each interval's observed category
// proportions of an item are compared with the model's probabilities
// (PFUNCAB: the model's own, at least the smallest normal double) at a
// trait taken from the interval:
//   Yen's Q1     sum_k sum_c n_k (O_kc - E_kc)^2 / E_kc, E at the interval's
//                mean trait
//   Bock         the same, E at the trait of the interval's median case
//   McKinley-    2 sum_k sum_(c: O_kc > 0) n_k O_kc ln(O_kc / E_kc), E at the
//   Mills G²     mean trait: the likelihood-ratio G² of the interval counts
// No degrees of freedom or probabilities are formed here; the MML driver
// lists the values beside its own degrees of freedom.
//
// Ordering and intervals. A group's patterns are its NPATG rows of the
// pattern table, after those of the groups before it. They are ordered by
// ascending trait, stably (equal traits keep pattern-table order). For item
// j only the persons who answered it enter: a response outside the item's
// categories 0 .. JITEMC(j)-1 (998 and above: missing) leaves the pattern
// out of that item's intervals, so N (the answered cases), m = N div NINT
// and the interval sizes count answered cases only. Read as a list of cases
// in that order, intervals 1 .. NINT-1 take m cases each and interval NINT
// the remaining N - (NINT-1) m; a pattern whose cases cross a boundary is
// split. Bock's trait is that of the case with m div 2 of the interval's
// cases after it (the ceil(m/2)-th case of an interval of m). With fewer
// than NINT answered cases (m = 0) the element stays 0 and the window line
// "Too few answers to Item <j> in Group <g>! <fit> Item Fit not computed!"
// names it.
//
// ITEMFITQ1P(X, THETA, IC, Q1), ITEMFITBOCKP(X, THETA, IC, NINT, BOCK),
// ITEMFITMILLSP(X, THETA, IC, MILLS): read the pattern table again (READIY,
// unit 15; a damaged file ends the run there), set every element of the
// result to 0, then
//   - when JFREQ (cluster variable) is 0 and NTOTAL < 2 NINT NGRP (NINT 10
//     for Q1 and McKinley-Mills): the window line "Too few Latent Traint!
//     Item Fit Procedure Skipped!" and nothing more;
//   - FACTORS below 1: the window line "Dimension Error Detected in Yen's Q1
//     X^2 Item Fit!" ("... in Bock's X^2 ...", "... in Mill's G^2 ...") and
//     nothing more; FACTORS 2 or more: nothing more, no line;
//   - else the statistic of every item j in every group g into element
//     (g, j) at (j-1) NGRP + g-1 (NGRP rows by IVB columns, by columns).
// IC is not read; THETA is NPAT rows (leading dimension) by FACTORS + 2
// columns. In a model with item, subject or group covariates (the pattern
// table's covariate rows, pattern_priors) each case is under its own item
// curves: E of a category is the mean over the interval's cases of their
// own probabilities at the interval's trait (pattern_covariate_terms),
// each pattern weighing the cases the interval took of it. Nothing is listed and no error count is raised. A NINT below 1
// computes nothing.
//
// ITEMFITQ1(X, THETA, -, -, Q1), ITEMFITBOCK(X, THETA, -, -, NINT, BOCK),
// ITEMFITMILLS(X, THETA, -, -, MILLS): the earlier forms for dichotomous
// items, called by no run: no size guard and no dimension test; O is the
// interval's mean response (the proportion of responses 1) and E the
// probability of category 1, with the terms n (O - E)^2 / (E (1 - E)) (Q1,
// Bock) and 2 n [O ln(O/E) + (1 - O) ln((1 - O)/(1 - E))] (McKinley-Mills,
// each part only where O > 0, respectively O < 1). Same ordering,
// intervals and missing-response rule.
//
// interval_item_fit(kind, IY, X, THETA, NINT, FIT): the computation on a
// pattern table in memory (NPAT = DATDES.NNN rows by IVB+1 columns, by
// columns; 0-based categories, frequency last), without guards; FIT must
// hold NGRP x IVB values and is added to. OWN, where it holds covariate
// rows, gives each pattern's own item curves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

void ITEMFITQ1P(std::span<const double> X, std::span<const double> THETA,
                std::span<const int32_t> IC, std::span<double> Q1);
void ITEMFITBOCKP(std::span<const double> X, std::span<const double> THETA,
                  std::span<const int32_t> IC, int32_t NINT, std::span<double> BOCK);
void ITEMFITMILLSP(std::span<const double> X, std::span<const double> THETA,
                   std::span<const int32_t> IC, std::span<double> MILLS);

void ITEMFITQ1(std::span<const double> X, std::span<const double> THETA,
               std::span<const int32_t> IC, std::span<const int32_t> unused, std::span<double> Q1);
void ITEMFITBOCK(std::span<const double> X, std::span<const double> THETA,
                 std::span<const int32_t> IC, std::span<const int32_t> unused, int32_t NINT,
                 std::span<double> BOCK);
void ITEMFITMILLS(std::span<const double> X, std::span<const double> THETA,
                  std::span<const int32_t> IC, std::span<const int32_t> unused,
                  std::span<double> MILLS);

enum class IntervalFit {
  YenQ1,
  Bock,
  McKinleyMills,
  YenQ1Dichotomous,
  BockDichotomous,
  McKinleyMillsDichotomous
};

struct PatternPriors;  // pscore_output.h

void interval_item_fit(IntervalFit kind, std::span<const int32_t> IY, std::span<const double> X,
                       std::span<const double> THETA, int32_t NINT, std::span<double> FIT,
                       const PatternPriors* OWN = nullptr);

// One group's patterns in trait order and the walk of one item's answered
// cases through the intervals. The traits, frequencies and the current
// item's responses are held in trait order, so that the walk reads them in
// sequence.
class IntervalWalk {
 public:
  // Orders the patterns first .. first+count-1 (0-based rows of IY, NPAT
  // rows by IVB+1 columns) by THETA(p, 1), stably; patterns of frequency 0
  // or less are dropped. A trait that is not a number sorts last.
  void order(std::span<const int32_t> IY, int32_t NPAT, int32_t first, int32_t count,
             std::span<const double> THETA);

  // The ordered patterns (0-based rows).
  std::span<const int32_t> ordered() const { return rows_; }

  // Takes item j (1-based) with K categories for the next walk: the cases
  // of the ordered patterns whose response lies in 0 .. K-1.
  int64_t answered(int32_t j, int32_t K);

  // Walks the N answered cases of the item that answered() took (N its
  // result) through NINT intervals and calls f(k, n, counts, sum, median)
  // for k = 1 .. NINT: n the interval's cases, counts[c] its cases in
  // category c (K entries), sum the sum of their traits (one addition per
  // placed part of a pattern, in order), median Bock's trait. Requires
  // N >= NINT >= 1.
  template <class F>
  void walk(int32_t NINT, int64_t N, F&& f);

  // During walk's call for an interval: its parts, each a pattern (0-based
  // row of IY) and the number of its cases the interval took, in order.
  struct Part {
    int32_t row;
    int64_t cases;
  };
  std::span<const Part> parts() const { return parts_; }

 private:
  std::span<const int32_t> iy_;
  std::size_t npat_ = 0;
  int32_t ivb_ = 0, K_ = 0, first_ = 0;
  std::vector<int32_t> place_;  // per pattern of the group its place in trait order, -1 none
  std::vector<int32_t> rows_, freq_, resp_;  // in trait order; resp_ < 0: not answered
  std::vector<double> theta_;
  std::vector<int64_t> counts_;
  std::vector<Part> parts_;
  struct Keyed {
    double key;
    int32_t row;
  };
  std::vector<Keyed> keyed_;
};

template <class F>
void IntervalWalk::walk(int32_t NINT, int64_t N, F&& f) {
  counts_.assign(std::size_t(std::max(K_, 1)), 0);
  const int64_t m = N / NINT;
  const std::size_t end = rows_.size();
  std::size_t i = 0;
  while (i < end && resp_[i] < 0) ++i;
  int64_t rem = i < end ? freq_[i] : 0;
  for (int32_t k = 1; k <= NINT; ++k) {
    const int64_t n = k < NINT ? m : N - int64_t(NINT - 1) * m;
    const int64_t median_case = n - m / 2;
    std::fill(counts_.begin(), counts_.end(), 0);
    parts_.clear();
    double sum = 0.0, median = 0.0;
    int64_t placed = 0;
    while (placed < n && i < end) {
      const int64_t take = std::min(rem, n - placed);
      const double th = theta_[i];
      counts_[std::size_t(resp_[i])] += take;
      if (take > 0) parts_.push_back({rows_[i], take});
      sum += th * double(take);
      if (placed < median_case && placed + take >= median_case) median = th;
      placed += take;
      rem -= take;
      if (rem == 0) {
        ++i;
        while (i < end && resp_[i] < 0) ++i;
        rem = i < end ? freq_[i] : 0;
      }
    }
    f(k, n, std::span<const int64_t>(counts_), sum, median);
  }
}

}  // namespace pellam
