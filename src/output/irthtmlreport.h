// irthtmlreport.h: the outcome report, the static page that every MML run
// leaves beside its listing.
//
// IRTHTMLREPORT takes the listing's name (unit 3), replaces the extension of
// its last path component by "html" (derived_stem; "runs/run1.out" gives
// "runs/run1.html", a name without extension gets ".html" appended) and
// writes there, on unit 222, an XHTML page: the head (the generator, the
// run's title, style sheet and the page's own tab script: nothing is
// loaded from elsewhere), a banner (program, version, run date) and the
// run's title (html_text.h run_title), the tab
// list "IRT Model", "Parameter Estimation", "Item Fit", "Others" and one
// division per tab (tab1 by IRTHMODELS, tab2 by IRTHPAREST, tab3 by
// IRTHITEMFIT; tab4 holds its title). Every line is its indentation and its
// text (html_text.h).
//
// No listing name (an in-memory listing): no report, nothing said. The
// report takes its name only when complete (core/output_files.h); then the
// listing says "(/' THE OUTCOME REPORT IS WRITTEN IN ',A)" with it. A report
// that cannot be created (a folder of that name, a file the run reads, a
// link, no permission) or written completely is named with the reason,
// what stood under its name stays, and the run goes on (it ends with
// status 2). A second call rewrites the file.
//
// Arguments: X the estimates, F the minimised negative log-likelihood, SE
// the standard error of each free parameter, ITEMVAR each item's variable
// number, LABELS the variable labels (32 characters each), then the trait
// table and its standard errors (NPAT x (FACTORS+2) by columns) and the five
// item-fit blocks (NGRP x IVB, group index fastest): Yen's Q1, Bock,
// McKinley-Mills, S-X2, S-G2.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "output/irthitemfit.h"

namespace pellam {

void IRTHTMLREPORT(std::span<const double> x, double f, std::span<const double> se,
                   std::span<const int32_t> itemvar, std::span<const char> labels,
                   std::span<const double> THETA, std::span<const double> THSE,
                   std::span<const double> Q1, std::span<const double> BOCK,
                   std::span<const double> MILLS, std::span<const double> SX2,
                   std::span<const double> SG2, const ItemFitDegrees* DEGREES = nullptr);

// The head element: meta line, title, style sheet and scripts.
void IRTHHEADER(int unit, std::string_view title);
void IRTHHEADER_TITLE(int unit, std::string_view title);
void IRTHHEADER_STYLE(int unit);
void IRTHHEADER_JS(int unit);

// Everything between the body tags: container, banner, tab list and the
// four tab divisions.
void IRTHCONTENTS(int unit, std::span<const double> x, double f, std::span<const double> se,
                  std::span<const int32_t> itemvar, std::span<const char> labels,
                  std::span<const double> THETA, std::span<const double> THSE,
                  std::span<const double> Q1, std::span<const double> BOCK,
                  std::span<const double> MILLS, std::span<const double> SX2,
                  std::span<const double> SG2, const ItemFitDegrees* DEGREES = nullptr);

// The Others tab: its title line (the other arguments are not read).
void IRTHOTHERS(int unit, std::span<const double> x, double f, std::span<const double> se,
                std::span<const int32_t> itemvar, std::span<const char> labels);

// The generator named in the head of the report, by which a later run
// knows the page as one of the program's (with the title of earlier
// reports, "KOVIRT Outcome Report").
inline constexpr std::string_view REPORT_GENERATOR = "Pellam outcome report";

}  // namespace pellam
