// regression_fixture.h: the regression fixture, read from
// tests/data/statlib/regression.csv (written by tests/gen/statlib_regression.R):
// y x1 x2 x3 x4 dup konst yconst as numbers, x2 with the missing code -9
// (kind 1), then a text column "name".
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "survey_fixture.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile regressionFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/regression.csv");
  DataFile f;
  for (std::size_t v = 0; v < rows[0].size(); ++v) {
    Variable column;
    column.name = rows[0][v];
    for (std::size_t r = 1; r < rows.size(); ++r)
      column.values.push_back(std::strtod(rows[r][v].c_str(), nullptr));
    if (column.name == "x2") {
      column.kind = 1;
      column.code1 = -9;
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
