// em_look_test_support.h: a look from other starts that ends EM's cycles at
// their third iteration, for the tests of the EM estimators' hand-over of
// each iteration (ITERATION_VALUES, ITERATION_STOP, lbfgsb.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "estimation/lbfgsb.h"

namespace pellam {

// Keeps -log L (values, through ITERATION_VALUES) and the first N entries
// of the point (points) of each iteration, and ends the cycles at the
// third.
struct ThirdIterationLook {
  explicit ThirdIterationLook(std::size_t n) : N(n) {}
  ThirdIterationLook(const ThirdIterationLook&) = delete;
  ThirdIterationLook& operator=(const ThirdIterationLook&) = delete;

  std::size_t N;
  std::vector<double> values;
  std::vector<std::vector<double>> points;
  const IterationStop stop = [this](std::span<const double> path, std::span<const double> y) {
    points.emplace_back(y.begin(), y.begin() + std::ptrdiff_t(N));
    return path.size() == 3;
  };

  // After the cycles it ended: they ended at the third iteration's point X
  // and value F (the run's FVAL(1)); each iteration's value is that of the
  // run never stopped (WHOLE), and the likelihood VALUE_AT gives at its
  // point (X with the point's entries).
  template <class ValueAt>
  void expect_ended_at_third(const std::vector<double>& whole, const std::vector<double>& X,
                             double F, ValueAt value_at) const {
    ASSERT_EQ(values.size(), 3u);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(F, values.back());
    EXPECT_TRUE(std::equal(points.back().begin(), points.back().end(), X.begin()));
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(values[k], whole[k]) << k;
      std::vector<double> at = X;
      std::copy(points[k].begin(), points[k].end(), at.begin());
      EXPECT_EQ(values[k], value_at(at)) << k;
    }
  }
};

}  // namespace pellam
