// t-tests of one sample and of paired variables.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runOneSampleTTest(int32_t, AnalysisSession&, double) {
  return analysisNotBuilt("One-sample t-test");
}

int runPairedTTest(std::span<int32_t>, AnalysisSession&, double) {
  return analysisNotBuilt("Paired-samples t-test");
}

}  // namespace tabulon
