// General linear model steps: covariance structures and their derivatives,
// the per-case inverses of the observed blocks, the generalized
// least-squares step with its damped sweep, residuals and Wald statistics,
// the scoring and joint Newton-Raphson steps and the EM steps.
//
// Conventions: a case is used when the code of its first response is above
// -2; a response is observed when its code is 1 or more. The design block of
// case i holds q runs of p values (column c, response t at c p + t). The
// first K = factorColumnCount columns depend on the case's cell only and are
// summed once per cell from the cell's representative case.
#include <algorithm>
#include <cmath>

#include "glm_fit.h"

namespace tabulon {

namespace {

// A negative count becomes 0 and so an empty buffer, where a plain conversion to size_t would wrap
// to a huge size.
std::size_t sz(int64_t n) { return std::size_t(std::max<int64_t>(n, 0)); }
// Length of a packed lower triangle of order n, diagonal included: tri(3) = 6. Row i starts at i
// (i + 1) / 2 whatever the order is, so a smaller matrix is a prefix of a larger one.
std::size_t tri(int64_t n) { return sz(n * (n + 1) / 2); }

// Scratch of the steps, sized by prepareGlmScratch.
struct GlmScratch {
  // The sizes the buffers were last made for. The -1 values match no real model, so the first call
  // allocates.
  int p = -1, q = -1, m = -1, G = -1, n = -1, algorithm = -1;
  std::vector<int32_t> status;   // q + m + 1
  std::vector<double> work;      // q + m + 1
  std::vector<double> scale;     // q + m + 1
  std::vector<double> crossCopy; // packed q + 1
  std::vector<double> qx;        // p q
  std::vector<double> sx;        // p q
  std::vector<double> cellT;     // G p
  std::vector<double> cellS;     // G P
  // For covariance parameter l, the sum over cases of w X'Q D Q X, with D the derivative of Sigma
  // by that parameter.
  std::vector<double> C;         // m packed q (quasi-scoring)
  // Per cell and parameter, the sum of w Q D Q, from which accumulateCells forms the cell columns'
  // part of C.
  std::vector<double> R;         // G m P (quasi-scoring)
  std::vector<double> u;         // p
  std::vector<double> Du;        // m p
  std::vector<double> QDQ;       // m P
  std::vector<double> QDu;       // m p
  std::vector<double> product;   // p p
  std::vector<double> score;     // q + m
  std::vector<double> delta;     // q + m
  std::vector<double> Z;         // p q
  std::vector<double> observedA; // P
  std::vector<double> cellFit;   // G p: fitted values of the cell columns
  std::vector<double> crossKept;  // packed q: the swept block, aliased rows 0
};

// One set of buffers serves every step in turn. A step may overwrite what the one before left
// here, so results that must last go into the model record.
GlmScratch scratch;

// The first response's code stands for the whole case.
bool isUsed(const GlmModel& g, int i) { return g.responseCodes[sz(int64_t(i) * g.responseCount)] > -2; }

bool isObserved(const GlmModel& g, int i, int t) {
  return g.responseCodes[sz(int64_t(i) * g.responseCount + t)] >= 1;
}

// Zero every element of a packed slot whose response is not observed and
// negate the others (turns -A into A on the observed block).
void finishSlot(const GlmModel& g, int i, double* slot) {
  // A sweep leaves the negative inverse in the swept block, hence the change of sign. The zeros
  // let later products run over all p responses with no test for missing ones, since such rows and
  // columns add nothing.
  const int p = g.responseCount;
  for (int j = 0; j < p; ++j)
    for (int k = 0; k <= j; ++k) {
      double& e = slot[packedIndex(j, k)];
      e = (isObserved(g, i, j) && isObserved(g, i, k)) ? -e : 0.0;
    }
}

double* slotOf(GlmModel& g, int i) {
  return g.caseSigmaInverse.data() + sz(int64_t(i) * tri(g.responseCount));
}

const double* designOf(const GlmModel& g, int i) {
  return g.design.data() + sz(int64_t(i) * g.responseCount * g.regressionParameterCount);
}

// Representative case of cell c.
int cellCase(const GlmModel& g, int c) { return g.cellIndex[sz(int64_t(g.usedCases) + c)]; }

// y'Sx over n of two vectors of p values and a packed matrix.
double bilinear(const double* S, const double* x, const double* y, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    // The packed triangle holds an off-diagonal element once, so it is counted for both (i, j) and
    // (j, i). With x equal to y this is the quadratic form x'Sx.
    const double* row = S + sz(int64_t(i) * (i + 1) / 2);
    sum += row[i] * x[i] * y[i];
    for (int j = 0; j < i; ++j) sum += row[j] * (x[i] * y[j] + x[j] * y[i]);
  }
  return sum;
}

double dot(const double* x, const double* y, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += x[i] * y[i];
  return s;
}

// out = S x, S packed of order n.
void packedTimes(const double* S, const double* x, int n, double* out) {
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    // t runs past i, so packedIndex has to take its arguments in either order. out must not
    // overlap x, which is still being read while out is filled.
    for (int t = 0; t < n; ++t) s += S[packedIndex(i, t)] * x[t];
    out[i] = s;
  }
}

std::span<double> span(std::vector<double>& v) { return {v.data(), v.size()}; }

}  // namespace

void prepareGlmScratch() {
  GlmModel& g = *glmModel;
  const int p = g.responseCount, q = g.regressionParameterCount,
            m = g.covarianceParameterCount, G = g.cellCount, n = g.usedCases;
  GlmScratch& s = scratch;
  // Steps call one another and each begins with this function. Returning early on unchanged sizes
  // keeps the sums of the caller, such as cellT and cellS, from being wiped halfway. The algorithm
  // is part of the key because C and R depend on it.
  if (s.p == p && s.q == q && s.m == m && s.G == G && s.n == n && s.algorithm == g.algorithm)
    return;
  s.p = p; s.q = q; s.m = m; s.G = G; s.n = n; s.algorithm = g.algorithm;
  const std::size_t P = tri(p);
  const std::size_t rows = sz(int64_t(q) + m + 1);
  // The same three arrays serve sweeps of order p, m, q + 1 and q + m. The larger of q + m + 1 and
  // p covers them, also when p exceeds the number of parameters.
  s.status.assign(std::max<std::size_t>(rows, sz(p)), 0);
  s.work.assign(std::max<std::size_t>(rows, sz(p)), 0.0);
  s.scale.assign(std::max<std::size_t>(rows, sz(p)), 0.0);
  s.crossCopy.assign(tri(q + 1), 0.0);
  s.qx.assign(sz(int64_t(p) * q), 0.0);
  s.sx.assign(sz(int64_t(p) * q), 0.0);
  s.cellT.assign(sz(int64_t(G) * p), 0.0);
  s.cellS.assign(sz(G) * P, 0.0);
  const bool quasi = g.algorithm == 4;
  // These two grow with the number of parameters times a full triangle or the cells, so they stay
  // empty unless the algorithm is 4.
  s.C.assign(quasi ? sz(m) * tri(q) : 0, 0.0);
  s.R.assign(quasi ? sz(G) * sz(m) * P : 0, 0.0);
  s.u.assign(sz(p), 0.0);
  s.Du.assign(sz(int64_t(m) * p), 0.0);
  s.QDQ.assign(sz(m) * P, 0.0);
  s.QDu.assign(sz(int64_t(m) * p), 0.0);
  s.product.assign(sz(int64_t(p) * p), 0.0);
  s.score.assign(sz(int64_t(q) + m), 0.0);
  s.delta.assign(sz(int64_t(q) + m), 0.0);
  s.Z.assign(sz(int64_t(p) * q), 0.0);
  s.observedA.assign(P, 0.0);
  s.cellFit.assign(sz(int64_t(G) * p), 0.0);
  s.crossKept.assign(tri(q), 0.0);
}

