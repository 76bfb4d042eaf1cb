// frequency_fixture.h: the small file of the hand-written frequency listing
// (tests/data/statlib/hand_frequency.out): a labelled variable with a value
// below its lowest and one above its highest code, its first missing code and
// the marker; an unlabelled variable with the marker; a constant variable.
#pragma once

#include "zuv_builder.h"

namespace statlibtest {

inline DataFile frequencyHandFixture() {
  DataFile f;
  Variable grade{"grade", {2, 1, 9, 1e35, 0, 7, 2, 2}};
  grade.kind = 1;
  grade.code1 = 9;
  grade.code2 = 5;
  grade.code3 = 1;
  f.columns.push_back(grade);
  Variable score{"score", {3.5, 3.5, 1e35, -2, 10, 3.5, 4, 4}};
  score.code1 = -1;
  score.code2 = 100;
  score.code3 = -100;
  f.columns.push_back(score);
  Variable level{"level", {6, 6, 6, 6, 6, 6, 6, 6}};
  level.code2 = 10;
  f.columns.push_back(level);
  Label labels;
  labels.variable = "grade";
  labels.pairs = {{"low", "1"}, {"high", "2"}};
  f.labels.push_back(labels);
  return f;
}

}  // namespace statlibtest
