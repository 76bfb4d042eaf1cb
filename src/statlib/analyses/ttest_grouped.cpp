// t-tests with a grouping variable: independent and matched samples.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runIndependentTTest(std::span<int32_t>, AnalysisSession&, double) {
  return analysisNotBuilt("Independent-samples t-test");
}

int runMatchedTTest(std::span<int32_t>, AnalysisSession&, double) {
  return analysisNotBuilt("Matched-samples t-test");
}

}  // namespace tabulon