void buildCovarianceMatrix() {
  GlmModel& g = *glmModel;
  const int p = g.responseCount, m = g.covarianceParameterCount;
  const std::size_t P = tri(p);
  // The branches below write the non-zero derivatives and leave the others, such as that of a
  // diagonal element by the correlation, to this fill.
  std::fill(g.sigmaDerivatives.begin(), g.sigmaDerivatives.begin() + sz(m) * P, 0.0);
  double* D = g.sigmaDerivatives.data();
  const std::vector<double>& th = g.theta;
  for (int i = 0; i < p; ++i)
    for (int j = 0; j <= i; ++j) {
      const std::size_t e = sz(packedIndex(i, j));
      const int d = i - j;
      switch (g.covarianceStructure) {
        case 0:
          // Common covariance th[1] everywhere and th[0] added on the diagonal. With theta = (2,
          // 0.5) the diagonal is 2.5 and the rest 0.5; the second derivative is 1 in all elements.
          g.sigma[e] = th[1] + (d == 0 ? th[0] : 0.0);
          if (d == 0) D[e] = 1.0;
          D[P + e] = 1.0;
          break;
        case 1: {
          const double rho = th[1];
          // First-order autoregressive: the covariance falls with the distance d as th[0] rho^d.
          // With th[0] = 4 and rho = 0.5, distance 2 gives 1, and its derivative by rho is 4 * 2 *
          // 0.5 = 4.
          const double power = d == 0 ? 1.0 : d == 1 ? rho : std::pow(rho, d);
          g.sigma[e] = th[0] * power;
          D[e] = power;
          if (d == 1) D[P + e] = th[0];
          else if (d >= 2) D[P + e] = th[0] * d * std::pow(rho, d - 1);
          break;
        }
        case 2:
          // One parameter per distance from the diagonal, so theta needs p entries.
          g.sigma[e] = th[sz(d)];
          D[sz(d) * P + e] = 1.0;
          break;
        default:
          // Unstructured: theta is the packed Sigma itself, and parameter e moves element e alone.
          g.sigma[e] = th[e];
          D[e * P + e] = 1.0;
          break;
      }
    }
}

// Fills each case's slot with the inverse of Sigma over its observed responses and returns the
// weighted sum of the log determinants of those blocks. Sigma is inverted whole first and the
// missing responses are swept back out per case; if the whole matrix cannot be swept, the second
// loop sweeps each observed block by itself.
double invertCaseCovariances() {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int p = g.responseCount, n = g.usedCases;
  const std::size_t P = tri(p);
  std::span<int32_t> status(scratch.status.data(), sz(p));
  std::span<double> work(scratch.work.data(), sz(p)), scale(scratch.scale.data(), sz(p));
  std::span<double> sigma(g.sigma.data(), P);
  double S = 0.0;
  bool single = true;
  double L = 0.0;
  for (int i = 0; i < n && single; ++i) {
    double* slot = slotOf(g, i);
    std::span<double> slotSpan(slot, P);
    if (i == 0 || g.toleranceEveryCase) {
      // Rebuilt from theta on every call, because a successful sweep below leaves the negative
      // inverse in g.sigma.
      if (i == 0) buildCovarianceMatrix();
      SweepSummary summary;
      if (sweepAllOrRestore(p, sigma, status, work, scale, slotSpan, g.pivotTolerance, summary) ==
          0) {
        single = false;
        break;
      }
      L = summary.logDeterminant;
    }
    int observed = 0;
    if (isUsed(g, i))
      for (int t = 0; t < p; ++t) observed += isObserved(g, i, t) ? 1 : 0;
    // A case without an observed response gets a zero slot and adds no log determinant.
    if (observed == 0) {
      std::fill(slot, slot + P, 0.0);
      continue;
    }
    std::copy(sigma.begin(), sigma.end(), slot);
    double E = 0.0;
    if (observed < p) {
      // Status -1 sweeps a row back out and 0 leaves it as it is. Taking the missing responses out
      // of the full inverse leaves the negative inverse of the observed block, and E corrects the
      // log determinant L of the full matrix to that of the block.
      for (int t = 0; t < p; ++t) status[sz(t)] = isObserved(g, i, t) ? 0 : -1;
      SweepSummary summary;
      sweepAll(p, slotSpan, status, work, scale, 1, g.pivotTolerance, summary);
      E = summary.logDeterminant;
    }
    S += g.caseWeights[sz(i)] * (L + E);
    finishSlot(g, i, slot);
  }
  if (single) return S;
  // Case by case: Sigma (restored by the failed sweep) swept on each case's
  // observed responses.
  S = 0.0;
  // In this mode the failing sweep can come at a later case, when sigma had already been swept for
  // an earlier one. What was restored is then not Sigma, so it is built again.
  if (g.toleranceEveryCase) buildCovarianceMatrix();
  for (int i = 0; i < n; ++i) {
    double* slot = slotOf(g, i);
    std::span<double> slotSpan(slot, P);
    int observed = 0;
    if (isUsed(g, i))
      for (int t = 0; t < p; ++t) observed += isObserved(g, i, t) ? 1 : 0;
    if (observed == 0) {
      std::fill(slot, slot + P, 0.0);
      continue;
    }
    std::copy(sigma.begin(), sigma.end(), slot);
    for (int t = 0; t < p; ++t) status[sz(t)] = isObserved(g, i, t) ? 1 : 0;
    SweepSummary summary;
    sweepAll(p, slotSpan, status, work, scale, 1, g.pivotTolerance, summary);
    // 1e35 in place of the sum tells the caller that theta gives a case a block that is not
    // positive definite. The slots of the cases after this one are then not filled.
    if (summary.positiveDefinite == 0 || summary.rowsLeft > 0) return 1e35;
    S += g.caseWeights[sz(i)] * summary.logDeterminant;
    finishSlot(g, i, slot);
  }
  return S;
}

