// glm_fixture.h: the general linear model fixture of the Java host test,
// read from tests/data/statlib/glm_java.csv (written by
// tests/gen/statlib_glm_java.R): y, A, B, x, the missing x as 1e35.
#pragma once

#include <cstdlib>
#include <string>

#include "survey_fixture.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile glmFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/glm_java.csv");
  DataFile f;
  for (std::size_t v = 0; v < rows[0].size(); ++v) {
    Variable column;
    column.name = rows[0][v];
    for (std::size_t r = 1; r < rows.size(); ++r)
      column.values.push_back(std::strtod(rows[r][v].c_str(), nullptr));
    f.columns.push_back(column);
  }
  return f;
}

}  // namespace statlibtest
