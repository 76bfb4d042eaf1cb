// planned_outputs.cpp: the output files a run is going to write (see
// planned_outputs.h).
#include "main/planned_outputs.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/zuvfile.h"
#include "diagnostics/pltheta.h"
#include "mcmc/mirtmain.h"
#include "output/irthtml.h"
#include "output/irthtmlreport.h"
#include "output/pcurve.h"
#include "output/wrplot.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// What the writers write first, by which a file that an earlier run wrote
// is recognised.
constexpr std::string_view kPlotScript = "###This R scrip is created by KOVIRT";
constexpr std::string_view kScript = "#set your working folder";
constexpr std::string_view kCurveText = "X_AXIS\tY_AXIS\tX_NORM\tY_NORM";
constexpr std::string_view kPageType =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">";
constexpr std::string_view kPageRoot = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";

// The number of FIELDS from AT on that read WORD FROM, WORD FROM+1, ...
// in turn; AT is moved past them.
int32_t numbered_fields(const std::vector<std::string_view>& fields, std::size_t& at,
                        std::string_view word, int32_t from) {
  int32_t n = 0;
  while (at < fields.size() && fields[at] == std::string(word) + std::to_string(from + n)) {
    ++n;
    ++at;
  }
  return n;
}

std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t k = line.find(sep); k != std::string_view::npos; k = line.find(sep, start)) {
    out.push_back(line.substr(start, k - start));
    start = k + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

// The plot file's text copy: "ALPHA1,...,ALPHAd,BETA1,...,BETAk", then
// GUESSING, LOCATION and CSLOPE1,... where the model has them; or, as
// earlier runs wrote it, "ALPHA1,...,BETAk," padded with blanks to 256
// characters.
bool plot_text(std::string_view head) {
  const std::string_view line = first_line(head);
  const std::string_view heading = trim_right(line);
  if (heading.empty()) return false;
  std::size_t at = 0;
  if (heading.back() == ',') {
    if (line.size() != std::max<std::size_t>(256, heading.size())) return false;
    std::vector<std::string_view> fields = split(heading.substr(0, heading.size() - 1), ',');
    const int32_t slopes = numbered_fields(fields, at, "ALPHA", 1);
    const int32_t values = numbered_fields(fields, at, "BETA", 1);
    return slopes >= 1 && values >= 1 && at == fields.size();
  }
  if (line.size() != heading.size()) return false;
  std::vector<std::string_view> fields = split(heading, ',');
  const int32_t slopes = numbered_fields(fields, at, "ALPHA", 1);
  const int32_t values = numbered_fields(fields, at, "BETA", 1);
  if (at < fields.size() && fields[at] == "GUESSING") ++at;
  if (at < fields.size() && fields[at] == "LOCATION") ++at;
  numbered_fields(fields, at, "CSLOPE", 1);
  return slopes >= 1 && values >= 1 && at == fields.size();
}

bool plot_script(std::string_view head) { return first_line(head) == kPlotScript; }
bool score_table(std::string_view head) { return is_score_table_heading(first_line(head)); }
bool r_script(std::string_view head) { return first_line(head) == kScript; }
bool curve_text(std::string_view head) { return first_line(head) == kCurveText; }
bool zuv_file(std::string_view head) {
  return head.size() >= ZUV_FORMAT_TAG_OFFSET + ZUV_FORMAT_TAG.size() &&
         head.substr(ZUV_FORMAT_TAG_OFFSET, ZUV_FORMAT_TAG.size()) == ZUV_FORMAT_TAG;
}

// An XHTML page of the program: its document type and root lines, then
// among the head's first lines the generator line of GENERATOR or, in a
// page of an earlier version, the title TITLE.
bool program_page(std::string_view head, std::string_view generator, std::string_view title) {
  std::vector<std::string_view> lines = split(head, '\n');
  if (lines.size() < 3 || lines[0] != kPageType || lines[1] != kPageRoot) return false;
  const std::string old = "<title>" + std::string(title) + "</title>";
  const std::string mark = "<meta name=\"generator\" content=\"" + std::string(generator) + "\" />";
  for (std::size_t k = 2; k < std::min<std::size_t>(lines.size(), 8); ++k) {
    std::string_view l = lines[k];
    l.remove_prefix(std::min(l.size(), l.find_first_not_of(' ')));
    if (l == old || l == mark) return true;
  }
  return false;
}
bool outcome_report(std::string_view head) {
  return program_page(head, REPORT_GENERATOR, "KOVIRT Outcome Report");
}
bool results_page(std::string_view head) {
  return program_page(head, RESULTS_GENERATOR, "ORVEX Result Report");
}

// The MCMC sample file: a heading of Gamma, Beta and Alpha columns with
// their item numbers, each followed by a TAB, starting with item 1's.
bool sample_file(std::string_view head) {
  const std::string_view line = first_line(head);
  if (!(line.starts_with("Beta1\t") || line.starts_with("Gamma1\t"))) return false;
  // A heading longer than the bytes read is judged on its columns read
  // whole; a whole heading ends with its last column's TAB.
  const bool whole = line.size() < head.size();
  if (whole && line.back() != '\t') return false;
  for (std::string_view f : split(line.substr(0, line.rfind('\t')), '\t')) {
    std::size_t k = 0;
    for (std::string_view word : {"Gamma", "Beta", "Alpha"})
      if (f.starts_with(word)) k = word.size();
    if (k == 0 || k == f.size()) return false;
    for (; k < f.size(); ++k)
      if (!std::isdigit(static_cast<unsigned char>(f[k]))) return false;
  }
  return true;
}

// A file of any kind that a run of this program writes under a name it
// makes. Names are shared between kinds (the listing's stem with ".html" is
// the outcome report of an MML run and the results page of an MCEM run of
// the same model file; the score plot's and the curve file's R scripts
// begin alike), so whatever kind of the program's files stands under the
// name, a run wrote it and a run replaces it; any other file stays.
bool any_run_file(std::string_view head) {
  return plot_text(head) || plot_script(head) || score_table(head) || r_script(head) ||
         curve_text(head) || zuv_file(head) || outcome_report(head) || results_page(head) ||
         sample_file(head);
}

}  // namespace

