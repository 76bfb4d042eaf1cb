// item_terms.h: the one statement of the item response functions of the five
// model families (dichotomous, partial credit, rating scale, graded response,
// nominal), on which PFUNC, PGRAD, PHESSIAN and their forms at a latent-trait
// vector are built.
//
// An item row's parameters are first read into an ItemTerms record (the slot
// values by the code rule, see model_records.h); the family formulas then run
// on that record and a vector of trait values. Reading the parameters once
// and evaluating all categories at once (item_probs) is the fast form for
// callers that tabulate an item at many grid points: it gives bit for bit the
// values of the one-category form (item_prob), which PFUNC returns.
//
// Notation (M = RUNOPT.MAXCAT, D = FACINF.FACTORS, K = JITEMC of the item):
//   z = a_1 theta_1 + ... + a_D theta_D,  T = theta_1 + ... + theta_D
//   (a rating-scale item's a_d: 1 on the traits its factor lists name, 0 on
//   the others; it has no slope parameter)
//   1 dichotomous:  P1 = c + (1-c) e/(e+1), e = exp(z - b_1); cat 0 gives
//                   1-P1 = (1-c)/(e+1), any other category P1
//   2 partial credit:  eta_k = k z - b_k
//   3 rating scale:    eta_k = k (z - s_1) - b_k      (s_1 the location)
//   5 nominal:         eta_k = s_k T + b_k
//                   with eta_0 = 0, P_k = exp(eta_k) / sum_m exp(eta_m)
//   4 graded:       P_cat = F_(cat+1) - F_cat, F_k = 1/(1+exp(z - b_k)),
//                   F_0 = 0, F_K = 1
// Covariate models (pfuncsc.h) add the shift ic + gc to every predictor above
// (eta_k, k >= 1; z - b_1; z - b_k) after the intercept; it is 0 otherwise.
// Every probability is the model's own: P and 1-P of the logistic are each
// computed from one exponential of the form that cannot overflow (no
// difference of two numbers near 1), a graded middle category as
// F_(k+1) (1 - F_k) (1 - exp(b_k - b_(k+1))), each factor computed
// directly, and the divided families from exponentials taken after the
// largest eta. The one guard is prob_guard below: a probability that
// underflows (below the smallest normal double) enters products and
// logarithms as that number (a NaN is returned unchanged); a caller that
// differentiates such a factor counts its derivative as 0 (held_constant).
//
// Departures from the plain statement of the formulas, made so that no value
// is read or written out of bounds and no probability turns NaN:
//   - the exponentials of families 2, 3 and 5 are taken after subtracting the
//     largest eta_k (the ratios are unchanged; where no eta_k is positive the
//     values are bit for bit those of the plain formula); the logistic terms
//     of the derivatives are taken in the form that cannot overflow;
//   - the category terms are held per item (up to MAX_CATEGORIES, every
//     category a 30-slot row can address) and sums are kept apart from them;
//   - an item whose model code has no family, whose slots would lie beyond
//     the row's 30 slots, or whose category count is outside 1..MAX_CATEGORIES
//     (families 2 to 5) has no family: probability 0 before the guard,
//     derivatives 0; a category outside 0..K-1 of families 2 to 5 likewise;
//   - a graded item with one category has probability 1 and all derivatives 0;
//   - a slot code whose parameter lies outside the parameter vector, FXCE or
//     the renumbering table, and a node number outside QNODE, give NaN.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <span>

