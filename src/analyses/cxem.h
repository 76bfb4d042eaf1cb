// cxem.h: the latent class mixture model and the EM procedure that fits it.
//
// The response patterns are a mixture of NCLASS latent classes (1 to 10);
// within a class the items are independent: a binary item (list OB) is a
// Bernoulli variable with P(1) = PI(k, c), an ordinal item (list O, entries
// K * 1000 + j for item j of K categories) has category probabilities
// PROB(k, x, c), x = 1 .. K, and a continuous variable (list OX) is normal
// with the class mean MEAN(k, c) and a variance VAR(k) common to the
// classes. The class proportions are ETA(c).
//
// Data (read only), as the pattern table holds them: IY is NPAT x (IVB + 1)
// by columns (leading dimension NPAT), column j the response to item j,
// column IVB + 1 the frequency f_i; binary responses 0 and 1, ordinal ones
// raised to 1 .. K; any other value (the missing codes) is no answer: it
// adds no factor to a pattern's class probabilities and no tally to the
// M-step, and an item's probabilities are taken over the posterior weight of
// the patterns that answered it. Y holds the continuous values, NPAT x NCONT
// by columns; with continuous variables every case is a pattern of its own.
//
//   PARAMET   one M-step from the posteriors H.
//   DISTRIB   one E-step: the class products B, C, D (binary, continuous,
//             ordinal), the mixture probabilities L_i = sum_c ETA(c) B C D,
//             the log-likelihood sum_i f_i ln L_i and the posteriors
//             H(i, c) = ETA(c) B C D / L_i, all in double precision (so that
//             the log-likelihood's change near the maximum is no rounding
//             noise). A pattern whose products underflow is recomputed on
//             the log scale, so it still enters the log-likelihood and gets
//             fresh posteriors.
//   CXEM      the iteration: a starting M- and E-step, then M- and E-steps
//             until the relative change of the log-likelihood is at most TOL
//             or LIMIT iterations ran (with EM_ACCELERATE, em_accel.h, the
//             cycles are extrapolated two by two, and the change is judged
//             at the end of every two, against where they began; a cycle
//             that changes nothing ends them at once) (an unchanged log-likelihood is a
//             change of 0, also at an exact fit with log L 0; from a log L
//             of exactly 0 to another value the change is the difference); one listing line per iteration
//             "(I5,3X,F12.5,3X,F12.5)" under its heading, "ITER=  " and the
//             count in the window; then one verdict, as an MML run words
//             it: "ESTIMATION CONVERGED AT n ITERATIONS WITH A MAXIMUM OF m"
//             or, at the limit, "ESTIMATION MAY NOT CONVERG AT n
//             ITERATIONS" with "SOLVER STOPPED: ITERATION LIMIT REACHED",
//             each followed by the last relative change and TOL. A LIMIT of
//             0 runs no iteration: the starting steps' fit, "MAY NOT CONVERG
//             AT 0 ITERATIONS" and the limit's line alone (no change yet).
//   ALFRND    uniform numbers of the multiplicative congruential generator
//             s <- mod(16807 s, 2147483647), u = s 2^-31, over the seed word
//             ALFRND_SAVED.seed (3563456 at the start of every analysis).
//   COUNTWO   collapses the patterns on their binary responses.
//   COUNTWO1  the observed and expected frequencies of the distinct patterns
//             of the analysed items.
//
// Status of PARAMET and CXEM: 0, or the slot k (1-based) of a continuous
// variable whose common variance became 0; CXEM then writes
// "(/' *** ERROR *** CONTINUOUS VARIABLE ',I4,' HAS NO VARIANCE WITHIN THE CLASSES')"
// with the variable's number and stops the fit. A class whose proportion is
// 0 keeps its item parameters and means.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

// Sizes and item lists of one analysis.
struct LatentClassLayout {
  int32_t NCLASS = 1;
  int32_t NPAT = 0;  // pattern rows, the leading dimension of IY and Y
  int32_t IVB = 0;
  int32_t MAXCAT = 2;
  int32_t NCONT = 0;
  double N = 0.0;               // number of cases, the frequency sum
  std::vector<int32_t> OB;      // binary items j
  std::vector<int32_t> O;       // ordinal items, K * 1000 + j
  std::vector<int32_t> OX;      // continuous variables k (columns of Y)
  int32_t NPB() const { return int32_t(OB.size()); }
  int32_t NPO() const { return int32_t(O.size()); }
  int32_t NPC() const { return int32_t(OX.size()); }
};

