// distributions_ref_test.h: reads the reference figures that
// tests/gen/distributions_ref.R computed with R into a table for the tests
// of the normal, gamma and chi-square routines.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellam::testref {

struct Row {
  std::string kind;
  std::vector<double> args;
  double value;
};

// The rows of one kind ("pnorm_upper", "qnorm", "pchisq_upper", "pgamma",
// "qgamma", "lgamma"); empty when the file is missing.
inline std::vector<Row> distribution_rows(const std::string& kind) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/numerics/distributions_ref.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    Row r;
    ls >> r.kind;
    if (r.kind != kind) continue;
    std::vector<double> v;
    std::string tok;
    while (ls >> tok) v.push_back(std::stod(tok));
    if (v.empty()) continue;
    r.value = v.back();
    v.pop_back();
    r.args = v;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace pellam::testref
