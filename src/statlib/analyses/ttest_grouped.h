// ttest_grouped.h: the listing table of the independent-samples t-test.
#pragma once

#include <string>

namespace tabulon {

// The VARIANCE table: the pooled and the separate-variance t with their
// degrees of freedom (unrounded) and p values (from the degrees of freedom
// rounded half up). Without separateDefined (a group of one case has no
// variance for Welch's test) the separate row prints NA. Returns the number
// of characters appended.
int printVarianceTable(std::string& text, double tPooled, double dfPooled, double tSeparate,
                       double dfSeparate, bool separateDefined = true);

}  // namespace tabulon
