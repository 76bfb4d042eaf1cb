// report_page: writes the outcome report of a small fixed 2PL model (two
// groups, a subject covariate, standard errors, item and covariate labels
// with markup, a model file whose
// comment holds markup, EAP scores of four patterns) beside the listing named
// on the command line, for the browser checks of the page.
//   report_page <listing name>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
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
  GRPTITLE[0] = " A run <b>title</b> & more";
  if (rt::open(UNIT_LISTING, argv[1], rt::Status::Replace) != 0) return 1;

  // Variable 4 is the subject covariate, its label with markup too.
  const std::vector<std::string> names = {"<i>x</i> & \"q\"", "ITEM2", "ITEM3", "<b>w</b> & c"};
  std::string labels(32 * names.size(), ' ');
  std::vector<int32_t> itemvar;
  for (std::size_t j = 0; j < names.size(); ++j) {
    labels.replace(32 * j, names[j].size(), names[j]);
    if (j < 3) itemvar.push_back(int32_t(j + 1));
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
  // The subject covariate's effect, shared by the groups.
  COVCOM.NSCOVT = 1;
  COVCOM.JCOVT[0] = 4;
  x.push_back(0.125);
  COVCOM.SCCODE[0] = int32_t(x.size());
  PARVAL.NFRCE = int32_t(x.size());
  const std::vector<double> se(x.size(), 0.05);

  // The model file echoed by the IRT Model tab.
  {
    std::ofstream model("report.txt");
    model << "/TITLE\nReport page\n! a<b & \"c\"\n/END\n";
  }
  MODELFN = "report.txt";
  RUNOPT.NQUAD = 5;
  for (std::size_t i = 0; i < 5; ++i) {
    QUADGR.QNODE[i] = -2.0 + double(i);
    QUADGR.QWGT[i] = 0.2;
  }
  // EAP scores of two patterns per group, read back from the pattern file.
  RUNOPT.LTRAIT = 2;
  DATDES.NNN = 4;
  GRPCOM.NPATG[0] = GRPCOM.NPATG[1] = 2;
  rt::open_memory(UNIT_PATTERN);
  for (const std::vector<int32_t>& r : std::vector<std::vector<int32_t>>{
           {2, 2, 2}, {0, 0, 1, 120}, {1, 1, 1, 130}, {0, 1, 0, 110}, {1, 0, 1, 140}}) {
    std::vector<std::byte> b(r.size() * 4);
    std::memcpy(b.data(), r.data(), b.size());
    rt::write_record(UNIT_PATTERN, b);
  }
  const std::vector<double> theta = {-0.75, 1.1, -0.25, 0.5, 0.24, 0.26, 0.22, 0.28, 0, 0, 0, 0};
  const std::vector<double> thse = {0.61, 0.72, 0.58, 0.66, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<double> fit(6, 2.5);
  IRTHTMLREPORT(x, 1234.5, se, itemvar, std::span<const char>(labels.data(), labels.size()), theta,
                thse, fit, fit, fit, fit, fit);
  return rt::close(UNIT_LISTING) ? 0 : 1;
}
