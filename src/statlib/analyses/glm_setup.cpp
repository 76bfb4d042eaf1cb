// General linear model set-up: reading the cases, the factors' categories
// and cells, the effects with their labels and names, the coding of the
// factors and the design blocks, and the fit's work arrays.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "columns.h"
#include "glm_model.h"
#include "moments.h"
#include "output.h"

namespace tabulon {

// Turns a session's cases into the numbers a general linear model fit starts from, passing the
// state through one shared GlmModel that the functions use without a null check, so it must be set
// first. Reading fixes the used cases, weights and factor levels; ranking finds the occupied
// cells; counting derives the numbers of columns and effects from the levels. Allocation needs
// those counts and the cell count. Building the effects records which main columns multiply into
// which design column, the design step evaluates those products case by case, and centring comes
// last.
GlmModel* glmModel = nullptr;
// Index of the next free effect; addGlmEffect with order 0 resets it, and it must end at
// effectCount.
int32_t effectCounter = 0;
// Index of the next free design column. fillEffectColumns writes from here without moving it;
// addGlmEffect and the covariate loop advance it.
int32_t columnCounter = 0;

namespace {

// Negative sizes become 0, so an assign gets an empty vector instead of a huge one. A negative
// index would likewise land on element 0, which is why loops that count down test for i >= 0
// before indexing.
std::size_t sz(int64_t n) { return std::size_t(std::max<int64_t>(n, 0)); }

std::string nameOf(const AnalysisSession& session, int32_t variable) {
  return std::string(variableName(session, variable));
}

// The first main-effect column of each factor, and their total.
std::vector<int32_t> factorOffsets(const GlmModel& g, int32_t& total) {
  // A factor with L levels owns L - 1 main columns: levels 3, 2, 4 give offsets 0, 2, 3 and a
  // total of 6, which is also where the covariates' main columns begin.
  std::vector<int32_t> offset(sz(g.factorCount));
  total = 0;
  for (int f = 0; f < g.factorCount; ++f) {
    offset[sz(f)] = total;
    total += g.factorLevels[sz(f)] - 1;
  }
  return offset;
}

// Slots per design column in columnComposition. At least one is kept so that a model without
// factors still has room for a covariate's main column.
int compositionWidth(const GlmModel& g) { return std::max(g.maxEffectOrder, 1); }

// The spread of one variable over the used cases (weighted): the sum of
// weights, the largest size, the sum of squares and of squared deviations
// from the mean, each computed on the values scaled by a power of two so
// that neither values near the largest number nor tiny ones lose it on the
// way (the sums themselves may overflow or underflow, which the caller
// reads). value(i, t) gives case i's value of response t (of the variable
// when it has one value per case) or the missing marker.
struct VariableSpread {
  double weight = 0.0, largest = 0.0, squares = 0.0, deviations = 0.0;
  // Whether two used values differ: a spread about the mean, however small
  // beside the mean itself.
  bool varies = false;
};

// Makes three passes: the first finds the scale and whether the values differ, the second the
// scaled sums, the third the deviations about the scaled mean. The value function must give the
// same answers each time.
template <class Value>
VariableSpread variableSpread(const GlmModel& g, Value value) {
  VariableSpread v;
  const int p = g.responseCount;
  bool seen = false;
  double first = 0.0;
  for (int i = 0; i < g.usedCases; ++i)
    for (int t = 0; t < p; ++t) {
      const double x = value(i, t);
      // Written as a negated test so that a NaN weight is skipped too. The later passes apply the
      // same rule, so all three see the same values.
      if (x == kMissingMarker || !(g.caseWeights[sz(i)] > 0)) continue;
      v.largest = std::max(v.largest, std::fabs(x));
      if (!seen)
        first = x;
      else if (x != first)
        v.varies = true;
      seen = true;
    }
  // All zeros or no used value leaves no scale to work with; the result then has weight and sums
  // of 0, so callers test varies or largest before dividing by the weight.
  if (!(v.largest > 0) || !std::isfinite(v.largest)) return v;
  // For a largest size of 12 the exponent is 3 and 12 becomes 1.5, so scaled sizes stay below 2
  // and their squares below 4. A power of two changes no digits of ordinary values.
  const int exponent = std::ilogb(v.largest);
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < g.usedCases; ++i)
    for (int t = 0; t < p; ++t) {
      const double x = value(i, t), w = g.caseWeights[sz(i)];
      if (x == kMissingMarker || !(w > 0)) continue;
      v.weight += w;
      const double z = std::ldexp(x, -exponent);
      sum += w * z;
      squares += w * z * z;
    }
  const double mean = sum / v.weight;
  double deviations = 0.0;
  for (int i = 0; i < g.usedCases; ++i)
    for (int t = 0; t < p; ++t) {
      const double x = value(i, t), w = g.caseWeights[sz(i)];
      if (x == kMissingMarker || !(w > 0)) continue;
      const double z = std::ldexp(x, -exponent) - mean;
      deviations += w * z * z;
    }
  // Squares carry the scale twice: the 1.5 above squares to 2.25, and 2.25 times 2^6 gives back
  // 144.
  v.squares = std::ldexp(squares, 2 * exponent);
  v.deviations = std::ldexp(deviations, 2 * exponent);
  return v;
}

}  // namespace

