// results_page: writes the interactive results page of a fixed 2PL model of
// twelve items over three replications (labels with markup, quotes, a
// backslash and a line break) beside the listing named on the command line,
// for the browser checks of the page.
//   results_page <listing name>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/irthtml.h"
#include "runtime/rt.h"

using namespace pellam;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  reset_option_blocks();
  reset_model_records();
  reset_irthtml_page();
  if (rt::open(UNIT_LISTING, argv[1], rt::Status::Replace) != 0) return 1;

  constexpr int32_t n = 12;
  std::string labels(32 * n, ' ');
  std::vector<int32_t> itemvar;
  for (int32_t j = 1; j <= n; ++j) {
    std::string name = j == 1 ? "</script><b>\"x\\y" : j == 2 ? "a\nb" : "ITEM" + std::to_string(j);
    labels.replace(32 * std::size_t(j - 1), name.size(), name);
    itemvar.push_back(j);
  }
  RUNOPT.MAXCAT = 2;
  RUNOPT.ESTIMATE = 2;
  FACINF.FACTORS = 1;
  DATDES.IVB = n;
  GRPCOM.NGRP = 1;
  TECOPT.ARBADF = 1;
  NTOTAL = 500;
  SIMOPT.SIMPRES = 1;
  SIMOPT.REPLICATION = 3;
  std::vector<double> x;
  for (int32_t j = 1; j <= n; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 12;
    for (int32_t s : {3, 5}) {
      x.push_back(0.0);
      PATTERN_MATRIX.at(j, s) = int32_t(x.size());
    }
  }
  PARVAL.NFRCE = int32_t(x.size());
  const std::vector<double> se(x.size(), 0.05);
  for (int32_t r = 1; r <= 3; ++r) {
    SIMOPT.REPNO = r;
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = i % 2 == 0 ? 0.1 * double(r) - 0.05 * double(i) : 1.0 + 0.1 * double(r);
    IRTHTML(x, 1000.0 + r, se, itemvar, std::span<const char>(labels.data(), labels.size()));
  }
  return rt::close(UNIT_LISTING) ? 0 : 1;
}
