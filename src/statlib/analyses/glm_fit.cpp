// General linear model fit: start values, the iterations with step halving
// and convergence tests, the final pass, and the minimum tolerance of the
// fitted covariance matrix.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "glm_fit.h"
#include "output.h"

namespace tabulon {

int32_t jointNewtonMode = 0;

namespace {

std::size_t sz(int64_t n) { return std::size_t(std::max<int64_t>(n, 0)); }

// ln 2 pi as a single-precision constant, widened.
constexpr double kLogTwoPi = double(1.837877f);

bool isRestricted(const GlmModel& g) { return g.algorithm == 3 || g.algorithm == 4; }
bool isEm(const GlmModel& g) { return g.algorithm == 2 || g.algorithm == 3; }

// Ends an iteration with a status rather than by acceptance.
double endIteration(GlmModel& g, int status, double d) {
  if (jointNewtonMode) {
    SweepSummary summary;
    invertThetaInformation(summary);
  }
  g.fitStatus = status;
  return d;
}

}  // namespace

double iterateGlm(double kappa) {
  GlmModel& g = *glmModel;
  const int q = g.regressionParameterCount, m = g.covarianceParameterCount;
  const double previous = g.logLikelihood;
  const bool em = isEm(g), restricted = isRestricted(g);
  g.stepHalvings = 0;
  double d = 0.0;
  if (g.maxStepHalvings < 0) return endIteration(g, 2, d);
  while (g.stepHalvings <= g.maxStepHalvings) {
    bool failed = false;
    const double V = em ? computeEmExpectations() : invertCaseCovariances();
    if (V == 1e35) failed = true;
    double W = 0.0;
    if (!failed) {
      bool joint = false;
      if (jointNewtonMode) {
        SweepSummary summary;
        W = computeNewtonStep(summary);
        if (summary.rowsLeft == 0) joint = true;
        else jointNewtonMode = 0;
      }
      if (!joint) {
        SweepSummary summary;
        W = em ? solveEmRegressionParameters(summary) : solveRegressionParameters(summary);
        if (g.iterations > 0 && summary.rowsLeft > 0) return endIteration(g, 3, d);
        if (restricted) W += summary.logDeterminant;
        SweepSummary step;
        if (em) computeEmThetaStep(step);
        else computeScoringStep(step);
        if (step.rowsLeft != 0) failed = true;
      }
    }
    if (!failed) {
      const double logL = -0.5 * (W + V + kappa);
      g.logLikelihood = logL;
      d = std::fabs(logL - previous);
      double ratio = 0.0;
      for (int k = 0; k < m; ++k)
        ratio = std::max(ratio, std::fabs(g.thetaStep[sz(k)]) /
                                    std::max(std::fabs(g.theta[sz(k)]), 1.0));
      if (g.iterations <= g.maxIterations) {
        double* row = g.history.data() + sz(int64_t(4) * g.iterations);
        row[0] = g.stepHalvings;
        row[1] = logL;
        row[2] = d;
        row[3] = ratio;
      }
      // The log likelihood sums a term per observation: a change below the
      // rounding error of that sum is no change, however large the data.
      const double rounding =
          double(g.observationCount) * std::numeric_limits<double>::epsilon() * std::fabs(logL);
      if (g.iterations > 0 && g.stepHalvings == 0 && d < std::max(g.logLikCriterion, rounding) &&
          ratio < g.covarianceCriterion)
        return endIteration(g, 0, d);
      if (g.iterations == 0 || g.iterations == g.maxIterations || logL > previous) {
        for (int k = 0; k < m; ++k) {
          g.theta[sz(k)] -= g.thetaStep[sz(k)];
          if (g.maxStepHalvings > 0) g.thetaSaved[sz(k)] = -0.5 * g.thetaStep[sz(k)];
        }
        if (!jointNewtonMode) {
          if (g.algorithm == 0 && g.stepHalvings == 0 && g.iterations >= 1 && d <= 1.0)
            jointNewtonMode = 1;
        } else {
          for (int j = 0; j < q; ++j) {
            g.beta[sz(j)] -= g.betaStep[sz(j)];
            if (g.maxStepHalvings > 0) g.betaSaved[sz(j)] = -0.5 * g.betaStep[sz(j)];
          }
          computeGlmResiduals();
        }
        ++g.iterations;
        g.fitStatus = 1;
        return d;
      }
    }
    // Rejected: back by the half step, which shrinks until the last trial.
    const bool shrink = g.stepHalvings + 1 < g.maxStepHalvings;
    for (int k = 0; k < m; ++k) {
      g.theta[sz(k)] -= g.thetaSaved[sz(k)];
      if (shrink) g.thetaSaved[sz(k)] *= 0.5;
    }
    if (jointNewtonMode) {
      for (int j = 0; j < q; ++j) {
        g.beta[sz(j)] -= g.betaSaved[sz(j)];
        if (shrink) g.betaSaved[sz(j)] *= 0.5;
      }
      computeGlmResiduals();
    }
    ++g.stepHalvings;
  }
  return endIteration(g, 2, d);
}

int fitGlm() {
  GlmModel& g = *glmModel;
  prepareGlmScratch();
  // Every fit starts with scoring steps, whatever an earlier fit ended with,
  // and finds its aliased columns in its first regression step.
  jointNewtonMode = 0;
  g.aliasedColumns.clear();
  const int p = g.responseCount, q = g.regressionParameterCount,
            m = g.covarianceParameterCount;
  // The constant of the log likelihood; under REML it counts the estimated
  // regression parameters, known from the first regression step on.
  const auto kappaOf = [&] {
    int aliased = 0;
    for (const int32_t a : g.aliasedColumns) aliased += a != 0 ? 1 : 0;
    const double observations = double(g.observationCount) - (isRestricted(g) ? q - aliased : 0);
    return observations * kLogTwoPi;
  };
  // The results start cleared, so that a fit stopped before its final pass
  // reports zeros rather than what an earlier fit left.
  for (std::vector<double>* v : {&g.waldStatistics, &g.beta, &g.betaStep, &g.thetaStep,
                                 &g.betaCrossProducts, &g.thetaCovariance, &g.history})
    std::fill(v->begin(), v->end(), 0.0);
  std::fill(g.theta.begin(), g.theta.end(), 0.0);
  if (g.covarianceStructure == 3) {
    for (int t = 0; t < p; ++t) g.theta[sz(t * (t + 1) / 2 + t)] = g.initialVariance;
  } else if (m > 0) {
    g.theta[0] = g.initialVariance;
  }
  for (int k = 0; k < m; ++k)
    g.thetaSaved[sz(k)] = g.maxStepHalvings != 0 ? g.theta[sz(k)] / 10.0 : 0.0;
  std::fill(g.betaSaved.begin(), g.betaSaved.end(), 0.0);
  if (isEm(g)) {
    invertCaseCovariances();
    SweepSummary summary;
    solveRegressionParameters(summary);
  }
  g.iterations = 0;
  g.logLikelihood = 0.0;
  double last = 0.0, previous = 0.0;
  do {
    previous = last;
    last = iterateGlm(kappaOf());
    if (g.iterations > g.maxIterations) break;
  } while (g.fitStatus == 1);
  g.convergenceRate = previous != 0.0 ? last / previous : 0.0;
  if (g.fitStatus != 0) return 1;
  if (isEm(g)) invertCaseCovariances();
  g.dampingFactor = -1.0;
  SweepSummary summary;
  solveRegressionParameters(summary);
  if (isEm(g)) {
    SweepSummary information;
    computeScoringStep(information);
  }
  restoreGlmOrigin();
  if (g.effectCount > 0) computeWaldStatistics();
  return 0;
}

void restoreGlmOrigin() {
  GlmModel& g = *glmModel;
  const int q = g.regressionParameterCount;
  if (!g.hasIntercept || q < 1 || g.columnCentres.size() != sz(q)) return;
  // The centred columns are X S^-1 with S the identity but for row 0,
  // S(0, j) = -centre(j): the estimates at the origin are S b, their
  // covariance S V S'; only the intercept's row changes. Aliased columns
  // are no part of the model.
  const auto kept = [&](int j) {
    return sz(j) >= g.aliasedColumns.size() || g.aliasedColumns[sz(j)] == 0;
  };
  double* M = g.betaCrossProducts.data();
  std::vector<double> shift(sz(q), 0.0);  // sum over j of centre(j) M(j, k)
  for (int k = 0; k < q; ++k)
    for (int j = 1; j < q; ++j)
      if (kept(j)) shift[sz(k)] += g.columnCentres[sz(j)] * M[packedIndex(j, k)];
  double corner = M[packedIndex(0, 0)], intercept = g.beta[0] + g.responseCentre;
  for (int j = 1; j < q; ++j) {
    if (!kept(j)) continue;
    const double c = g.columnCentres[sz(j)];
    corner += -2.0 * c * M[packedIndex(0, j)] + c * shift[sz(j)];
    intercept -= c * g.beta[sz(j)];
  }
  for (int k = 1; k < q; ++k) M[packedIndex(0, k)] -= shift[sz(k)];
  M[packedIndex(0, 0)] = corner;
  M[packedIndex(q, 0)] = intercept;
  g.beta[0] = intercept;
}

int checkGlmResidual() {
  GlmModel& g = *glmModel;
  // The host fits one response; the fit of several meets its own limits.
  if (g.responseCount != 1) return 0;
  prepareGlmScratch();
  jointNewtonMode = 0;
  g.aliasedColumns.clear();
  std::fill(g.theta.begin(), g.theta.end(), 0.0);
  if (g.theta.empty() || !(g.initialVariance > 0)) return 0;
  g.theta[0] = g.initialVariance;
  if (invertCaseCovariances() == 1e35) return 0;
  // Ordinary least squares (one response, a constant weight 1 / variance).
  const double damping = g.dampingFactor;
  SweepSummary summary;
  const double W = solveRegressionParameters(summary);
  g.dampingFactor = damping;
  int estimated = g.regressionParameterCount;
  for (const int32_t a : g.aliasedColumns) estimated -= a != 0 ? 1 : 0;
  g.aliasedColumns.clear();
  if (g.observationCount <= estimated) {
    writeMessage(0,
                 " The model has %d estimated parameters and %d observations: its error has no "
                 "degrees of freedom.\n",
                 estimated, g.observationCount);
    return 2;
  }
  // A residual sum of squares below 1e-16 of the sum of squares of y about
  // its mean (the entry's responses are centred, centreGlmDesign): every
  // residual at the rounding of y's deviations (the residuals treat one
  // below 1e-8 of the response as 0). The variance would go to 0, the
  // likelihood to infinity. Taken against y's raw squares, a spread small
  // beside the mean would read as an exact fit.
  double squares = 0.0;
  for (int i = 0; i < g.usedCases; ++i)
    if (g.responseCodes[sz(i)] >= 1) squares += g.caseWeights[sz(i)] * g.responses[sz(i)] * g.responses[sz(i)];
  if (!(W * g.initialVariance > 1e-16 * squares)) {
    writeMessage(0, "%s",
                 " The model fits the dependent variable exactly: it leaves no residual variance "
                 "to estimate.\n");
    return 2;
  }
  return 0;
}

double computeCovarianceTolerance() {
  GlmModel& g = *glmModel;
  const int p = g.responseCount;
  const int repeats = g.toleranceEveryCase ? g.usedCases : 1;
  std::vector<double> copy(g.sigma.size()), work(sz(p)), scale(sz(p));
  std::vector<int32_t> status(sz(p));
  double minimum = 1.0;
  for (int r = 0; r < repeats; ++r) {
    if (r == 0) buildCovarianceMatrix();
    std::copy(g.sigma.begin(), g.sigma.end(), copy.begin());
    std::fill(status.begin(), status.end(), 1);
    SweepSummary summary;
    sweepAll(p, copy, status, work, scale, 1, g.pivotTolerance, summary);
    minimum = std::min(minimum, summary.minimumRatio);
  }
  return minimum;
}

}  // namespace tabulon
