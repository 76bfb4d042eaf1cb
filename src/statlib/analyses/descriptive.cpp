// Descriptive statistics of the listed variables.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runDescriptive(int, std::span<int32_t>, AnalysisSession&) {
  return analysisNotBuilt("Descriptive statistics");
}

}  // namespace tabulon
