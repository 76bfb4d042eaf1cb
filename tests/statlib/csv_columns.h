// csv_columns.h: the test fixtures' CSV files (a header row of names, then
// one row per case; "1e35" is the missing-value marker) read as rows of
// fields, or as a DataFile of the ZUV builder with one numeric column per
// CSV column; and the text column "name" some fixtures append, whose value
// in case r is the eight bytes "case" and the letter 'a' + r % 26.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zuv_builder.h"

namespace statlibtest {

inline std::vector<std::string> splitCsv(const std::string& line, char separator = ',') {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

inline std::vector<std::vector<std::string>> readCsv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rows.push_back(splitCsv(line));
  }
  return rows;
}

// Every column of the rows (the first row naming them) as numbers.
inline DataFile csvColumns(const std::vector<std::vector<std::string>>& rows) {
  DataFile f;
  for (std::size_t v = 0; v < rows[0].size(); ++v) {
    Variable column{rows[0][v], {}};
    for (std::size_t r = 1; r < rows.size(); ++r)
      column.values.push_back(std::strtod(rows[r][v].c_str(), nullptr));
    f.columns.push_back(column);
  }
  return f;
}

inline DataFile csvColumns(const std::string& path) { return csvColumns(readCsv(path)); }

// Declares the code missing (kind 1) in the column of the given name.
inline void declareMissingCode(DataFile& f, const std::string& name, double code) {
  for (Variable& column : f.columns)
    if (column.name == name) {
      column.kind = 1;
      column.code1 = code;
    }
}

// The text column "name" of the given number of cases.
inline Variable caseNameColumn(std::size_t cases) {
  Variable text;
  text.name = "name";
  text.alphanumeric = 1;
  for (std::size_t r = 1; r <= cases; ++r) {
    char bytes[8] = {'c', 'a', 's', 'e', char('a' + r % 26)};
    double value;
    std::memcpy(&value, bytes, 8);
    text.values.push_back(value);
  }
  return text;
}

}  // namespace statlibtest
