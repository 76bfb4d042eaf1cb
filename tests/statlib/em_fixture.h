// em_fixture.h: the EM fixture, read from tests/data/statlib/em.csv
// (written by tests/gen/statlib_missing_em.R): a b c e with missing cells
// as the marker 1e35, case 40 missing everywhere; then a text column
// "name". With `code` the missing cells of e hold that value instead, under
// the missing-code kind and codes given.
#pragma once

#include <string>

#include "csv_columns.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile emFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/em.csv");
  DataFile f = csvColumns(rows);
  f.columns.push_back(caseNameColumn(rows.size() - 1));
  return f;
}

}  // namespace statlibtest
