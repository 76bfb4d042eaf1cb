// outfile.h: what the writers of the output files (plot file, item
// parameter file, curve files, XML result file) share: the value of a
// parameter code as these files hold it, an item's label and the numbers of
// the R data files. How the files are opened, written and put in place, and
// where their names go, is core/output_files.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// The missing marker of the output files: a cell without a value.
inline constexpr double MISSING_MARK = 1.0E35;

// The value of parameter CODE as the output files hold it: a free code
// (1 or more) gives its element of X, -1 gives 1.0, below -1 FXCE(-CODE-1),
// 0 the missing marker.
double file_value(int32_t code, std::span<const double> X);

// The first WIDTH characters of label V (1-based) of the 32-character label
// store; blanks when V lies outside it.
std::string item_label(std::span<const char> LABELS, int32_t V, std::size_t WIDTH);

// V as a field of an R data file or script: "NA" for the missing marker and
// for a value that is not finite; else V under FMT (an F edit descriptor in
// parentheses), or, when the field cannot hold it, V in full (the shortest
// decimal text that reads back as V).
std::string r_number(double V, std::string_view FMT);

// The shortest decimal text that reads back as V ("4", "-0.5", "1e+35").
std::string shortest_number(double V);

// TEXT escaped for use between the double quotes of an R string literal.
std::string r_quoted_body(std::string_view TEXT);

}  // namespace pellam
