// analyses.h: the run functions that the operations call, one per analysis.
// Each takes the open session of the call (its case selection stored), reads
// its columns through columns.h, writes its listing and XML result, and
// returns 0 when the analysis completed, -1 when it stopped for want of
// memory or on a refusal its own rules name, and 2 for any other refusal or
// failure. Variable numbers count from 1. An option text that the host left
// out is null and takes its default.
//
// Each analysis lives in its own file under analyses/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "moments.h"
#include "session.h"

namespace tabulon {

// What a regression run hands back: one fitted value and one residual per
// case used, `count` of each. Left empty when the run ends before the fit.
// room: how many values the host's two arrays hold (the shorter's length, 0
// for a null one), or -1 when the host asks for none.
struct RegressionOutput {
  std::vector<double> predicted;
  std::vector<double> residuals;
  int32_t count = 0;
  int64_t room = -1;
};

int runDescriptive(int nVars, std::span<int32_t> vars, AnalysisSession& session);
// The descriptive listing (banner, case lines and three tables), written to
// the listing with one message; returns 0.
int printDescriptiveListing(const AnalysisSession& session, int nVars,
                            std::span<const DescriptiveRecord> records);
// The nine-line summary block of one record (slots 1 to 13), appended to the
// caller's text; returns the number of characters appended.
int formatDescriptiveSummary(const DescriptiveRecord& record, std::string& text);
int runFrequency(int nVars, std::span<int32_t> vars, int option, AnalysisSession& session);
int runOneSampleTTest(int32_t var, AnalysisSession& session, double testValue);
int runPairedTTest(std::span<int32_t> pair, AnalysisSession& session, double testValue);
int runIndependentTTest(std::span<int32_t> pair, AnalysisSession& session, double testValue);
int runMatchedTTest(std::span<int32_t> pair, AnalysisSession& session, double testValue);
int runCrosstabTwo(std::span<int32_t> list, int displayFlags, AnalysisSession& session);
int runCrosstabThree(std::span<int32_t> list, int displayFlags, AnalysisSession& session);
int runAnovaOne(AnalysisSession& session, std::span<int32_t> list);
int runAnovaTwo(AnalysisSession& session, std::span<int32_t> list);
int runGeneralLinearModel(int32_t dependent, int nFactors, std::span<int32_t> factors,
                          int nCovariates, std::span<int32_t> covariates,
                          AnalysisSession& session);
int runFactorAnalysis(std::span<int32_t> vars, const char* rotation, const char* initialMethod,
                      AnalysisSession& session, int nVars, const char* dataProcess, bool scores,
                      const char* sort, double cutoff);
int runCorrelation(int nVars, const char* missingMode, AnalysisSession& session,
                   std::span<int32_t> vars, const char* matrixKind, bool alpha,
                   bool writeMatrix);
int runStandardRegression(AnalysisSession& session, int32_t dependent, int nPredictors,
                          std::span<int32_t> predictors, RegressionOutput& output);
int runHierarchicalRegression(AnalysisSession& session, int32_t dependent, int nPredictors,
                              std::span<int32_t> predictors, RegressionOutput& output);
int runStepwiseRegression(AnalysisSession& session, int32_t dependent, int nPredictors,
                          std::span<int32_t> predictors, bool forward, RegressionOutput& output,
                          double fLevel);
int runNonparametric(int nVars, AnalysisSession& session, std::span<int32_t> vars,
                     int32_t groupVar, const char* missingMode, int tests);
int runMissingDiagnosis(AnalysisSession& session, int nVars, std::span<int32_t> vars);
int runMissingMean(AnalysisSession& session, int nVars, std::span<int32_t> vars,
                   int32_t groupVar);
int runMissingRegression(AnalysisSession& session, int nPredictors, int32_t dependent,
                         std::span<int32_t> predictors, int option, RegressionOutput& output,
                         double value);
int runMissingEm(AnalysisSession& session, int nVars, std::span<int32_t> vars, bool writeMatrix);

}  // namespace tabulon
