/*
 * Logs that the named analysis is unavailable.
 */
#include "analyses.h"
#include "output.h"

namespace tabulon {

int analysisNotBuilt(const char* analysis) {
  writeMessage(0, " %s is not available in this build of the library.\n", analysis);
  // The regression entries also return 2 for a refusal.
  return 2;
}

}  // namespace tabulon
