// em1.h: EM1, the Bock-Aitkin EM estimation of a one-dimensional model
// without covariates and without a Ramsay-curve density, with one L-BFGS-B
// problem per item as M-step.
//
// EM1(X, FVAL, NITER, IY, COV), COV not read. All patterns count as one
// group; only the item rows 1..IVB (the first group's rows) are updated.
//   start   STATPRES = 1: FRCE; else 0.5 everywhere, and the free thresholds
//           of a graded item 0.5 above the slot before (0.5, 1.0, 1.5, ...),
//           and the first cycle's E-step from the cases' ranks
//           (em_score_ranks, below) in place of the one at those values
//           while RANKS_FIRST is set;
//           going on from a point (GO_ON), X as given;
//   cycle   while the convergence value exceeds the tolerance (0.001, or
//           CONVCR when it is positive) and NITER < ITENOR:
//           P1 of PRBONE at X; E-step W(i,q) = prod_j P1(j, y_ij+1, q)
//           (each factor through prob_guard, missing responses 998 and up
//           leave out the item), normalised so that sum_q W(i,q) QWGT(q) = 1;
//           expected counts R(j,k,q) = sum over patterns answering k-1 of
//           W(i,q) times the frequency; then, item by item, L-BFGS-B (5
//           corrections, factr 1.0E3, pgtol 1.0E-5, no printing) on the
//           item's free slots minimising -sum_{q,k} prob_log(p)
//           R(j,k,q) QWGT(q); a free lower asymptote lies in [0, 0.99];
//           a graded item's later thresholds are optimised as increments
//           over the slot before, each at least 0.01. An item without free
//           slots is left as it is.
//   check   after each cycle, on the window, "(A,I4,A,F15.3)" (a field
//           wide enough for -2 log L of any data set):
//           CMETHOD 2  "Iteration:", NITER, " -2*Marginal Loglikelihood:",
//                      2F (F by GIRTFCN1); the value that of
//                      EmLikelihoodTest (below);
//           CMETHOD 3  "Iteration:", NITER, " L2-Norm of MML's Gradient:",
//                      the Euclidean norm of GIRTGDN1;
//           otherwise  "Iteration:", NITER, "Maximum Free Parameter Change:",
//                      the largest change since the last check (the first
//                      check compares with X as passed in);
//   end     FVAL(1) = F by GIRTFCN1 at the returned X (the last check's
//           value under CMETHOD 2), FVAL(2) = 2F; with diagnosis level 2 and
//           up the listing line "(' EM1 DLOG LIKELI = ',F15.5)"; the window
//           line "End of Estimation using EM".
// NITER returns the number of cycles run. X needs room for NFRCE values.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "runtime/large_table.h"

