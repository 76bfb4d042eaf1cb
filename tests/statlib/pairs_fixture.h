// pairs_fixture.h: the nonparametric tests' fixture of variable pairs, read
// from tests/data/statlib/pairs.csv (a header row of names, then one row per
// case; "1e35" is the missing-value marker), as a DataFile of the ZUV
// builder.
#pragma once

#include <string>

#include "csv_columns.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile pairsFixture(const std::string& folder) {
  return csvColumns(folder + "/pairs.csv");
}

}  // namespace statlibtest
