// pltheta.cpp: the score plot files (see pltheta.h).
#include "diagnostics/pltheta.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/pscore_output.h"
#include "output/rscript.h"
#include "runtime/rt.h"

namespace pellam {

// The first trait's columns carry no number, so D = 2 gives R_SCORES, E_SCORES, THETA, STDERR,
// THETA2, STDERR2, and any D below 2 gives the first four. is_score_table_heading compares against
// this text, so a change here also changes which earlier tables are recognised.
std::string score_table_heading(int32_t D) {
  std::string line = "R_SCORES\tE_SCORES\tTHETA\tSTDERR";
  for (int32_t k = 2; k <= D; ++k)
    line += "\tTHETA" + std::to_string(k) + "\tSTDERR" + std::to_string(k);
  return line;
}

bool is_score_table_heading(std::string_view LINE) {
  // The traits' count from the heading's fields: 4, then two per trait.
  const std::size_t fields = std::size_t(std::count(LINE.begin(), LINE.end(), '\t')) + 1;
  // Six fields give 6 / 2 - 1 = 2 traits, and the heading rebuilt for 2 must equal LINE exactly.
  // The upper limit is tested before the narrowing to int32_t and keeps a line of countless tabs
  // from having a huge heading built for it.
  return fields >= 4 && fields % 2 == 0 && fields / 2 - 1 <= 999999 &&
         LINE == score_table_heading(int32_t(fields / 2 - 1));
}

// Scores are held per pattern but written per case, so cases that share a pattern repeat its line
// and the histograms count cases, not patterns.
void PLTHETA(std::span<const double> RS, std::span<const double> ES, std::span<const double> TH,
             std::span<const double> SE, std::span<const int32_t> IC, int32_t) {
  // Negative counts become 0 before the conversions to size_t below, which would turn them into
  // huge sizes.
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::max(DATDES.IVB, 0);
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const std::size_t n = std::size_t(NPAT);
  // An IC too small for NTOTAL rows of IVB + 1 columns, such as the empty one score_output passes
  // when it has no case table, leaves the table with its heading alone.
  const int32_t NCASE = IC.size() >= std::size_t(std::max(NTOTAL, 0)) * (std::size_t(IVB) + 1)
                            ? std::max(NTOTAL, 0)
                            : 0;
  const std::string stem = derived_stem(MODELFN.view());
  const std::string table = stem + "_theta.dat";
  const std::string script = stem + "_theta.r";

  // The score table.
  if (!open_output(UNIT_RFILES, table)) return;
  std::string line = score_table_heading(D);
  rt::write(UNIT_RFILES, "(A)", {std::string_view(line)});
  for (int32_t i = 1; i <= NCASE; ++i) {
    // IC is stored by columns: with IVB = 5 and NCASE = 100, case 3 has its pattern at 5 * 100 + 2
    // = 502.
    const int32_t p = IC[std::size_t(IVB) * std::size_t(NCASE) + std::size_t(i - 1)];
    // Must come before q is formed, as p = 0 would wrap round. Skipped cases leave no line, so the
    // table can be shorter than NTOTAL.
    if (p < 1 || p > NPAT || std::size_t(p) > RS.size() || std::size_t(p) > ES.size()) continue;
    const std::size_t q = std::size_t(p - 1);
    line =
        rt::format("(I5,A)", {int32_t(RS[q]), std::string_view("\t")}) + score_cell(ES[q], 10, 5);
    for (int32_t k = 1; k <= D; ++k) {
      // The stride is the number of patterns, not of cases.
      const std::size_t at = std::size_t(k - 1) * n + q;
      line += '\t';
      line += score_cell(at < TH.size() ? TH[at] : 0.0, 10, 5);
      line += '\t';
      // A bound's standard error (not a number) is R's missing value.
      const double se = at < SE.size() ? SE[at] : 0.0;
      // Eight blanks and NA fill the same ten columns as a number.
      line += std::isnan(se) ? std::string(8, ' ') + "NA" : score_cell(se, 10, 5);
    }
    rt::write(UNIT_RFILES, "(A)", {std::string_view(line)});
  }

  // The R script: the table by its absolute name, so that R finds it from
  // any working folder; breaks on whole numbers around every score.
  if (!open_output(UNIT_RSCRIPT, script)) {
    rt::close(UNIT_RFILES, false);
    return;
  }
  const std::string folder = r_absolute_folder(table);
  const std::string_view base = std::string_view(table).substr(
      std::min(table.size(), table.find_last_of("/\\") == std::string::npos
                                 ? std::size_t(0)
                                 : table.find_last_of("/\\") + 1));
  // The join adds no separator, so the folder has to end in one.
  const std::string data = r_string_literal(folder + std::string(base));
  // Scores from 2.3 to 7.6 give breaks 2:8, shared by both histograms so that their bars line up;
  // pymax leaves room for the taller one.
  for (const std::string& text : {
           std::string("#set your working folder"),
           "setwd(" + r_string_literal(folder) + ")",
           std::string("#open the data file containing density function\""),
           "th<-read.table(" + data + ", header=T, sep=\"\\t\")",
           std::string("r_scores<-th$R_SCORES"),
           std::string("e_scores<-th$E_SCORES"),
           std::string("theta<-th$THETA"),
           std::string("pxmax=max(r_scores,e_scores)"),
           std::string("pxmin=min(r_scores,e_scores)"),
           std::string("xcoor<-floor(pxmin):ceiling(pxmax)"),
           std::string("p1<-hist(r_scores,br=xcoor,plot=FALSE)"),
           std::string("p2<-hist(e_scores,br=xcoor,plot=FALSE)"),
           std::string("pymax=max(p1$count,p2$count)"),
           std::string("plot( p1, col=rgb(1,0,0,1/4), xlim=c(pxmin,pxmax),ylim=c(0,pymax),"
                       "main=\"\",xlab=\"Scores\")"),
           std::string("title(main=\"Histogram of observed (red) and expected (blue) scores\")"),
           std::string("plot( p2, col=rgb(0,0,1,1/4), xlim=c(pxmin,pxmax),add=T)"),
           std::string("###hist(theta)"),
       })
    rt::write(UNIT_RSCRIPT, "(A)", {std::string_view(text)});
  const OpenOutput files[] = {{UNIT_RFILES, table}, {UNIT_RSCRIPT, script}};
  // The listing names the files only once both have been completed.
  if (!close_outputs(files, true)) return;

  rt::write(UNIT_LISTING, "(/'  Latent Trait Estimates are written in ',A)",
            {std::string_view(table)});
  rt::write(UNIT_LISTING, "('  The R script to plot scores is in     ',A)",
            {std::string_view(script)});
}

}  // namespace pellam