namespace pellam {

// Shared by the EM variants.
// The points of an M-step's integral: theta of point g (0-based) at
// theta[g*D .. g*D+D-1], its weight weight[g].
struct EmGrid {
  int64_t points = 0;
  int32_t D = 1;
  std::vector<double> theta;
  std::vector<double> weight;
};

// L-BFGS-B storage for one item problem, with room for every slot of a row
// (or for SLOTS slots, covariate effects included).
struct ItemSolver {
  int32_t room = PatternMatrixRecord::SLOTS;
  std::vector<double> x, l, u, g, wa;
  std::vector<int32_t> nbd, iwa;
  std::vector<int32_t> SLOTMAP;  // SLOTMAP[s-1]: optimizer position of slot s, 0 if fixed
  std::vector<double> raw;       // slot-wise gradient, raw[s], before the thresholds' map
  std::string task, csave;
  bool lsave[4] = {};
  int32_t isave[44] = {};
  double dsave[29] = {};
  ItemSolver() : ItemSolver(PatternMatrixRecord::SLOTS) {}
  explicit ItemSolver(int32_t slots);
};

// Start values of the item rows 1..IVB: FRCE when STATPRES = 1, else 0.5
// with a graded item's free thresholds 0.5 above the slot before.
void em_start_values(std::span<double> X);

// The first E-step from the data, for a run whose start values are the
// fixed 0.5 of em_start_values (no STATISTICS values, not going on): each
// pattern takes the trait's quantiles of its rank among the cases. Those
// start values say nothing of the data (a 2PL item answers right with 0.38
// at the mean, whatever its proportion right), so an E-step at them ranks
// the patterns but does not place them where the data put them: with most
// cases right on every item it puts those two or more SD above the mean,
// and EM settles at a maximum far below the best.
//
// em_score_ranks: the mean item score of each pattern of IY (NPAT rows,
// NITEM + 1 columns by columns, the frequency last), y / (JITEMC - 1) over
// the items it answers (0 <= y < JITEMC, JITEMC >= 2), ranks the cases;
// pattern i's cases take the stretch lo[i] .. hi[i] of the cumulative
// frequency, divided by the total, that its score's cases share (equal
// scores one stretch). A pattern without an answered item gets lo = hi = 0.
// em_score_posterior: the posterior of a stretch lo < hi on the grid whose
// cumulative weights are cum (cum[q] = sum of the weights of the points up
// to q, ascending nodes, divided by their total; cum.back() = 1): point q
// takes the part of lo .. hi within cum[q-1] .. cum[q] (cum[-1] = 0), over
// hi - lo, so that the patterns' posteriors add up to the grid's weights.
void em_score_ranks(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                    std::vector<double>& lo, std::vector<double>& hi);
void em_score_posterior(double lo, double hi, std::span<const double> cum, double* post);

// The M-step of item row j: L-BFGS-B (5 corrections, FACTR, pgtol 1.0E-5,
// no printing) on the item's free slots, minimising -sum over points g and
// categories k of prob_log(p) R(k, g) weight(g), R(k, g) at
// Rj[g*MAXCAT + k-1]; bounds and graded increments as above. X holds the
// values of the solver's final point on return; an item without free slots
// is left alone.
void em_item_mstep(int32_t j, std::span<double> X, std::span<const double> Rj, const EmGrid& grid,
                   double factr, ItemSolver& S);

// The point X moved onto the bounds of the item M-steps of rows 1..NITEM
// (em_load_item_slots): each entry of a free slot into its range (a lower
// asymptote in [0, 0.99], a graded item's later thresholds at least 0.01
// above the slot before), the values written back into X.
void em_project_items(int32_t NITEM, std::span<double> X, ItemSolver& S);

// The two halves of an item M-step that every EM variant shares.
// em_load_item_slots puts the free slots of item row j into S (slot s, 1 to
// slots, has the parameter code code_of(s); the first R are the row's regular
// slots): SLOTMAP, the start values (a graded item's thresholds as the
// entries of their map, threshold_plan) and the bounds (guessing in [0,
// 0.99], the thresholds' entries in theirs). It returns the number of free
// slots.
// em_solve_item runs L-BFGS-B (5 corrections, factr, pgtol 1.0E-5, no
// printing) on those n slots from S.x, calling objective(f) for the value f
// and the gradient S.g at S.x, until the solver stops.
int32_t em_load_item_slots(int32_t j, int32_t slots, int32_t R,
                           const std::function<int32_t(int32_t)>& code_of,
                           std::span<const double> X, ItemSolver& S);
void em_solve_item(int32_t n, double factr, ItemSolver& S,
                   const std::function<void(double&)>& objective);
// S.x[0..n) of the slots em_load_item_slots put there, each clamped into its
// bounds (S.nbd, S.l, S.u).
void em_clamp_item_slots(int32_t n, ItemSolver& S);
// A graded item j's free thresholds in X from the solver's entries S.x (in
// the order of threshold_plan), and the derivatives by those entries in
// S.raw from the model derivatives by the slots there (X the model vector).
void em_threshold_write_back(int32_t j, std::span<double> X, const ItemSolver& S);
void em_threshold_gradient(int32_t j, std::span<const double> X, ItemSolver& S);

// EM1 takes its first E-step from the cases' ranks while this is set (the
// estimation driver's second start clears it, so that the cycles start
// from the E-step at the fixed start values).
inline bool RANKS_FIRST = true;

// Whether run_em's estimation takes its first E-step from the ranks: EM1
// (one dimension, no covariates, no Ramsay curve) from the fixed start
// values.
bool em_first_step_from_ranks();

void EM1(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
         std::span<const double> COV);

// The E-step kernel the EM variants share. A pattern's responses are codes
// y*NITEM + j-1 (item j answering category y). A table of runs holds, for
// every code, its factors at the grid points side by side (points padded
// to a multiple of EM_CHUNK, the padding 1.0), so that the product over a
// pattern's items advances several points per vector instruction; every
// point's product is still formed in item order from 1.0, so each is bit
// for bit the one a walk point by point gives.
constexpr int64_t EM_CHUNK = 8;
inline int64_t em_padded(int64_t points) { return (points + EM_CHUNK - 1) / EM_CHUNK * EM_CHUNK; }

// The codes of each row of the pattern matrix IY (NPAT rows, NITEM+1
// columns by columns): row i (0-based) has code[start[i] .. start[i+1]),
// items in order, one for each response y in 0..C-1.
struct EmPatterns {
  rt::LargeVector<uint32_t> start;
  rt::LargeVector<uint32_t> code;
};
void em_pattern_codes(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM, int32_t C,
                      EmPatterns& P);

// Whether every code of P (NITEM items, C categories) is a factor of the
// likelihood's product too (item in use, response within its categories):
// the likelihood's runs are then the E-step's, and one product serves both.
bool em_codes_in_likelihood(const EmPatterns& P, int32_t NITEM, int32_t C);

// The products of one pattern's N codes over the NPP padded points:
// w[g] = prod_m e[code_m*NPP + g], and, when l is not null, t[g] = prod_m
// l[code_m*NPP + g], each in the order of the codes.
void em_products(int32_t n, const uint32_t* codes, const double* e, const double* l, int64_t NPP,
                 double* w, double* t);

// w[g] = prod_m ROWS[m][g] for the NP points g, each in the order of the
// rows from 1.0: the E-step's products where the rows are not a table of
// runs (EM with covariates).
void em_row_products(int32_t n, const double* const* rows, int64_t NP, double* w);

// v[g] = w[g] / sum * nu over the NP points, each rounded as the scalar
// expression (a pattern's posterior weights times its frequency).
void em_posterior_counts(int64_t NP, const double* w, double sum, double nu, double* v);

// sum_g v[g] s[g] over the NP points, in eight partial sums (point g in
// the sum of g mod 8, those added in a fixed order, so that every machine
// gives the same figure); where VSUM is not null, vsum[g] += v[g] in the
// same pass: the correlation M-step's sums of one pattern.
double em_score_sum(int64_t NP, const double* v, const double* s, double* vsum);

// r[code_m*NPP + g] += v[g] for the N codes whose category is below M
// (code / NITEM < M) and every padded point g.
void em_add_counts(int32_t n, const uint32_t* codes, int32_t NITEM, int32_t M, const double* v,
                   int64_t NPP, double* r);

// The expected counts by code and padded point into R by item, point and
// category: R[(j-1)*NP*M + g*M + y] := r[((y*NITEM + j-1)*NPP + g], for the
// categories y < M and the NP points.
void em_counts_by_item(std::span<const double> r, int32_t NITEM, int32_t M, int64_t NP,
                       int64_t NPP, std::span<double> R);

// The stop tests shared by the EM cycles. em_cycle_line writes the window
// line of cycle NITER: "Iteration:", the test's label and its value.
// em_gradient_norm is the Euclidean norm of G; em_largest_change the largest
// change of a free parameter since the last cycle, after which XOLD holds X.
void em_cycle_line(int32_t NITER, std::string_view label, double value);
double em_gradient_norm(std::span<const double> G);
double em_largest_change(std::span<const double> X, std::span<double> XOLD);

// The gains of -2 log L still to come below which EM may stop: half the
// end-point test's tolerance (PROBE_TOLERANCE), so that EM stops where that
// test finds no point 0.01 lower.
inline constexpr double EM_GAINS_TO_COME = 0.005;

// The value of the likelihood test (CMETHOD 2) after a cycle that ended at
// F: the cycle's gain (the fall of F, compared with the criterion), where
// the cycles to come would gain less than EM_GAINS_TO_COME of -2 log L at
// their rate. Near a maximum EM's gains shrink by a rate r each cycle, so
// that the cycles to come still gain about gain r / (1 - r): at r = 0.9
// nine times the last gain, and a gain within the criterion can leave
// -2 log L well above the maximum. The gains to come are taken as
// g r / (1 - r), g the largest gain of the last three cycles and r the
// largest of their ratios to the gain before (a gain is the size of the
// change, a loss to rounding included); where they reach EM_GAINS_TO_COME,
// where the gains do not shrink (r >= 1), and in the first four cycles,
// whose rates are not all known, the value is HUGE_VAL (within no
// criterion); where g is below a thousandth of the criterion (the cycles
// no longer move F), g.
//
// Extrapolated cycles (em_accel.h) give the test the points their
// iterations reach, each two cycles and a step on: there a small gain is
// not an M-step that ended early, and the gains shrink unevenly (a step
// that lands near the maximum, then the cycles that settle it), so the
// gains to come are taken from the last gain, g r / (1 - r) with g that
// gain and r the largest ratio of the last three, which the largest gain
// of the last three would hold back for two more iterations. WINDOWED (EM
// over the product grid): where that finds no end (a ratio of 1 or more
// among three uneven gains, as a long crawl of a 3PL's asymptotes gives at
// every step), the gains of the last three iterations together, G, against
// those of the three before, at the rate r3 = G / G_before a three
// iterations: the gains to come G r3 / (1 - r3) (from 144 cycles to 38 on
// a two-trait 3PL whose plain cycles stop at 80). Not on one trait: there
// a slope that runs off gains ever less at a rate that nears 1, which the
// windows take for a geometric end (LSAT7 on 61 nodes stopped 0.018 above
// the point where the end-point test names the slope).
// Not WINDOWED (one trait), where the last three ratios find no end
// because the gains alternate (a step taken whole at its longest, so that
// the next one, longer still, fails and its iteration ends at the plain
// cycles' point), the gains of each phase are judged apart: r the largest
// of the last four ratios of a gain to the one two iterations before, the
// gains to come (g0 + g1) r / (1 - r), held to a fifth of
// EM_GAINS_TO_COME, since a rate read over two iterations misjudges a
// crawl more than one read over each. On generated 3PL sets the test had
// gone on towards its floor, in more cycles than the plain cycles (39
// against 34, 37 against 24); now 19 and 17, each end no higher than the
// plain cycles' (with the windows of three one ended 0.005 above it).
// The extrapolated test knows its rates after five iterations, ten cycles,
// where the plain cycles' test knows them after five cycles: a run that
// starts at the maximum (each round of the end-point test going on from
// its point) took ten cycles where the plain cycles took five. Until then
// the test is the plain cycles' own on the F of every cycle, the
// extrapolated points' with the rest: MIDDLE(F) takes the first cycle of
// each iteration and gives the test's value there (HUGE_VAL once the
// iterations' rates are known, and for a plain test).
class EmLikelihoodTest {
 public:
  explicit EmLikelihoodTest(double tolerance, bool extrapolated = false, bool windowed = false)
      : floor_(tolerance / 1000.0), extrapolated_(extrapolated), windowed_(windowed) {}
  double value(double F);
  double middle(double F);

