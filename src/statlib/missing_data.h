// missing_data.h: the pieces of the missing-data analyses that other code
// and the tests reach: the pair counts of the diagnosis, the file routines
// of the imputations (path splitting, the working copy of the data file,
// writing one column back) and the random residuals of the regression
// imputation.
//
// The imputations never write the caller's data file unless it already lies
// in the temporary directory (tempDirectory, the current folder while it is
// empty): the first column written makes a byte copy there under the data
// file's own name, and the session names the copy from then on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "analyses.h"
#include "regression.h"
#include "session.h"

namespace tabulon {

// The library's uniform generator: x(n) = (46339 x(n-4) + x(n-1)) mod M,
// M = 2^31 - 1, over four words; phase names the word the next draw
// replaces. Kept from one call to the next.
struct RandomState {
  double s[4] = {7651111.0, 1234567.0, 4321410.0, 5678901.0};
  int32_t phase = 0;
};
extern RandomState randomState;

// mode > 0: reseeds (s0 = seed, the other words their starting values,
// phase 0) and returns seed / M; mode 0: draws, returning the new word / M
// in [0, 1); mode < 0: returns s0 itself, the state unchanged.
double randomUniform(int mode, double seed);

// The mean of count values drawn with replacement from values[0 .. n-1],
// the state reseeded from seed first; seed becomes the state's s0 after the
// draws. count must be at least 1 and n at least 1.
double meanOfRandomDraws(int count, int n, std::span<const double> values, double& seed);

// One pass over the cases of the 0/1 indicators (nVars x nCases, variable
// by variable; 1 = a value present): packed co-moments (covariances of the
// indicators, divisor nCases - 1), the indicator means, and per pair the
// cases missing either variable (the diagonal: missing that variable).
void countMissingPairs(int nVars, int nCases, std::span<const int32_t> indicators,
                       std::span<double> coMoments, std::span<double> means,
                       std::span<int32_t> pairCounts);

// The absolute, normalised form of path, split into its folder (ending in
// the separator) and its file name. 1, or 0 (outputs untouched) when no
// file name can be formed.
int splitPath(const std::string& path, std::string& directory, std::string& name);

// Byte copy of source to destination. The bytes go to a fresh file beside
// the destination, which replaces the destination only when the whole copy
// is written and closed; on any failure that file is removed and the
// destination is untouched. 1 on success, 0 on failure.
int copyFile(const std::string& source, const std::string& destination);

// Makes the working copy of the session's data file when it does not lie in
// the temporary directory already. 1 when a copy was made (copyPath and the
// session's data-file name name it, the data stream is reopened on it),
// 0 when the file lies there already (written in place), -1 when the path
// cannot be split (logged), -2 when the copy failed (" error copy to
// temporary file" logged), -3 when the copy cannot be reopened (" temporary
// file open error !" logged; the session has no data stream).
int makeDataFileCopy(AnalysisSession& session, std::string& copyPath);

// Writes the column of the 1-based numeric variable (8-byte values) from
// values (one per case of the file) into the session's data file in place,
// then reopens the data stream for reading. 1 on success; 0 when the
// variable is not a numeric 8-byte column, the file cannot be opened for
// update (" Open file error!" on the console; the session is then left
// without a data stream) or the write fails.
int writeColumn(AnalysisSession& session, std::span<const double> values, int32_t variable);

// After the fit of a regression imputation: predicts the dependent (the
// last list element) for every case of the file from the coefficients of
// the model's terms (a missing predictor value replaced by its mean over
// the fitted cases), fills each missing dependent cell with the prediction
// less the mean of options.drawings residuals (prediction - observed)
// drawn from the fitted cases (mask 0), lists the cells, writes the column
// with writeColumn and gives output one predicted value and one residual
// (prediction - value) per case. Returns the characters appended to text;
// -1 when memory ran out, -2 when a column could not be read or written.
int imputeByRegression(std::span<const double> means, std::span<const int32_t> variables,
                       std::span<const int32_t> inModel, std::span<const int32_t> mask,
                       int nVariables, RegressionOutput& output, AnalysisSession& session,
                       std::string& text, std::span<const double> coefficients,
                       const RegressionOptions& options);

}  // namespace tabulon
