// Factor analysis: correlation matrix, eigenvalues, extraction and rotation.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runFactorAnalysis(std::span<int32_t>, const char*, const char*, AnalysisSession&, int,
                      const char*, bool, const char*, double) {
  return analysisNotBuilt("Factor analysis");
}

}  // namespace tabulon