namespace {

// Adds case i with the packed weight matrix A and the response vector y to
// M = betaCrossProducts (own columns K..q-1) and to the cell sums.
void accumulateCase(GlmModel& g, int i, const double* A, const double* y, bool quasi) {
  GlmScratch& s = scratch;
  const int p = g.responseCount, q = g.regressionParameterCount, K = g.factorColumnCount,
            m = g.covarianceParameterCount;
  const std::size_t P = tri(p);
  const double w = g.caseWeights[sz(i)];
  double* M = g.betaCrossProducts.data();
  const double* X = designOf(g, i);
  // Row q of the packed matrix holds X'Ay and its corner y'Ay, so a single sweep of order q + 1
  // gives both the coefficients and the residual sum.
  packedTimes(A, y, p, s.u.data());
  M[packedIndex(q, q)] += w * dot(s.u.data(), y, p);
  if (K < q || quasi) {
    // The cell columns need A X here only for the quasi-scoring terms, which pair them with the
    // case's own columns; otherwise their products come from the cell sums.
    const int first = quasi ? 0 : K;
    for (int c = first; c < q; ++c) packedTimes(A, X + sz(int64_t(c) * p), p, s.qx.data() + sz(int64_t(c) * p));
    for (int j = K; j < q; ++j) {
      const double* qxj = s.qx.data() + sz(int64_t(j) * p);
      M[packedIndex(q, j)] += w * dot(qxj, y, p);
      double* row = M + sz(int64_t(j) * (j + 1) / 2);
      // k runs from 0, so the cross terms between own columns and cell columns are formed here,
      // case by case. Rows below K are left to accumulateCells.
      for (int k = 0; k <= j; ++k) row[k] += w * dot(qxj, X + sz(int64_t(k) * p), p);
      if (quasi)
        for (int l = 0; l < m; ++l) {
          const double* D = g.sigmaDerivatives.data() + sz(l) * P;
          double* Cl = s.C.data() + sz(l) * tri(q);
          for (int k = 0; k <= j; ++k)
            Cl[packedIndex(j, k)] += w * bilinear(D, qxj, s.qx.data() + sz(int64_t(k) * p), p);
        }
    }
  }
  if (K > 0 && g.cellCount > 0) {
    const int cell = g.cellIndex[sz(i)];
    double* t = s.cellT.data() + sz(int64_t(cell) * p);
    double* S = s.cellS.data() + sz(cell) * P;
    // Cases of one cell share their first K design columns, so the sum of w X'AX over them equals
    // X'(sum of w A)X. Summing A and Ay per cell puts off the multiplication by X until it is
    // needed once per cell.
    for (int a = 0; a < p; ++a) t[a] += w * s.u[sz(a)];
    for (std::size_t e = 0; e < P; ++e) S[e] += w * A[e];
    if (quasi)
      for (int l = 0; l < m; ++l) {
        std::span<const double> D(g.sigmaDerivatives.data() + sz(l) * P, P);
        // observedA receives the product A D A here. The restricted EM step passes that same
        // buffer in as A, which works because it calls with quasi false and does not reach this
        // line.
        packedProduct({A, P}, D, p, span(s.product), span(s.observedA));
        double* Rgl = s.R.data() + (sz(cell) * sz(m) + sz(l)) * P;
        for (std::size_t e = 0; e < P; ++e) Rgl[e] += w * s.observedA[e];
      }
  }
}

// The cells' contributions to the first K columns.
void accumulateCells(GlmModel& g, bool quasi) {
  // Runs after the last accumulateCase and before the sweep. The case weights are already inside
  // cellT, cellS and R, so none appears here.
  GlmScratch& s = scratch;
  const int p = g.responseCount, q = g.regressionParameterCount, K = g.factorColumnCount,
            m = g.covarianceParameterCount;
  const std::size_t P = tri(p);
  if (K <= 0 || g.cellCount <= 0) return;
  double* M = g.betaCrossProducts.data();
  for (int c = 0; c < g.cellCount; ++c) {
    const double* X = designOf(g, cellCase(g, c));
    const double* t = s.cellT.data() + sz(int64_t(c) * p);
    const double* S = s.cellS.data() + sz(c) * P;
    for (int j = 0; j < K; ++j) packedTimes(S, X + sz(int64_t(j) * p), p, s.sx.data() + sz(int64_t(j) * p));
    for (int j = 0; j < K; ++j) {
      M[packedIndex(q, j)] += dot(t, X + sz(int64_t(j) * p), p);
      double* row = M + sz(int64_t(j) * (j + 1) / 2);
      for (int k = 0; k <= j; ++k) row[k] += dot(s.sx.data() + sz(int64_t(j) * p), X + sz(int64_t(k) * p), p);
    }
    if (quasi)
      for (int l = 0; l < m; ++l) {
        const double* Rgl = s.R.data() + (sz(c) * sz(m) + sz(l)) * P;
        double* Cl = s.C.data() + sz(l) * tri(q);
        for (int j = 0; j < K; ++j) {
          // sx is used again for R X; the products S X it held have already gone into M for this
          // cell.
          packedTimes(Rgl, X + sz(int64_t(j) * p), p, s.sx.data() + sz(int64_t(j) * p));
          for (int k = 0; k <= j; ++k)
            Cl[packedIndex(j, k)] += dot(s.sx.data() + sz(int64_t(j) * p), X + sz(int64_t(k) * p), p);
        }
      }
  }
}

bool isAliased(const GlmModel& g, int j) {
  // An aliasedColumns vector that is still empty means that no column counts as aliased.
  return sz(j) < g.aliasedColumns.size() && g.aliasedColumns[sz(j)] != 0;
}

// The design columns in the model's order, the order in which R's model
// matrix holds them and its lm finds aliased columns: the intercept, the
// factors' main effects and the covariates, then the interactions by order
// (the design holds the covariates last). Columns of no effect follow.
void orderModelColumns(const GlmModel& g, std::vector<int32_t>& order) {
  const int q = g.regressionParameterCount;
  order.clear();
  std::vector<char> taken(sz(q), 0);
  // Appends the columns of the effects whose kind is below the given one, or equal to it. For
  // kinds 0, 1, 1, 2, 3 with last columns 0, 2, 3, 5, 6 the three calls give the order 0, 1, 2, 3,
  // 6, 4, 5.
  const auto add = [&](int kind, bool below) {
    int first = 0;
    for (int e = 0; e < g.effectCount && sz(e) < g.effectLastColumn.size(); ++e) {
      const int last = std::min(g.effectLastColumn[sz(e)], q - 1);
      const int k = g.effectKind[sz(e)];
      if (below ? k < kind : k == kind)
        for (int j = first; j <= last; ++j)
          if (!taken[sz(j)]) {
            taken[sz(j)] = 1;
            order.push_back(j);
          }
      // Moves on for skipped effects too, so that the next one starts at its own first column. The
      // maximum keeps an effect without columns from moving it back.
      first = std::max(first, last + 1);
    }
  };
  add(2, true);  // intercept and main effects
  add(3, false);
  add(2, false);
  for (int j = 0; j < q; ++j)
    if (!taken[sz(j)]) order.push_back(j);
}

// The aliased columns of the design, from the unswept cross products M
// (betaCrossProducts, order q + 1): swept one at a time in the model's
// order, a column that the ones before it leave less than the pivot
// tolerance of its sum of squares is aliased (a column of zeros too).
// Uses crossCopy and the sweep scratch.
void findAliasedColumns(GlmModel& g) {
  const int q = g.regressionParameterCount;
  const std::size_t size = tri(q + 1);
  std::span<double> A(scratch.crossCopy.data(), size);
  std::copy(g.betaCrossProducts.begin(), g.betaCrossProducts.begin() + std::ptrdiff_t(size),
            A.begin());
  std::span<int32_t> status(scratch.status.data(), sz(q + 1));
  std::span<double> work(scratch.work.data(), sz(q + 1)), scale(scratch.scale.data(), sz(q + 1));
  // The diagonals are saved before the first sweep, so a column swept late is still measured
  // against its original sum of squares and not against what the earlier columns left of it.
  for (int j = 0; j < q; ++j) scale[sz(j)] = A[sz(packedIndex(j, j))];
  scale[sz(q)] = 0.0;
  std::fill(status.begin(), status.end(), 0);
  std::vector<int32_t> order;
  orderModelColumns(g, order);
  g.aliasedColumns.assign(sz(q), 0);
  for (const int32_t j : order) {
    status[sz(j)] = 1;
    SweepSummary summary;
    sweepAll(q + 1, A, status, work, scale, 0, g.pivotTolerance, summary);
    if (summary.rowsLeft != 0) {
      g.aliasedColumns[sz(j)] = 1;
      // Taken off the list again, or the sweeps for the columns after it would try this one once
      // more and count it as left over.
      status[sz(j)] = 0;
    }
  }
}

void clearSums(GlmModel& g, bool quasi) {
  std::fill(g.betaCrossProducts.begin(), g.betaCrossProducts.end(), 0.0);
  std::fill(scratch.cellT.begin(), scratch.cellT.end(), 0.0);
  std::fill(scratch.cellS.begin(), scratch.cellS.end(), 0.0);
  if (quasi) {
    std::fill(scratch.C.begin(), scratch.C.end(), 0.0);
    std::fill(scratch.R.begin(), scratch.R.end(), 0.0);
  }
}

}  // namespace

