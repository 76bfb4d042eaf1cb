// pairs_fixture.h: the nonparametric tests' fixture of variable pairs, read
// from tests/data/statlib/pairs.csv (a header row of names, then one row per
// case; "1e35" is the missing-value marker), as a DataFile of the ZUV
// builder.
#pragma once

#include <cstdlib>
#include <string>

#include "survey_fixture.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile pairsFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/pairs.csv");
  DataFile f;
  for (std::size_t v = 0; v < rows[0].size(); ++v) {
    Variable column{rows[0][v], {}};
    for (std::size_t row = 1; row < rows.size(); ++row)
      column.values.push_back(std::strtod(rows[row][v].c_str(), nullptr));
    f.columns.push_back(column);
  }
  return f;
}

}  // namespace statlibtest
