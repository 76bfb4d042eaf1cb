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
// rows show each value's label. code1 to code3 and kind are the variable's
// missing codes and their kind (columns.h): 1e35 is "MISSING", a value the
// codes make missing (code 1, 2 or 3, or one in the range, as the kind
// says) "VARMISS", and another value below code3 or above code2 is marked
// " <" or " >", after which two legend lines follow the totals.
int printFrequencyTable(std::span<const int32_t> counts, const LabelRecord* labelRecord, int nCases,
                        int nCategories, std::span<const double> categories, std::string& text,
                        double code1, double code2, double code3, double kind);

}  // namespace tabulon
