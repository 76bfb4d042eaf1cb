// pattern_test_support.h: test-only set-up of the pattern builders: fresh
// records, the listing in memory, and small data matrices built from rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/getptn.h"
#include "data/mldata.h"
#include "data/ncaseg.h"
#include "runtime/rt.h"

namespace pellam::patterntest {

// A data matrix of NNN cases on IVB items, column by column: columns 1..IVB
// the responses, IVB+1 the frequency (1), IVB+2 the group code (0).
struct Cases {
  Cases(const std::vector<std::vector<int32_t>>& rows, const std::vector<int32_t>& jitemc)
      : NNN(int32_t(rows.size())), IVB(int32_t(jitemc.size())) {
    data.assign(this->rows() * std::size_t(IVB + 2), 0);
    for (int32_t i = 1; i <= NNN; ++i) {
      for (int32_t k = 1; k <= IVB; ++k) at(i, k) = rows[std::size_t(i - 1)][std::size_t(k - 1)];
      at(i, IVB + 1) = 1;
    }
    for (int32_t k = 1; k <= IVB; ++k) {
      INDX.push_back(k);
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(k - 1)] = jitemc[std::size_t(k - 1)];
    }
  }
  std::size_t rows() const { return std::size_t(NNN); }
  int32_t& at(int32_t i, int32_t k) { return data[std::size_t(k - 1) * rows() + std::size_t(i - 1)]; }
  std::vector<int32_t> column(int32_t k) {
    std::vector<int32_t> c;
    for (int32_t i = 1; i <= NNN; ++i) c.push_back(at(i, k));
    return c;
  }
  void set_column(int32_t k, const std::vector<int32_t>& v) {
    for (int32_t i = 1; i <= NNN; ++i) at(i, k) = v[std::size_t(i - 1)];
  }
  // Row i of the continuous-value matrix is VALUES[i-1].
  void set_cont(const std::vector<std::vector<double>>& values) {
    const std::size_t w = values.empty() ? 0 : values[0].size();
    cont.assign(rows() * w, 0.0);
    for (std::size_t i = 0; i < rows(); ++i)
      for (std::size_t m = 0; m < w; ++m) cont[m * rows() + i] = values[i][m];
  }
  int32_t NNN, IVB;
  std::vector<int32_t> data, INDX, JNDX;
  std::vector<double> cont;
};

class PatternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::close_all();
    reset_option_blocks();
    reset_model_records();
    reset_case_words();
    reset_getptn_saved();
    reset_group_words();
    reset_mldata_words();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override { rt::close_all(); }
  std::string listing() { return rt::contents(UNIT_LISTING); }
  bool listed(const std::string& s) { return listing().find(s) != std::string::npos; }
};

// The records of unit 15 from its start.
inline std::vector<std::vector<std::byte>> records() {
  std::vector<std::vector<std::byte>> out;
  std::vector<std::byte> rec;
  rt::rewind(UNIT_PATTERN);
  while (rt::read_record(UNIT_PATTERN, rec) == 0) out.push_back(rec);
  return out;
}
inline int32_t record_count() { return int32_t(records().size()); }
inline std::vector<int32_t> ints(const std::vector<std::byte>& rec) {
  std::vector<int32_t> v(rec.size() / 4);
  std::memcpy(v.data(), rec.data(), v.size() * 4);
  return v;
}
inline std::vector<double> reals(const std::vector<std::byte>& rec) {
  std::vector<double> v(rec.size() / 8);
  std::memcpy(v.data(), rec.data(), v.size() * 8);
  return v;
}

}  // namespace pellam::patterntest