// Returns 0 on success and 2 on refusal. Missing flags are gathered over all the variables before
// any selected column is read, because the selection must be the same for each column if row i is
// to mean the same case throughout.
int readGlmData(AnalysisSession& session) {
  GlmModel& g = *glmModel;
  const int F = g.factorCount, W = g.withinFactorCount;
  // Each factor and covariate needs a letter of its own when labelMainColumns falls back on the
  // alphabet.
  if (F + W + g.covariateCount > kGlmLetters) {
    writeMessage(0, " The model has %d factors and covariates; at most %d can be lettered.\n",
                 F + W + g.covariateCount, kGlmLetters);
    return 2;
  }
  if (W > 0 || g.extraCovariateCount > 0) {
    writeMessage(0, "%s\n",
                 " Within-subject factors and a second covariate list are not supported.");
    return 2;
  }
  const int64_t cases = std::max<int32_t>(session.header.numberOfCases, 0);
  std::vector<double> column;
  try {
    // One flag per case of the session, not per used case; later reads pass it on to select the
    // rows.
    g.excludedCases.assign(sz(cases), 0);
    column.reserve(sz(cases));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s", " Not enough memory!\n");
    return 2;
  }
  // Adds to the flags and never clears one, so a case missing on any checked variable stays out.
  // Variable numbers start at 1, hence the descriptor at variable - 1. A false result ends the
  // caller's loop.
  const auto flagMissing = [&](int32_t variable) {
    if (readColumn(session, variable, column) == 0) return false;
    const VariableDescriptor& d = session.descriptors[sz(variable - 1)];
    for (std::size_t i = 0; i < column.size() && i < g.excludedCases.size(); ++i)
      if (isMissingValue(column[i], d)) g.excludedCases[i] = 1;
    return true;
  };
  // Without this option a case with some responses missing stays in, and buildGlmDesign marks the
  // gaps in responseCodes.
  if (g.completeResponsesOnly)
    for (int t = 0; t < g.responseCount; ++t)
      if (!flagMissing(g.dependents[sz(t)])) break;
  for (int c = 0; c < g.covariateCount; ++c)
    if (!flagMissing(g.covariates[sz(c)])) break;
  // A case without its factor value (the marker or a declared missing code)
  // belongs to no category and is left out, as R's model frame drops it.
  for (int f = 0; f < g.factorCount; ++f)
    if (!flagMissing(g.factors[sz(f)])) break;

  std::vector<double> weights;
  int N = 0;
  // A missing weight excludes the case. Without a weight variable the first response is read just
  // for the number of selected cases; its values are not used here.
  if (g.weightVariable >= 1) {
    flagMissing(g.weightVariable);
    N = readSelectedColumn(session, weights, g.weightVariable, g.excludedCases);
  } else {
    N = readSelectedColumn(session, column, g.dependents[0], g.excludedCases);
  }
  g.usedCases = N;
  try {
    // The custom coding counts are cleared here, so they have to be filled after this call and
    // before buildGlmDesign to take effect.
    g.factorLevels.assign(sz(W + F), 0);
    g.customCodingCounts.assign(sz(W + F), 0);
    g.caseWeights.assign(sz(N), 1.0);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s", " Do not have enough memory space\n");
    return 2;
  }
  if (N < 2) {
    writeMessage(0, "%s", " Fewer than two used cases were found.\n");
    return 2;
  }
  // A zero, negative or NaN weight becomes 0. The case keeps its row and counts in N, but the
  // spreads and centres pass it over.
  if (g.weightVariable >= 1)
    for (int i = 0; i < N; ++i) g.caseWeights[sz(i)] = weights[sz(i)] > 0 ? weights[sz(i)] : 0.0;

  // Categories, then each used case's category numbers, first factor most
  // significant.
  std::vector<double> values, categories;
  try {
    g.cellCategories.assign(sz(int64_t(N) * F), 0);
    // The first N entries hold each case's cell; the second N are room for rankGlmCells to store
    // one representative case per cell.
    g.cellIndex.assign(sz(2 * int64_t(N)), 0);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Do not have enough memory space");
    return 2;
  }
  int64_t product = 1;
  for (int f = 0; f < F; ++f) {
    const int32_t v = g.factors[sz(f)];
    const int n = readSelectedColumn(session, values, v, g.excludedCases);
    // A different count would put this factor's categories on the wrong cases.
    if (n != N) return 2;
    categories.assign(sz(N), 0.0);
    const int k = collectCategories(values, N, categories, {});
    if (k > kGlmMaxCategories) {
      writeMessage(0, "Grouping variable %-s has more than%3d categories.\n", nameOf(session, v).c_str(),
                   kGlmMaxCategories);
      return 2;
    }
    // A single category would give the factor L - 1 = 0 columns, and fillEffectColumns relies on
    // at least one per factor.
    if (k < 2) {
      writeMessage(0, "Grouping variable %-s is a constant.\n", nameOf(session, v).c_str());
      return 2;
    }
    g.factorLevels[sz(f)] = k;
    int nans = 0;  // a NaN is a category of its own, after the numbers
    for (int i = 0; i < k; ++i)
      if (std::isnan(categories[sz(i)])) ++nans;
    // NaNs cannot be found by searching, so they are numbered in order of appearance: with k = 5
    // and two NaN categories the first NaN case gets 3, the second 4, and the cap at k - 1 holds
    // any further one at 4.
    int nanSeen = 0;
    for (int i = 0; i < N; ++i) {
      const double x = values[sz(i)];
      int j = 0;
      if (std::isnan(x))
        j = std::min(k - nans + nanSeen++, k - 1);
      else
        j = int(std::lower_bound(categories.begin(), categories.begin() + (k - nans), x) -
                categories.begin());
      g.cellCategories[sz(int64_t(i) * F + f)] = j;
    }
    // Once past the 32-bit limit the product stops growing, so that many factors cannot overflow
    // the 64-bit value as well.
    product = product > std::numeric_limits<int32_t>::max() ? product : product * k;
  }
  const bool fits = product <= std::numeric_limits<int32_t>::max();
  for (int i = 0; i < N; ++i) {
    int64_t cell = 0;
    // Mixed-radix number: with levels 3 and 2, categories (2, 1) give 2 * 2 + 1 = 5. If the full
    // table is too large for 32 bits, -1 is stored and rankGlmCells works from the categories
    // instead.
    for (int f = 0; f < F; ++f)
      cell = cell * g.factorLevels[sz(f)] + g.cellCategories[sz(int64_t(i) * F + f)];
    g.cellIndex[sz(i)] = fits ? int32_t(cell) : -1;
  }
  return 0;
}

