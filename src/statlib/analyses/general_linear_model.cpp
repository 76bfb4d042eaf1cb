// General linear model of one dependent variable on grouping factors and
// covariates: the entry that takes the host's selection and sets the
// defaults, and the driver that reads the data, lays out the design, fits
// and reports.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "analyses.h"
#include "glm_fit.h"
#include "output.h"
#include "printers.h"

namespace tabulon {

namespace {

void xmlText(const char* format, const char* a, const char* b, const char* c) {
  if (xmlFile) std::fprintf(xmlFile, format, a, b, c);
}

}  // namespace

int runGlmAnalysis(AnalysisSession& session) {
  GlmModel& g = *glmModel;
  // The listing text grows as needed and is written in one piece.
  std::string text;
  const int selected = g.responseCount + g.factorCount + g.covariateCount;
  appendFormat(text, "%s", "GENERAL LINEAR MODEL\n");
  appendFormat(text, "%d  Variables are selected from file   ", selected);
  text += session.dataFileName;
  text += "\n\n";
  text += "\n";
  const int p = g.responseCount;
  g.covarianceParameterCount = g.covarianceStructure <= 1 ? 2
                               : g.covarianceStructure == 2 ? p
                                                            : p * (p + 1) / 2;
  int status = readGlmData(session);
  if (status == 0) status = countGlmEffects();
  if (status != 0) return status;
  appendFormat(text, " VARIABLE %-s\n", g.dependentName.c_str());
  appendFormat(text, " Number of cases in data file are ...........%7d\n",
               session.header.numberOfCases);
  status = buildGlmEffects(session);
  if (status == 0) status = buildGlmDesign(session);
  if (status != 0) return status;
  rankGlmCells();
  centreGlmDesign();
  int allocated = 0;
  if (g.covarianceStructure == 0 && p >= 2) {
    // The unstructured fit first, for the diagnostic test.
    g.covarianceStructure = 3;
    g.covarianceParameterCount = p * (p + 1) / 2;
    allocated = allocateGlmWorkspace();
    if (allocated == 0) {
      fitGlm();
      g.unstructuredLogLikelihood = g.fitStatus != 0 ? 1e35 : g.logLikelihood;
    }
    g.covarianceStructure = 0;
    g.covarianceParameterCount = 2;
  } else {
    allocated = allocateGlmWorkspace();
  }
  if (allocated != 0) {
    writeMessage(0, "%s", " Not have enough memory!\n");
    return -1;
  }
  status = checkGlmResidual();
  if (status != 0) return status;
  if (fitGlm() != 0) {
    // A fit that did not converge has no estimates to report.
    writeMessage(0, " The model could not be fitted: %s after %d iterations.\n",
                 glmStatusWord(g.fitStatus), g.iterations);
    return 2;
  }
  if (xmlFile) {
    std::fprintf(xmlFile, "%s\n", "<RESULT RTYPE=\"GENSTAT\">");
    xmlText("%s%s%s\n", "<Analysis>", "GLM", "</Analysis>");
    std::fprintf(xmlFile, "%s\n", "<DataInf>");
    std::fprintf(xmlFile, "%s%d%s\n", "<nVar>", selected, "</nVar>");
    std::fprintf(xmlFile, "%s%d%s\n", "<nCases>", session.header.numberOfCases, "</nCases>");
    xmlText("%s%s%s\n", "<FileName>\"", escapeXmlFileName(session.dataFileName).c_str(),
            "\"</FileName>");
    std::fprintf(xmlFile, "%s\n", "</DataInf>");
  }
  const double tolerance = computeCovarianceTolerance();
  writeGlmReport(text, session, tolerance);
  writeMessage(1, "%s", text.c_str());
  if (xmlFile) std::fprintf(xmlFile, "%s\n", "</RESULT>");
  writeMessage(0, "ANOVA IS DONE !\n");
  return 0;
}

int runGeneralLinearModel(int32_t dependent, int nFactors, std::span<int32_t> factors,
                          int nCovariates, std::span<int32_t> covariates,
                          AnalysisSession& session) {
  // Factors are required; covariates are not (a model of factors alone is
  // an analysis of variance of a possibly unbalanced design).
  if (nFactors < 1) {
    writeMessage(0, " You must select at least one independent variable.\n");
    return 2;
  }
  nCovariates = std::max(nCovariates, 0);
  std::unique_ptr<GlmModel> model(new (std::nothrow) GlmModel());
  if (!model) {
    writeMessage(0, " Not have enough memory!\n");
    return -1;
  }
  GlmModel& g = *model;
  try {
    g.dependents.assign(1, dependent);
    g.factors.assign(factors.begin(), factors.begin() + std::min<std::size_t>(factors.size(), std::size_t(nFactors)));
    g.covariates.assign(covariates.begin(),
                        covariates.begin() + std::min<std::size_t>(covariates.size(), std::size_t(nCovariates)));
  } catch (const std::bad_alloc&) {
    writeMessage(0, " Not have enough memory!\n");
    return -1;
  }
  g.responseCount = 1;
  g.factorCount = int32_t(g.factors.size());
  g.covariateCount = int32_t(g.covariates.size());
  g.withinFactorCount = 0;
  g.extraCovariateCount = 0;
  g.dependentName = std::string(variableName(session, dependent));
  g.pivotTolerance = 1e-6;
  g.logLikCriterion = 1e-5;
  g.covarianceCriterion = 1e-5;
  g.dampingFactor = 0.0;
  g.covarianceStructure = 3;
  g.algorithm = 0;
  g.weightVariable = -1;
  g.regressionConfidence = 95.0f;
  g.covarianceConfidence = 95.0f;
  g.hasIntercept = 1;
  // The one response is the case's only information: a case without it is
  // left out before the factors' categories are counted, as R's model frame
  // leaves it out (a category whose every case lacks y is no category, and a
  // factor left with one category is refused as R's lm refuses it).
  g.completeResponsesOnly = 1;
  g.toleranceEveryCase = 0;
  g.maxIterations = 100;
  g.maxStepHalvings = 20;
  g.printOptions = -1;
  glmModel = &g;
  const int result = runGlmAnalysis(session);
  // The record lives for this call only.
  glmModel = nullptr;
  return result;
}

}  // namespace tabulon
