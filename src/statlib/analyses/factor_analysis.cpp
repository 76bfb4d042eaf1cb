// Factor analysis: the correlation matrix of the listed variables, from the
// raw data or from a matrix file, and its eigenvalues in descending order.
#include "analyses/factor_analysis.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analyses.h"
#include "columns.h"
#include "covariance.h"
#include "eigenvalues.h"
#include "output.h"
#include "printers.h"
#include "xml_writers.h"

namespace tabulon {

FactorSettings factorSettings;

namespace {

// Compares whole words without regard to case. The loop ends at the shorter word's end, so the
// last test is true only if both end there: "pair" matches "Pair", "pairs" does not. The casts
// keep negative char values out of tolower, where they are undefined.
bool sameWord(const char* text, const char* word) {
  for (; *text && *word; ++text, ++word)
    if (std::tolower(static_cast<unsigned char>(*text)) !=
        std::tolower(static_cast<unsigned char>(*word)))
      return false;
  return *text == *word;
}

// The code of the first word that matches, from 1; 0 for none.
int wordCode(const char* text, std::initializer_list<const char*> words) {
  // Codes follow the order of the list, so reordering a caller's words changes the stored
  // settings.
  int code = 1;
  for (const char* word : words) {
    if (sameWord(text, word)) return code;
    ++code;
  }
  return 0;
}

// Does nothing without an open XML file, so callers need no check of their own.
void xmlLine(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

// Builds the number from four bytes, lowest first, whatever the host's byte order or the pointer's
// alignment: 2C 01 00 00 gives 300.
int32_t int32At(const unsigned char* p) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | p[k];
  return static_cast<int32_t>(v);
}

// The packed matrix, deviations and means of the listed variables from a
// matrix file: each column holds the file's full matrix row, then the
// standard deviation and the mean. 0, or 2 after its message.
int readMatrixFile(AnalysisSession& session, std::span<const int32_t> variables,
                   std::span<double> matrix, std::span<double> deviations,
                   std::span<double> means) {
  const int32_t fileVariables = session.header.numberOfVariables;
  const int32_t rows = session.header.numberOfCases;
  // With 5 variables the file must hold 7 rows: 0 to 4 are the matrix, 5 the standard deviations,
  // 6 the means. The fixed row positions used below depend on this.
  if (rows != fileVariables + 2) {
    writeMessage(0, " The matrix file holds %d rows for %d variables, not %d.\n", rows,
                 fileVariables, fileVariables + 2);
    return 2;
  }
  // Its rows are the matrix's, not cases: a case selection cannot apply.
  if (session.selectionCount != 0)
    writeMessage(0, "%s\n",
                 " The case selection is ignored: a matrix file's columns are read whole.");
  std::vector<double> column;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    // A column of another length is refused too, since the indexing below relies on exactly this
    // many rows.
    if (readColumn(session, variables[i], column) == 0 || column.size() != std::size_t(rows)) {
      writeMessage(0, "%s\n", " can't read data!");
      return 2;
    }
    deviations[i] = column[std::size_t(rows - 2)];
    means[i] = column[std::size_t(rows - 1)];
    // Only the lower triangle is stored, row by row, with element (i, j) at i(i+1)/2 + j. For the
    // list {2, 5}, i = 1 and j = 0 fill matrix[1] from the column of variable 5 at row 1, which
    // belongs to variable 2.
    for (std::size_t j = 0; j <= i; ++j)
      matrix[i * (i + 1) / 2 + j] = column[std::size_t(variables[j] - 1)];
  }
  return 0;
}

}  // namespace

