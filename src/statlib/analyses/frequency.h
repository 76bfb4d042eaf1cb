// frequency.h: the frequency table of one variable, as the frequency
// analysis lists it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "session.h"

namespace tabulon {

// Appends the table of the k categories (ascending values with their counts)
// to the listing text and returns the number of characters appended. The
// percentages are of nCases, the cases of the file. With a label record the
// rows show each value's label. code1 to code3 are the variable's missing
// codes: a value equal to code1 is "VARMISS", 1e35 "MISSING", and another
// value below code3 or above code2 is marked " <" or " >", after which two
// legend lines follow the totals.
int printFrequencyTable(std::span<const int32_t> counts, const LabelRecord* labelRecord, int nCases,
                        int nCategories, std::span<const double> categories, std::string& text,
                        double code1, double code2, double code3);

}  // namespace tabulon
