// pattern_walk.h: the walk over response-pattern rows and grid points that
// every likelihood and gradient routine of the table-driven path shares.
//
// The probabilities come from a table laid out as farray or P1 (see
// prob_arrays.h): p(r, k, l) at ((l-1)*cats + k-1)*rows + r-1, and the
// derivatives, when asked for, from a table laid out as garray or DP1. Rows
// FIRST..LAST of the pattern matrix IY (NROW rows, IVB+1 columns by columns,
// frequency in column IVB+1) belong to one group, whose item j is item row
// OFF + j. An item is present in a row when its row's use flag (PARMAP.IUSE)
// is 1 and its response is a category of the item, 0..JITEMC(j)-1; a
// missing response (998 and above) is absent, and so is any other code (the
// pattern builders never leave one, and no table entry is ever read for it).
//
// The likelihood of a row is L = sum over the points l, in the order ORDER
// gives, of W(l) times the product over the present items, in item order, of
// their probabilities, each as prob_guard takes it (item_terms.h). A row whose L
// falls below the smallest normal double (every term underflowed) is summed
// again on the log scale, with every term divided by the largest: its log L
// and its derivative ratios then stay finite instead of giving F = +infinity
// and a division by zero.
//
// Costs per row: points x (present items) for F, points x 2 x (present
// items) for the gradient: the product over the other items times a
// derivative is the row's term times the ratio derivative / probability of
// the item's response at the point (the probability as it enters the term).
// That ratio depends on the row only through its response, so the walk sums
// each response's rows' terms, times f/L, point by point, and each slot's
// sum is one dot product of those sums with the ratios after the rows (the
// rows' shares in row order at each point, then the points in order). A
// factor held at the guard is a constant: its ratio is 0, so the gradient
// is that of the likelihood the walk sums. The present items of each row are
// indexed once per pattern table (PatternIndex); each walk copies the
// group's probabilities, guarded, into runs over the points, so that a
// row's terms are products of contiguous runs, several points per vector
// instruction, each point's product formed in item order as above. The
// kernels are compiled for SSE2 and for AVX2 and the widest the processor
// runs is taken (walk_lanes). Work space is kept between calls in
// WALK_SCRATCH, so a walk allocates nothing once it has seen its sizes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/large_table.h"

namespace pellam {

struct WalkTable {
  const double* p = nullptr;   // probabilities
  const double* dp = nullptr;  // derivatives (gradient walks only)
  int64_t rows = 0;            // leading extent: item rows of the table
  int64_t slots = 0;           // slot extent of dp
  int64_t cats = 0;            // category extent
  int64_t points = 0;          // grid points of the table
};

// F := F - f_p log L_p for each row p in turn; with ROWS, also ROWS[p -
// FIRST] := -f_p log L_p.
void walk_likelihood(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                     std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                     int32_t last, int32_t off, double& F, double* ROWS = nullptr);

// Adds -sum f_p (dL_p/dv)/L_p into GSUM(r, s) (item row r, regular slot s,
// stored GSUM[(s-1)*LDG + r-1]) for every present item and every slot whose
// PATTERN MATRIX code is positive, s = 1..NSLOT. With F, also F := F - f_p
// log L_p for each row in turn, the same value walk_likelihood gives, from
// the same terms. With POST, also POST(l) += f_p t_p(l) / L_p for every
// grid point l (POST[l-1], point number l; t_p(l) the row's term at l):
// the posterior counts at the points, from which the latent density's
// parameters take their entries (correlation_gradient).
void walk_gradient(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                   std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                   int32_t last, int32_t off, int32_t NSLOT, std::span<double> GSUM, int64_t LDG,
                   double* F = nullptr, double* POST = nullptr);

// Whether the walks keep an index of the rows of the pattern table IY
// (built by an earlier walk over it): without one, the next walk builds it
// first, which costs more than its terms on a table of many items.
bool walk_has_index(std::span<const int32_t> IY);

// Doubles per vector register in the walk's kernels: WANTED (2, or 4 with
// AVX2) when the processor runs it, else 0; for any other WANTED the
// widest it runs. Every width gives the same results bit for bit: products
// and sums are rounded lane by lane, never fused.
int32_t walk_lanes(int32_t wanted);

// The present items of the rows FIRST..LAST of a pattern table, built at the
// first walk over them and kept while the table, its rows and the item
// categories stay the same (checked at every walk by a hash of the
// responses, so a table refilled in place is indexed again). Row i of the
// range has the codes code[start[i] .. start[i+1]), one per item j (in item
// order) whose response y is a category of the item: y*IVB + j-1. Whether
// the item's row is in use is left to the walk.
struct PatternIndex {
  const int32_t* iy = nullptr;
  std::size_t iy_size = 0;
  int32_t NROW = 0, IVB = 0, first = 0, last = 0;
  std::vector<int32_t> kmax;  // per item: categories counted, min(JITEMC, cats)
  uint64_t hash = 0;
  rt::LargeVector<uint32_t> start;
  rt::LargeVector<uint16_t> code;
};

// Work space of the walks, kept between calls (contents are scratch).
struct WalkScratch {
  std::vector<PatternIndex> index;  // pattern indexes of the recent tables
  std::vector<int32_t> kmax;        // categories counted per item, this walk
  std::vector<uint16_t> block;      // codes of a block of rows being indexed
  std::vector<uint32_t> codes;      // codes of the row being walked
  std::vector<double> run;          // per code: its probabilities over the points, guarded
  std::vector<char> used;           // per code: the item row is in use
  std::vector<double> wpad;         // the weights by point number, padded
  std::vector<double> logt;         // per point: log term (rescaled rows)
  std::vector<double> term;         // per point: the row's term
  std::vector<double> pre;          // products of a row's first codes (see the walk)
  std::vector<uint32_t> prev;       // codes of the row before
  int32_t nprev = 0;                // their number

  // The gradient walk's sums per code.
  std::vector<char> take;    // per code: its item has free slots (its sums are asked for)
  std::vector<double> acc;   // per code: f/L times the terms of its rows, summed by point

  int32_t lanes = 0;  // vector lanes of the kernels: 0 the widest (walk_lanes)
};
inline WalkScratch WALK_SCRATCH;

}  // namespace pellam
