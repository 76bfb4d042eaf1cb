// One-way and two-way analysis of variance.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runAnovaOne(AnalysisSession&, std::span<int32_t>) {
  return analysisNotBuilt("One-way analysis of variance");
}

int runAnovaTwo(AnalysisSession&, std::span<int32_t>) {
  return analysisNotBuilt("Two-way analysis of variance");
}

}  // namespace tabulon