namespace pellam {

inline constexpr int32_t MAX_CATEGORIES = 30;  // category terms held per item

// How a probability enters a product or a logarithm, in every likelihood,
// E-step, score and statistic: as it is, unless it is below the smallest
// normal double (it underflowed, or is 0 or negative, as a graded category
// between out-of-order thresholds is), where it is taken as PROB_TINY so
// that its logarithm stays finite (about -708). It changes no probability
// that double precision can hold as a normal number.
inline constexpr double PROB_TINY = DBL_MIN;
inline double prob_guard(double p) { return p < PROB_TINY ? PROB_TINY : p; }
inline double prob_log(double p) { return std::log(prob_guard(p)); }

// True when a probability P as item_prob returns it is held at the guard:
// its derivative by every parameter is then 0, not that of the formula. The
// likelihoods' gradients and the M-step objectives test every factor this
// way before they add its derivative.
inline bool held_constant(double P) { return P <= PROB_TINY; }
inline constexpr int32_t MAX_DIMS = 30;        // latent dimensions held per item

// One item row's family and parameter values, read from the PATTERN MATRIX.
struct ItemTerms {
  int32_t family = 0;  // 1..5 as above; 0 none
  int32_t K = 0;       // categories (JITEMC)
  int32_t D = 0;       // dimensions (FACTORS)
  int32_t M = 0;       // MAXCAT, for the slot layout
  double c = 0.0;      // lower asymptote (family 1)
  // Covariate shift of every predictor but category 0's, added after the
  // intercept: ic the item-covariate term, gc the group-covariate term
  // (covariate models only; resolve_item sets both to 0).
  double ic = 0.0;
  double gc = 0.0;
  // The parameter tables are left unset by construction (the record lives in
  // the innermost loop); resolve_item fills the entries the family reads.
  std::array<double, MAX_CATEGORIES> b;  // b[k] = b_k, k = 1..K-1 (family 1: b[1])
  std::array<double, MAX_CATEGORIES> s;  // s[k] = s_k (family 5); s[1] the location (family 3)
  std::array<double, MAX_DIMS> a;        // a[d-1] = a_d (families 1 to 4)
};

// The value of a parameter code under the code rule, X the parameter vector
// (reads PARMAP's renumbering table and FXCE).
double code_value(int32_t code, std::span<const double> X);

// The value of slot S of item row ROW under the code rule, X the parameter
// vector (1-based rows and slots; reads the PATTERN MATRIX, PARMAP's
// renumbering table and FXCE).
double slot_value(int32_t row, int32_t s, std::span<const double> X);

// Reads item row ROW (group-major, 1-based) into IT: the item j = row mod IVB
// (0 meaning IVB), its categories, its family (model codes 10 and above act
// as 1) and the slot values its family reads.
void resolve_item(int32_t row, std::span<const double> X, ItemTerms& it);

// The SD of each latent dimension on the grid: node_traits reads dimension d
// at NODE_SCALE[d] x QNODE. 1 on every dimension, except while a routine
// evaluates the items of a model whose correlated traits have variances of
// their own (TraitScales, likelihood/girtfcn.h): the trait is then sqrt(V_d)
// times a standard-normal node, and the grid's weights carry the
// correlations alone.
inline std::array<double, MAX_DIMS> NODE_SCALE = [] {
  std::array<double, MAX_DIMS> s{};
  s.fill(1.0);
  return s;
}();

// The trait vector of a node-number vector G: theta[d] = NODE_SCALE[d] x
// QNODE(G[d]) for the first D entries.
void node_traits(std::span<const int32_t> g, int32_t D, double* theta);

// The sum of THETA[0 .. D-1] (D >= 1), THETA[0] itself in one dimension.
inline double plain_trait_sum(int32_t D, const double* theta) {
  double s = theta[0];
  for (int32_t d = 1; d < D; ++d) s += theta[d];
  return s;
}

// The first D values of a caller's trait vector: THETA's own storage when it
// holds D values, else COPY (room MAX_DIMS) filled with them and NaN for the
// missing ones.
const double* trait_values(std::span<const double> theta, int32_t D, double* copy);

// Probability of category CAT, through prob_guard.
double item_prob(const ItemTerms& it, const double* theta, int32_t cat);

// The guarded probabilities of categories 0..K-1 into P[0..K-1] (at most
// P.size() of them): bit for bit item_prob of each category.
void item_probs(const ItemTerms& it, const double* theta, std::span<double> P);

// Probability of category CAT without the guard: the formula the
// derivative routines differentiate.
double item_prob_raw(const ItemTerms& it, const double* theta, int32_t cat);

// First derivative of the unguarded probability of CAT by the value of slot S.
double item_slot_grad(const ItemTerms& it, const double* theta, int32_t s, int32_t cat);

// item_slot_grad of every category 0..K-1 by each of the N slots S into
// G (slot by slot: G[i K + k] for slot S[i] and category k), bit for bit,
// the terms that do not depend on the slot or the category (the category
// exponentials, the boundaries' logistic terms) formed once for them all;
// where P is not empty, item_probs into it as well.
void item_slot_grads(const ItemTerms& it, const double* theta, const int32_t* S, std::size_t n,
                     double* G, std::span<double> P = {});

// item_slot_grads with item_probs at each of the one-dimensional traits
// NODES (q = 0 .. size-1): G[(q N + i) K + k], P[q K + k], bit for bit, the
// slots' roles in the item's formula found once for every node.
void item_slot_grads_at_nodes(const ItemTerms& it, std::span<const double> NODES, const int32_t* S,
                              std::size_t n, double* G, double* P);

// Second derivative of the unguarded probability of CAT by the values of
// slots S1 and S2 (symmetric in them).
double item_slot_hess(const ItemTerms& it, const double* theta, int32_t s1, int32_t s2,
                      int32_t cat);

// A dichotomous item (family 1): item_slot_grad of category 1 by each of
// the N slots S into G and, where H is not null, item_slot_hess of
// category 1 by each pair of them into H (N x N, both orders), bit for bit
// (category 0's are their negatives), the logistic terms formed once for
// them all.
void dichotomous_slot_derivatives(const ItemTerms& it, const double* theta, const int32_t* S,
                                  std::size_t n, double* G, double* H);

// An item of families 2, 3 and 5: item_slot_grad of every category by
// each of the N slots S (N at most PatternMatrixRecord::SLOTS) into G
// (G[i K + k]) and, where H is not null, item_slot_hess of every category
// by each pair of them into H (H[(i N + i2) K + k], both orders), bit for
// bit, the category terms and each slot's weights formed once for them
// all.
void polytomous_slot_derivatives(const ItemTerms& it, const double* theta, const int32_t* S,
                                 std::size_t n, double* G, double* H);

// First and second derivatives of the unguarded probability of CAT by the
// family's linear predictor u (z for families 1 to 4; T for 5).
double item_trait_grad(const ItemTerms& it, const double* theta, int32_t cat);
double item_trait_hess(const ItemTerms& it, const double* theta, int32_t cat);

// First derivative of the unguarded probability of CAT by the covariate shift
// (ic + gc): (1-c) e/(e+1)^2, sign reversed for category 0, in family 1;
// -(S-1)/S^2 for category 0 and P_k/S for category k in families 2, 3, 5
// (S = 1 + E_1 + ... + E_(K-1)); the graded form of item_trait_grad in
// family 4; 0 without a family.
double item_shift_grad(const ItemTerms& it, const double* theta, int32_t cat);

// The derivative of the family's linear predictor by theta_d (d = 1..D):
// a_d for families 1 to 4, 1.0 for the nominal family.
double item_slope(const ItemTerms& it, int32_t d);

}  // namespace pellam
