// report_test_support.h: what the estimate report left on the listing (an
// in-memory unit in the tests), for tests of the estimation drivers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

// The lines of TEXT, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The number of estimate tables written (one heading per group and call).
inline int estimate_reports() {
  const std::string text = rt::contents(UNIT_LISTING);
  const std::string what = "PARAMETER ESTIMATES --";
  int n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The iteration count of the report's convergence line, converged or not;
// -1 without one.
inline int reported_niter() {
  const std::string text = rt::contents(UNIT_LISTING);
  for (const std::string line : {"  ESTIMATION CONVERGED AT", "  ESTIMATION MAY NOT CONVERG AT"}) {
    const std::size_t at = text.find(line);
    if (at != std::string::npos) return std::stoi(text.substr(at + line.size(), 5));
  }
  return -1;
}

}  // namespace pellam