std::vector<PlannedOutput> planned_outputs() {
  std::vector<PlannedOutput> out;
  const auto given = [&](std::string name, std::string_view role) {
    out.push_back({std::move(name), role, nullptr});
  };
  // A name the run makes: it replaces a file of any kind the program
  // writes (any_run_file), not only one of this output's kind.
  const auto made = [&](std::string name, std::string_view role) {
    out.push_back({std::move(name), role, any_run_file});
  };
  const int32_t E = RUNOPT.ESTIMATE;
  const bool mml = E == 1 || (E == 5 && RUNOPT.LCTOGROUPS == 1);
  const bool estimates = mml || E == 2 || E == 3;
  const std::string listing(trim_right(rt::name_of(UNIT_LISTING)));

  if (!listing.empty()) given(listing, "THE LISTING");
  if (estimates && (SAVOPT.CONTENT == 2 || SAVOPT.CONTENT == 3) && !SAVEFN[0].is_empty())
    given(std::string(SAVEFN[0].trimmed()), "THE ITEM PARAMETER FILE");
  if (estimates && RUNOPT.PLOTREQ > 0 && !PLTNAM.is_empty()) {
    const std::string name(PLTNAM.trimmed());
    given(name, "THE PLOT FILE");
    const std::string base = plot_base(name);
    made(base + "dat", "THE PLOT FILE'S TEXT COPY");
    if (FACINF.FACTORS == 1) made(base + "r", "THE PLOT FILE'S R SCRIPT");
  }
  if (mml && RUNOPT.LTRAIT >= 1 && RUNOPT.LTRAIT <= 3) {
    if (RUNOPT.ATTACH == 1) given(listing_output_name("SCORE2KDF.TMP"), "THE PERSON SCORE FILE");
    const std::string stem = derived_stem(MODELFN.view());
    made(stem + "_theta.dat", "THE SCORE PLOT TABLE");
    made(stem + "_theta.r", "THE SCORE PLOT SCRIPT");
  }
  if (estimates && MLRCOM.BSP >= 1) {
    const std::string stem = curve_file_stem();
    made(stem + ".ZUV", "THE CURVE FILE");
    made(stem + ".DAT", "THE CURVE FILE'S TEXT COPY");
    made(stem + ".R", "THE CURVE FILE'S R SCRIPT");
  }
  if (!listing.empty()) {
    if (mml) made(derived_stem(listing) + ".html", "THE OUTCOME REPORT");
    if (E == 2) made(derived_stem(listing) + ".html", "THE RESULTS PAGE");
    if (E == 3) made(mcmc_sample_name(listing), "THE MCMC SAMPLE FILE");
  }
  if (E == 5 && RUNOPT.ATTACH == 1)
    given(listing_output_name("LCCLASS2KDF.TMP"), "THE LATENT CLASS FILE");
  if (SIMOPT.SIMPRES == 1 && SIMOPT.SAVEDATA == 1 && SIMOPT.JKFLAG != 1) {
    if (SIMOPT.SIMTYPE == 1)
      given(SIMDATFN.trimmed().empty() ? listing_output_name("SIMKOV.DAT")
                                       : model_output_name(SIMDATFN.trimmed()),
            "THE GENERATED DATA FILE");
    if (SIMOPT.SIMTYPE >= 1 && SIMOPT.SIMTYPE <= 3)
      given(listing_output_name("SUMMARY.DAT"), "THE REPLICATION SUMMARY");
  }
  return out;
}

}  // namespace pellam
