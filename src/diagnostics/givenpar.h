// givenpar.h: the item parameters that the person scorers (EAP, ML, MAP)
// and the local dependence tables take as given: the file the MODEL
// keyword PF names, in either of its forms, read, checked whole against the
// model and put into the parameter vector.
//
// The file is a parameter CSV file (data/readpar.h: name, difficulty b,
// slope a and, under a GUESSING column, the lower asymptote c per line; a
// model of dichotomous items) or the ZUV item parameter file of a SAVE
// section (data/zuvpar.h: name, the category values beta_k of the logit
// a theta - beta_k, or a partial credit item's intersections, the slopes
// per dimension and GUESSING; dichotomous, partial credit and graded items).
// Each line or row names its item (the label of variable INDX(j) for item
// j, letter case and blanks around it aside; the ZUV file keeps a label's
// first 8 characters) and goes into every group's row of that item: the
// lower asymptote into slot 1, the category values into slots k + 2 (a
// CSV file's a*b, so that the logit a theta - slot 3 has the file's
// difficulty; a partial credit item's intersections turned back into its
// values), the slopes into slots MAXCAT + 2 + d, each through its slot's
// free-parameter code.
//
// The run stops (status 1) after a listing line " *** ERROR *** PARAMETER
// FILE name" with the line (" LINE n", the header being line 1) or the row
// (" ROW n") and the cause, with X unchanged, when
//   - the file cannot be read (READPAR's and the ZUV reader's refusals: a
//     missing file, an encoding other than UTF-8 or ASCII, a file cut
//     short, a field that is no number), is a ZUV file of other columns,
//     holds no item, more items than the model, slopes of other dimensions
//     than the model's;
//   - a name is no item of the model, an item is named twice, an item of
//     the model has no line or row; a ZUV row's name (a label's first 8
//     characters) fits several items, whose labels begin alike (the rows
//     named);
//   - the model has an item the file's form cannot hold (a CSV file: an
//     item that is not dichotomous; the ZUV file: rating scale and nominal
//     items), or no room for the slots;
//   - the model has a lower asymptote and the file no GUESSING column;
//   - an item carries more than its model takes: values of categories its
//     model does not have, a lower asymptote other than 0 where its model
//     has none;
//   - a value breaks the rules of data/parcheck.h (a slope not above 0 or
//     above 1000, a place on the trait outside -1000 to 1000 or not finite,
//     graded thresholds out of order, a guessing outside 0 to below 1);
//   - a free parameter gets no value (a row without a value the model
//     estimates), or two values that differ where the model holds them equal
//     (the slopes of a 1PL model, slots a constraint makes one parameter;
//     values within 1E-6 of each other, relative to their size, are equal
//     and the first is taken).
// A slot the model fixes keeps its value; where the file gives another the
// listing says so ("(' *** NOTE *** ITEM',I4,': ITS ',A,' IS NOT FREE AND
// KEEPS ITS VALUE')").
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// When the MODEL keyword PF names a file, the listing first gets "PARA
// FILE=" and its name (no PF: no line, nothing changes). A CSV file is read
// with READPAR and listed as "INTERCEPTED ITEM PARAMETERS", the line
// "ITEMNAME         BETA(B)      ALPHA" (with "    GUESSING" after it for a
// file with that column) and one line "(A12,2F12.5)" per item (name, b, a,
// then the guessing in F12.5 or a dash); the ZUV file after " OUTFIL=" and
// " DSN   =" as "INTERCEPTED ITEM PARAMETERS" with its columns. Then every
// check above, and the values go into X, where they stay after the call.
void take_given_parameters(std::span<double> X, std::span<const int32_t> INDX,
                           std::span<const char> LABELS);

// Every check above, before the estimation, when the MODEL keyword PF names
// a file (none needs an estimate): the run sequencer calls it before an
// estimation whose scores read the file, so that no model is fitted that
// the file cannot serve. Nothing is written but a refusal. INDX and LABELS
// as for take_given_parameters.
void check_given_parameter_model(std::span<const int32_t> INDX, std::span<const char> LABELS);

// A file the MODEL keyword PF names that no phase reads: one that cannot be
// opened ends the run (status 1) as one that is read does; nothing else is
// checked or written.
void check_given_file_opens();

// Whether the MODEL keyword PF names a parameter file: the person scorers
// then leave the file's values in X.
bool given_parameter_file_named();

// Whether a run reads the parameter file the MODEL keyword PF names: a
// person scorer (TRAIT=ML, EAP or MAP) or the local dependence tables
// (TECHNICAL L=) do. A named file that no phase reads has no effect.
bool given_parameters_read();

// The numbers (1-based, into X) of the free parameters whose values the
// parameter file gave at its last reading; empty when no file was read.
// These are no estimates: they have no standard errors.
std::span<const int32_t> given_parameter_numbers();

}  // namespace pellam
