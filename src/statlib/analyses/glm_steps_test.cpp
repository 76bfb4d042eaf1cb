/*
 * Checks the steps of a linear model fitter with a covariance structure across responses against
 * slow dense reference formulas and central differences. Each test builds a Record, whose
 * constructor points the global glmModel at its data, so the fitter functions called without
 * arguments work on that model. The usual order is to invert the case covariances at the current
 * theta, solve for beta, and then run a scoring, Newton or EM step, since each stage reads what
 * the one before left in the model. A step is subtracted: the new theta is theta minus thetaStep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "glm_fit.h"

namespace tabulon {
namespace {

// A record of p = 3 responses: intercept, a two-cell factor column (K = 2)
// and one covariate that varies by response; some responses missing,
// unequal weights, one case without an observed response.
struct Record {
  // glmModel points at this member, so the Record must stay alive and in place while fitter
  // functions run.
  GlmModel g;
  // All data come from sines and cosines of the indices, so each run sees the same numbers.
  // Structure 0 is a constant plus a diagonal term, 1 decays geometrically with distance, 2 has
  // one value per distance, and 3 leaves each covariance free.
  explicit Record(int structure, int algorithm = 1, int p = 3) {
    const int n = 24, q = 3;
    g.usedCases = n;
    g.responseCount = p;
    g.regressionParameterCount = q;
    g.betweenParameterCount = q;
    g.factorColumnCount = 2;
    g.cellCount = 2;
    g.covarianceStructure = structure;
    g.algorithm = algorithm;
    // With p = 3 this gives 6 parameters for structure 3, 3 for structure 2, and 2 for structures
    // 0 and 1.
    g.covarianceParameterCount = structure == 3 ? p * (p + 1) / 2 : structure == 2 ? p : 2;
    g.pivotTolerance = 1e-6;
    g.maxIterations = 50;
    g.maxStepHalvings = 20;
    g.logLikCriterion = 1e-5;
    g.covarianceCriterion = 1e-5;
    g.effectCount = 3;
    g.effectLastColumn = {0, 1, 2};
    g.effectKind = {0, 1, 3};
    // P is the length of a packed lower triangle with its diagonal: 6 for p = 3, 10 for p = 4.
    const int P = p * (p + 1) / 2, m = g.covarianceParameterCount;
    g.caseWeights.resize(n);
    g.responses.assign(n * p, 0.0);
    g.responseCodes.assign(n * p, 1);
    g.design.assign(n * p * q, 0.0);
    g.cellIndex.assign(2 * n, 0);
    for (int i = 0; i < n; ++i) {
      g.caseWeights[i] = 1.0 + 0.25 * (i % 3);
      const int cell = i % 2;
      g.cellIndex[i] = cell;
      for (int t = 0; t < p; ++t) {
        const double x = std::sin(1.3 * i + 0.7 * t) + 0.1 * t;
        // The design is stored by case, then column, then response. With p = q = 3, case 1, column
        // 2, response 0 sits at (1 * 3 + 2) * 3 + 0 = 15.
        g.design[(i * q + 0) * p + t] = 1.0;
        g.design[(i * q + 1) * p + t] = cell ? -1.0 : 1.0;
        g.design[(i * q + 2) * p + t] = x;
        g.responses[i * p + t] = 2.0 + 0.5 * (cell ? -1 : 1) + 1.5 * x + std::cos(2.1 * i + t) +
                                 0.8 * std::sin(1.7 * i * i + 2.3 * t + 0.5) +
                                 0.3 * t;
      }
    }
    g.cellIndex[n] = 0;
    g.cellIndex[n + 1] = 1;
    // Case 1 lacks its last response and case 4 its first two, so both ends of the response vector
    // are tested. The guard matters because with p = 1 an index such as 1 * p + 2 would land on
    // another case.
    if (p >= 3) {
      g.responseCodes[1 * p + 2] = 0;
      g.responses[1 * p + 2] = 0.0;
      g.responseCodes[4 * p + 0] = 0;
      g.responses[4 * p + 0] = 0.0;
      g.responseCodes[4 * p + 1] = 0;
      g.responses[4 * p + 1] = 0.0;
    }
    for (int t = 0; t < p; ++t) {  // case 6: nothing observed
      g.responseCodes[6 * p + t] = 0;
      g.responses[6 * p + t] = 0.0;
    }
    g.sigma.assign(P, 0.0);
    g.sigmaWork.assign(P, 0.0);
    g.sigmaWork2.assign(P, 0.0);
    g.sigmaDerivatives.assign(m * P, 0.0);
    g.theta.assign(m, 0.0);
    g.thetaStep.assign(m, 0.0);
    g.thetaSaved.assign(m, 0.0);
    g.beta.assign(q, 0.0);
    g.betaStep.assign(q, 0.0);
    g.betaSaved.assign(q, 0.0);
    g.waldStatistics.assign(3, 0.0);
    g.thetaCovariance.assign(m * (m + 1) / 2, 0.0);
    // One row more than the q coefficients: after a solve the tests read the residual quadratic
    // form at (q, q), the last of the 10 entries for q = 3.
    g.betaCrossProducts.assign((q + 1) * (q + 2) / 2, 0.0);
    g.jointGradient.assign(q + m, 0.0);
    g.jointInformation.assign((q + m) * (q + m + 1) / 2, 0.0);
    g.history.assign(4 * (g.maxIterations + 1), 0.0);
    g.responseWork.assign(n * p, 0.0);
    g.caseSigmaInverse.assign(n * P, 0.0);
    // The cast drops the fraction, so weights 1.0, 1.25 and 1.5 each add 1. For p = 3 the count is
    // 72 - 1 - 2 - 3 = 66.
    g.observationCount = 0;
    for (int i = 0; i < n * p; ++i)
      if (g.responseCodes[i] >= 1) g.observationCount += int(g.caseWeights[i / p]);
    setTheta();
    glmModel = &g;
  }
  // Clears the global so that it does not outlive the model. When two Records are alive, the one
  // built last is the active one, and the first destructor to run already clears the pointer.
  ~Record() { glmModel = nullptr; }
  // Starting values that give a positive-definite Sigma. Structure 2 with p = 3 gets 1.4, 0.5,
  // 0.25 for distances 0, 1, 2; structure 0 gets 1.6 on the diagonal and 0.4 elsewhere.
  void setTheta() {
    const int p = g.responseCount;
    switch (g.covarianceStructure) {
      case 0: g.theta = {1.2, 0.4}; break;
      case 1: g.theta = {1.5, 0.45}; break;
      case 2:
        for (int d = 0; d < p; ++d) g.theta[d] = d == 0 ? 1.4 : 0.5 / d;
        break;
      default:
        for (int i = 0; i < p; ++i)
          for (int j = 0; j <= i; ++j) g.theta[i * (i + 1) / 2 + j] = i == j ? 1.0 + 0.3 * i : 0.35;
    }
  }
};

using Matrix = std::vector<std::vector<double>>;

// Sigma(theta) by the structure's definition.
Matrix sigmaOf(const GlmModel& g, const std::vector<double>& th) {
  const int p = g.responseCount;
  Matrix S(p, std::vector<double>(p));
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) {
      // Structures 0 to 2 depend on i and j only through this distance. For structure 1 with theta
      // {1.5, 0.45}, distance 2 gives 1.5 * 0.45 * 0.45 = 0.30375.
      const int d = std::abs(i - j);
      switch (g.covarianceStructure) {
        case 0: S[i][j] = th[1] + (d == 0 ? th[0] : 0.0); break;
        case 1: S[i][j] = th[0] * std::pow(th[1], d); break;
        case 2: S[i][j] = th[d]; break;
        // Ordering the indices by max and min maps both halves to the stored lower triangle: (0,
        // 2) and (2, 0) both read entry 2 * 3 / 2 + 0 = 3.
        default: S[i][j] = th[std::max(i, j) * (std::max(i, j) + 1) / 2 + std::min(i, j)];
      }
    }
  return S;
}

// Inverse and log determinant of a symmetric positive-definite matrix by
// its Cholesky factor.
bool choleskyInverse(const Matrix& A, Matrix& inverse, double& logDet) {
  const int n = int(A.size());
  Matrix L(n, std::vector<double>(n, 0.0));
  logDet = 0.0;
  for (int j = 0; j < n; ++j) {
    double d = A[j][j];
    for (int k = 0; k < j; ++k) d -= L[j][k] * L[j][k];
    // A pivot that is not positive means the matrix is not positive definite. The function then
    // returns before it assigns inverse, and logDet holds only a partial sum, so neither may be
    // used.
    if (d <= 0) return false;
    L[j][j] = std::sqrt(d);
    // The determinant is the square of the product of L's diagonal, hence the factor 2 on each
    // logarithm.
    logDet += 2.0 * std::log(L[j][j]);
    for (int i = j + 1; i < n; ++i) {
      double s = A[i][j];
      for (int k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
      L[i][j] = s / L[j][j];
    }
  }
  inverse.assign(n, std::vector<double>(n, 0.0));
  // Each column of the inverse solves A x = unit vector c: first forward through L, then backward
  // through its transpose, which is why the second loop reads L[k][i].
  for (int c = 0; c < n; ++c) {
    std::vector<double> x(n, 0.0);
    for (int i = 0; i < n; ++i) {
      double s = i == c ? 1.0 : 0.0;
      for (int k = 0; k < i; ++k) s -= L[i][k] * x[k];
      x[i] = s / L[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
      double s = x[i];
      for (int k = i + 1; k < n; ++k) s -= L[k][i] * x[k];
      x[i] = s / L[i][i];
    }
    for (int i = 0; i < n; ++i) inverse[i][c] = x[i];
  }
  return true;
}

// Reference result of dense(). logDetSum and quadratic are sums over cases multiplied by the case
// weights; Q holds each case's inverse covariance and XtWQX the q x q matrix of the normal
// equations.
struct Dense {
  double logDetSum = 0, quadratic = 0;
  std::vector<Matrix> Q;  // zero-padded, p x p
  std::vector<double> beta;
  Matrix XtWQX;
};

// Dense generalized least squares at theta (beta given, or solved when
// solve is set).
Dense dense(const GlmModel& g, const std::vector<double>& th, std::vector<double> beta, bool solve) {
  const int n = g.usedCases, p = g.responseCount, q = g.regressionParameterCount;
  Dense out;
  const Matrix S = sigmaOf(g, th);
  out.Q.assign(n, Matrix(p, std::vector<double>(p, 0.0)));
  for (int i = 0; i < n; ++i) {
    // The positions of the observed responses. Only this block of Sigma is inverted, since the
    // likelihood of a case involves no more than what was observed.
    std::vector<int> o;
    for (int t = 0; t < p; ++t)
      if (g.responseCodes[i * p + t] >= 1) o.push_back(t);
    // A case with nothing observed keeps a zero Q and adds nothing to the log determinant sum.
    if (o.empty()) continue;
    Matrix So(o.size(), std::vector<double>(o.size()));
    for (size_t a = 0; a < o.size(); ++a)
      for (size_t b = 0; b < o.size(); ++b) So[a][b] = S[o[a]][o[b]];
    Matrix inv;
    double ld = 0;
    if (!choleskyInverse(So, inv, ld)) ADD_FAILURE() << "not positive definite";
    out.logDetSum += g.caseWeights[i] * ld;
    // Puts the inverse back at its original positions. For case 1, o = {0, 1}, so row and column 2
    // stay zero and the sums below can run over all p responses without testing for missing ones.
    for (size_t a = 0; a < o.size(); ++a)
      for (size_t b = 0; b < o.size(); ++b) out.Q[i][o[a]][o[b]] = inv[a][b];
  }
  auto X = [&](int i, int t, int c) { return g.design[(i * q + c) * p + t]; };
  Matrix A(q, std::vector<double>(q, 0.0));
  std::vector<double> b(q, 0.0);
  for (int i = 0; i < n; ++i)
    for (int s = 0; s < p; ++s)
      for (int t = 0; t < p; ++t) {
        const double wq = g.caseWeights[i] * out.Q[i][s][t];
        for (int c = 0; c < q; ++c) {
          b[c] += wq * X(i, s, c) * g.responses[i * p + t];
          for (int d = 0; d < q; ++d) A[c][d] += wq * X(i, s, c) * X(i, t, d);
        }
      }
  out.XtWQX = A;
  // Without solve, the beta passed in is kept, which lets callers evaluate the likelihood away
  // from the least-squares solution. With solve, the argument is replaced and may be empty.
  if (solve) {
    Matrix inv;
    double ld;
    choleskyInverse(A, inv, ld);
    beta.assign(q, 0.0);
    for (int c = 0; c < q; ++c)
      for (int d = 0; d < q; ++d) beta[c] += inv[c][d] * b[d];
  }
  out.beta = beta;
  for (int i = 0; i < n; ++i) {
    std::vector<double> r(p);
    for (int t = 0; t < p; ++t) {
      // Missing responses get a residual too, but the zero rows and columns of Q remove it from
      // the quadratic form.
      r[t] = g.responses[i * p + t];
      for (int c = 0; c < q; ++c) r[t] -= X(i, t, c) * beta[c];
    }
    for (int s = 0; s < p; ++s)
      for (int t = 0; t < p; ++t) out.quadratic += g.caseWeights[i] * r[s] * out.Q[i][s][t] * r[t];
  }
  return out;
}

// Log likelihood without its constant term. That term depends on neither theta nor beta, so it
// would cancel in the differences the tests take.
double logLik(const GlmModel& g, const std::vector<double>& th, const std::vector<double>& beta) {
  Dense d = dense(g, th, beta, false);
  return -0.5 * (d.logDetSum + d.quadratic);
}

// invertPacked asks for entries above the diagonal too, so packedIndex has to accept its indices
// in either order.
double packed(const std::vector<double>& A, int i, int j) { return A[packedIndex(i, j)]; }

// Inverse of a small packed matrix (symmetric, any sign) by Gauss-Jordan.
Matrix invertPacked(const std::vector<double>& A, int n) {
  // Works on A with the identity attached at its right; once the left half is reduced to the
  // identity, the right half is the inverse.
  Matrix M(n, std::vector<double>(2 * n, 0.0));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) M[i][j] = packed(A, i, j);
    M[i][n + i] = 1.0;
  }
  // Rows are swapped to bring up the largest entry of the column. The callers pass
  // negative-definite matrices as well, which the Cholesky routine would refuse.
  for (int c = 0; c < n; ++c) {
    int best = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(M[r][c]) > std::fabs(M[best][c])) best = r;
    std::swap(M[c], M[best]);
    // The pivot is copied first because the loop below overwrites M[c][c] itself; f is copied
    // further down for the same reason.
    const double d = M[c][c];
    for (double& v : M[c]) v /= d;
    for (int r = 0; r < n; ++r)
      if (r != c) {
        const double f = M[r][c];
        for (int k = 0; k < 2 * n; ++k) M[r][k] -= f * M[c][k];
      }
  }
  Matrix inv(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) inv[i][j] = M[i][n + j];
  return inv;
}

// The tolerance is relative above 1 and absolute below it: with tol 1e-10, an expected 200 allows
// 2e-8, while an expected 0.01 allows 1e-10.
void expectRel(double actual, double expected, double tol, const char* what) {
  EXPECT_NEAR(actual, expected, tol * std::max(1.0, std::fabs(expected))) << what;
}

TEST(GlmSteps, StructuresAndDerivativesForFourResponses) {
  // Sigma against its definition, and every D_k against central differences.
  for (int structure = 0; structure < 4; ++structure) {
    Record rec(structure, 1, 4);
    GlmModel& g = rec.g;
    const int p = 4, P = 10, m = g.covarianceParameterCount;
    buildCovarianceMatrix();
    const Matrix S = sigmaOf(g, g.theta);
    for (int i = 0; i < p; ++i)
      for (int j = 0; j <= i; ++j) EXPECT_DOUBLE_EQ(packed(g.sigma, i, j), S[i][j]);
    // sigmaDerivatives holds one packed block of P entries per parameter, so D_k starts at k * 10.
    // Sigma is linear in theta except for structure 1, so elsewhere the difference carries only
    // rounding error.
    for (int k = 0; k < m; ++k) {
      std::vector<double> up = g.theta, down = g.theta;
      up[k] += 1e-6;
      down[k] -= 1e-6;
      const Matrix a = sigmaOf(g, up), b = sigmaOf(g, down);
      for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j)
          EXPECT_NEAR(g.sigmaDerivatives[k * P + packedIndex(i, j)], (a[i][j] - b[i][j]) / 2e-6,
                      1e-7)
              << "structure " << structure << " k " << k;
    }
  }
  // First-order autoregression at rho = 0: D0 the identity, D1 theta0 on
  // the first off-diagonal only.
  Record rec(1, 1, 4);
  // The derivative by rho is theta0 * d * rho^(d - 1). At rho = 0 it is 2.0 for distance 1 and 0
  // for the others, a point where dividing by rho would fail.
  rec.g.theta = {2.0, 0.0};
  buildCovarianceMatrix();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) {
      EXPECT_EQ(rec.g.sigmaDerivatives[packedIndex(i, j)], i == j ? 1.0 : 0.0);
      EXPECT_EQ(rec.g.sigmaDerivatives[10 + packedIndex(i, j)], i - j == 1 ? 2.0 : 0.0);
    }
}

TEST(GlmSteps, CaseInversesAndGeneralizedLeastSquaresMatchDenseFit) {
  for (int structure = 0; structure < 4; ++structure) {
    for (int path = 0; path < 2; ++path) {
      Record rec(structure);
      GlmModel& g = rec.g;
      // Both ways of inverting must give the same inverses, log determinants and coefficients.
      g.toleranceEveryCase = path;  // path 1: the case-by-case inversion
      const int p = 3, P = 6, q = 3;
      // The return value is the weighted sum of log determinants, the same quantity as logDetSum
      // in the reference.
      const double V = invertCaseCovariances();
      Dense d = dense(g, g.theta, {}, true);
      expectRel(V, d.logDetSum, 1e-10, "log det sum");
      for (int i = 0; i < g.usedCases; ++i)
        for (int s = 0; s < p; ++s)
          for (int t = 0; t <= s; ++t)
            expectRel(g.caseSigmaInverse[i * P + packedIndex(s, t)], d.Q[i][s][t], 1e-10, "Q");
      SweepSummary summary;
      // The residual quadratic form comes back as the return value and is also left in the last
      // diagonal entry of betaCrossProducts; both are checked.
      const double W = solveRegressionParameters(summary);
      EXPECT_EQ(summary.rowsLeft, 0);
      for (int c = 0; c < q; ++c) expectRel(g.beta[c], d.beta[c], 1e-10, "beta");
      expectRel(W, d.quadratic, 1e-10, "quadratic form");
      expectRel(g.betaCrossProducts[packedIndex(q, q)], d.quadratic, 1e-10, "M(q,q)");
      // The case without an observed response keeps a zero slot.
      for (int e = 0; e < P; ++e) EXPECT_EQ(g.caseSigmaInverse[6 * P + e], 0.0);
    }
  }
}

TEST(GlmSteps, InversionRefusesAnInvalidPoint) {
  Record cs(0);
  // This gives a diagonal of -0.5, which no covariance matrix can have. The caller sees 1e35 in
  // place of the log determinant sum.
  cs.g.theta = {-0.5, 0.0};
  EXPECT_EQ(invertCaseCovariances(), 1e35);
  Record ar(1);
  ar.g.theta = {-1.0, 0.2};
  EXPECT_EQ(invertCaseCovariances(), 1e35);
}

TEST(GlmSteps, ScoringStepMatchesDifferencesAndDenseInformation) {
  for (int structure = 0; structure < 4; ++structure) {
    Record rec(structure);
    GlmModel& g = rec.g;
    const int m = g.covarianceParameterCount, p = 3;
    invertCaseCovariances();
    SweepSummary summary;
    solveRegressionParameters(summary);
    // The numerical score below varies theta alone, so it needs the beta at which the step was
    // computed.
    const std::vector<double> beta = g.beta;
    computeScoringStep(summary);
    ASSERT_EQ(summary.rowsLeft, 0);
    const Matrix I = invertPacked(g.thetaCovariance, m);  // = -I
    // Dense information 1/2 sum w tr(Q D_k Q D_l) with D_k by differences.
    Dense d = dense(g, g.theta, beta, false);
    std::vector<Matrix> D(m);
    for (int k = 0; k < m; ++k) {
      std::vector<double> up = g.theta, down = g.theta;
      up[k] += 1e-6;
      down[k] -= 1e-6;
      const Matrix a = sigmaOf(g, up), b = sigmaOf(g, down);
      // The assignment only gives D[k] its size; every entry is overwritten by the difference
      // quotient.
      D[k] = a;
      for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) D[k][i][j] = (a[i][j] - b[i][j]) / 2e-6;
    }
    for (int k = 0; k < m; ++k)
      for (int l = 0; l < m; ++l) {
        double info = 0.0;
        for (int i = 0; i < g.usedCases; ++i) {
          const Matrix& Q = d.Q[i];
          Matrix QD1(p, std::vector<double>(p, 0.0)), QD2 = QD1;
          for (int a = 0; a < p; ++a)
            for (int b = 0; b < p; ++b)
              for (int c = 0; c < p; ++c) {
                QD1[a][b] += Q[a][c] * D[k][c][b];
                QD2[a][b] += Q[a][c] * D[l][c][b];
              }
          // The trace of a product needs only the sum of QD1[a][b] * QD2[b][a], so the product
          // itself is never formed.
          for (int a = 0; a < p; ++a)
            for (int b = 0; b < p; ++b) info += 0.5 * g.caseWeights[i] * QD1[a][b] * QD2[b][a];
        }
        EXPECT_NEAR(-I[k][l], info, 1e-6 * std::max(1.0, std::fabs(info))) << structure;
      }
    // Score g = -I thetaStep... with -I = I[k][l] above: g = I * step.
    for (int k = 0; k < m; ++k) {
      double score = 0.0;
      for (int l = 0; l < m; ++l) score += I[k][l] * g.thetaStep[l];
      std::vector<double> up = g.theta, down = g.theta;
      up[k] += 1e-5;
      down[k] -= 1e-5;
      const double numeric = (logLik(g, up, beta) - logLik(g, down, beta)) / 2e-5;
      EXPECT_NEAR(score, numeric, 1e-6 * std::max(1.0, std::fabs(numeric))) << structure;
    }
  }
}

TEST(GlmSteps, OneResponseScoringStepGivesMeanSquaredResidual) {
  Record rec(3, 1, 1);
  GlmModel& g = rec.g;
  // The starting value does not matter. With one response the score is (swr / theta^2 - sw /
  // theta) / 2 and the information sw / (2 theta^2), so a single step lands on swr / sw from any
  // positive theta.
  g.theta = {3.0};
  invertCaseCovariances();
  SweepSummary summary;
  solveRegressionParameters(summary);
  computeScoringStep(summary);
  double sw = 0, swr = 0;
  for (int i = 0; i < g.usedCases; ++i)
    if (g.responseCodes[i] >= 1) {
      sw += g.caseWeights[i];
      swr += g.caseWeights[i] * g.responseWork[i] * g.responseWork[i];
    }
  EXPECT_NEAR(g.theta[0] - g.thetaStep[0], swr / sw, 1e-12);
}

TEST(GlmSteps, CompoundSymmetryAndAutoregressionWithOneResponseAreSingular) {
  // With one response, structure 0 has Sigma = theta0 + theta1, so both derivatives are equal; in
  // structure 1 Sigma does not involve rho at all. The 2 x 2 information has rank 1 either way,
  // and one row cannot be swept.
  for (int structure : {0, 1}) {
    Record rec(structure, 1, 1);
    rec.g.theta = {1.0, structure == 0 ? 0.0 : 0.3};
    invertCaseCovariances();
    SweepSummary summary;
    solveRegressionParameters(summary);
    computeScoringStep(summary);
    EXPECT_EQ(summary.rowsLeft, 1) << structure;
  }
}

TEST(GlmSteps, QuasiScoringCorrectsTheScoreToTheRestrictedLikelihood) {
  for (int structure : {1, 3}) {
    Record rec(structure, 4);
    GlmModel& g = rec.g;
    const int m = g.covarianceParameterCount, q = 3;
    invertCaseCovariances();
    SweepSummary summary;
    solveRegressionParameters(summary);
    computeScoringStep(summary);
    ASSERT_EQ(summary.rowsLeft, 0);
    const Matrix I = invertPacked(g.thetaCovariance, m);
    // The restricted criterion adds the log determinant of X'WQX. Beta is solved afresh at each
    // theta, unlike the plain likelihood check, where it stays fixed.
    auto restricted = [&](const std::vector<double>& th) {
      Dense d = dense(g, th, {}, true);
      Matrix inv;
      double ld = 0;
      choleskyInverse(d.XtWQX, inv, ld);
      (void)q;
      return -0.5 * (d.logDetSum + d.quadratic + ld);
    };
    for (int k = 0; k < m; ++k) {
      double score = 0.0;
      for (int l = 0; l < m; ++l) score += I[k][l] * g.thetaStep[l];
      std::vector<double> up = g.theta, down = g.theta;
      up[k] += 1e-5;
      down[k] -= 1e-5;
      const double numeric = (restricted(up) - restricted(down)) / 2e-5;
      EXPECT_NEAR(score, numeric, 1e-6 * std::max(1.0, std::fabs(numeric))) << structure;
    }
  }
}

TEST(GlmSteps, JointNewtonStepMatchesNumericalHessian) {
  for (int structure : {0, 2, 3}) {
    SCOPED_TRACE(structure);
    Record rec(structure, 0);
    GlmModel& g = rec.g;
    const int m = g.covarianceParameterCount, q = 3, n2 = q + m;
    // Small variances, where the log likelihood is concave (H negative
    // definite, so the sweep inverts it exactly), off the GLS beta.
    SweepSummary summary;
    if (structure == 2) {
      for (double& t : g.theta) t *= 0.25;
    } else {  // or near the maximum
      // Scoring steps bring theta near the maximum. The shifts of 1%, 2% and so on that follow
      // move it off again, so that the gradient compared below is not simply zero.
      for (int it = 0; it < 40; ++it) {
        invertCaseCovariances();
        solveRegressionParameters(summary);
        computeScoringStep(summary);
        for (int k = 0; k < m; ++k) g.theta[k] -= g.thetaStep[k];
      }
      for (int k = 0; k < m; ++k) g.theta[k] *= 1.0 + 0.01 * (k + 1);
    }
    invertCaseCovariances();
    solveRegressionParameters(summary);
    // At the least-squares beta its part of the gradient vanishes. The shift makes that part
    // testable, and the residuals must then be recomputed because they belong to one particular
    // beta.
    g.beta[0] += 0.02;
    g.beta[2] -= 0.01;
    computeGlmResiduals();
    computeNewtonStep(summary);
    ASSERT_EQ(summary.rowsLeft, 0);
    // The joint vector holds the q coefficients first and then the m covariance parameters, the
    // order also used by jointGradient and jointInformation.
    std::vector<double> x(n2);
    for (int j = 0; j < q; ++j) x[j] = g.beta[j];
    for (int k = 0; k < m; ++k) x[q + k] = g.theta[k];
    auto f = [&](const std::vector<double>& v) {
      return logLik(g, std::vector<double>(v.begin() + q, v.end()),
                    std::vector<double>(v.begin(), v.begin() + q));
    };
    // Second differences divide rounding error by 4 * h * h, here 4e-8. The 1e-6 step used for the
    // gradient would make that 4e-12 and drown the result.
    const double h = 1e-4;
    Matrix H(n2, std::vector<double>(n2));
    std::vector<double> grad(n2);
    for (int a = 0; a < n2; ++a) {
      std::vector<double> up = x, down = x;
      up[a] += h;
      down[a] -= h;
      std::vector<double> up1 = x, down1 = x;
      up1[a] += 1e-6;
      down1[a] -= 1e-6;
      grad[a] = (f(up1) - f(down1)) / 2e-6;
      for (int b = 0; b < n2; ++b) {
        std::vector<double> pp = x, pm = x, mp = x, mm = x;
        pp[a] += h; pp[b] += h; pm[a] += h; pm[b] -= h;
        mp[a] -= h; mp[b] += h; mm[a] -= h; mm[b] -= h;
        // Four-point formula for a mixed derivative. When a == b, the two middle points fall back
        // on x and it becomes the ordinary second difference with spacing 2h.
        H[a][b] = (f(pp) - f(pm) - f(mp) + f(mm)) / (4 * h * h);
      }
    }
    // The stored gradient has the opposite sign to that of the log likelihood.
    for (int a = 0; a < n2; ++a)
      EXPECT_NEAR(g.jointGradient[a], -grad[a], 1e-5 * std::max(1.0, std::fabs(grad[a])));
    const Matrix inv = invertPacked(g.jointInformation, n2);  // = H
    for (int a = 0; a < n2; ++a)
      for (int b = 0; b < n2; ++b)
        EXPECT_NEAR(-inv[a][b], H[a][b], 1e-5 * std::max(1.0, std::fabs(H[a][b])))
            << structure << " " << a << "," << b;
  }
}

TEST(GlmSteps, JointNewtonStepVanishesAtTheMaximum) {
  Record rec(3, 1, 1);
  GlmModel& g = rec.g;
  g.theta = {2.0};
  // With one response beta does not depend on theta, so the first pass already reaches the maximum
  // and the others leave it in place up to rounding.
  for (int it = 0; it < 3; ++it) {
    invertCaseCovariances();
    SweepSummary summary;
    solveRegressionParameters(summary);
    computeScoringStep(summary);
    g.theta[0] -= g.thetaStep[0];
  }
  // The last update of theta came after the inversion and the solve, so both are repeated before
  // the Newton step.
  invertCaseCovariances();
  SweepSummary summary;
  solveRegressionParameters(summary);
  computeNewtonStep(summary);
  ASSERT_EQ(summary.rowsLeft, 0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(g.betaStep[j], 0.0, 1e-10);
    EXPECT_NEAR(g.betaCrossProducts[packedIndex(3, j)], g.beta[j], 1e-10);
  }
  EXPECT_NEAR(g.thetaStep[0], 0.0, 1e-10);
}

TEST(GlmSteps, EmWithoutMissingResponsesGivesMeanCrossProducts) {
  Record rec(3, 2);
  GlmModel& g = rec.g;
  // Marks every response as observed; the zeros stored for missing ones now count as real data.
  for (int& c : g.responseCodes) c = 1;
  // The expectation step writes completed values into responses, so a copy is needed to show that
  // nothing changed here.
  const std::vector<double> y = g.responses;
  invertCaseCovariances();
  SweepSummary summary;
  solveRegressionParameters(summary);
  computeEmExpectations();
  EXPECT_EQ(g.responses, y);
  solveEmRegressionParameters(summary);
  computeEmThetaStep(summary);
  const int p = 3;
  double T = 0;
  std::vector<double> S(6, 0.0);
  for (int i = 0; i < g.usedCases; ++i) {
    T += g.caseWeights[i];
    for (int j = 0; j < p; ++j)
      for (int k = 0; k <= j; ++k)
        S[packedIndex(j, k)] += g.caseWeights[i] * g.responseWork[i * p + j] * g.responseWork[i * p + k];
  }
  // With nothing missing no conditional covariance is added, so the new Sigma is the weighted
  // cross product of the residuals divided by the total weight.
  for (int e = 0; e < 6; ++e) EXPECT_NEAR(g.theta[e] - g.thetaStep[e], S[e] / T, 1e-12);
}

TEST(GlmSteps, EmCompletesAMissingResponseOfOneResponse) {
  Record rec(3, 2, 1);
  GlmModel& g = rec.g;
  g.theta = {2.5};
  // Case 3 joins case 6 as unobserved. With no other response to condition on, its expected value
  // is just the fitted value X beta.
  g.responseCodes[3] = 0;
  invertCaseCovariances();
  SweepSummary summary;
  solveRegressionParameters(summary);
  computeEmExpectations();
  double fitted = 0;
  for (int c = 0; c < 3; ++c) fitted += g.design[3 * 3 + c] * g.beta[c];
  EXPECT_NEAR(g.responses[3], fitted, 1e-12);
  // cases 3 and 6 unobserved: S holds w * theta0 for each
  EXPECT_NEAR(g.sigmaWork2[0], (g.caseWeights[3] + g.caseWeights[6]) * 2.5, 1e-12);
}

TEST(GlmSteps, EmConditionalMeansAndRestrictedCorrection) {
  Record rec(3, 3);
  GlmModel& g = rec.g;
  const int p = 3, q = 3;
  invertCaseCovariances();
  SweepSummary summary;
  solveRegressionParameters(summary);
  // Copied before the expectation step, because the conditional mean is built from the residuals
  // at the observed responses.
  const std::vector<double> r = g.responseWork;
  computeEmExpectations();
  // Case 1: response 2 missing; mean X beta + S_uo S_oo^-1 r_o, Psi.
  const Matrix S = sigmaOf(g, g.theta);
  Matrix So = {{S[0][0], S[0][1]}, {S[1][0], S[1][1]}}, inv;
  double ld;
  choleskyInverse(So, inv, ld);
  // Psi is the variance of the missing response given the observed ones: S_uu - S_uo S_oo^-1 S_ou.
  double e = 0, psi = S[2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      e += S[2][a] * inv[a][b] * r[1 * p + b];
      psi -= S[2][a] * inv[a][b] * S[b][2];
    }
  double fitted = 0;
  for (int c = 0; c < q; ++c) fitted += g.design[(1 * q + c) * p + 2] * g.beta[c];
  EXPECT_NEAR(g.responses[1 * p + 2], fitted + e, 1e-12);
  // After the expectation step the slot of a missing response holds Psi with a minus sign.
  EXPECT_NEAR(-g.caseSigmaInverse[1 * 6 + packedIndex(2, 2)], psi, 1e-12);
  // Restricted correction of a complete case: Z = X, S += X (X'WQX)^-1 X'.
  solveEmRegressionParameters(summary);
  // Case 0 has all its responses, so its slot is the full packed inverse. Sc starts at zero
  // because the correction is added to it.
  std::vector<double> slot(g.caseSigmaInverse.begin(), g.caseSigmaInverse.begin() + 6);
  std::vector<double> Z(p * q), Sc(6, 0.0);
  std::vector<int32_t> codes = {1, 1, 1};
  addRestrictedEmCorrection(p, q, {g.design.data(), size_t(p * q)}, codes, slot,
                            {g.betaCrossProducts.data(), 6}, Z, Sc);
  // The expectation step has filled in missing responses, but only XtWQX is used from this result,
  // and that does not depend on the response values.
  Dense d = dense(g, g.theta, {}, true);
  Matrix inv3;
  choleskyInverse(d.XtWQX, inv3, ld);
  for (int j = 0; j < p; ++j)
    for (int k = 0; k <= j; ++k) {
      double expected = 0;
      for (int a = 0; a < q; ++a)
        for (int b = 0; b < q; ++b) expected += g.design[a * p + j] * inv3[a][b] * g.design[b * p + k];
      EXPECT_NEAR(Sc[packedIndex(j, k)], expected, 1e-10);
    }
}

// A covariate equal to the factor column before it is aliased: left out of
// every sweep (no damping), its coefficient 0 and its effect without a test;
// the others are the least-squares fit without it.
TEST(GlmSteps, CollinearColumnIsLeftOutAsAliased) {
  Record rec(3, 1, 1);
  GlmModel& g = rec.g;
  for (int i = 0; i < g.usedCases; ++i) g.design[i * 3 + 2] = g.design[i * 3 + 1];
  // A variance of 1 makes the inverse covariance 1, so the normal equations below need only the
  // case weights.
  g.theta = {1.0};
  invertCaseCovariances();
  SweepSummary summary;
  solveRegressionParameters(summary);
  EXPECT_EQ(summary.rowsLeft, 0);
  EXPECT_EQ(g.dampingFactor, 0.0);
  EXPECT_EQ(g.aliasedColumns, (std::vector<int32_t>{0, 0, 1}));
  g.dampingFactor = -1;
  solveRegressionParameters(summary);
  EXPECT_EQ(summary.rowsLeft, 0);
  EXPECT_EQ(g.beta[2], 0.0);
  // The weighted normal equations of the intercept and the factor column.
  double a00 = 0, a01 = 0, a11 = 0, b0 = 0, b1 = 0;
  for (int i = 0; i < g.usedCases; ++i) {
    if (g.responseCodes[i] < 1) continue;
    const double w = g.caseWeights[i], x = g.design[i * 3 + 1], y = g.responses[i];
    a00 += w;
    a01 += w * x;
    a11 += w * x * x;
    b0 += w * y;
    b1 += w * x * y;
  }
  // Determinant of the 2 x 2 normal equations; the two coefficients follow by Cramer's rule.
  const double det = a00 * a11 - a01 * a01;
  EXPECT_NEAR(g.beta[0], (a11 * b0 - a01 * b1) / det, 1e-12);
  EXPECT_NEAR(g.beta[1], (a00 * b1 - a01 * b0) / det, 1e-12);
  computeWaldStatistics();
  // The aliased effect has zero degrees of freedom and a statistic of 0, while the other two
  // effects keep one degree each.
  EXPECT_EQ(g.waldDegrees, (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(g.waldStatistics[2], 0.0);
  EXPECT_GT(g.waldStatistics[1], 0.0);
}

TEST(GlmSteps, TinyResidualIsStoredAsZero) {
  Record rec(3, 1, 1);
  GlmModel& g = rec.g;
  std::fill(g.beta.begin(), g.beta.end(), 0.0);
  // The fitted value is 1000, and the residual of about 1e-9 is far above the spacing of doubles
  // there, so plain subtraction would not give 0. It must be cut off for being tiny relative to
  // the response.
  g.beta[0] = 1000.0;
  g.responses[0] = 1000.0 + 1e-9;
  computeGlmResiduals();
  EXPECT_EQ(g.responseWork[0], 0.0);
}

}  // namespace
}  // namespace tabulon