// Parameters and state of the fit; sized by size_fit().
struct LatentClassFit {
  std::vector<double> ETA;   // NCLASS
  std::vector<double> PI;    // NPB x NCLASS, slot fastest
  std::vector<double> MEAN;  // NPC x NCLASS
  std::vector<double> VAR;   // NPC
  std::vector<double> CUM;   // NPO x MAXCAT x NCLASS: P(response <= x)
  std::vector<double> PROB;  // NPO x MAXCAT x NCLASS: P(response = x)
  std::vector<double> H;     // NPAT x NCLASS, pattern fastest
  std::vector<double> B, C, D;  // NPAT x NCLASS
  std::vector<double> L;     // NPAT
  double loglik = 0.0;
  double change = 0.0;
  int32_t iterations = 0;
  bool converged = false;
};

void size_fit(const LatentClassLayout& lay, LatentClassFit& fit);

// Index helpers of the fit's arrays (all 0-based arguments).
inline std::size_t lc_pi(const LatentClassLayout& lay, int k, int c) {
  return std::size_t(k) + std::size_t(lay.NPB()) * std::size_t(c);
}
inline std::size_t lc_ord(const LatentClassLayout& lay, int k, int x, int c) {
  return std::size_t(k) +
         std::size_t(lay.NPO()) * (std::size_t(x) + std::size_t(lay.MAXCAT) * std::size_t(c));
}

int32_t PARAMET(const LatentClassLayout& lay, std::span<const int32_t> IY,
                std::span<const double> Y, LatentClassFit& fit);
void DISTRIB(const LatentClassLayout& lay, std::span<const int32_t> IY,
             std::span<const double> Y, LatentClassFit& fit);
// LISTED false: the same fit without a line on the listing or the window
// (the starts that CLASSMIX tries before it fits the best one again).
int32_t CXEM(const LatentClassLayout& lay, std::span<const int32_t> IY, std::span<const double> Y,
             LatentClassFit& fit, double TOL, int32_t LIMIT, bool LISTED = true);

// The generator's seed word, kept for the whole run.
struct AlfrndSaved {
  double seed = 3563456.0;
};
inline AlfrndSaved ALFRND_SAVED;
inline void reset_alfrnd_saved() { ALFRND_SAVED = AlfrndSaved{}; }
void ALFRND(int32_t n, std::span<double> u);

// The starting posteriors of an analysis: the seed word set to 3563456,
// ALFRND(NPAT) for each class in turn (column by column of H), then each
// pattern's row divided by its sum, so that the first M-step gives
// proportions and probabilities within [0, 1] whatever the class count.
// With RESET false the seed word goes on from where it is (the later starts
// of CLASSMIX, each drawing after the one before).
void draw_start_posteriors(const LatentClassLayout& lay, LatentClassFit& fit, bool RESET = true);

// COUNTWO: the distinct binary response vectors of the patterns, in order of
// first appearance. BINARY receives them (count x NPB by rows), MULT the
// number of pattern rows merged into each, HCOPY and CLASSCOPY the
// posteriors (count x NCLASS by rows) and class of the first row of each.
void COUNTWO(const LatentClassLayout& lay, std::span<const int32_t> IY,
             std::span<const double> H, std::span<const int32_t> CLASS, int32_t& count,
             std::vector<int32_t>& MULT, std::vector<int32_t>& BINARY,
             std::vector<double>& HCOPY, std::vector<int32_t>& CLASSCOPY);
// COUNTWO1: the distinct response vectors of the binary and ordinal items, in
// order of first appearance: OBSERVED the summed frequencies of the rows that
// show each, EXPCOPY its expected frequency E (that of its first row), count
// their number.
void COUNTWO1(const LatentClassLayout& lay, std::span<const int32_t> IY,
              std::span<const double> E, int32_t& count, std::vector<double>& OBSERVED,
              std::vector<double>& EXPCOPY);

}  // namespace pellam
