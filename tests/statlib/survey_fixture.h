// survey_fixture.h: the library's reference fixture, read from
// tests/data/statlib/survey.csv (a header row of names, then one row per case;
// "1e35" is the missing-value marker, text columns hold words) and its
// declaration file survey_declaration.csv (per variable: name, missing-code
// kind, the three codes, the alphanumeric flag and value labels "1=male;2=
// female"), turned into a DataFile of the ZUV builder in either layout. A text
// value is stored as its first eight bytes in the value's place.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "csv_columns.h"
#include "zuv_builder.h"

namespace statlibtest {

// The survey fixture from the folder of the two files; versionSix selects
// the layout with 9-byte names (longer names are cut to eight characters).
inline DataFile surveyFixture(const std::string& folder, bool versionSix) {
  const auto data = readCsv(folder + "/survey.csv");
  const auto declaration = readCsv(folder + "/survey_declaration.csv");
  DataFile f;
  if (versionSix) f.layoutTag = "KOVW601";
  const std::size_t width = versionSix ? 8 : 32;
  for (std::size_t v = 1; v < declaration.size(); ++v) {
    const auto& d = declaration[v];
    Variable column;
    column.name = d[0].substr(0, width);
    column.kind = std::strtod(d[1].c_str(), nullptr);
    column.code1 = std::strtod(d[2].c_str(), nullptr);
    column.code2 = std::strtod(d[3].c_str(), nullptr);
    column.code3 = std::strtod(d[4].c_str(), nullptr);
    column.alphanumeric = int16_t(std::atoi(d[5].c_str()));
    for (std::size_t row = 1; row < data.size(); ++row) {
      const std::string& text = data[row][v - 1];
      if (column.alphanumeric) {
        char bytes[8] = {};
        std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 8));
        double value;
        std::memcpy(&value, bytes, 8);
        column.values.push_back(value);
      } else {
        column.values.push_back(std::strtod(text.c_str(), nullptr));
      }
    }
    if (d.size() > 6 && !d[6].empty()) {
      Label label;
      label.variable = column.name;
      for (const std::string& pair : splitCsv(d[6], ';')) {
        const std::size_t eq = pair.find('=');
        label.pairs.push_back({pair.substr(eq + 1), pair.substr(0, eq)});
      }
      f.labels.push_back(label);
    }
    f.columns.push_back(column);
  }
  return f;
}

// Three variables of six cases for the hand-written descriptive listing
// (tests/data/statlib/hand_descriptive.out): one complete, one with the marker
// and a code missing, one missing everywhere (the marker and a range of codes;
// its name is over ten characters).
inline DataFile handFixture() {
  DataFile f;
  f.columns.push_back(Variable{"alpha", {1, 2, 3, 4, 5, 6}});
  Variable b{"b", {2, 1e35, 4, 99, 6, 8}};
  b.code1 = 99;
  b.kind = 1;
  f.columns.push_back(b);
  Variable c{"a_long_name_x", {1e35, 1, 2, 3, 1e35, 1e35}};
  c.code2 = 3;
  c.code3 = 1;
  c.kind = 4;
  f.columns.push_back(c);
  return f;
}

}  // namespace statlibtest
