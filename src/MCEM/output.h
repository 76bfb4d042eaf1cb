// output.h: the results text file of a full-information binary factor
// analysis, written on unit 99 under NAME (replaced): the title, the draw
// settings, the log-likelihood at the start values, a marker line, then X
// (ROWS x COLS by columns) one row a record, 24 values of F20.4 a line. A
// file that cannot be opened gives the window line "Error opening file" and
// nothing else; one that cannot be written completely is removed with its
// listing line. No run calls it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

void OUTPUT(std::span<const double> X, int32_t ROWS, int32_t COLS, std::string_view NAME,
            int32_t NUMDRA, int32_t INDRA, int32_t INNER, int32_t ITMAX, double LOGLIK);

}  // namespace pellam
