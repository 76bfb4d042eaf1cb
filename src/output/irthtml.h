// irthtml.h: the interactive results page of Monte Carlo EM runs.
//
// IRTHTML is called once per replication estimated (once in a run without a
// SIMULATION section) with the replication's estimates X, the value F =
// -log L at X, the standard errors SE (indexed like X), the item variable
// numbers INDX (1-based, one per item) and the labels (32 characters per
// data variable). The first call creates the page beside the listing (its
// stem, extension "html") and writes the head's declarations; every call
// adds the model fit and the parameter arrays of its replication, numbered
// 1, 2, ... in the order of the calls; the call of the last replication
// (REPNO = REPLICATION), or IRTHTML_END when the run skips that one, adds
// the script functions and the body (left pane with the item boxes and
// switches, right pane with the comparison and per-data-set tables) and
// closes the page. A page that holds fewer replications than the run asked
// for sets NREP to the number it holds.
//
// The page takes its name only when it is complete (open_output and
// close_output of core/output_files.h), so a run that ends early never
// leaves an unfinished page in place of a complete one, nor a file of its
// own; reset_irthtml_page (called by reset_records, before and after every
// run) drops a page left unfinished. A page that cannot be opened or
// written is named on the listing with the reason, whatever stood under its
// name stays, and later calls of the run write nothing.
//
// The head names the generator (RESULTS_GENERATOR) and takes the run's
// title; both scripts are marked as character data, so the page is
// well-formed XHTML. The body's heading names this program; the switch to
// the tables with standard errors stands only in a run that computed them
// (ROTATION 0, ARBADF 1), else the tables without show from the start.
//
// Labels are stored HTML-escaped in JavaScript string literals, so labels of
// any bytes show literally. Integers take five columns, right-justified;
// wider ones are written in full.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// The run-scoped page writer: whether unit 222 holds the page being written,
// whether the page failed (later calls write nothing), and its name.
struct IrthtmlPage {
  bool open = false;
  bool failed = false;
  bool started = false;  // the first call of the run has been made
  int32_t entries = 0;   // replications the page holds
  std::string name;      // the page's name
};
inline IrthtmlPage IRTHTML_PAGE;

// Drops a page left unfinished and restores the program-start value of
// IRTHTML_PAGE.
void reset_irthtml_page();

void IRTHTML(std::span<const double> X, double F, std::span<const double> SE,
             std::span<const int32_t> INDX, std::span<const char> LABELS,
             std::span<const double> COVARIANCE = {});

// Finishes a page still open (the last replication was skipped): as the
// last call would, without a replication of its own.
void IRTHTML_END();

// The model fit and parameter arrays of replication REPNO on UNIT. The
// figures are those of the listing's estimate tables (estimate_tables.h)
// for group 1: the guessing values, slopes, category slopes and the
// rating-scale location with their standard errors as the intercept table
// gives them; as locations the derived form the listing gives (b = -B/a,
// with several traits -B/sqrt(a_1^2 + ... + a_D^2), of dichotomous and
// graded items; B_1/a, (B_k - B_(k-1))/a of partial-credit items with one
// trait) or else the intercepts (rating-scale, nominal, partial-credit
// items with several traits). A derived location's standard error comes
// by the delta method from COVARIANCE, the covariances of the estimates
// (NFRCE x NFRCE by columns, as DONLP2SE gives them); without them it is
// the dash. A figure without a value shows the dash.
void IRTHTML_PAR(int unit, int32_t REPNO, std::span<const double> X, std::span<const double> SE,
                 std::span<const double> COVARIANCE = {});
// The five script functions of the page's controls.
void IRTHTML_FUNC(int unit);
// The left pane: item boxes, the two item buttons and the two switches.
void IRTHTML_LEFT(int unit);
// The right pane: the comparison tables and the tables of every data set,
// each with and without standard errors.
void IRTHTML_RIGHT(int unit);

// The generator named in the page's head, by which a later run knows the
// page as one of the program's (with the title of earlier pages, "ORVEX
// Result Report").
inline constexpr std::string_view RESULTS_GENERATOR = "Pellam results page";

// The page's model-type text of model code JPTYPE ("" for a code without one).
const char* page_model_type(int32_t JPTYPE);

}  // namespace pellam
