// reftable_test.h: reads the reference tables of tests/data/factor, one
// record per line, "<case>.<item> <nrow> <ncol> <values by columns>", into
// a map from "<case>.<item>" to the matrix.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pellam::testref {

struct Mat {
  int rows = 0, cols = 0;
  std::vector<double> v;  // by columns
  double operator()(int i, int j) const { return v[(j - 1) * rows + i - 1]; }
};

inline std::map<std::string, Mat> load_table(const std::string& file) {
  std::map<std::string, Mat> out;
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/factor/" + file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    Mat m;
    if (!(s >> key >> m.rows >> m.cols)) continue;
    m.v.resize(static_cast<size_t>(m.rows) * m.cols);
    for (double& x : m.v) s >> x;
    out[key] = m;
  }
  return out;
}

// The case names of a table (the part of each key before its last dot).
inline std::vector<std::string> case_names(const std::map<std::string, Mat>& t) {
  std::vector<std::string> names;
  for (const auto& [key, m] : t) {
    const std::string c = key.substr(0, key.rfind('.'));
    if (names.empty() || names.back() != c) names.push_back(c);
  }
  return names;
}

// The numbers of a blank-separated text.
inline std::vector<double> nums(const std::string& s) {
  std::istringstream in(s);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

// The fields of a line separated by '|' (an empty line is one empty field).
inline std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (char ch : line) {
    if (ch == '|')
      f.emplace_back();
    else
      f.back() += ch;
  }
  return f;
}

}  // namespace pellam::testref
