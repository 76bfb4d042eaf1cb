// missing_fixture.h: the missing-data fixture, read from
// tests/data/statlib/missing.csv (written by tests/gen/statlib_missing.R):
// y (marker 1e35 where missing), x1 (missing code -99, kind 1), x2, g (group
// codes 1..3), z (missing in every case of group 3), then a text column
// "name".
#pragma once

#include <string>

#include "csv_columns.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile missingFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/missing.csv");
  DataFile f = csvColumns(rows);
  declareMissingCode(f, "x1", -99);
  f.columns.push_back(caseNameColumn(rows.size() - 1));
  return f;
}

}  // namespace statlibtest