 private:
  static constexpr std::size_t KEPT = 3;
  // The gains of a sequence of points and their ratios, the last KEPT.
  struct Gains {
    double F = 0.0;
    std::array<double, KEPT> gain{}, ratio{};
    int32_t n = 0;  // the points given
    double add(double F);
  };
  double classic(const Gains& g, bool last_gain) const;
  double alternating() const;
  static constexpr double ALTERNATING_SHARE = 0.2;
  double floor_;
  bool extrapolated_;
  bool windowed_;
  Gains iterations_, cycles_;
  std::array<double, 2 * KEPT> window_{};  // the last gains, newest first
};

// EM's stop where the data hold items answered in one category
// (one_category_parameters, end_point/verdict.h): their parameters run off for
// ever while the others settle, and EM stops once only they still move,
// after a cycle that lowered -2 log L by less than SETTLED_GAIN with the
// model gradient of every other free parameter (GRADIENT fills it at the
// cycle's X) within half the end-point verdict's tolerance
// (GRADIENT_TOLERANCE sqrt(cases), as L-BFGS-B's bound). The end-point
// test then names the item. Never true without such items.
class EmSettledTest {
 public:
  EmSettledTest(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM, int32_t N);
  bool settled(double F, const std::function<void(std::span<double>)>& GRADIENT);

 private:
  std::vector<char> alike_;
  double bound_ = 0.0;
  double F_ = HUGE_VAL;
  std::vector<double> g_;
};

}  // namespace pellam