// Replaces the cell numbers by consecutive ranks of the occupied cells, comparing category tuples
// so that it works even where cellIndex is -1. Cases (1,0), (0,1), (1,0) get ranks 1, 0, 1, with
// representatives 1 and 0 stored from position N and a cellCount of 2. Without factors all tuples
// are equal and there is one cell.
void rankGlmCells() {
  GlmModel& g = *glmModel;
  const int N = g.usedCases, F = g.factorCount;
  std::vector<int32_t> order(sz(N));
  std::iota(order.begin(), order.end(), 0);
  const auto tuple = [&](int32_t i) { return g.cellCategories.begin() + std::ptrdiff_t(int64_t(i) * F); };
  const auto less = [&](int32_t a, int32_t b) {
    return std::lexicographical_compare(tuple(a), tuple(a) + F, tuple(b), tuple(b) + F);
  };
  // Stability keeps equal tuples in case order, which is what makes the first case met in a cell
  // its lowest.
  std::stable_sort(order.begin(), order.end(), less);
  int32_t rank = -1;
  for (std::size_t u = 0; u < order.size(); ++u) {
    const int32_t i = order[u];
    if (u == 0 || less(order[u - 1], i)) {
      ++rank;
      g.cellIndex[sz(N + rank)] = i;  // the lowest case of the cell comes first
    }
    g.cellIndex[sz(i)] = rank;
  }
  g.cellCount = rank + 1;
}

