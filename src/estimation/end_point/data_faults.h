// data_faults.h: the end-point test's look at the data before the point
// (verdict.h, test 1), beside the functions verdict.h declares for it.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// True where item row R (1-based) has a free parameter code in its
// regular slots.
bool row_has_free_code(int32_t r);

// Test 1: the first item whose responses (over all groups) fall in one
// category, with a free parameter; 0 when there is none.
int32_t one_category_item(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM);

}  // namespace pellam
