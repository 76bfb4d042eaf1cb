// Two-way cross-tabulation.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runCrosstabTwo(std::span<int32_t>, int, AnalysisSession&) {
  return analysisNotBuilt("Two-way cross-tabulation");
}

}  // namespace tabulon
