#include "operations.h"

#include <algorithm>
#include <initializer_list>

#include "columns.h"
#include "matrix_file.h"
#include "missing_em.h"
#include "output.h"
#include "owned_files.h"
#include "session.h"

namespace tabulon {

namespace {

// Closes the session and the output files when the operation ends, on every
// path.
struct SessionCloser {
  AnalysisSession& session;
  ~SessionCloser() { closeSession(session); }
};

// The console texts of a run's status, shared by every operation that
// reports one, each ended so that the closing line follows on a line of its
// own.
void reportStatus(int status) {
  if (status == -1)
    printConsole("%s", "\nMemory allocation error when doing Descriptive Operation\n");
  else if (status == 0)
    printConsole("%s", "\nDescriptive Operation Done\n");
  else
    printConsole(
        "\nThe Return Value ( %d ) from Descriptive Operation is undeclared error number\n",
        status);
}

// The variable numbers a call names: a list's first `count` entries, or one
// number (a group variable below 1 meaning "none" is left out by the caller).
using Variables = std::initializer_list<std::span<const int32_t>>;

std::span<const int32_t> first(std::span<const int32_t> list, int count) {
  return list.first(std::size_t(std::clamp(count, 0, int(list.size()))));
}

// 1 when every flag of the case selection is 1 (include) or 0 (leave out);
// any other flag is refused with its case, as its meaning is not defined.
bool selectionFlagsValid(const AnalysisSession& session) {
  if (session.selectionCount <= 0 || session.selection == nullptr) return true;
  for (int32_t i = 0; i < session.selectionCount; ++i) {
    const int32_t flag = session.selection[i];
    if (flag == 0 || flag == 1) continue;
    writeMessage(0, " The case selection flag of case %d is %d: it must be 1 (include) or 0 (leave out).\n",
                 int(i), int(flag));
    return false;
  }
  return true;
}

// 1 when every named variable lies in the data file; otherwise each one
// outside it is logged and the call is refused before its analysis runs.
bool variablesInRange(const AnalysisSession& session, Variables variables) {
  bool inRange = true;
  for (const std::span<const int32_t> list : variables)
    for (const int32_t v : list) inRange = checkVariable(session, v) != 0 && inRange;
  return inRange;
}

// 1 when every numeric variable of the lists holds a valid value in the
// selected cases; otherwise each one that holds none is logged and the call
// is refused before its analysis runs: an analysis cannot be made of a
// variable without a value. A matrix file holds no cases and is not checked;
// a text variable is left to the analysis, which drops it with its message.
bool variablesHaveValues(AnalysisSession& session, Variables variables) {
  if (session.header.fileKind == 10) return true;
  bool haveValues = true;
  std::vector<double> values;
  for (const std::span<const int32_t> list : variables) {
    for (const int32_t v : list) {
      if (session.descriptors[std::size_t(v - 1)].alphanumeric == 1) continue;
      if (readValidValues(session, v, values, {}) != 0) continue;
      const std::string name(variableName(session, v));
      writeMessage(0,
                   session.selectionCount > 0
                       ? " Variable %s has no valid value in the selected cases.\n"
                       : " Variable %s has no valid value.\n",
                   name.c_str());
      haveValues = false;
    }
  }
  return haveValues;
}

// One rule for text variables (the alphanumeric flag of their descriptor),
// whose stored bytes are no numbers and are never analysed as such. A list of
// variables the analysis treats alike (described, correlated, tested or
// imputed each in turn) loses its text variables, each logged with the role
// word "Selected"; a list left empty refuses the call. Every other variable
// (a dependent, predictor, factor, covariate, pair or table variable) is part
// of the model or table the caller asked for: a text variable there refuses
// the call. The first `ownLists` lists are checked by the analysis itself
// (the regressions, the correlation, the factor analysis, the missing-data
// calls and the nonparametric tests apply the same rule with their own
// messages); the others here, before the analysis runs.
bool noTextVariables(const AnalysisSession& session, Variables variables, std::size_t ownLists) {
  bool numeric = true;
  std::size_t index = 0;
  for (const std::span<const int32_t> list : variables) {
    if (index++ < ownLists) continue;
    for (const int32_t v : list) {
      if (session.descriptors[std::size_t(v - 1)].alphanumeric != 1) continue;
      writeMessage(0, " Variable %s is alphanumeric: its texts cannot be analysed.\n",
                   std::string(variableName(session, v)).c_str());
      numeric = false;
    }
  }
  return numeric;
}

// The list of variables analysed alike without its text variables (logged);
// the count left, 0 when none is (the call is then refused).
int numericVariables(AnalysisSession& session, int count, std::span<int32_t> vars) {
  const std::span<int32_t> list = vars.first(std::size_t(std::clamp(count, 0, int(vars.size()))));
  if (list.empty()) return count;
  return dropAlphanumericVariables(int(list.size()), list, "Selected", session);
}

// Whether a call's variables must each hold a valid value: so for every
// analysis but those that describe variables one by one (descriptives,
// frequencies, the missing-data diagnosis), whose figures of a variable
// without a value are not defined and print NA.
enum class Values { Needed, NotNeeded };

template <class Run>
int operate(const char* dataFile, const char* tag, const CaseSelection* selection,
            const char* closingLine, Variables variables, Values values, std::size_t ownLists,
            Run run) {
  AnalysisSession session;
  SessionCloser closer{session};
  if (const int opened = openSession(dataFile, tag, session); opened != 0) {
    // A data file that cannot be opened or whose header cannot be read is
    // refused like any call: its status line follows the cause (output
    // files that cannot be created leave their console line alone).
    if (opened == -1 && selection != nullptr) reportStatus(2);
    return -1;
  }
  if (selection) {
    session.selectionCount = selection->count;
    session.selection = selection->entries;
  }
  const bool usable = selectionFlagsValid(session) && variablesInRange(session, variables) &&
                      noTextVariables(session, variables, ownLists) &&
                      (values == Values::NotNeeded || variablesHaveValues(session, variables));
  // A run that ends without its result (refused or failed) and has listed
  // nothing leaves no XML result either.
  const long xmlMark = xmlPosition();
  const long listingMark = listingPosition();
  const int status = usable ? run(session) : 2;
  if (status != 0 && listingPosition() == listingMark) discardXmlAfter(xmlMark);
  // The missing-data calls take no case selection and print no status line.
  // The log closes with the closing line only when the analysis completed,
  // so the log of a refused or failed call ends with its reason.
  if (selection != nullptr) reportStatus(status);
  if (status == 0) writeMessage(0, "%s\n", closingLine);
  return status;
}

// 1 when each file that the analysis writes beside its listing (the matrix
// file, the imputed values file) can be written; otherwise each one that
// cannot (a link, a folder, a file of that name the library did not write)
// is logged with its reason and the call is refused before its analysis.
struct PlannedFile {
  std::string name;
  OutputKind kind;
};
bool plannedFilesWritable(std::initializer_list<PlannedFile> files) {
  bool writable = true;
  for (const PlannedFile& f : files) {
    if (const std::string reason = outputRefusal(f.name, f.kind); !reason.empty()) {
      writeMessage(0, "%s\n", notWrittenLine(f.name, reason).c_str());
      writable = false;
    }
  }
  return writable;
}

// A completed run whose fitted values and residuals the host's arrays cannot
// hold: the arrays are not filled, which the log says last, and the call
// ends with status 2 and no closing line; the listing and the XML hold the
// analysis.
int checkArrayRoom(int status, const RegressionOutput& output) {
  if (status != 0 || output.room < 0 || output.count <= output.room) return status;
  writeMessage(0, " The result arrays hold %lld values, not the %d of the cases used; they were"
               " not filled.\n", static_cast<long long>(output.room), output.count);
  return 2;
}

// A group variable that the host may leave out: 0 (the host's -1) is none;
// any other number is checked like every variable of the call.
std::span<const int32_t> optional(const int32_t& variable) {
  return variable != 0 ? std::span<const int32_t>(&variable, 1) : std::span<const int32_t>();
}

// The nonparametric tests' group variable: 0 (-1 from the host) is none;
// any other number, one below 0 included, must name a variable of the file.
std::span<const int32_t> optionalGroup(const int32_t& variable) {
  return variable != 0 ? std::span<const int32_t>(&variable, 1) : std::span<const int32_t>();
}

}  // namespace

int refusedOperation(const char* dataFile, const char* tag, std::string_view cause,
                     bool statusLine) {
  AnalysisSession session;
  SessionCloser closer{session};
  const int status = refuseSession(dataFile, tag, cause, session);
  if (statusLine) reportStatus(status);
  return status;
}

int descriptiveOperation(const char* dataFile, const char* tag, CaseSelection selection, int nVars,
                         std::span<int32_t> vars) {
  return operate(dataFile, tag, &selection, "Descript Analysis Done!", {first(vars, nVars)},
                 Values::NotNeeded, 1, [&](AnalysisSession& s) {
                   const int n = numericVariables(s, nVars, vars);
                   return n > 0 ? runDescriptive(n, vars, s) : 2;
                 });
}

int frequencyOperation(const char* dataFile, const char* tag, CaseSelection selection, int nVars,
                       std::span<int32_t> vars, int option) {
  return operate(dataFile, tag, &selection, "Frquency Analysis Done!", {first(vars, nVars)},
                 Values::NotNeeded, 1, [&](AnalysisSession& s) {
                   const int n = numericVariables(s, nVars, vars);
                   return n > 0 ? runFrequency(n, vars, option, s) : 2;
                 });
}

int oneSampleOperation(const char* dataFile, const char* tag, CaseSelection selection, int32_t var,
                       double testValue) {
  return operate(dataFile, tag, &selection, "One-Sample t-test Analysis Done!", {{&var, 1}},
                 Values::Needed, 0,
                 [&](AnalysisSession& s) { return runOneSampleTTest(var, s, testValue); });
}

int pairedSampleOperation(const char* dataFile, const char* tag, CaseSelection selection,
                          std::span<int32_t> pair, double testValue) {
  return operate(dataFile, tag, &selection, "Paired-Samples t-test Analysis Done!", {pair},
                 Values::Needed, 0,
                 [&](AnalysisSession& s) { return runPairedTTest(pair, s, testValue); });
}

int independentSampleOperation(const char* dataFile, const char* tag, CaseSelection selection,
                               std::span<int32_t> pair, double testValue) {
  return operate(dataFile, tag, &selection, "Independent-Samples t-test Analysis Done!", {pair},
                 Values::Needed, 0,
                 [&](AnalysisSession& s) { return runIndependentTTest(pair, s, testValue); });
}

int matchedSampleOperation(const char* dataFile, const char* tag, CaseSelection selection,
                           std::span<int32_t> pair, double testValue) {
  return operate(dataFile, tag, &selection, "Matched-Samples t-test Analysis Done!", {pair},
                 Values::Needed, 0,
                 [&](AnalysisSession& s) { return runMatchedTTest(pair, s, testValue); });
}

int crosstabTwoOperation(const char* dataFile, const char* tag, CaseSelection selection,
                         std::span<int32_t> list, int displayFlags) {
  return operate(dataFile, tag, &selection, "Two way Crosstab Analysis Done!", {list},
                 Values::Needed, 0,
                 [&](AnalysisSession& s) { return runCrosstabTwo(list, displayFlags, s); });
}

int crosstabThreeOperation(const char* dataFile, const char* tag, CaseSelection selection,
                           std::span<int32_t> list, int displayFlags) {
  return operate(dataFile, tag, &selection, "Three way Crosstab Analysis Done!", {list},
                 Values::Needed, 0,
                 [&](AnalysisSession& s) { return runCrosstabThree(list, displayFlags, s); });
}

int anovaOneOperation(const char* dataFile, const char* tag, CaseSelection selection,
                      std::span<int32_t> list) {
  return operate(dataFile, tag, &selection, "One-Way ANOVA Analysis Done!", {list}, Values::Needed,
                 0, [&](AnalysisSession& s) { return runAnovaOne(s, list); });
}

int anovaTwoOperation(const char* dataFile, const char* tag, CaseSelection selection,
                      std::span<int32_t> list) {
  return operate(dataFile, tag, &selection, "Two-Way ANOVA Analysis Done!", {list}, Values::Needed,
                 0, [&](AnalysisSession& s) { return runAnovaTwo(s, list); });
}

int anovaGlmOperation(const char* dataFile, const char* tag, CaseSelection selection,
                      int32_t dependent, int nFactors, std::span<int32_t> factors, int nCovariates,
                      std::span<int32_t> covariates) {
  return operate(dataFile, tag, &selection, "General Linear Model Analysis Done!",
                 {{&dependent, 1}, first(factors, nFactors), first(covariates, nCovariates)},
                 Values::Needed, 0, [&](AnalysisSession& s) {
                   return runGeneralLinearModel(dependent, nFactors, factors, nCovariates,
                                                covariates, s);
                 });
}

int factorAnalysisOperation(const char* dataFile, const char* tag, CaseSelection selection,
                            int nVars, std::span<int32_t> vars, const char* rotation,
                            const char* initialMethod, const char* dataProcess, bool scores,
                            const char* sort, double cutoff) {
  return operate(dataFile, tag, &selection, "Factor Analysis Done!", {first(vars, nVars)},
                 Values::Needed, 1, [&](AnalysisSession& s) {
                   return runFactorAnalysis(vars, rotation, initialMethod, s, nVars, dataProcess,
                                            scores, sort, cutoff);
                 });
}

int correlationOperation(const char* dataFile, const char* tag, CaseSelection selection, int nVars,
                         std::span<int32_t> vars, const char* missingMode, const char* matrixKind,
                         bool alpha, bool writeMatrix) {
  return operate(
      dataFile, tag, &selection, "Correlation Analysis Done!", {first(vars, nVars)}, Values::Needed,
      1, [&](AnalysisSession& s) {
        if (writeMatrix &&
            !plannedFilesWritable({{matrixFilePath(s.dataFileName), OutputKind::MatrixFile}}))
          return 2;
        return runCorrelation(nVars, missingMode, s, vars, matrixKind, alpha, writeMatrix);
      });
}

int regressionOperation(const char* dataFile, const char* tag, CaseSelection selection,
                        int32_t dependent, int nPredictors, std::span<int32_t> predictors, int mode,
                        RegressionOutput& output) {
  const bool standard = mode == 1;
  return operate(
      dataFile, tag, &selection,
      standard ? "Standard Multiple Regression Done!" : "Hierarchical Multiple Regression Done!",
      {{&dependent, 1}, first(predictors, nPredictors)}, Values::Needed, 2,
      [&](AnalysisSession& s) {
        return checkArrayRoom(
            standard ? runStandardRegression(s, dependent, nPredictors, predictors, output)
                     : runHierarchicalRegression(s, dependent, nPredictors, predictors, output),
            output);
      });
}

int regressionStepOperation(const char* dataFile, const char* tag, CaseSelection selection,
                            int32_t dependent, int nPredictors, std::span<int32_t> predictors,
                            bool forward, double fLevel, RegressionOutput& output) {
  return operate(dataFile, tag, &selection, "Stepwise Multiple Regression Done!",
                 {{&dependent, 1}, first(predictors, nPredictors)}, Values::Needed, 2,
                 [&](AnalysisSession& s) {
                   return checkArrayRoom(runStepwiseRegression(s, dependent, nPredictors,
                                                               predictors, forward, output, fLevel),
                                         output);
                 });
}

int nonparametricOperation(const char* dataFile, const char* tag, CaseSelection selection,
                           int nVars, std::span<int32_t> vars, int32_t groupVar,
                           const char* missingMode, int tests) {
  return operate(dataFile, tag, &selection, "Nonparametric Test Done!",
                 {first(vars, nVars), optionalGroup(groupVar)}, Values::Needed, 2,
                 [&](AnalysisSession& s) {
                   const int n = numericVariables(s, nVars, vars);
                   return n > 0 ? runNonparametric(n, s, vars, groupVar, missingMode, tests) : 2;
                 });
}

int missingDiagnosisOperation(const char* dataFile, const char* tag, int nVars,
                              std::span<int32_t> vars) {
  return operate(dataFile, tag, nullptr, "Missing Diagnosis Done!", {first(vars, nVars)},
                 Values::NotNeeded, 1,
                 [&](AnalysisSession& s) { return runMissingDiagnosis(s, nVars, vars); });
}

int missingMeanOperation(const char* dataFile, const char* tag, int nVars, std::span<int32_t> vars,
                         int32_t groupVar) {
  return operate(dataFile, tag, nullptr, "Mean Imputation Done!",
                 {first(vars, nVars), optional(groupVar)}, Values::Needed, 2,
                 [&](AnalysisSession& s) { return runMissingMean(s, nVars, vars, groupVar); });
}

int missingRegressionOperation(const char* dataFile, const char* tag, int32_t dependent,
                               int nPredictors, std::span<int32_t> predictors, int option,
                               double value, RegressionOutput& output) {
  return operate(
      dataFile, tag, nullptr, "Regression Imputation Done!",
      {{&dependent, 1}, first(predictors, nPredictors)}, Values::Needed, 2,
      [&](AnalysisSession& s) {
        return checkArrayRoom(
            runMissingRegression(s, nPredictors, dependent, predictors, option, output, value),
            output);
      });
}

int missingEmOperation(const char* dataFile, const char* tag, int nVars, std::span<int32_t> vars,
                       bool writeMatrix) {
  return operate(
      dataFile, tag, nullptr, "EM Imputation Done!", {first(vars, nVars)}, Values::Needed, 1,
      [&](AnalysisSession& s) {
        const PlannedFile imputed{imputedValuesPath(s.dataFileName), OutputKind::ImputedValues};
        const PlannedFile matrix{matrixFilePath(s.dataFileName), OutputKind::MatrixFile};
        if (!(writeMatrix ? plannedFilesWritable({imputed, matrix})
                          : plannedFilesWritable({imputed})))
          return 2;
        return runMissingEm(s, nVars, vars, writeMatrix);
      });
}

}  // namespace tabulon