// Needs the parameter, effect and cell counts already set. Sizes are computed in 64 bits, and a
// size beyond what a vector can hold is caught like a lack of memory. It returns 2 without writing
// a message, so the caller has to report it.
int allocateGlmWorkspace() {
  GlmModel& g = *glmModel;
  const int64_t p = g.responseCount, q = g.regressionParameterCount,
                qc = g.covarianceParameterCount, N = g.usedCases, M = g.cellCount,
                E = g.effectCount;
  // Entries in one triangle of a symmetric p by p matrix, diagonal included: p = 3 gives 6.
  const int64_t P = p * (p + 1) / 2;
  try {
    g.sigma.assign(sz(P), 0.0);
    g.sigmaWork.assign(sz(P), 0.0);
    g.sigmaWork2.assign(sz(P), 0.0);
    g.waldStatistics.assign(sz(E), 0.0);
    g.waldDegrees.assign(sz(E), 0);
    g.theta.assign(sz(qc), 0.0);
    g.thetaStep.assign(sz(qc), 0.0);
    g.thetaSaved.assign(sz(qc), 0.0);
    g.beta.assign(sz(q), 0.0);
    g.betaStep.assign(sz(q), 0.0);
    g.betaSaved.assign(sz(q), 0.0);
    g.sigmaDerivatives.assign(sz(qc * P), 0.0);
    g.thetaCovariance.assign(sz(qc * (qc + 1) / 2), 0.0);
    g.betaCrossProducts.assign(sz((q + 1) * (q + 2) / 2), 0.0);
    g.jointGradient.assign(sz(q + qc), 0.0);
    g.jointInformation.assign(sz((q + qc) * (q + qc + 1) / 2), 0.0);
    g.history.assign(sz(4 * (int64_t(g.maxIterations) + 1)), 0.0);
    g.caseWork.assign(sz(N), 0.0);
    g.responseWork.assign(sz(N * p), 0.0);
    g.caseSigmaInverse.assign(sz(N * P), 0.0);
    // One scratch array sized for the larger of two layouts, so the two cannot be held in it at
    // the same time.
    g.doubleWork.assign(sz(std::max((q + 1) * (q + 2) / 2 + 2 * q + 2,
                                    (M + 1) * P + (q * (q + 1) / 2 + P * M) * qc +
                                        (q + 2 * M + p) * p)),
                        0.0);
    g.intWork.assign(sz(std::max(q + qc, p)), 0);
  } catch (const std::bad_alloc&) {
    return 2;
  } catch (const std::length_error&) {
    return 2;
  }
  return 0;
}

// Counts what buildGlmEffects will later create. With levels 3, 2, 4 the orders give 6, 11 and 6
// columns; with the intercept that is 24 columns and 8 effects, before covariates. Both functions
// must walk the same combinations, or the arrays sized here would not match.
int countGlmEffects() {
  GlmModel& g = *glmModel;
  const int F = g.factorCount;
  g.mainColumnCount = g.covariateCount + g.extraCovariateCount;
  int64_t total = 0;
  int32_t effects = 0;
  g.maxEffectOrder = 0;
  std::vector<int32_t> combination(sz(F + 1));
  for (int k = 1; k <= F; ++k) {
    // The limit is tested between orders, so an order once begun is counted in full and
    // maxEffectOrder is the last one included.
    if (total > 999) break;
    std::fill(combination.begin(), combination.end(), -1);
    while (nextFactorCombination(combination, k, F)) {
      // An interaction has one column per choice of a main column from each factor, so levels 3
      // and 4 give 2 * 3 = 6.
      int64_t columns = 1;
      for (int i = 0; i < k; ++i) columns *= g.factorLevels[sz(combination[sz(i)])] - 1;
      total += columns;
      ++effects;
    }
    g.maxEffectOrder = k;
    if (k == 1) g.mainColumnCount += int32_t(total);
  }
  // Added after the loop, so the intercept is not counted among the main columns.
  if (g.hasIntercept) {
    ++total;
    ++effects;
  }
  g.factorColumnCount = int32_t(total);
  g.regressionParameterCount = g.betweenParameterCount = int32_t(total) + g.covariateCount;
  g.effectCount = effects + g.covariateCount;
  return 0;
}

// Steps through the k-subsets of 0..F-1 in ascending order; a negative c[0] asks for the first.
// For F = 4 and k = 2 it gives 01, 02, 03, 12, 13, 23, then false. The last subset stays in place,
// so callers refill with -1 before the next order.
bool nextFactorCombination(std::span<int32_t> c, int k, int F) {
  if (k < 1 || k > F) return false;
  if (c[0] < 0) {
    for (int i = 0; i < k; ++i) c[sz(i)] = i;
    return true;
  }
  // Finds the rightmost position not yet at its highest value, F - k + i. From (0, 3) position 1
  // is full, so position 0 rises to 1 and the rest restart just above it, giving (1, 2).
  int i = k - 1;
  while (i >= 0 && c[sz(i)] == F - k + i) --i;
  if (i < 0) return false;
  ++c[sz(i)];
  for (int j = i + 1; j < k; ++j) c[sz(j)] = c[sz(j - 1)] + 1;
  return true;
}