// Generalized least squares for the current covariance: sums the cross products with the slots as
// weights, sweeps them, takes beta from the last row and refreshes the residuals. It needs the
// slots from invertCaseCovariances and returns the weighted sum of r'Qr, or 0 when the sweep
// leaves rows over, in which case beta and the residuals keep their old values.
double solveRegressionParameters(SweepSummary& summary) {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int p = g.responseCount, q = g.regressionParameterCount, m = g.covarianceParameterCount;
  const bool quasi = g.algorithm == 4;
  clearSums(g, quasi);
  for (int i = 0; i < g.usedCases; ++i) {
    if (!isUsed(g, i)) continue;
    accumulateCase(g, i, slotOf(g, i), g.responses.data() + sz(int64_t(i) * p), quasi);
  }
  // The rows of the first K columns are complete only after this call.
  accumulateCells(g, quasi);
  sweepRegressionParameters(summary);
  if (summary.rowsLeft != 0 && summary.rowsLeft != -1) return 0.0;
  const double* M = g.betaCrossProducts.data();
  for (int j = 0; j < q; ++j) g.beta[sz(j)] = isAliased(g, j) ? 0.0 : M[packedIndex(q, j)];
  computeGlmResiduals();
  if (quasi)
    for (int l = 0; l < m; ++l)
      g.jointGradient[sz(l)] =
          0.5 * packedTraceProduct({scratch.C.data() + sz(l) * tri(q), tri(q)},
                                   {M, tri(q)}, q);
  // sum w r'Qr from the residuals themselves: the swept corner of M is the
  // same sum less the fitted part of y'Qy, and on many cases (or a mean far
  // from zero) that difference carries a rounding error far above the
  // log likelihood's convergence criterion.
  const std::size_t P = tri(p);
  double W = 0.0;
  for (int i = 0; i < g.usedCases; ++i)
    if (isUsed(g, i))
      W += g.caseWeights[sz(i)] *
           quadraticForm({g.responseWork.data() + sz(int64_t(i) * p), sz(p)}, {slotOf(g, i), P}, p);
  return W;
}

void sweepRegressionParameters(SweepSummary& summary) {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int q = g.regressionParameterCount;
  const std::size_t size = tri(q + 1);
  std::span<double> M(g.betaCrossProducts.data(), size);
  // The aliased columns once per fit (fitGlm clears them), from the first
  // cross products; they stay out of every sweep.
  if (g.aliasedColumns.size() != sz(q)) findAliasedColumns(g);
  // Sweeping works in place, so each try starts from this copy. It has to come after
  // findAliasedColumns, which uses crossCopy for itself.
  std::copy(M.begin(), M.end(), scratch.crossCopy.begin());
  double d = g.dampingFactor;
  // A factor of 0 or more may grow while it is below 0.01. A negative factor makes the limit equal
  // to the factor, so there is one undamped sweep and no retry.
  const double limit = d >= 0 ? 0.01 : d;
  std::span<int32_t> status(scratch.status.data(), sz(q + 1));
  std::span<double> work(scratch.work.data(), sz(q + 1)), scale(scratch.scale.data(), sz(q + 1));
  for (;;) {
    // Set anew for each try because the sweep changes status. Row q stays at 0: it is carried
    // along but not swept, which is how it comes to hold the coefficients.
    for (int j = 0; j < q; ++j) status[sz(j)] = isAliased(g, j) ? 0 : 1;
    status[sz(q)] = 0;
    std::copy(scratch.crossCopy.begin(), scratch.crossCopy.begin() + std::ptrdiff_t(size),
              M.begin());
    // Damping enlarges the diagonals of the columns and leaves the corner alone. With d = 0.001 a
    // diagonal of 200 becomes 200.2.
    if (d > 0)
      for (int j = 0; j < q; ++j) M[sz(packedIndex(j, j))] *= 1.0 + d;
    summary = SweepSummary{};
    sweepAll(q + 1, M, status, work, scale, 1, g.pivotTolerance, summary);
    if (summary.rowsLeft < 1) break;
    if (d < limit) {
      // From 0 the tries go on with 1e-5, 2e-5, 4e-5 and so on while the factor is under the
      // limit. It is stored in the model, so the next call begins with the damping reached here.
      d = std::max(2.0 * d, 1e-5);
      g.dampingFactor = d;
    }
    if (d >= limit) break;
  }
  if (limit < 0 && summary.rowsLeft > 0)
    for (int j = 0; j < q; ++j)
      if (status[sz(j)] != 0) M[sz(packedIndex(j, j))] = 0.0;
}

