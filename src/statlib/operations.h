// operations.h: one operation per Java export. An operation opens the session
// on the data file with the tag, stores the host's case selection in it, calls
// the analysis's run function, reports the run's status on the console, logs
// its closing line when the analysis completed (status 0) and closes every
// file of the call; the log of a refused or failed call ends with its reason.
// Two checks refuse a call with status 2 before its analysis runs, each
// logging the variable: a variable number outside the data file (a group
// variable of 0, the host's -1, means none: " Variable number %d is out of
// range.") and, but in the descriptives, frequencies and missing-data
// diagnosis, a numeric variable without a valid value in the selected cases
// (" Variable %s has no valid value." or "... in the selected cases."). An
// operation returns -1 when the session could not be opened (nothing was
// run), else the run's status. The missing-data operations take no case
// selection and report no status.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "analyses.h"

namespace tabulon {

// The host's case selection: one include flag per case for the first `count`
// cases of the file; count 0 selects every case.
struct CaseSelection {
  int32_t count = 0;
  const int32_t* entries = nullptr;
};

int descriptiveOperation(const char* dataFile, const char* tag, CaseSelection selection,
                         int nVars, std::span<int32_t> vars);
int frequencyOperation(const char* dataFile, const char* tag, CaseSelection selection, int nVars,
                       std::span<int32_t> vars, int option);
int oneSampleOperation(const char* dataFile, const char* tag, CaseSelection selection,
                       int32_t var, double testValue);
int pairedSampleOperation(const char* dataFile, const char* tag, CaseSelection selection,
                          std::span<int32_t> pair, double testValue);
int independentSampleOperation(const char* dataFile, const char* tag, CaseSelection selection,
                               std::span<int32_t> pair, double testValue);
int matchedSampleOperation(const char* dataFile, const char* tag, CaseSelection selection,
                           std::span<int32_t> pair, double testValue);
int crosstabTwoOperation(const char* dataFile, const char* tag, CaseSelection selection,
                         std::span<int32_t> list, int displayFlags);
int crosstabThreeOperation(const char* dataFile, const char* tag, CaseSelection selection,
                           std::span<int32_t> list, int displayFlags);
int anovaOneOperation(const char* dataFile, const char* tag, CaseSelection selection,
                      std::span<int32_t> list);
int anovaTwoOperation(const char* dataFile, const char* tag, CaseSelection selection,
                      std::span<int32_t> list);
int anovaGlmOperation(const char* dataFile, const char* tag, CaseSelection selection,
                      int32_t dependent, int nFactors, std::span<int32_t> factors,
                      int nCovariates, std::span<int32_t> covariates);
int factorAnalysisOperation(const char* dataFile, const char* tag, CaseSelection selection,
                            int nVars, std::span<int32_t> vars, const char* rotation,
                            const char* initialMethod, const char* dataProcess, bool scores,
                            const char* sort, double cutoff);
int correlationOperation(const char* dataFile, const char* tag, CaseSelection selection,
                         int nVars, std::span<int32_t> vars, const char* missingMode,
                         const char* matrixKind, bool alpha, bool writeMatrix);
// mode 1: standard regression; any other mode: hierarchical.
int regressionOperation(const char* dataFile, const char* tag, CaseSelection selection,
                        int32_t dependent, int nPredictors, std::span<int32_t> predictors,
                        int mode, RegressionOutput& output);
int regressionStepOperation(const char* dataFile, const char* tag, CaseSelection selection,
                            int32_t dependent, int nPredictors, std::span<int32_t> predictors,
                            bool forward, double fLevel, RegressionOutput& output);
int nonparametricOperation(const char* dataFile, const char* tag, CaseSelection selection,
                           int nVars, std::span<int32_t> vars, int32_t groupVar,
                           const char* missingMode, int tests);
int missingDiagnosisOperation(const char* dataFile, const char* tag, int nVars,
                              std::span<int32_t> vars);
int missingMeanOperation(const char* dataFile, const char* tag, int nVars,
                         std::span<int32_t> vars, int32_t groupVar);
int missingRegressionOperation(const char* dataFile, const char* tag, int32_t dependent,
                               int nPredictors, std::span<int32_t> predictors, int option,
                               double value, RegressionOutput& output);
int missingEmOperation(const char* dataFile, const char* tag, int nVars, std::span<int32_t> vars,
                       bool writeMatrix);

// Refuses a call whose host arguments cannot be used (a null text or array,
// a count outside its array): the cause goes to the log of the call's output
// files (when they can be named; the XML file then holds its prolog and an
// empty root) and the console, followed by the refusal's status line where
// the call reports one; nothing is read or run. Returns 2.
int refusedOperation(const char* dataFile, const char* tag, std::string_view cause,
                     bool statusLine);

}  // namespace tabulon
