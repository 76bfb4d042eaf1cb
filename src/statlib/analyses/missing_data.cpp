// Missing-data diagnosis and imputation (mean, regression, EM).
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runMissingDiagnosis(AnalysisSession&, int, std::span<int32_t>) {
  return analysisNotBuilt("Missing-data diagnosis");
}

int runMissingMean(AnalysisSession&, int, std::span<int32_t>, int32_t) {
  return analysisNotBuilt("Mean imputation");
}

int runMissingRegression(AnalysisSession&, int, int32_t, std::span<int32_t>, int,
                         RegressionOutput&, double) {
  return analysisNotBuilt("Regression imputation");
}

int runMissingEm(int, std::span<int32_t>, AnalysisSession&, bool) {
  return analysisNotBuilt("EM imputation");
}

}  // namespace tabulon