// Fills letters in the order factors, within factors, covariates, which the later lookups by
// position rely on. The factor levels must be known, since each factor gets L - 1 labels such as
// G1 and G2.
void labelMainColumns(const AnalysisSession& session, std::vector<char>& letters) {
  GlmModel& g = *glmModel;
  letters.clear();
  for (int f = 0; f < g.factorCount; ++f) {
    const std::string name = nameOf(session, g.factors[sz(f)]);
    letters.push_back(name.empty() ? ' ' : name[0]);
  }
  for (int w = 0; w < g.withinFactorCount; ++w)
    letters.push_back(sz(w) < g.withinFactorLetters.size() ? g.withinFactorLetters[sz(w)] : ' ');
  for (int c = 0; c < g.covariateCount; ++c) {
    const std::string name = nameOf(session, g.covariates[sz(c)]);
    letters.push_back(name.empty() ? ' ' : name[0]);
  }
  bool repeated = false;
  for (std::size_t a = 0; a < letters.size() && !repeated; ++a)
    for (std::size_t b = a + 1; b < letters.size(); ++b)
      if (letters[a] == letters[b]) repeated = true;
  // One clash replaces all the letters, not just the equal ones, so a replacement cannot collide
  // with a letter kept from a name. Upper and lower case count as different.
  if (repeated)
    for (std::size_t a = 0; a < letters.size() && a < std::size_t(kGlmLetters); ++a)
      letters[a] = kGlmAlphabet[a];
  g.mainColumnLabels.clear();
  for (int f = 0; f < g.factorCount; ++f)
    for (int m = 1; m < g.factorLevels[sz(f)]; ++m) {
      std::string label(1, letters[sz(f)]);
      label += std::to_string(m);
      g.mainColumnLabels.push_back(label);
    }
  for (int c = 0; c < g.covariateCount; ++c)
    g.mainColumnLabels.push_back(std::string(1, letters[sz(g.factorCount + g.withinFactorCount + c)]));
}

// Joins the main labels of one design column, as in A1.B2. The composition row must be written
// first; a negative entry ends it.
std::string labelInteractionColumn(int column, int order) {
  const GlmModel& g = *glmModel;
  const int width = compositionWidth(g);
  std::string label;
  for (int i = 0; i < order; ++i) {
    const int32_t main = g.columnComposition[sz(int64_t(column) * width + i)];
    if (main < 0) break;
    if (i > 0) label += ".";
    label += g.mainColumnLabels[sz(main)];
  }
  return label;
}

std::string nameGlmEffect(int order, std::span<const int32_t> combination,
                          const std::vector<char>& letters, const AnalysisSession& session) {
  const GlmModel& g = *glmModel;
  if (order == 1) {
    const int f = combination[0];
    return nameOf(session, g.factors[sz(f)]) + " (" + letters[sz(f)] + ")";
  }
  std::string name;
  for (int i = 0; i < order; ++i) {
    if (i > 0) name += ".";
    name += letters[sz(combination[sz(i)])];
  }
  return name;
}

// Writes the columns of one effect and returns their number. With levels 3, 2, 4, factors 0 and 2
// give main-column pairs (0,3), (0,4), (0,5), (1,3), (1,4), (1,5).
int fillEffectColumns(int order, std::span<const int32_t> combination) {
  GlmModel& g = *glmModel;
  const int width = compositionWidth(g);
  int32_t total = 0;
  const std::vector<int32_t> offset = factorOffsets(g, total);
  std::vector<int32_t> digit(sz(order), 1);
  int count = 0;
  for (;;) {
    const int64_t column = columnCounter + count;
    for (int i = 0; i < order; ++i)
      g.columnComposition[sz(column * width + i)] = offset[sz(combination[sz(i)])] + digit[sz(i)] - 1;
    g.columnOrder[sz(column)] = order;
    g.columnLabels[sz(column)] = labelInteractionColumn(int(column), order);
    ++count;
    int i = order - 1;  // the last factor runs fastest
    while (i >= 0 && digit[sz(i)] == g.factorLevels[sz(combination[sz(i)])] - 1) digit[sz(i--)] = 1;
    // All digits have wrapped back to 1, so the last combination is done.
    if (i < 0) break;
    ++digit[sz(i)];
  }
  return count;
}

// Order 0 starts a new list and must come before the other calls; it clears the counters and
// places the intercept, if there is one, as column 0.
void addGlmEffect(int order, std::span<const int32_t> combination,
                  const std::vector<char>& letters, const AnalysisSession& session) {
  GlmModel& g = *glmModel;
  if (order == 0) {
    std::iota(g.columnListing.begin(), g.columnListing.end(), 0);
    std::iota(g.effectListing.begin(), g.effectListing.end(), 0);
    columnCounter = effectCounter = 0;
    if (g.hasIntercept) {
      g.columnOrder[0] = 0;
      g.columnLabels[0] = "Intercept";
      // Effect kinds are 0 for the intercept, 1 for a factor, 2 for an interaction and 3 for a
      // covariate.
      g.effectKind[0] = 0;
      g.effectLastColumn[0] = 0;
      g.effectNames[0] = "Constant";
      columnCounter = effectCounter = 1;
    }
    return;
  }
  const int n = fillEffectColumns(order, combination);
  g.effectKind[sz(effectCounter)] = order == 1 ? 1 : 2;
  // Just the last column is stored; an effect begins one past the last column of the effect before
  // it.
  g.effectLastColumn[sz(effectCounter)] = columnCounter + n - 1;
  g.effectNames[sz(effectCounter)] = nameGlmEffect(order, combination, letters, session);
  columnCounter += n;
  ++effectCounter;
}

