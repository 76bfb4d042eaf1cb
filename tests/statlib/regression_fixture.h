// regression_fixture.h: the regression fixture, read from
// tests/data/statlib/regression.csv (written by tests/gen/statlib_regression.R):
// y x1 x2 x3 x4 dup konst yconst as numbers, x2 with the missing code -9
// (kind 1), then a text column "name".
#pragma once

#include <string>

#include "csv_columns.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile regressionFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/regression.csv");
  DataFile f = csvColumns(rows);
  declareMissingCode(f, "x2", -9);
  f.columns.push_back(caseNameColumn(rows.size() - 1));
  return f;
}

}  // namespace statlibtest
