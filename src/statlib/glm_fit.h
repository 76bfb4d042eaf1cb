// glm_fit.h: the fit of the general linear model on the record that
// glmModel names: the covariance structures, the case inverses, the
// generalized least-squares step, the scoring, Newton-Raphson and EM steps,
// the iteration control and the reports.
//
// Every step reads and writes the record; the scratch it needs (cell sums,
// per-parameter products, sweep bookkeeping) is sized once by
// prepareGlmScratch before a fit and reused by every evaluation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "glm_model.h"
#include "sweep.h"

namespace tabulon {

// Sizes the steps' scratch for the current record (a no-op when already
// sized for its counts). fitGlm calls it; a caller of a single step may.
void prepareGlmScratch();

// Sigma(theta) into sigma and dSigma/dtheta_k into sigmaDerivatives.
void buildCovarianceMatrix();
// Q_i of every case (zero-padded inverse of its observed block) into
// caseSigmaInverse; returns sum w_i log det Sigma_oo,i, or 1e35 when a block
// cannot be inverted.
double invertCaseCovariances();
// Generalized least squares: M = [X'WQX X'WQy; . y'WQy] swept, beta, the
// residuals; returns sum w r'Qr, or 0 when rows stay unswept.
double solveRegressionParameters(SweepSummary& summary);
// The sweep of betaCrossProducts with diagonal damping (dampingFactor).
void sweepRegressionParameters(SweepSummary& summary);
void computeGlmResiduals();
void computeWaldStatistics();

// Scoring step for theta: thetaCovariance = -I^-1, thetaStep = -I^-1 g.
void computeScoringStep(SweepSummary& summary);
// Joint Newton step over (beta, theta); returns sum w r'Qr.
double computeNewtonStep(SweepSummary& summary);
void invertThetaInformation(SweepSummary& summary);

// EM: E-step (returns sum w log det Sigma_oo or 1e35), regression step
// (returns sum w r'Qr), restricted correction of one case, M-step.
double computeEmExpectations();
double solveEmRegressionParameters(SweepSummary& summary);
void addRestrictedEmCorrection(int p, int q, std::span<const double> design,
                               std::span<const int32_t> codes, std::span<double> slot,
                               std::span<const double> crossProducts, std::span<double> Z,
                               std::span<double> S);
void computeEmThetaStep(SweepSummary& summary);

// Library-wide: the Newton-Raphson fit takes joint steps.
extern int32_t jointNewtonMode;

// After the final pass of a fit on a centred design (centreGlmDesign): the
// intercept, its variances and covariances in betaCrossProducts, and beta(0)
// at the origin of the data, b0 + responseCentre - sum of columnCentres(j)
// b(j) over the estimated columns. A no-op without centres.
void restoreGlmOrigin();
// The fit: 0 after convergence and the final pass, 1 otherwise.
int fitGlm();
// Before the fit: the least-squares residual of the model at the start
// values. Refuses (log, 2) a model that leaves the error no degrees of
// freedom or no residual variance, whose likelihood has no maximum.
int checkGlmResidual();
// The word of a fit status in the listing's summary.
const char* glmStatusWord(int status);
double iterateGlm(double kappa);
double computeCovarianceTolerance();

// Effects in order of kind, then index; -1 gives the first, -1 at the end.
int nextEffectByKind(int effect);
// Every report section appended to text (listing) and written to xmlFile.
int writeGlmReport(std::string& text, const AnalysisSession& session, double tolerance);
int formatGlmSummary(std::string& text, double tolerance);
int formatIterationHistory(std::string& text);
int formatAnovaHeader(std::string& text, int sourceWidth = 22);
int formatAnovaRow(std::string& text, const std::string& name, double ss, int df, double ms,
                   double F, double p, int sourceWidth = 22);
int formatGlmAnova(std::string& text);
int formatWaldTests(std::string& text);
int formatRegressionEstimates(std::string& text);
int formatCovarianceEstimates(std::string& text);
int formatDiagnosticHeader(std::string& text);
int formatDiagnosticTest(std::string& text);
void writeGlmSummaryXml(double tolerance);
void writeIterationHistoryXml();
void writeGlmAnovaRowXml(const std::string& name, double ss, int df, double ms, double F,
                         double p, bool error);
void writeGlmAnovaXml();
void writeWaldTestsXml();
void writeRegressionEstimatesXml();
void writeCovarianceEstimatesXml();

int runGlmAnalysis(AnalysisSession& session);

}  // namespace tabulon
