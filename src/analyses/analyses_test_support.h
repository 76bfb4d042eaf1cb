// analyses_test_support.h: fixture of the item statistics and classical item
// analysis tests: fresh records, a data matrix laid out as the run sequencer
// hands it over, the listing captured, and the stored R reference figures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam::test {

// A data set: rows of item responses, each row followed by its frequency when
// FREQ is set.
struct DataSet {
  std::vector<std::vector<int32_t>> rows;
  std::vector<int32_t> ncat;
  bool freq = false;
};

// Reads a whitespace-separated table from tests/data/analyses/NAME.
inline std::vector<std::vector<int32_t>> read_table(const std::string& name) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/analyses/" + name);
  std::vector<std::vector<int32_t>> t;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::vector<int32_t> r;
    int32_t v = 0;
    while (s >> v) r.push_back(v);
    if (!r.empty()) t.push_back(r);
  }
  return t;
}

inline DataSet graded_set() { return {read_table("graded.dat"), {3, 4, 3, 4}, false}; }
inline DataSet binary_set() { return {read_table("binary.dat"), {2, 2, 2, 2, 2}, true}; }

// The R figures: key "set item figure".
inline std::map<std::string, double> reference(const std::string& file = "classical_ref.txt") {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/analyses/" + file);
  std::map<std::string, double> m;
  std::string set, name;
  int item = 0;
  double v = 0.0;
  while (in >> set >> item >> name >> v) m[set + " " + std::to_string(item) + " " + name] = v;
  return m;
}

class AnalysesTest : public ::testing::Test {
 protected:
  std::vector<int32_t> resp, itemv;
  std::string labels;

  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING, false);
    reset_option_blocks();
    reset_model_records();
  }

  // Lays D out as the run sequencer does: RESP by columns (rows, items
  // [+ frequency]), items numbered 1.., named ITEM<v>, model code TYPE.
  void load(const DataSet& d, int32_t type = 1) {
    const int32_t I = int32_t(d.ncat.size());
    const int32_t rows = int32_t(d.rows.size());
    const int32_t cols = I + (d.freq ? 1 : 0);
    DATDES.IVB = I;
    DATDES.NNN = rows;
    RUNOPT.JFREQ = d.freq ? I + 1 : 0;
    RUNOPT.MAXCAT = 0;
    FACINF.FACTORS = 1;
    for (int32_t j = 0; j < I; ++j) {
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j)] = d.ncat[std::size_t(j)];
      ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j)] = type;
      RUNOPT.MAXCAT = std::max(RUNOPT.MAXCAT, d.ncat[std::size_t(j)]);
    }
    resp.assign(std::size_t(rows * cols), 0);
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t c = 0; c < cols; ++c)
        resp[std::size_t(c * rows + i)] = d.rows[std::size_t(i)][std::size_t(c)];
    itemv.resize(std::size_t(I));
    labels.assign(std::size_t(I + 1) * 32, ' ');
    for (int32_t j = 1; j <= I; ++j) {
      itemv[std::size_t(j - 1)] = j;
      const std::string name = "ITEM" + std::to_string(j);
      labels.replace(std::size_t(j - 1) * 32, name.size(), name);
    }
  }

  static std::string listing() { return rt::contents(UNIT_LISTING); }
  static bool has_line(const std::string& text, const std::string& line) {
    std::istringstream s(text);
    std::string l;
    while (std::getline(s, l))
      if (l == line) return true;
    return false;
  }
  // The line following the first line that begins with HEAD ("" if none).
  static std::string line_after(const std::string& text, const std::string& head, int skip = 1) {
    std::istringstream s(text);
    std::string l;
    while (std::getline(s, l))
      if (l.rfind(head, 0) == 0) {
        for (int k = 0; k < skip; ++k)
          if (!std::getline(s, l)) return "";
        return l;
      }
    return "";
  }
};

}  // namespace pellam::test