void computeGlmResiduals() {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int p = g.responseCount, q = g.regressionParameterCount;
  // The cell columns' part of the fitted values once per cell.
  const bool byCell = g.factorColumnCount > 0 && g.cellCount > 0;
  // Without cells K is 0, and the loop over own columns further down then covers the whole design.
  const int K = byCell ? g.factorColumnCount : 0;
  if (byCell)
    for (int c = 0; c < g.cellCount; ++c) {
      const double* X = designOf(g, cellCase(g, c));
      for (int t = 0; t < p; ++t) {
        double fitted = 0.0;
        for (int k = 0; k < K; ++k) fitted += X[sz(int64_t(k) * p + t)] * g.beta[sz(k)];
        scratch.cellFit[sz(int64_t(c) * p + t)] = fitted;
      }
    }
  for (int i = 0; i < g.usedCases; ++i) {
    const double* y = g.responses.data() + sz(int64_t(i) * p);
    double* r = g.responseWork.data() + sz(int64_t(i) * p);
    if (!isUsed(g, i)) {
      // An unused case keeps its raw responses in responseWork; the steps that sum residuals skip
      // it.
      std::copy(y, y + p, r);
      continue;
    }
    const double* X = designOf(g, i);
    const double* cellPart =
        byCell ? scratch.cellFit.data() + sz(int64_t(g.cellIndex[sz(i)]) * p) : nullptr;
    for (int t = 0; t < p; ++t) {
      double fitted = byCell ? cellPart[t] : 0.0;
      for (int k = K; k < q; ++k) fitted += X[sz(int64_t(k) * p + t)] * g.beta[sz(k)];
      double value = y[t] - fitted;
      // A residual below 1e-8 of its response is taken as rounding and set to zero: for y = 1000
      // that means anything smaller than 0.00001. When y is 0 nothing is cut off.
      if (std::fabs(value) < 1e-8 * std::fabs(y[t])) value = 0.0;
      r[t] = value;
    }
  }
}

// For each effect, sweeps its columns back out of the swept cross products; the rise of the
// residual corner is the Wald statistic. It works on a copy, so the effects do not influence one
// another and the coefficients survive.
void computeWaldStatistics() {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int q = g.regressionParameterCount;
  const std::size_t size = tri(q + 1);
  std::span<double> copy(scratch.crossCopy.data(), size);
  std::span<int32_t> status(scratch.status.data(), sz(q + 1));
  std::span<double> work(scratch.work.data(), sz(q + 1)), scale(scratch.scale.data(), sz(q + 1));
  // Only the rise over this value counts, so the corner itself may be out of date.
  // computeNewtonStep relies on that: it replaces the blocks of the coefficients and leaves the
  // corner.
  const double swept = g.betaCrossProducts[sz(packedIndex(q, q))];
  if (g.waldDegrees.size() < sz(g.effectCount)) g.waldDegrees.resize(sz(g.effectCount), 0);
  int first = 0;
  for (int e = 0; e < g.effectCount; ++e) {
    const int last = g.effectLastColumn[sz(e)];
    g.waldStatistics[sz(e)] = 0.0;
    // The test of the effect's estimated coefficients: its aliased columns
    // are not in the model, and an effect without an estimated one has no
    // test.
    int kept = 0;
    for (int j = first; j <= last; ++j) kept += isAliased(g, j) ? 0 : 1;
    g.waldDegrees[sz(e)] = kept;
    if (kept > 0) {
      std::copy(g.betaCrossProducts.begin(), g.betaCrossProducts.begin() + std::ptrdiff_t(size),
                copy.begin());
      for (int j = 0; j <= q; ++j)
        status[sz(j)] = (j >= first && j <= last && !isAliased(g, j)) ? -1 : 0;
      SweepSummary summary;
      sweepAll(q + 1, copy, status, work, scale, 1, g.pivotTolerance, summary);
      const double difference = copy[sz(packedIndex(q, q))] - swept;
      // Rounding can bring the difference slightly below zero where the coefficients are close to
      // zero.
      g.waldStatistics[sz(e)] = difference > 0 ? difference : 0.0;
    }
    first = std::max(first, last + 1);
  }
}

// One Fisher scoring step for theta from the residuals and slots of the current estimates. The
// score and the expected information are summed over the cases, the information is swept in place,
// and its product with the score becomes thetaStep.
void computeScoringStep(SweepSummary& summary) {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  GlmScratch& s = scratch;
  const int p = g.responseCount, m = g.covarianceParameterCount;
  const std::size_t P = tri(p);
  double* score = s.score.data();
  std::fill(score, score + m, 0.0);
  std::fill(g.thetaCovariance.begin(), g.thetaCovariance.end(), 0.0);
  double* I = g.thetaCovariance.data();
  for (int i = 0; i < g.usedCases; ++i) {
    if (!isUsed(g, i)) continue;
    const double w = g.caseWeights[sz(i)];
    const double* Q = slotOf(g, i);
    const double* r = g.responseWork.data() + sz(int64_t(i) * p);
    if (g.covarianceStructure == 0) {
      double h = 0.0, S1 = 0.0, S2 = 0.0;
      for (int t = 0; t < p; ++t)
        if (Q[packedIndex(t, t)] > 0) {
          h += 1.0;
          S1 += r[t];
          S2 += r[t] * r[t];
        }
      if (h == 0.0) continue;
      const double t0 = g.theta[0], t1 = g.theta[1];
      // For Sigma = t0 I + t1 J, with J all ones, the inverse is a I + b J and e is its row sum, 1
      // / (t0 + h t1). With t0 = 2, t1 = 1 and h = 2 this gives a = 0.5, b = -0.125 and e = 0.25.
      // The sums below follow from these without matrix products.
      const double a = 1.0 / t0, b = -t1 / ((t1 * h + t0) * t0), e = b * h + a;
      I[0] += 0.5 * w * h * (a * a + 2 * a * b + h * b * b);
      I[1] += 0.5 * w * h * (h * h * b * b + 2 * h * a * b + a * a);
      I[2] += 0.5 * w * h * h * e * e;
      score[0] += 0.5 * w * (a * a * S2 + (h * b * b + 2 * a * b) * S1 * S1 - (a + b) * h);
      score[1] += 0.5 * w * (e * e * S1 * S1 - e * h);
    } else if (g.covarianceStructure == 3) {
      packedTimes(Q, r, p, s.u.data());
      const double* u = s.u.data();
      for (int i1 = 0; i1 < p; ++i1)
        for (int j1 = 0; j1 <= i1; ++j1) {
          const int k = packedIndex(i1, j1);
          // The derivative by an off-diagonal element has two ones and that by a diagonal element
          // has one, so the factor 0.5 of the likelihood stays for the diagonal and cancels
          // elsewhere.
          const double half = i1 == j1 ? 0.5 : 1.0;
          score[k] += w * half * (u[i1] * u[j1] - Q[k]);
          for (int s1 = 0; s1 < p; ++s1)
            for (int t1 = 0; t1 <= s1; ++t1) {
              const int l = packedIndex(s1, t1);
              // The information is symmetric and packed, so the lower triangle is enough; going on
              // would count the off-diagonal pairs twice.
              if (l > k) continue;
              const double half2 = s1 == t1 ? 0.5 : 1.0;
              I[packedIndex(k, l)] += w * half * half2 *
                  (Q[packedIndex(i1, s1)] * Q[packedIndex(j1, t1)] +
                   Q[packedIndex(i1, t1)] * Q[packedIndex(j1, s1)]);
            }
        }
    } else {
      packedTimes(Q, r, p, s.u.data());
      for (int k = 0; k < m; ++k) {
        const double* D = g.sigmaDerivatives.data() + sz(k) * P;
        // Gives Q D Q and, in product, the full matrix Q D, whose trace is the expected value of
        // u'Du.
        packedProduct({Q, P}, {D, P}, p, span(s.product), {s.QDQ.data() + sz(k) * P, P});
        const double trace = matrixTrace(span(s.product), p);
        score[k] += 0.5 * w * (bilinear(D, s.u.data(), s.u.data(), p) - trace);
      }
      for (int k = 0; k < m; ++k) {
        std::span<const double> D(g.sigmaDerivatives.data() + sz(k) * P, P);
        for (int l = 0; l <= k; ++l)
          I[packedIndex(k, l)] +=
              0.5 * w * packedTraceProduct(D, {s.QDQ.data() + sz(l) * P, P}, p);
      }
    }
  }
  if (g.algorithm == 4)
    for (int k = 0; k < m; ++k) score[k] -= g.jointGradient[sz(k)];
  std::span<int32_t> status(s.status.data(), sz(m));
  for (int k = 0; k < m; ++k) status[sz(k)] = 1;
  summary = SweepSummary{};
  sweepAll(m, {I, tri(m)}, status, {s.work.data(), sz(m)}, {s.scale.data(), sz(m)}, 1,
           g.pivotTolerance, summary);
  // The swept information is the negative inverse, so thetaStep points against the improvement and
  // is meant to be subtracted from theta. If rows are left over, thetaStep keeps its old contents
  // and summary tells the caller.
  if (summary.rowsLeft == 0) packedTimes(I, score, m, g.thetaStep.data());
}

