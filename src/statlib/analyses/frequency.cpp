// Frequency tables of the listed variables.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runFrequency(int, std::span<int32_t>, int, AnalysisSession&) {
  return analysisNotBuilt("Frequency tables");
}

}  // namespace tabulon
