// rscript.h: texts that the program's R scripts take from file names and
// labels. A script names its folder in setwd() and its files in read.table()
// and the like; R must find them whatever folder it is started from, and no
// name or label may end a string literal early.
#pragma once

#include <string>
#include <string_view>

namespace pellam {

// The folder of the file NAME as an absolute path with "/" separators and a
// trailing "/": a relative folder (or none) is resolved against the current
// folder, and "\" counts as a separator like "/".
std::string r_absolute_folder(std::string_view name);

// TEXT as an R string literal: in double quotes, with "\", the double quote
// and every control character escaped, so the literal reads back as TEXT.
std::string r_string_literal(std::string_view text);

}  // namespace pellam