// One Newton-Raphson step for beta and theta together, from the second derivatives of the log
// likelihood, and returns the weighted sum of r'Qr. H has the q coefficients first and the m
// covariance parameters after them; grad holds the negative first derivatives.
double computeNewtonStep(SweepSummary& summary) {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  GlmScratch& s = scratch;
  const int p = g.responseCount, q = g.regressionParameterCount, m = g.covarianceParameterCount,
            K = g.factorColumnCount;
  const int n2 = q + m;
  const std::size_t P = tri(p);
  std::fill(g.jointInformation.begin(), g.jointInformation.end(), 0.0);
  std::fill(g.jointGradient.begin(), g.jointGradient.end(), 0.0);
  std::fill(g.thetaCovariance.begin(), g.thetaCovariance.end(), 0.0);
  std::fill(s.cellT.begin(), s.cellT.end(), 0.0);
  std::fill(s.cellS.begin(), s.cellS.end(), 0.0);
  double* H = g.jointInformation.data();
  double* grad = g.jointGradient.data();
  double W = 0.0;
  for (int i = 0; i < g.usedCases; ++i) {
    if (!isUsed(g, i)) continue;
    const double w = g.caseWeights[sz(i)];
    const double* Q = slotOf(g, i);
    const double* r = g.responseWork.data() + sz(int64_t(i) * p);
    const double* X = designOf(g, i);
    double* u = s.u.data();
    packedTimes(Q, r, p, u);
    W += w * dot(r, u, p);
    for (int c = 0; c < q; ++c) packedTimes(Q, X + sz(int64_t(c) * p), p, s.qx.data() + sz(int64_t(c) * p));
    for (int j = K; j < q; ++j) {
      const double* qxj = s.qx.data() + sz(int64_t(j) * p);
      grad[j] -= w * dot(qxj, r, p);
      // As in accumulateCase, rows from K on are summed per case and the first K rows per cell
      // after the loop.
      for (int l = 0; l <= j; ++l) H[packedIndex(j, l)] -= w * dot(qxj, X + sz(int64_t(l) * p), p);
    }
    for (int k = 0; k < m; ++k) {
      const double* D = g.sigmaDerivatives.data() + sz(k) * P;
      double* Du = s.Du.data() + sz(int64_t(k) * p);
      packedTimes(D, u, p, Du);
      packedProduct({Q, P}, {D, P}, p, span(s.product), {s.QDQ.data() + sz(k) * P, P});
      const double trace = matrixTrace(span(s.product), p);
      packedTimes(Q, Du, p, s.QDu.data() + sz(int64_t(k) * p));
      grad[q + k] -= 0.5 * w * (dot(u, Du, p) - trace);
    }
    for (int k = 0; k < m; ++k) {
      std::span<const double> D(g.sigmaDerivatives.data() + sz(k) * P, P);
      const double* QDu = s.QDu.data() + sz(int64_t(k) * p);
      for (int l = 0; l <= k; ++l) {
        const double tr = 0.5 * w * packedTraceProduct(D, {s.QDQ.data() + sz(l) * P, P}, p);
        // The observed second derivative differs from the expected one by the term in the
        // residuals. tr alone also goes into thetaCovariance, which is left unswept for
        // invertThetaInformation.
        H[packedIndex(q + k, q + l)] += tr - w * dot(QDu, s.Du.data() + sz(int64_t(l) * p), p);
        g.thetaCovariance[sz(packedIndex(k, l))] += tr;
      }
      // This covers the cell columns too: QDu depends on the case's own residuals, and no cell sum
      // is kept for it.
      for (int j = 0; j < q; ++j) H[packedIndex(q + k, j)] -= w * dot(X + sz(int64_t(j) * p), QDu, p);
    }
    if (K > 0 && g.cellCount > 0) {
      const int cell = g.cellIndex[sz(i)];
      double* t = s.cellT.data() + sz(int64_t(cell) * p);
      double* S = s.cellS.data() + sz(cell) * P;
      for (int a = 0; a < p; ++a) t[a] += w * u[a];
      for (std::size_t e = 0; e < P; ++e) S[e] += w * Q[e];
    }
  }
  if (K > 0)
    for (int c = 0; c < g.cellCount; ++c) {
      const double* X = designOf(g, cellCase(g, c));
      const double* t = s.cellT.data() + sz(int64_t(c) * p);
      const double* S = s.cellS.data() + sz(c) * P;
      for (int j = 0; j < K; ++j) {
        double* sxj = s.sx.data() + sz(int64_t(j) * p);
        packedTimes(S, X + sz(int64_t(j) * p), p, sxj);
        grad[j] -= dot(t, X + sz(int64_t(j) * p), p);
        for (int l = 0; l <= j; ++l) H[packedIndex(j, l)] -= dot(sxj, X + sz(int64_t(l) * p), p);
      }
    }
  // Aliased columns stay out: neither swept nor stepped, and their gradient
  // entries do not reach the others' step.
  std::span<int32_t> status(s.status.data(), sz(n2));
  for (int k = 0; k < n2; ++k) status[sz(k)] = k < q && isAliased(g, k) ? 0 : 1;
  for (int j = 0; j < q; ++j)
    if (isAliased(g, j)) grad[j] = 0.0;
  summary = SweepSummary{};
  sweepAll(n2, {H, tri(n2)}, status, {s.work.data(), sz(n2)}, {s.scale.data(), sz(n2)}, 1,
           g.pivotTolerance, summary);
  if (summary.rowsLeft == 0) {
    double* M = g.betaCrossProducts.data();
    for (int j = 0; j < q; ++j)
      for (int l = 0; l <= j; ++l) M[packedIndex(j, l)] = -H[packedIndex(j, l)];
    packedTimes(H, grad, n2, s.delta.data());
    for (int j = 0; j < q; ++j) {
      if (isAliased(g, j)) s.delta[sz(j)] = 0.0;
      g.betaStep[sz(j)] = s.delta[sz(j)];
      // M gets the coefficients after the step while g.beta keeps the old ones; the step itself is
      // handed over in betaStep and thetaStep.
      M[packedIndex(q, j)] = g.beta[sz(j)] - s.delta[sz(j)];
    }
    for (int k = 0; k < m; ++k) g.thetaStep[sz(k)] = s.delta[sz(q + k)];
  }
  return W;
}

