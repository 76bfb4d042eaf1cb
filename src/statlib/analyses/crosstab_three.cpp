// Three-way cross-tabulation.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runCrosstabThree(std::span<int32_t>, int, AnalysisSession&) {
  return analysisNotBuilt("Three-way cross-tabulation");
}

}  // namespace tabulon