int buildGlmEffects(const AnalysisSession& session) {
  GlmModel& g = *glmModel;
  const int64_t q = g.regressionParameterCount, E = g.effectCount;
  const int width = compositionWidth(g);
  std::vector<char> letters;
  try {
    g.columnOrder.assign(sz(q), 0);
    g.columnListing.assign(sz(q), 0);
    // Unused slots stay at -1, which ends a product early. The intercept's row is left entirely at
    // -1 and so evaluates to 1.
    g.columnComposition.assign(sz(q * width), -1);
    g.columnLabels.assign(sz(q), std::string());
    g.effectKind.assign(sz(E), 0);
    g.effectLastColumn.assign(sz(E), 0);
    g.effectListing.assign(sz(E), 0);
    g.effectNames.assign(sz(E), std::string());
    labelMainColumns(session, letters);
    addGlmEffect(0, {}, letters, session);
    std::vector<int32_t> combination(sz(g.factorCount + 1));
    for (int k = 1; k <= g.maxEffectOrder; ++k) {
      std::fill(combination.begin(), combination.end(), -1);
      while (nextFactorCombination(combination, k, g.factorCount))
        addGlmEffect(k, std::span<const int32_t>(combination).first(sz(k)), letters, session);
    }
    int32_t factorColumns = 0;
    factorOffsets(g, factorColumns);
    for (int c = 0; c < g.covariateCount; ++c) {
      const std::string name = nameOf(session, g.covariates[sz(c)]);
      const int64_t column = columnCounter;
      g.columnOrder[sz(column)] = 1;
      // Covariates follow the factors' main columns, in the order in which computeDesignRows fills
      // its main values.
      g.columnComposition[sz(column * width)] = factorColumns + c;
      g.columnLabels[sz(column)] = name;
      g.effectKind[sz(effectCounter)] = 3;
      g.effectLastColumn[sz(effectCounter)] = int32_t(column);
      g.effectNames[sz(effectCounter)] = name;
      ++columnCounter;
      ++effectCounter;
    }
  } catch (const std::bad_alloc&) {
    return 2;
  }
  return 0;
}

// Turns a response number, counted from 0, into levels counted from 1, with the last within factor
// fastest: for levels 2 and 3, response 4 gives (2, 2). Past the last combination all levels
// return to 1.
void fillWithinLevels(int response, std::span<int32_t> levels) {
  const GlmModel& g = *glmModel;
  const int W = g.withinFactorCount;
  for (int w = 0; w < W; ++w) levels[sz(w)] = 1;
  for (int step = 0; step < response; ++step) {
    int w = W - 1;
    while (w >= 0 && levels[sz(w)] >= g.factorLevels[sz(g.factorCount + w)]) levels[sz(w--)] = 1;
    if (w < 0) break;
    ++levels[sz(w)];
  }
}

// Computes the main-column values of one case, then multiplies them into the design columns.
// Categories count from 1. The block is stored column by column, p entries each, and the p
// responses share one value.
void computeDesignRows(std::span<const int32_t> categories, std::span<const double> covariates,
                       std::span<const double> coding, int codingWidth, std::span<double> block) {
  const GlmModel& g = *glmModel;
  const int p = g.responseCount, q = g.regressionParameterCount;
  const int width = compositionWidth(g);
  std::vector<double> main;
  main.reserve(sz(g.mainColumnCount));
  int mc = 0;
  for (int f = 0; f < g.factorCount; ++f)
    for (int m = 1; m < g.factorLevels[sz(f)]; ++m, ++mc) {
      const int d = categories[sz(f)];
      // The coding table has one row per main column and one entry per category; a category
      // outside the table contributes 0.
      main.push_back(d >= 1 && d <= codingWidth ? coding[sz(int64_t(mc) * codingWidth + d - 1)] : 0.0);
    }
  for (int c = 0; c < g.covariateCount; ++c) main.push_back(covariates[sz(c)]);
  for (int c = 0; c < q; ++c) {
    double value = 1.0;
    for (int i = 0; i < width; ++i) {
      const int32_t k = g.columnComposition[sz(int64_t(c) * width + i)];
      if (k < 0) break;
      value *= main[sz(k)];
    }
    for (int t = 0; t < p; ++t) block[sz(int64_t(c) * p + t)] = value;
  }
}

