// planned_outputs.cpp: the output files a run is going to write (see
// planned_outputs.h).
#include "main/planned_outputs.h"

#include <string>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/zuvfile.h"
#include "mcmc/mirtmain.h"
#include "output/pcurve.h"
#include "output/wrplot.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// What the writers write first, by which a file that an earlier run wrote
// is recognised.
constexpr std::string_view kPlotText = "ALPHA1,";
constexpr std::string_view kPlotScript = "###This R scrip is created by KOVIRT\n";
constexpr std::string_view kScoreTable = "R_SCORES\tE_SCORES\tTHETA\tSTDERR";
constexpr std::string_view kScript = "#set your working folder\n";
constexpr std::string_view kCurveText = "X_AXIS\tY_AXIS\tX_NORM\tY_NORM\n";
constexpr std::string_view kReport = "<title>KOVIRT Outcome Report</title>";
constexpr std::string_view kResultsPage = "<title>ORVEX Result Report</title>";
constexpr std::string_view kDraws = "Beta1\t";
constexpr std::size_t kAnywhere = std::string::npos;

}  // namespace

std::vector<PlannedOutput> planned_outputs() {
  std::vector<PlannedOutput> out;
  const auto given = [&](std::string name) { out.push_back({std::move(name), true, {}, 0}); };
  const auto made = [&](std::string name, std::string_view mark, std::size_t at) {
    out.push_back({std::move(name), false, mark, at});
  };
  const int32_t E = RUNOPT.ESTIMATE;
  const bool mml = E == 1 || (E == 5 && RUNOPT.LCTOGROUPS == 1);
  const bool estimates = mml || E == 2 || E == 3;
  const std::string listing(trim_right(rt::name_of(UNIT_LISTING)));

  if (estimates && (SAVOPT.CONTENT == 2 || SAVOPT.CONTENT == 3) && !SAVEFN[0].is_empty())
    given(std::string(SAVEFN[0].trimmed()));
  if (estimates && RUNOPT.PLOTREQ > 0 && !PLTNAM.is_empty()) {
    const std::string name(PLTNAM.trimmed());
    given(name);
    const std::string base = plot_base(name);
    made(base + "dat", kPlotText, 0);
    if (FACINF.FACTORS == 1) made(base + "r", kPlotScript, 0);
  }
  if (mml && RUNOPT.LTRAIT >= 1 && RUNOPT.LTRAIT <= 3) {
    if (RUNOPT.ATTACH == 1) given(listing_output_name("SCORE2KDF.TMP"));
    const std::string stem = derived_stem(MODELFN.view());
    made(stem + "_theta.dat", kScoreTable, 0);
    made(stem + "_theta.r", kScript, 0);
  }
  if (estimates && MLRCOM.BSP >= 1) {
    const std::string stem = curve_file_stem();
    made(stem + ".ZUV", ZUV_FORMAT_TAG, ZUV_FORMAT_TAG_OFFSET);
    made(stem + ".DAT", kCurveText, 0);
    made(stem + ".R", kScript, 0);
  }
  if (!listing.empty()) {
    if (mml) made(derived_stem(listing) + ".html", kReport, kAnywhere);
    if (E == 2) made(derived_stem(listing) + ".html", kResultsPage, kAnywhere);
    if (E == 3) made(mcmc_sample_name(listing), kDraws, kAnywhere);
  }
  if (E == 5 && RUNOPT.ATTACH == 1) given(listing_output_name("LCCLASS2KDF.TMP"));
  return out;
}

}  // namespace pellam
