// regression.h: the multiple-regression engine behind the standard,
// hierarchical and stepwise entries (analyses.h) and the regression
// imputation. The engine reads the used cases (listwise over the predictors
// and the dependent, within the case selection) or a correlation matrix
// file, forms the cross-product matrix of [constant, predictors, dependent]
// and sweeps it (sweep.h), one step per entered or removed term, writing
// after each step the fit statistics and coefficient tables to the listing
// text and the XML result file.
//
// Variable list: element 0 is 0 (the constant), then the predictors in the
// caller's order, the dependent last (numbers from 1); m = size - 1 is the
// dependent's index, and every per-element array is indexed like the list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analyses.h"
#include "session.h"

namespace tabulon {

struct RegressionOptions {
  double fToEnter = 0.0;    // forward stepping threshold
  double fToRemove = 0.0;   // backward stepping threshold
  double seed = 1.0;        // random residuals of the imputation
  int32_t imputation = 0;   // 1: regression imputation after the fit
  int32_t mode = 0;         // 0 standard, 1 stepwise, 2 hierarchical
  int32_t drawings = 0;     // drawings averaged into one imputed residual
  int32_t forward = 1;      // stepwise direction: 1 forward, 0 backward
  int32_t matrixInput = 0;  // 1: the file holds correlations, sds and means
};

// What the engine's last step left, for checks of the fit itself: the
// coefficient row b(j) = element (m, j) with the residual sum of squares
// at m, the diagonal (j, j), the in-model flags, the used cases and the
// dependent's standard deviation; in forward stepping the F to enter of
// every step (computeFToEnter).
struct RegressionTrace {
  std::vector<double> coefficients, diagonal;
  std::vector<int32_t> inModel;
  std::vector<std::vector<double>> fToEnter;  // forward stepping: every step's F
  int N = 0;
  double sdDependent = 0.0;
};

// The engine. text: the listing text, appended to (it grows as needed).
// Returns 0 when it ran, -1 when memory ran out, 2 when it refused (at
// most one used case, a constant dependent: logged), a column could not be
// read or a matrix file is malformed. On raw data `output` receives the fitted values and
// residuals of the used cases, in file order, after each step's report;
// it stays empty when the engine ends before the first report.
int fitRegression(int nVariables, std::string& text, std::span<const int32_t> variables,
                  const RegressionOptions& options, AnalysisSession& session,
                  RegressionOutput& output, RegressionTrace* trace = nullptr);

// The residuals of forward stepping on raw data: for list elements 1..m
// (element j at j - 1, the dependent last) the used values about their
// mean with the direction of every term in the model taken out, term after
// term in the order they entered (modified Gram-Schmidt). An element in the
// model keeps the residual it entered with.
struct ForwardResiduals {
  std::vector<std::vector<double>> values;
  std::vector<char> projected;  // per element: its direction is taken out
  // From the used values of elements 1..m and their means (mean[j], j from 0).
  void start(std::span<const std::vector<double>> columns, std::span<const double> mean);
  // Takes out the terms that entered the model since the last call.
  void follow(std::span<const int32_t> inModel);
};

// F to enter of every element not in the model: (RSS - RSS_i) df / RSS_i,
// df = N - step - 2, with RSS - RSS_i = (e_y'e_i)^2 / e_i'e_i from the
// residuals e of the dependent and the candidate on the model and RSS_i the
// sum of squares of e_y less its part along e_i, so that each candidate is
// judged on its own residuals (not through a sweep and a reverse sweep of
// the matrix, whose rounding would reach the candidates after it): on raw
// data from `residuals`, which it brings up to the model first; with none
// (matrix input) from the swept matrix's elements. Whether a candidate
// could enter at all is the sweep's tolerance tests on A (selectPivot with
// the candidate alone marked); A and the statuses are left as they were.
// +infinity (not defined, printed NA) when the candidate fits perfectly
// (RSS_i within the rounding of RSS, figures.h); -1 for an element in the
// model or one that fails the tolerance test; kNoResidualDf for one
// outside the model when df <= 0 (entering it would leave no residual DF).
inline constexpr double kNoResidualDf = -2.0;
void computeFToEnter(int nVariables, std::span<const double> A, std::span<int32_t> status,
                     std::span<const double> scale, std::span<const int32_t> inModel,
                     ForwardResiduals* residuals, std::span<double> F, int N, int step);

// Work areas of the report, kept by the engine from one step to the next so
// that a stepwise run allocates them once.
struct ReportScratch {
  std::vector<double> X, weights;
};

// One step's report. columns: the used values of list elements 1..m, N
// each, element j at j - 1 (empty with matrix input: no fitted values,
// robust errors or Durbin-Watson). Fills predicted and residuals (raw
// data), and in backward stepping F with each term's F to remove. stop
// becomes 1 when the step leaves no residual degrees of freedom and the
// stepping must end, 2 when memory ran out (" Not enough memory space!"
// logged, nothing written). Returns the number of characters appended.
int writeRegressionReport(int& stop, std::span<const double> sd, std::span<const double> swept,
                          std::span<const int32_t> variables, std::span<const int32_t> inModel,
                          std::span<double> F, std::vector<double>& predicted,
                          std::vector<double>& residuals, int nVariables, int N,
                          std::span<const std::vector<double>> columns,
                          ReportScratch& scratch,
                          int failedTolerance,
                          const RegressionOptions& options, const AnalysisSession& session,
                          std::string& text, std::span<const double> coefficients,
                          std::span<const double> diagonal);

// The XML analysis-of-variance table of two sources and their total.
void writeAnovaTableXml(std::span<const std::string> sources,
                        std::span<const double> sumsOfSquares, std::span<const int32_t> df,
                        std::span<const double> F, std::span<const double> meanSquares);

}  // namespace tabulon
