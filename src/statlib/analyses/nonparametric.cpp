// Nonparametric tests.
// This build does not carry the analysis yet.
#include "analyses.h"

namespace tabulon {

int runNonparametric(int, AnalysisSession&, std::span<int32_t>, int32_t, const char*, int) {
  return analysisNotBuilt("Nonparametric tests");
}

}  // namespace tabulon
