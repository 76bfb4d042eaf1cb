// rotation_test_support.h: the arrays of one call of the rotation
// dispatcher, sized as the factor-analysis entry lays them out, and the
// reordering and reflection of a reference solution as the rotated listing
// does it.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "factor/facrot.h"
#include "factor/factor_fixture_test.h"

namespace pellam::testref {

struct RotationCall {
  int n, f;
  std::vector<double> RS, CS, LOAD, A4, A5, VP, WV;
  std::vector<std::vector<double>> Q;  // Q[8] .. Q[20]; lower entries unused
  Labels labels;
  RotationCall(const std::vector<double>& A, int n_, int f_)
      : n(n_),
        f(f_),
        RS(n),
        CS(n),
        LOAD(A),
        A4(n * f),
        A5(n * f),
        VP(n),
        WV(std::max(n, f * (f + 1) / 2)),
        Q(21),
        labels(n) {
    for (int k = 8; k <= 16; ++k) Q[k].assign(f * f, 0.0);
    for (int k = 17; k <= 20; ++k) Q[k].assign(n * f, 0.0);
  }
  // Runs FACROT with the records as set (IVB and FACTORS set here);
  // returns its result.
  int64_t run(bool print = true, bool rotonly = false) {
    DATDES.IVB = n;
    FACINF.FACTORS = f;
    return FACROT(RS, CS, LOAD, A4, A5, VP, WV, Q[8], Q[9], Q[10], Q[11], Q[12], Q[13], Q[14],
                  Q[15], Q[16], Q[17], Q[18], Q[19], Q[20], labels.text, false, print, rotonly,
                  labels.itemno);
  }
};

// Columns of L (n x f) by decreasing sum of squares, each reflected to a
// positive largest loading.
inline std::vector<double> order_reflect(std::vector<double> L, int n, int f) {
  std::vector<std::pair<double, int>> key;
  for (int k = 0; k < f; ++k) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += L[k * n + i] * L[k * n + i];
    key.push_back({-s, k});
  }
  // Insertion sort: stable, and without a temporary buffer.
  for (std::size_t a = 1; a < key.size(); ++a)
    for (std::size_t b = a; b > 0 && key[b].first < key[b - 1].first; --b)
      std::swap(key[b], key[b - 1]);
  std::vector<double> out(L.size());
  for (int k = 0; k < f; ++k) {
    const int src = key[k].second;
    int big = 0;
    for (int i = 0; i < n; ++i)
      if (std::fabs(L[src * n + i]) > std::fabs(L[src * n + big])) big = i;
    const double sign = L[src * n + big] < 0 ? -1.0 : 1.0;
    for (int i = 0; i < n; ++i) out[k * n + i] = sign * L[src * n + i];
  }
  return out;
}

}  // namespace pellam::testref