// Turns the expected information that computeNewtonStep collected in thetaCovariance into its
// negative inverse. computeScoringStep has already swept its own, so this does not belong after
// it.
void invertThetaInformation(SweepSummary& summary) {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int m = g.covarianceParameterCount;
  std::span<int32_t> status(scratch.status.data(), sz(m));
  for (int k = 0; k < m; ++k) status[sz(k)] = 1;
  summary = SweepSummary{};
  sweepAll(m, span(g.thetaCovariance), status, {scratch.work.data(), sz(m)},
           {scratch.scale.data(), sz(m)}, 1, g.pivotTolerance, summary);
}

// Expectation step of EM: fills the missing responses with their predictions from the observed
// ones and collects in sigmaWork2 the weighted conditional covariances. It reads the residuals of
// the current beta, writes the slots, and returns the weighted sum of the log determinants, or
// 1e35 when Sigma is not positive definite.
double computeEmExpectations() {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int p = g.responseCount;
  const std::size_t P = tri(p);
  std::span<int32_t> status(scratch.status.data(), sz(p));
  std::span<double> work(scratch.work.data(), sz(p)), scale(scratch.scale.data(), sz(p));
  std::span<double> sigma(g.sigma.data(), P), inverse(g.sigmaWork.data(), P),
      S(g.sigmaWork2.data(), P);
  buildCovarianceMatrix();
  std::fill(S.begin(), S.end(), 0.0);
  std::copy(sigma.begin(), sigma.end(), inverse.begin());
  for (int t = 0; t < p; ++t) status[sz(t)] = 1;
  SweepSummary first;
  sweepAll(p, inverse, status, work, scale, 1, g.pivotTolerance, first);
  if (first.positiveDefinite == 0 || first.rowsLeft > 0) return 1e35;
  const double L = first.logDeterminant;
  double V = 0.0;
  for (int i = 0; i < g.usedCases; ++i) {
    if (!isUsed(g, i)) continue;
    const double w = g.caseWeights[sz(i)];
    // g.sigma serves as the working copy for each case and is put back at the end.
    std::copy(inverse.begin(), inverse.end(), sigma.begin());
    int missing = 0;
    for (int t = 0; t < p; ++t) {
      status[sz(t)] = isObserved(g, i, t) ? 0 : -1;
      missing += isObserved(g, i, t) ? 0 : 1;
    }
    double E = 0.0;
    if (missing > 0) {
      SweepSummary summary;
      // After this sweep the observed block holds the negative inverse, the missing block the
      // conditional covariance, and the elements between them the regression coefficients of
      // missing on observed responses.
      sweepAll(p, sigma, status, work, scale, 1, g.pivotTolerance, summary);
      E = summary.logDeterminant;
    }
    double* slot = slotOf(g, i);
    for (std::size_t e = 0; e < P; ++e) slot[e] = -sigma[e];
    // Algorithm 3 keeps the negated coefficients in the slot, because solveEmRegressionParameters
    // and addRestrictedEmCorrection still need them.
    if (g.algorithm == 2)
      for (int j = 0; j < p; ++j)
        for (int k = 0; k <= j; ++k)
          if (!isObserved(g, i, j) || !isObserved(g, i, k)) slot[packedIndex(j, k)] = 0.0;
    if (missing < p) V += w * (L + E);
    if (missing == 0) continue;
    for (int j = 0; j < p; ++j) {
      if (isObserved(g, i, j)) continue;
      for (int k = 0; k <= j; ++k)
        if (!isObserved(g, i, k)) S[sz(packedIndex(j, k))] += w * sigma[sz(packedIndex(j, k))];
    }
    const double* r = g.responseWork.data() + sz(int64_t(i) * p);
    double* y = g.responses.data() + sz(int64_t(i) * p);
    for (int j = 0; j < p; ++j) {
      if (isObserved(g, i, j)) continue;
      double e = 0.0;
      for (int l = 0; l < p; ++l)
        if (isObserved(g, i, l)) e += sigma[sz(packedIndex(j, l))] * r[l];
      // y - r is the fitted value, so this sets y to the fitted value plus the predicted residual.
      // With y = 0, r = -3 and e = 0.5 the new response is 3.5.
      y[j] += e - r[j];
    }
  }
  for (int t = 0; t < p; ++t) status[sz(t)] = -1;
  // The copy has to be taken before the sign change on the next line: sweeping the negative
  // inverse back gives Sigma again, while sigmaWork goes on as the positive inverse, the weight of
  // the complete data.
  std::copy(inverse.begin(), inverse.end(), sigma.begin());
  for (double& e : inverse) e = -e;
  SweepSummary back;
  sweepAll(p, sigma, status, work, scale, 1, g.pivotTolerance, back);
  return V;
}