// Gets the packed matrix by one of two paths, then shares the printing and eigenvalue steps. The
// listing collects in text and is written only at the very end, so a run that stops early leaves
// messages but no listing.
int runFactorEigenvalues(AnalysisSession& session, const FactorSettings& settings) {
  const std::span<const int32_t> variables = settings.variables;
  const std::size_t n = variables.size();
  const int nv = int(n);
  std::string text;
  std::vector<double> deviations, means, matrix;
  try {
    text.reserve(20000);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory!");
    return -1;
  }
  try {
    deviations.resize(n);
    means.resize(n);
    // The packed triangle with its diagonal: 4 variables need 10 elements, not 16.
    matrix.resize(n * (n + 1) / 2);
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Not enough memory space !");
    return -1;
  }

  // A reference to the shared settings, not a copy: the options set here stay there after the
  // call, and the case counts printed below are read from it.
  CovarianceSettings& cov = covarianceSettings;
  const bool matrixInput = session.header.fileKind == 10;
  int status = 0;
  int casesInFile = 0;
  if (matrixInput) {
    status = readMatrixFile(session, variables, matrix, deviations, means);
    // In a matrix file numberOfCases counts matrix rows, so the number of cases behind the matrix
    // is taken from the header bytes at offset 128.
    casesInFile = int32At(session.header.bytes.data() + 128);
    cov.casesUsed = casesInFile;
  } else {
    cov.covariance = 1;
    cov.alphaWanted = 0;
    // dataProcess and listwise run opposite ways: 0 (complete cases) turns listwise on, 1 (pairs)
    // turns it off.
    cov.listwise = settings.dataProcess == 0 ? 1 : 0;
    std::vector<double> covariances;
    try {
      covariances.resize(matrix.size());
    } catch (const std::bad_alloc&) {
      printConsole("%s", " Not enough memory space !");
      return -1;
    }
    status = covarianceMatrix(nv, variables, cov, covariances, means, session, matrix);
    if (status != 0) return 2;
    // A correlation that is not defined (a variable without variance over
    // the cases, a pair with fewer than two cases in common or no variance
    // over them) leaves the eigenvalues undefined: the analysis is refused.
    const auto at = [](int i, int j) { return std::size_t(i) * std::size_t(i + 1) / 2 + std::size_t(j); };
    const auto name = [&](int i) { return std::string(variableName(session, variables[std::size_t(i)])); };
    // The diagonal is checked before the pairs, so a variable that does not vary is named itself
    // rather than through its first undefined pair.
    for (int i = 0; i < nv; ++i)
      if (std::isnan(matrix[at(i, i)])) {
        writeMessage(0, " Variable %s does not vary: its correlations are not defined, and the "
                        "factor analysis is not done.\n", name(i).c_str());
        return 2;
      }
    // Even with a sound diagonal a single pair can be undefined, as when two variables share fewer
    // than two cases.
    for (int i = 0; i < nv; ++i)
      for (int j = 0; j < i; ++j)
        if (std::isnan(matrix[at(i, j)])) {
          writeMessage(0, " The correlation of %s and %s is not defined (fewer than two cases in "
                          "common, or no variance over them): the factor analysis is not done.\n",
                       name(j).c_str(), name(i).c_str());
          return 2;
        }
    casesInFile = session.header.numberOfCases;
  }

  text += " FACTOR ANALYSIS\n\n";
  appendFormat(text, "%d  Variables are selected from file   ", nv);
  text += session.dataFileName;
  text += "\n\n";
  // A negative count leaves its line out; the count of cases used is printed only together with
  // the count in the file.
  if (casesInFile >= 0) {
    appendFormat(text, " Number of cases in data file are ...........%7d\n", casesInFile);
    if (cov.casesUsed >= 0)
      appendFormat(text, " Number of cases used in this analysis are ..%7d\n", cov.casesUsed);
  }
  // Under pairwise deletion the number of cases can differ from pair to pair, so an average is
  // given.
  if (!matrixInput && settings.dataProcess != 0)
    appendFormat(text, "\n\n Number of cases used in this analysis are ..%7d - average\n",
                 cov.averagePairCount);
  // Reached with a failure only from the matrix file path, whose message is already logged; the
  // raw data path has returned by now.
  if (status != 0) return 2;

  // The matrix goes to the XML before the eigenvalues are computed, so CorrTbl is there even if
  // that step fails.
  printPackedMatrix(matrix, text, nv, variables, 0, -1, session);
  xmlLine("<CorrTbl>");
  writeMatrixXml(variables, nv, matrix, 0, session);
  xmlLine("</CorrTbl>");

  std::vector<double> d, e, e2, w, work;
  std::vector<int32_t> ind;
  try {
    d.resize(n);
    e.resize(n);
    e2.resize(n);
    w.resize(n);
    work.resize(n);
    ind.resize(n);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory space !");
    return -1;
  }
  // The eigenvalues come back in w; the loop below numbers them in the order they stand there.
  if (symmetricEigenvalues(nv, matrix, d, e, e2, w, ind, work) != 0) {
    writeMessage(0, "%s\n", " Eigenvalue calculation failed to converge!");
    return 2;
  }
  text += "\n Eigenvalues\n\n";
  xmlLine("<EigenTbl>");
  for (std::size_t i = 0; i < n; ++i) {
    appendFormat(text, "    %3d   %10.3lf\n", int(i + 1), w[i]);
    writeXml("%s%10.3lf%s\n", "<EigVal>", w[i], "</EigVal>");
  }
  xmlLine("</EigenTbl>");
  text += "\n";
  // The text goes through "%s" because it contains the data file's name, where a percent sign
  // would otherwise be read as a format.
  writeMessage(1, "%s", text.c_str());
  return 0;
}

