// glm_fixture.h: the general linear model fixtures of the Java host test,
// read from tests/data/statlib/glm_java.csv (written by
// tests/gen/statlib_glm_java.R): y, A, B, x, the missing x as 1e35; and
// from glm_aliased.csv (tests/gen/statlib_glm_aliased.R): y, A, B (a cell
// of A and B empty), x and the constant c.
#pragma once

#include <string>

#include "csv_columns.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile glmFixture(const std::string& folder) {
  return csvColumns(folder + "/glm_java.csv");
}

inline DataFile glmAliasedFixture(const std::string& folder) {
  return csvColumns(folder + "/glm_aliased.csv");
}

}  // namespace statlibtest