// Needs the effects built, as their compositions define the columns. A return of 2 can leave the
// arrays filled, but the case count, variance and observation count are set just at the end, on
// success.
int buildGlmDesign(AnalysisSession& session) {
  GlmModel& g = *glmModel;
  const int N = g.usedCases, p = g.responseCount, q = g.regressionParameterCount;
  const int F = g.factorCount, C = g.covariateCount;
  int codingWidth = 1;
  // The coding rows share one width, the largest level count; factors with fewer levels leave the
  // tail at 0.
  for (int f = 0; f < F; ++f) codingWidth = std::max(codingWidth, g.factorLevels[sz(f)]);
  int32_t factorColumns = 0;
  factorOffsets(g, factorColumns);
  std::vector<double> covariateTable, coding, column, covariates(sz(C));
  std::vector<int32_t> categories(sz(F));
  try {
    g.responses.assign(sz(int64_t(N) * p), 0.0);
    g.responseCodes.assign(sz(int64_t(N) * p), 0);
    g.design.assign(sz(int64_t(N) * p * q), 0.0);
    covariateTable.assign(sz(int64_t(N) * C), 0.0);
    coding.assign(sz(int64_t(factorColumns) * codingWidth), 0.0);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s", " Do not have enough memory space\n");
    return 2;
  }
  for (int c = 0; c < C; ++c) {
    if (readMarkedColumn(session, column, g.covariates[sz(c)], g.excludedCases) != N) return 2;
    for (int i = 0; i < N; ++i) covariateTable[sz(int64_t(i) * C + c)] = column[sz(i)];
  }
  for (int t = 0; t < p; ++t) {
    if (readMarkedColumn(session, column, g.dependents[sz(t)], g.excludedCases) != N) return 2;
    for (int i = 0; i < N; ++i) {
      // A missing response keeps value 0 and code 0; an observed one gets code 1.
      if (column[sz(i)] == kMissingMarker) continue;
      g.responses[sz(int64_t(i) * p + t)] = column[sz(i)];
      g.responseCodes[sz(int64_t(i) * p + t)] = 1;
    }
  }
  // Deviation coding against the last category, or the custom columns.
  int mc = 0;
  // Two cursors into the custom lists, shared by all factors: one entry per custom column, and the
  // values of those columns end to end.
  std::size_t customColumn = 0, customValue = 0;
  for (int f = 0; f < F; ++f) {
    const int L = g.factorLevels[sz(f)];
    const int custom = g.customCodingCounts[sz(f)];
    for (int m = 1; m < L; ++m, ++mc) {
      double* row = coding.data() + sz(int64_t(mc) * codingWidth);
      if (m <= custom && customColumn < g.customCodingSizes.size()) {
        const int size = g.customCodingSizes[customColumn++];
        // Values beyond the row's width are still counted, so that the next custom column starts
        // at its own first value.
        for (int c = 0; c < size && customValue < g.customCodingValues.size(); ++c, ++customValue)
          if (c < codingWidth) row[c] = g.customCodingValues[customValue];
      } else {
        // For three levels the rows are (1, 0, -1) and (0, 1, -1), so each column sums to zero
        // over the categories.
        row[m - 1] = 1.0;
        row[L - 1] = -1.0;
      }
    }
    // custom columns beyond the factor's own are passed over
    for (int m = L; m <= custom && customColumn < g.customCodingSizes.size(); ++m)
      customValue += sz(g.customCodingSizes[customColumn++]);
  }
  int complete = 0;
  for (int i = 0; i < N; ++i) {
    for (int f = 0; f < F; ++f) categories[sz(f)] = g.cellCategories[sz(int64_t(i) * F + f)] + 1;
    bool covariateMissing = false;
    for (int c = 0; c < C; ++c) {
      const double x = covariateTable[sz(int64_t(i) * C + c)];
      // A missing covariate enters the design as 0 to keep the marker out of the products; the
      // codes below mark the case as unusable.
      covariates[sz(c)] = x == kMissingMarker ? 0.0 : x;
      if (x == kMissingMarker) covariateMissing = true;
    }
    const double w = g.caseWeights[sz(i)];
    bool all = true;
    for (int t = 0; t < p; ++t) {
      int32_t& code = g.responseCodes[sz(int64_t(i) * p + t)];
      if (covariateMissing) code = -1;
      // The shift keeps the reason readable: codes 1, 0 and -1 belong to cases with positive
      // weight, and -2, -3 and -4 are the same states without it.
      if (!(w > 0)) code -= 3;
      if (code < 1) all = false;
    }
    if (all) ++complete;
    computeDesignRows(categories, covariates, coding, codingWidth,
                      std::span<double>(g.design).subspan(sz(int64_t(i) * p * q), sz(int64_t(p) * q)));
  }
  // The log says why the call was refused, as for every other refusal.
  const VariableSpread y = variableSpread(g, [&](int i, int t) {
    const int64_t k = int64_t(i) * p + t;
    return g.responseCodes[sz(k)] >= 1 ? g.responses[sz(k)] : kMissingMarker;
  });
  // Constant: no spread about the mean, every observed value the same. A
  // small spread beside a large mean is fitted (the fit works on the
  // deviations from the means, centreGlmDesign), as R's lm fits it.
  if (!y.varies) {
    writeMessage(0, "%s", "Dependent variable is constant!\n");
    return 2;
  }
  // This is tested after scaling back, where an overflow shows up as infinity.
  if (!std::isfinite(y.squares)) {
    writeMessage(0, " Dependent variable %s has values too large to be fitted: the sum of their "
                 "squares exceeds the largest number.\n", g.dependentName.c_str());
    return 2;
  }
  // The values can differ and still underflow: 0 and 1e-170 have squared deviations near 1e-341,
  // which become 0 and would leave no variance to divide by.
  if (y.deviations < std::numeric_limits<double>::min()) {
    writeMessage(0, " Dependent variable %s varies too little in size to be fitted: the sum of "
                 "its squared deviations falls below the smallest number.\n",
                 g.dependentName.c_str());
    return 2;
  }
  // All responses are pooled about one mean, and weights count like repeated cases: weights 2, 1,
  // 1 on a single response give a divisor of 3.
  const double variance = y.deviations / (y.weight - 1);
  // A covariate enters the cross products as x x' / variance.
  for (int c = 0; c < C; ++c) {
    const VariableSpread x = variableSpread(g, [&](int i, int) {
      // Codes above -2 are those with positive weight, a property of the whole case, so the first
      // response's code is enough. The response index is ignored, so a case's value counts p
      // times, as it does in the design.
      return g.responseCodes[sz(int64_t(i) * p)] > -2 ? covariateTable[sz(int64_t(i) * C + c)]
                                                      : kMissingMarker;
    });
    const std::string name(variableName(session, g.covariates[sz(c)]));
    if (!std::isfinite(x.squares / variance)) {
      writeMessage(0, " Covariate %s has values too large to be fitted beside the variance of "
                   "the dependent variable.\n", name.c_str());
      return 2;
    }
    // A covariate that is zero throughout has largest 0 and passes this test; a nonzero one whose
    // ratio underflows is refused.
    if (x.largest > 0 && !(x.squares / variance >= std::numeric_limits<double>::min())) {
      writeMessage(0, " Covariate %s has values too small to be fitted beside the variance of "
                   "the dependent variable.\n", name.c_str());
      return 2;
    }
  }
  g.completeCases = complete;
  g.initialVariance = variance;
  // The total weight is cut to a whole number, so 7.9 gives 7.
  g.observationCount = int32_t(y.weight);
  return 0;
}

