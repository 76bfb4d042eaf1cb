// missing_fixture.h: the missing-data fixture, read from
// tests/data/statlib/missing.csv (written by tests/gen/statlib_missing.R):
// y (marker 1e35 where missing), x1 (missing code -99, kind 1), x2, g (group
// codes 1..3), z (missing in every case of group 3), then a text column
// "name".
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "survey_fixture.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile missingFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/missing.csv");
  DataFile f;
  for (std::size_t v = 0; v < rows[0].size(); ++v) {
    Variable column;
    column.name = rows[0][v];
    for (std::size_t r = 1; r < rows.size(); ++r)
      column.values.push_back(std::strtod(rows[r][v].c_str(), nullptr));
    if (column.name == "x1") {
      column.kind = 1;
      column.code1 = -99;
    }
    f.columns.push_back(column);
  }
  Variable text;
  text.name = "name";
  text.alphanumeric = 1;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    char bytes[8] = {'c', 'a', 's', 'e', char('a' + r % 26)};
    double value;
    std::memcpy(&value, bytes, 8);
    text.values.push_back(value);
  }
  f.columns.push_back(text);
  return f;
}

}  // namespace statlibtest
