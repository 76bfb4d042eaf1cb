// Correlation analysis.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runCorrelation(int, const char*, AnalysisSession&, std::span<int32_t>, const char*, bool,
                   bool) {
  return analysisNotBuilt("Correlation analysis");
}

}  // namespace tabulon