// Shifts responses and columns to their weighted means and keeps the shifts. Run it once per built
// design, because a second run would replace the stored centres with those of the centred data. In
// the original units the intercept is the fitted one plus responseCentre minus the sum of each
// coefficient times its column centre.
void centreGlmDesign() {
  GlmModel& g = *glmModel;
  const int N = g.usedCases, p = g.responseCount, q = g.regressionParameterCount;
  g.responseCentre = 0.0;
  g.columnCentres.clear();
  // Without an intercept nothing can absorb the shift, so the data stay as they are, with centre 0
  // and no column centres.
  if (!g.hasIntercept || q < 1) return;
  // Running weighted means over the observed responses of positive weight:
  // values all the same give that value exactly, so that a constant column
  // becomes a column of zeros (aliased with the intercept, as before).
  std::vector<double> centres(sz(q), 0.0);
  double yCentre = 0.0, total = 0.0;
  for (int i = 0; i < N; ++i) {
    const double w = g.caseWeights[sz(i)];
    if (!(w > 0)) continue;
    const double* X = g.design.data() + sz(int64_t(i) * p * q);
    for (int t = 0; t < p; ++t) {
      if (g.responseCodes[sz(int64_t(i) * p + t)] < 1) continue;
      total += w;
      // The first share is 1, which sets the mean to the first value. Values 2 and 5 with weights
      // 1 and 2 then give 2 + 2/3 * 3 = 4.
      const double share = w / total;
      yCentre += share * (g.responses[sz(int64_t(i) * p + t)] - yCentre);
      // Starts at 1 to leave the intercept's column of ones alone; its centre stays 0.
      for (int c = 1; c < q; ++c)
        centres[sz(c)] += share * (X[sz(int64_t(c) * p + t)] - centres[sz(c)]);
    }
  }
  if (!(total > 0)) return;
  for (int i = 0; i < N; ++i) {
    double* X = g.design.data() + sz(int64_t(i) * p * q);
    // Columns are shifted for all cases, even those that did not enter the means, so the whole
    // design has one origin. Responses move just where observed, which keeps the placeholder 0
    // elsewhere.
    for (int c = 1; c < q; ++c)
      for (int t = 0; t < p; ++t) X[sz(int64_t(c) * p + t)] -= centres[sz(c)];
    for (int t = 0; t < p; ++t)
      if (g.responseCodes[sz(int64_t(i) * p + t)] >= 1)
        g.responses[sz(int64_t(i) * p + t)] -= yCentre;
  }
  g.responseCentre = yCentre;
  g.columnCentres = std::move(centres);
}

}  // namespace tabulon
