// missing_data.h: the pieces of the missing-data analyses that other code
// and the tests reach: the pair counts of the diagnosis, the working copy
// that the imputations fill, and the random residuals of the regression
// imputation.
//
// The working copy. The imputations never write the caller's data file
// unless it lies in the temporary directory (tempDirectory, the current
// folder while it is empty); they fill a copy there under the data file's
// own name. An imputation reads that copy when an earlier call has left
// one, so that a sequence of imputations builds on the earlier ones and
// none loses a value another wrote; otherwise it reads the data file. The
// columns it fills are kept until its analysis is complete and then written
// into a new file beside the copy (the file read, with those columns
// replaced), which takes the copy's name only when it is whole. A call that
// cannot do so says why in its log and leaves the copy as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// mode > 0: seeds the state from seed, a whole number of at most 2^53 in
// size, r its remainder by M, q its quotient: w = r + s0 (the starting
// words s0..s3), then word k is w^5 mod M with w = word k-1 + s_k (plus
// 2q, and 1 for a negative seed, at k = 1), phase 0; then passes over
// kSeedingDraws draws. Distinct seeds give distinct states, every draw a
// function of the whole seed. Returns s0 / M. mode 0: draws, returning the
// new word / M in [0, 1); mode < 0: returns s0 itself, the state unchanged.
inline constexpr int kSeedingDraws = 64;
double randomUniform(int mode, double seed);

// The mean of count values drawn with replacement from values[0 .. n-1]
// from the state as it stands. count must be at least 1 and n at least 1.
double meanOfRandomDraws(int count, int n, std::span<const double> values);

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

// A column that an imputation has filled: one value per case of the file.
struct FilledColumn {
  int32_t variable = 0;  // from 1
  std::vector<double> values;
};

// The working copy of the current imputation (one call at a time).
struct WorkingCopy {
  std::string path;      // the copy's full name
  bool earlier = false;  // an earlier call's copy is read in place of the data file
  bool inPlace = false;  // the data file lies in the temporary directory: its own copy
  std::vector<FilledColumn> columns;
};
extern WorkingCopy workingCopy;

// Chooses what the imputation reads. When the temporary directory holds a
// copy of the session's data file from an earlier call, the session's data
// stream is moved to it (the session keeps the data file's name and
// header); the copy must hold the data file's data: the same size, the same
// bytes outside the columns, and in every column the same value wherever
// the data file holds one it does not call missing. 0 when the source is
// chosen; 2 when the call must end before it writes anything: the copy's
// path cannot be formed, or an earlier copy cannot be read or holds other
// data (the reason logged; nothing is changed).
int openWorkingCopy(AnalysisSession& session);

// Keeps a filled column of a numeric variable for the copy; a later column
// of the same variable replaces it.
void keepFilledColumn(int32_t variable, std::vector<double> values);

// Writes the copy: the bytes of the file the session reads, with every kept
// column in place, into a new file in the temporary directory, which then
// takes the copy's name. 1 when written; 0 when it could not be (" The
// working copy %s could not be written; nothing was changed." logged; the
// copy, or the data file written in place, is as it was, and no partial
// file is left).
int writeWorkingCopy(AnalysisSession& session);

// The listing lines that say where an imputation read and wrote its data:
// the earlier copy it read, and the copy it filled (not for a data file
// updated in place).
void writeWorkingCopyNotes();

// After the fit of a regression imputation: predicts the dependent (the
// last list element) for every case of the file from the coefficients of
// the model's terms (a missing predictor value replaced by its mean over
// the fitted cases), fills each missing dependent cell with the prediction
// less the mean of options.drawings residuals (prediction - observed)
// drawn from the fitted cases (mask 0), lists the cells, keeps the filled
// column for the working copy and gives output one predicted value and one
// residual (prediction - value) per case. Returns the characters appended
// to text; -1 when memory ran out, -2 when a column could not be read.
int imputeByRegression(std::span<const double> means, std::span<const int32_t> variables,
                       std::span<const int32_t> inModel, std::span<const int32_t> mask,
                       int nVariables, RegressionOutput& output, AnalysisSession& session,
                       std::string& text, std::span<const double> coefficients,
                       const RegressionOptions& options);

}  // namespace tabulon
