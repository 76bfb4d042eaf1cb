// report_page: writes the outcome report of a small fixed 2PL model (two
// groups, standard errors, item labels with markup) beside the listing named
// on the command line, for the browser checks of the page.
//   report_page <listing name>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/irthtmlreport.h"
#include "runtime/rt.h"

using namespace pellam;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  reset_option_blocks();
  reset_model_records();
  if (rt::open(UNIT_LISTING, argv[1], rt::Status::Replace) != 0) return 1;

  const std::vector<std::string> names = {"<i>x</i> & \"q\"", "ITEM2", "ITEM3"};
  std::string labels(32 * names.size(), ' ');
  std::vector<int32_t> itemvar;
  for (std::size_t j = 0; j < names.size(); ++j) {
    labels.replace(32 * j, names[j].size(), names[j]);
    itemvar.push_back(int32_t(j + 1));
  }
  RUNOPT.MAXCAT = 2;
  FACINF.FACTORS = 1;
  DATDES.IVB = 3;
  GRPCOM.NGRP = 2;
  TECOPT.ARBADF = 1;
  NTOTAL = 500;
  std::vector<double> x;
  const auto put = [&](int32_t r, int32_t s, double v) {
    x.push_back(v);
    PATTERN_MATRIX.at(r, s) = int32_t(x.size());
    return int32_t(x.size());
  };
  for (int32_t g = 1; g <= 2; ++g)
    for (int32_t j = 1; j <= 3; ++j) {
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
      ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 12;
      put((g - 1) * 3 + j, 3, 0.3 * j - 0.5);
      put((g - 1) * 3 + j, 5, 1.0 + 0.2 * j);
    }
  GRPCOM.SDCD[0] = GRPCOM.SDCD[1] = -1;
  GRPCOM.MEANCD[1] = put(600, 1, 0.4);
  PARVAL.NFRCE = int32_t(x.size());
  const std::vector<double> se(x.size(), 0.05), none;
  IRTHTMLREPORT(x, 1234.5, se, itemvar, std::span<const char>(labels.data(), labels.size()), none,
                none, none, none, none, none, none);
  return rt::close(UNIT_LISTING) ? 0 : 1;
}