// Turns the option words into codes in the shared settings, drops alphanumeric variables, and runs
// the computation inside one RESULT element. A null option word is skipped. An unknown rotation or
// data process word ends the call with 2, while an unknown initial method or sort word is only
// logged.
int runFactorAnalysis(std::span<int32_t> vars, const char* rotation, const char* initialMethod,
                      AnalysisSession& session, int nVars, const char* dataProcess, bool scores,
                      const char* sort, double cutoff) {
  FactorSettings& settings = factorSettings;
  settings.scoresFlag = 0;
  settings.rotation = 2;
  settings.dataProcess = 0;
  settings.cutoff = 1.0;
  settings.variables.clear();
  const bool matrixInput = session.header.fileKind == 10;

  if (rotation) {
    // Rotation keeps the code counted from 1; data process and sort below subtract 1 to count from
    // 0.
    settings.rotation = wordCode(rotation, {"Othosim", "Varimax", "Oblimin"});
    if (settings.rotation == 0) {
      writeMessage(0, "%s\n", " please specify a rotate method!\n othosim, varimax or blimin");
      return 2;
    }
  }
  if (initialMethod && wordCode(initialMethod, {"PCA", "EPIC"}) == 0)
    writeMessage(0, "%s\n", " please specify initialvalue method!\n pca or epic");
  if (dataProcess) {
    const int code = wordCode(dataProcess, {"Complete", "Pair"});
    if (code == 0) {
      writeMessage(0, "%s",
                   " wrong option for data process option \n please specify case or pair !\n");
      return 2;
    }
    settings.dataProcess = code - 1;
  }
  // An unknown word leaves the sort code as an earlier call set it.
  if (sort) {
    const int code = wordCode(sort, {"None", "Factor", "Commuality"});
    if (code == 0)
      writeMessage(0, "%s\n", " wrong option for sort");
    else
      settings.sort = code - 1;
  }
  settings.scoresFlag = scores ? 1 : 0;
  settings.cutoff = cutoff;
  if (cutoff == 0.0) {
    writeMessage(0, "%s", "Cut off can not be equal to 0. \n put on the default value cutoff=1.\n");
    settings.cutoff = 1.0;
  }

  // Keeps the count within the list: 5 asked of a list of 3 becomes 3, a negative count 0.
  nVars = std::clamp(nVars, 0, int(vars.size()));
  // The variables kept stand in the first nv places of vars. With none left the call ends before
  // RESULT is opened, so no element is left unclosed.
  const int nv = dropAlphanumericVariables(nVars, vars, "Selected", session);
  if (nv <= 0) return 2;
  try {
    settings.variables.assign(vars.begin(), vars.begin() + nv);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory space !");
    return -1;
  }
  if (settings.scoresFlag && matrixInput)
    writeMessage(0, "%s\n", " When correlations are input, factor scores are not calculated.");

  writeResultOpeningXml(session, "Factor", nVars);
  // The status is held back so that RESULT is closed whatever the outcome. The variables may be
  // cleared only after this call, which works on a view of that same vector.
  const int status = runFactorEigenvalues(session, settings);
  xmlLine("</RESULT>");
  settings.variables.clear();
  return status;
}

}  // namespace tabulon