// Adds to S the share of the uncertainty of beta in one case. Z takes the design rows of the
// observed responses and, for missing ones, the prediction from those rows. crossProducts is the
// negative inverse of X'QX, so subtracting the sum raises the diagonal of S.
void addRestrictedEmCorrection(int p, int q, std::span<const double> design,
                               std::span<const int32_t> codes, std::span<double> slot,
                               std::span<const double> crossProducts, std::span<double> Z,
                               std::span<double> S) {
  for (int a = 0; a < q; ++a)
    for (int j = 0; j < p; ++j) {
      double value;
      if (codes[sz(j)] >= 1) {
        value = design[sz(int64_t(a) * p + j)];
      } else {
        value = 0.0;
        for (int l = 0; l < p; ++l)
          if (codes[sz(l)] >= 1) value -= slot[sz(packedIndex(j, l))] * design[sz(int64_t(a) * p + l)];
      }
      Z[sz(int64_t(a) * p + j)] = value;
    }
  for (int j = 0; j < p; ++j)
    for (int k = 0; k <= j; ++k) {
      // Clears the elements of missing responses once Z is complete; the coefficients stored there
      // are needed up to that point and would spoil the quadratic form that the caller takes next.
      if (codes[sz(j)] < 1 || codes[sz(k)] < 1) slot[sz(packedIndex(j, k))] = 0.0;
      double sum = 0.0;
      for (int a = 0; a < q; ++a)
        for (int b = 0; b < q; ++b)
          sum += crossProducts[sz(packedIndex(a, b))] * Z[sz(int64_t(a) * p + j)] *
                 Z[sz(int64_t(b) * p + k)];
      S[sz(packedIndex(j, k))] -= sum;
    }
}

// Maximization step for beta, followed by the new estimate of Sigma in sigmaWork2. It has to
// follow computeEmExpectations, which supplies the filled responses, the weights and the
// conditional covariances that S already holds on entry.
double solveEmRegressionParameters(SweepSummary& summary) {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  const int p = g.responseCount, q = g.regressionParameterCount;
  const std::size_t P = tri(p);
  const bool restricted = g.algorithm == 3;
  clearSums(g, false);
  for (int i = 0; i < g.usedCases; ++i) {
    if (!isUsed(g, i)) continue;
    const double* A = g.sigmaWork.data();
    if (restricted) {
      const double* slot = slotOf(g, i);
      for (int j = 0; j < p; ++j)
        for (int k = 0; k <= j; ++k) {
          const int e = packedIndex(j, k);
          // The slot still carries coefficients in the rows of missing responses. Zeros there make
          // the weight that of the observed block, so the filled-in responses have no effect on
          // beta.
          scratch.observedA[sz(e)] = (isObserved(g, i, j) && isObserved(g, i, k)) ? slot[e] : 0.0;
        }
      A = scratch.observedA.data();
    }
    accumulateCase(g, i, A, g.responses.data() + sz(int64_t(i) * p), false);
  }
  accumulateCells(g, false);
  sweepRegressionParameters(summary);
  if (summary.rowsLeft != 0 && summary.rowsLeft != -1) return 0.0;
  const double* M = g.betaCrossProducts.data();
  for (int j = 0; j < q; ++j) g.beta[sz(j)] = isAliased(g, j) ? 0.0 : M[packedIndex(q, j)];
  computeGlmResiduals();
  double T = 0.0, R = 0.0;
  std::span<double> S(g.sigmaWork2.data(), P);
  // The restricted correction takes the inverse over the estimated columns:
  // the rows of aliased columns (not swept) count nothing.
  std::span<const double> inverse(M, tri(q));
  if (restricted && std::find_if(g.aliasedColumns.begin(), g.aliasedColumns.end(),
                                 [](int32_t a) { return a != 0; }) != g.aliasedColumns.end()) {
    for (int a = 0; a < q; ++a)
      for (int b = 0; b <= a; ++b)
        scratch.crossKept[sz(packedIndex(a, b))] =
            isAliased(g, a) || isAliased(g, b) ? 0.0 : M[packedIndex(a, b)];
    inverse = std::span<const double>(scratch.crossKept.data(), tri(q));
  }
  for (int i = 0; i < g.usedCases; ++i) {
    if (!isUsed(g, i)) continue;
    const double w = g.caseWeights[sz(i)];
    T += w;
    double* slot = slotOf(g, i);
    double* r = g.responseWork.data() + sz(int64_t(i) * p);
    if (restricted) {
      for (int j = 0; j < p; ++j) {
        if (isObserved(g, i, j)) continue;
        double e = 0.0;
        for (int l = 0; l < p; ++l)
          if (isObserved(g, i, l)) e -= slot[packedIndex(j, l)] * r[l];
        // Overwriting in place is possible because the prediction reads the residuals of observed
        // responses and writes those of missing ones. The minus sign above undoes the negation
        // with which the slot was stored.
        r[j] = e;
      }
      addRestrictedEmCorrection(p, q, {designOf(g, i), sz(int64_t(p) * q)},
                                {g.responseCodes.data() + sz(int64_t(i) * p), sz(p)}, {slot, P},
                                inverse, span(scratch.Z), S);
    }
    R += w * quadraticForm({r, sz(p)}, {slot, P}, p);
    for (int j = 0; j < p; ++j)
      for (int k = 0; k <= j; ++k) S[sz(packedIndex(j, k))] += w * r[j] * r[k];
  }
  if (T != 0.0)
    for (double& e : S) e /= T;
  return R;
}

// Turns the covariance estimate S into a step for theta. An unstructured Sigma takes S directly;
// the other structures make one scoring step towards it.
void computeEmThetaStep(SweepSummary& summary) {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  GlmScratch& s = scratch;
  const int p = g.responseCount, m = g.covarianceParameterCount;
  const std::size_t P = tri(p);
  double* score = s.score.data();
  std::fill(score, score + m, 0.0);
  std::fill(g.thetaCovariance.begin(), g.thetaCovariance.end(), 0.0);
  summary = SweepSummary{};
  if (g.covarianceStructure == 3) {
    // theta minus this step is S itself, the same sign convention as in the other steps. No
    // information matrix is formed, so thetaCovariance stays at zero.
    for (int k = 0; k < m; ++k) g.thetaStep[sz(k)] = g.theta[sz(k)] - g.sigmaWork2[sz(k)];
    summary.rowsLeft = 0;
    return;
  }
  std::span<const double> A(g.sigmaWork.data(), P), S(g.sigmaWork2.data(), P);
  // Borrows the first triangle of QDQ; one parameter is finished before the next, so a single one
  // is enough.
  std::span<double> ADA(s.QDQ.data(), P);
  for (int k = 0; k < m; ++k) {
    std::span<const double> D(g.sigmaDerivatives.data() + sz(k) * P, P);
    packedProduct(A, D, p, span(s.product), ADA);
    // The score is zero when S equals Sigma, since both traces are then that of A D. No case
    // weight appears because S is already an average.
    score[k] += 0.5 * (packedTraceProduct(ADA, S, p) - matrixTrace(span(s.product), p));
    for (int l = 0; l <= k; ++l)
      g.thetaCovariance[sz(packedIndex(k, l))] +=
          0.5 * packedTraceProduct({g.sigmaDerivatives.data() + sz(l) * P, P}, ADA, p);
  }
  std::span<int32_t> status(s.status.data(), sz(m));
  for (int k = 0; k < m; ++k) status[sz(k)] = 1;
  sweepAll(m, span(g.thetaCovariance), status, {s.work.data(), sz(m)}, {s.scale.data(), sz(m)},
           1, g.pivotTolerance, summary);
  if (summary.rowsLeft == 0) packedTimes(g.thetaCovariance.data(), score, m, g.thetaStep.data());
}

}  // namespace tabulon
