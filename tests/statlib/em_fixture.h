// em_fixture.h: the EM fixture, read from tests/data/statlib/em.csv
// (written by tests/gen/statlib_missing_em.R): a b c e with missing cells
// as the marker 1e35, case 40 missing everywhere; then a text column
// "name". With `code` the missing cells of e hold that value instead, under
// the missing-code kind and codes given.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "survey_fixture.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile emFixture(const std::string& folder) {
  const auto rows = readCsv(folder + "/em.csv");
  DataFile f;
  for (std::size_t v = 0; v < rows[0].size(); ++v) {
    Variable column;
    column.name = rows[0][v];
    for (std::size_t r = 1; r < rows.size(); ++r)
      column.values.push_back(std::strtod(rows[r][v].c_str(), nullptr));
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
