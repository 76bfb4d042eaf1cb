// htmwri.h: the HTML form of the listing.
//
// When the SPECIFICATION section asks for HTML output (OU=HTML), the run
// leaves, beside its text listing, an HTML copy of it: the lines of the head
// file "FILE.HTM" (in the current folder) followed by the listing wrapped as
// preformatted text, in a file named after the listing with the extension
// "HTM" (html_copy_name).
//
// HTMWRI(CODE)
//   CODE 0      starts: switches the HTML listing on (ECHOIO.html_state 1)
//               and writes the six head lines on unit 22, held in memory
//               until place_html_head puts them in "FILE.HTM" (with the
//               run's title, or the listing's name, in the title line).
//               Only the first call of a run acts.
//   CODE 1..29  table-of-contents entry CODE: a list entry in the head file
//               and an anchor block at the listing's current end; each entry
//               at most once per run, nothing while the switch is off.
//   CODE > 29   nothing.
//   CODE < 0    finishes: places the head file if that has not happened
//               yet (place_html_head); then, with the switch on, appends
//               the closing lines to
//               the listing ("</PRE>", the link to the top,
//               "</FONT></TT></HTML>"; no link leads out of the page) and
//               to the head file, flushes the listing and, when it was
//               written completely, writes the copy (HTMCPY); then closes
//               the head file and switches off. A listing whose write failed
//               gets no copy; its failure is kept for the program's end
//               (htmwri_listing_error). The listing itself stays open: the
//               program's end closes it and checks that close.
//
// HTMCPY(OPEN, CLOSE)
//   Writes the copy: the head file's lines, then the listing's lines, each
//   padded with blanks to 133 bytes (longer lines whole). Listing lines are
//   HTML-escaped (html_text.h), except the lines HTMWRI itself appended
//   (their byte ranges are recorded as they are written). After the first
//   line holding only blanks come CLOSE, a link back to the top and OPEN.
//   The copy takes its name only when complete (rt::open_replacing): a copy
//   that cannot be opened (also a link, a device or a fifo of that name) or
//   written completely leaves whatever stood under its name and gives the
//   listing line " *** ERROR OPENING FILE " + its name.
//   The listing and the head file are read once, in large blocks, and the
//   copy is written through one buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

void HTMWRI(int32_t& CODE);

// Puts the held head lines in a new file that takes the name "FILE.HTM"
// when the finish closes it (rt::open_replacing), on unit 22 until then.
// The run sequencer calls it once the second pass has named every file; the
// finish calls it when the run ended before. When "FILE.HTM" or the copy's
// name is a file the model file names for reading (model_input_file) or its
// SAVE file, or one of OUTPUTS, the other outputs of the run
// (same_output_file of core/output_files.h: "IS ANOTHER OUTPUT OF THIS
// RUN."), a listing note names it, or when the head file cannot be
// created (a folder, a link, a fifo or a device of that name, no
// permission), another note does; the HTML listing is then left out (no
// head file, no copy, no HTML lines in the listing) and the run goes on.
// Nothing when the HTML listing was not started or is placed already.
void place_html_head(std::span<const std::string> OUTPUTS = {});
void HTMCPY(std::string_view OPEN, std::string_view CLOSE);

// The copy's name: in the last path component ("/" and "\" separate
// folders) the last "." among its last four characters, with what follows
// it, becomes ".HTM"; without one ".HTM" is appended. "TEST.OUT", "TEST" and
// "TEST.O" give "TEST.HTM", "A.B.C" gives "A.B.HTM", "TEST.LISTING" gives
// "TEST.LISTING.HTM". Trailing blanks of LISTING are not part of the name.
std::string html_copy_name(std::string_view listing);

// The error (an errno value, EIO when unknown) of a listing that HTMWRI
// found not written completely at the finish; 0 when none.
int htmwri_listing_error();

// The state kept between calls (the table-of-contents flags, the ranges of
// the listing that hold the program's own HTML), back to program start.
void reset_htmwri_saved();

}  // namespace pellam
