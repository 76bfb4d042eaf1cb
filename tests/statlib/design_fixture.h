// design_fixture.h: the balanced design file of the grouped t-tests and the
// analyses of variance, read from tests/data/statlib/design.csv (written by
// tests/gen/statlib_grouped_ref.R): y, g (three groups of ten, labelled), a
// and b (2 x 3 cells of five), t (groups 3 and 7) and m (groups 1 and 2 of
// fifteen); and the small files of the hand-written analysis-of-variance
// listings.
#pragma once

#include <string>

#include "csv_columns.h"
#include "zuv_builder.h"

namespace statlibtest {

inline DataFile designFixture(const std::string& folder) {
  DataFile f = csvColumns(folder + "/design.csv");
  Label g;
  g.variable = "g";
  g.pairs = {{"low", "1"}, {"mid", "2"}, {"high", "3"}};
  f.labels.push_back(g);
  return f;
}

// Four cases: y by f (two groups of two, f labelled for its first value only),
// and by a and b (one case per cell); a fifth case missing in y.
inline DataFile anovaHandFixture() {
  DataFile f;
  Variable y{"y", {1, 2, 4, 7, 1e35}};
  f.columns.push_back(y);
  f.columns.push_back(Variable{"f", {1, 2, 1, 2, 1}});
  f.columns.push_back(Variable{"a", {1, 2, 1, 2, 2}});
  f.columns.push_back(Variable{"b", {1, 1, 2, 2, 2}});
  Label labels;
  labels.variable = "f";
  labels.pairs = {{"one", "1"}};
  f.labels.push_back(labels);
  return f;
}

}  // namespace statlibtest
