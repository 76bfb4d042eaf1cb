// missing_em.h: maximum-likelihood means and covariances of a list of
// variables under a multivariate normal model with missing values, by the
// EM algorithm with the E-step done by sweeping, and the imputation of every
// missing cell by its conditional mean.
//
// The used cases (at least one listed variable present) are grouped by
// missingness pattern: the complete cases first (pattern 0), then patterns
// ordered so that neighbours differ in few variables, since the sweep state
// is carried from one pattern to the next and each changed variable costs
// one sweep. The data are reduced once to per-pattern sums and cross
// products; an iteration touches the rows only for their missing cells.
//
// Files: the imputed cells go into the working copy of the data file, as
// the other imputations write theirs (missing_data.h), unless the
// estimation fails; "MissingEM.dat" in the data file's folder lists them
// (per listed variable its number, then "case,value" lines, CR LF ends);
// with the caller's flag, "Matrix.kdf" there holds the correlations,
// standard deviations and means (matrix_file.h). The data file itself is
// changed only when it lies in the working folder (its own copy).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session.h"

namespace tabulon {

// One EM run. Packed matrices: element (i, j), j <= i, at i(i + 1)/2 + j.
struct EmState {
  int32_t usedCases = 0;      // u
  int32_t completeCases = 0;  // c
  int32_t variableCount = 0;  // p
  int32_t patternCount = 0;   // P
  // The iterations stop when no mean and no covariance element changed by
  // more than the criterion relative to its previous value (floor 1 on the
  // denominator). At 1e-10 the estimates stand at the maximum to far more
  // than their printed digits (a looser rule, such as 0.001, stops where
  // variances still move in their first decimal); the limit only bounds a
  // run that converges very slowly.
  int32_t maxIterations = 1000;
  double criterion = 1e-10;
  double sweepTolerance = 1e-6;   // incremental sweeps
  int32_t writeMatrix = 0;
  std::vector<int32_t> variables;      // p, 1-based
  std::vector<int32_t> casePositions;  // u, 0-based file positions, file order
  std::vector<int32_t> rowOrder;       // u: row k holds used case rowOrder[k]
  std::vector<int32_t> patternCounts;  // P
  std::vector<int32_t> pairCounts;     // packed p: both variables present
  std::vector<int32_t> observedFlags;  // P x p: 1 present
  std::vector<double> means;           // p
  std::vector<double> covariance;      // packed p
  std::vector<double> data;            // u x p, by rows; 1e35 until filled
  std::vector<double> patternSums;     // P x p
  std::vector<double> patternCrossProducts;  // P x packed p
  // Iteration work: sweep work (p), sweep scale (p), previous means (p),
  // expected sums (p), expected cross products (packed), previous
  // covariance (packed), swept matrix (packed).
  std::vector<double> work;
  // Swept flags (p), sweep statuses (p), observed (p) and missing (p)
  // variables of the current pattern.
  std::vector<int32_t> indexWork;
};

// The state of the current run (one run at a time).
extern EmState emState;

// Entry: refuses a matrix file, a case selection, fewer than two numeric
// variables and a working copy that cannot be read; writes the XML RESULT
// element around the run. 0 when the run reached its report and wrote the
// working copy, 2 otherwise.
int runMissingEm(AnalysisSession& session, int nVars, std::span<int32_t> vars,
                 bool writeMatrix);
int runEmAnalysis(AnalysisSession& session);

// 0 on success; nonzero when the run must end (the message written).
int readEmData(AnalysisSession& session);
int orderMissingPatterns();
int permuteCaseRows();
// The statistics before the iterations: per pattern the sums and cross
// products of its present values; the pair counts (cases with both
// variables present); the available-case means; and the pairwise-present
// covariance matrix, each pair's covariance over the cases in which both are
// present about those cases' means, divisor count - 1 (R's cov(use =
// "pairwise")), NaN (not defined) for a pair of fewer than two such cases.
int computePairwiseStatistics();
void computeStartingValues();
// 1 converged, 0 not yet, -1 a covariance matrix that cannot be swept. On
// -1 the means and covariance are those before the iteration.
int emIteration(int iteration);

int formatPatternSummary(const AnalysisSession& session, std::string& text);
void writePatternReportXml(const AnalysisSession& session);
int formatEmEstimates(int result, std::string& text, const AnalysisSession& session);
int formatMeansTable(const AnalysisSession& session, std::string& text, int p,
                     std::span<const int32_t> vars, std::span<const int32_t> counts,
                     std::span<const double> means);
void writeMeansXml(const AnalysisSession& session, int p, std::span<const int32_t> vars,
                   std::span<const int32_t> counts, std::span<const double> means);
// The name of the imputed values file of a data file: "MissingEM.dat" in
// its folder.
std::string imputedValuesPath(const std::string& dataFileName);
// Writes "MissingEM.dat" beside the data file; 1 when written, 0 when the
// file could not be written (logged with its name, no partial file left; a
// link or a file of that name the library did not write stays as it is).
int writeImputedValuesFile(const AnalysisSession& session);

}  // namespace tabulon
