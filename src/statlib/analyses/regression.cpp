// Multiple regression: standard, hierarchical and stepwise.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runStandardRegression(AnalysisSession&, int32_t, int, std::span<int32_t>,
                          RegressionOutput&) {
  return analysisNotBuilt("Standard multiple regression");
}

int runHierarchicalRegression(AnalysisSession&, int32_t, int, std::span<int32_t>,
                              RegressionOutput&) {
  return analysisNotBuilt("Hierarchical multiple regression");
}

int runStepwiseRegression(AnalysisSession&, int32_t, int, std::span<int32_t>, bool,
                          RegressionOutput&, double) {
  return analysisNotBuilt("Stepwise multiple regression");
}

}  // namespace tabulon
