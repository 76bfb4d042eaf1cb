// Correlation analysis: the covariance or correlation matrix of the listed
// variables with listwise or pairwise deletion, Cronbach's alpha of the
// matrix as printed, and on request the matrix file of correlations,
// standard deviations and means that the factor analysis and the
// regressions accept as input.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analyses.h"
#include "columns.h"
#include "covariance.h"
#include "matrix_file.h"
#include "output.h"
#include "printers.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

bool sameWord(const char* text, const char* word) {
  for (; *text && *word; ++text, ++word)
    if (std::tolower(static_cast<unsigned char>(*text)) !=
        std::tolower(static_cast<unsigned char>(*word)))
      return false;
  return *text == *word;
}

void xmlLine(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

}  // namespace

int runCorrelation(int nVars, const char* missingMode, AnalysisSession& session,
                   std::span<int32_t> vars, const char* matrixKind, bool alphaFlag,
                   bool matrixFileFlag) {
  if (nVars < 1) {
    writeMessage(0, "%s\n", " At Least one variable must be selected !");
    return 2;
  }
  nVars = std::min(nVars, int(vars.size()));
  const int nv = dropAlphanumericVariables(nVars, vars, "Selected", session);
  if (nv <= 0) return 2;

  int listwise = 1;
  if (missingMode && sameWord(missingMode, "pair"))
    listwise = 0;
  else if (missingMode && !sameWord(missingMode, "complete")) {
    writeMessage(0, "%s\n", " error options!");
    return 2;
  }
  int covariance = 1;
  if (matrixKind && sameWord(matrixKind, "corr"))
    covariance = 0;
  else if (matrixKind && !sameWord(matrixKind, "cov")) {
    writeMessage(0, "%s\n", " error options!");
    return 2;
  }
  CovarianceSettings& settings = covarianceSettings;
  settings.listwise = listwise;
  settings.covariance = covariance;
  settings.alphaWanted = alphaFlag ? 1 : 0;

  const std::size_t n = std::size_t(nv);
  std::vector<double> matrix, means, deviations, correlations;
  try {
    matrix.resize(n * (n + 1) / 2);
    means.resize(n);
    if (!covariance || matrixFileFlag) correlations.resize(n * (n + 1) / 2);
    if (matrixFileFlag) deviations.resize(n);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }
  const std::span<const int32_t> list = vars.first(n);
  const int status = covarianceMatrix(nv, list, settings, matrix, means, session, correlations);
  if (status != 0) return status;
  // The covariances are printed or give the file's standard deviations:
  // values too spread for a double refuse the analysis.
  // (A covariance of fewer than two common cases is not defined, NaN.)
  if ((covariance || matrixFileFlag) &&
      std::any_of(matrix.begin(), matrix.end(), [](double c) { return std::isinf(c); })) {
    writeMessage(0, "%s\n", " The values are too large for their covariances to be computed.");
    return 2;
  }
  for (std::size_t i = 0; i < deviations.size(); ++i)
    deviations[i] = std::sqrt(std::fabs(matrix[i * (i + 1) / 2 + i]));

  std::string text;
  try {
    text += "\n";
    if (!covariance) {
      text += "CORRELATION MATRIX\n\n";
      matrix.swap(correlations);
    } else {
      text += "COVARIANCE MATRIX\n\n";
    }
    std::string summary;
    formatCaseSummary(summary, nv, session.dataFileName, session.header.numberOfCases,
                      settings.casesUsed, -1);
    text += summary;
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }

  writeResultOpeningXml(session, "Correlation Analysis", nv);

  if (!listwise)
    appendFormat(text, " Number of cases used in this analysis are ..%7d - average\n",
                 settings.averagePairCount);
  printPackedMatrix(matrix, text, nv, list, 0, -1, session);
  xmlLine("<CorrTbl>");
  writeMatrixXml(list, nv, matrix, 0, session);
  xmlLine("</CorrTbl>");

  if (alphaFlag) {
    // The raw alpha from the covariances at a common scale (values whose
    // covariances underflow), the standardised one from the correlations;
    // not defined for one variable, for 0/0 and where an element is not.
    if (!covariance) settings.alpha = sumPackedMatrix(matrix, nv);
    if (std::isnan(settings.alpha))
      appendFormat(text, " Cronbach's alpha = %10s\n\n", "NA");
    else
      appendFormat(text, " Cronbach's alpha = %10.3lf\n\n", settings.alpha);
  }
  if (matrixFileFlag) {
    // The file always holds correlations, whatever was printed; one that is
    // not defined is stored as 0.
    for (double& r : covariance ? correlations : matrix)
      if (std::isnan(r)) r = 0.0;
    writeMatrixFile(nv, settings.averagePairCount, list, covariance ? correlations : matrix,
                    deviations, means, session);
  }

  writeMessage(1, "%s", text.c_str());
  writeMessage(0, "%s\n", covariance ? "COVARIANCES DONE !" : "CORRELATIONS DONE !");
  xmlLine("</RESULT>");
  return 0;
}

}  // namespace tabulon
