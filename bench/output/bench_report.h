// bench_report.h: the run the benchmarks of the result files write from:
// the results of a run of 5000 cases as the writers read them, and the
// listing open in a temporary folder of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "runtime/rt.h"

namespace pellam::bench {

// J items of M categories and item type TYPE on one dimension with their
// estimates and standard errors (see reported_items), their item list and
// labels, 5000 cases, and the listing run.out in the fresh temporary folder
// NAME; the listing is closed and the folder removed with the object.
struct ReportedRun {
  std::vector<double> X, SE;
  std::vector<int32_t> indx;
  std::string labels;
  std::filesystem::path dir;

  ReportedRun(const char* NAME, int32_t J, int32_t M, int32_t TYPE)
      : indx(item_list(J)),
        labels(item_labels(J)),
        dir(std::filesystem::temp_directory_path() / NAME) {
    shape(J, M, 1);
    NTOTAL = 5000;
    reported_items(J, M, TYPE, X, SE);
    std::filesystem::create_directories(dir);
    rt::open(UNIT_LISTING, (dir / "run.out").string(), rt::Status::Replace);
  }
  ~ReportedRun() {
    rt::close(UNIT_LISTING);
    std::filesystem::remove_all(dir);
  }
  ReportedRun(const ReportedRun&) = delete;
  ReportedRun& operator=(const ReportedRun&) = delete;
};

}  // namespace pellam::bench
