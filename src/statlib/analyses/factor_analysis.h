// factor_analysis.h: the factor analysis's settings and its computation. The
// analysis forms the correlation matrix of the listed variables, from the raw
// data (listwise or pairwise deletion) or from a matrix file, prints and
// writes it, and reports its eigenvalues in descending order. The rotation,
// initial-value method, sort order, loading cutoff and factor-scores flag are
// validated and reported; they change nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "session.h"

namespace tabulon {

struct FactorSettings {
  int32_t scoresFlag = 0;   // the host's factor-scores flag
  int32_t rotation = 2;     // 1 "Othosim", 2 "Varimax", 3 "Oblimin"
  int32_t dataProcess = 0;  // 0 "Complete" (listwise), 1 "Pair" (pairwise)
  int32_t sort = 0;         // 0 "None", 1 "Factor", 2 "Commuality"; kept between calls
  double cutoff = 1.0;      // the host's loading cutoff
  std::vector<int32_t> variables;  // the numeric variables of the list (from 1)
};

// The record of the current call; only its sort code lasts from one call to
// the next.
extern FactorSettings factorSettings;

// The correlation matrix and its eigenvalues: listing text, CorrTbl and
// EigenTbl. Returns 0 when the eigenvalues were reported; 2 when the matrix
// was refused (too few cases, a column that cannot be read, a matrix file
// that does not hold its variables' rows) or an eigenvalue did not
// converge; -1 when working memory was not available.
int runFactorEigenvalues(AnalysisSession& session, const FactorSettings& settings);

}  // namespace tabulon
