// General linear model of one dependent variable.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runGeneralLinearModel(int32_t, int, std::span<int32_t>, int, std::span<int32_t>,
                          AnalysisSession&) {
  return analysisNotBuilt("General linear model");
}

}  // namespace tabulon
