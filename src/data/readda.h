// readda.h: the second pass over the cases. Every case that the first pass
// (READDB) left unmarked becomes one row of the INTEGER data matrix and one
// row of the REAL*8 continuous-value matrix, both stored column by column
// with leading dimension N:
//   data(k, j), j = 1..IVB   the response to item j (variable INDX(j)):
//                            truncated toward zero, MISCODE when missing or
//                            without an integer form; in a BINARY run 1 when
//                            it equals the key of item position j, else 0
//   data(k, IVB+1)           the JFREQ variable's value, or 1 without one
//   data(k, IVB+2)           the GINDEX variable's value (when GINDEX > 0)
//   cont(k, m)               the value of continuous variable JNDX(m), as read
//   cont(k, NCONT + c)       multilevel runs: the value of multilevel
//                            covariate c (the multilevel covariate list of
//                            the PATTERN MATRIX, in its order), as read;
//                            MLDATA writes these into the pattern file
// Rows past the kept cases (only when the data end earlier than in the first
// pass) hold MISCODE responses, frequency 0 and missing values.
// keys (NVAR words) receives the key list, or 1 for every variable in a
// BINARY run. The data unit is closed at the end (the file stays).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// N: the leading dimension of both matrices (the run sequencer passes NNN);
// the pass reads NTOTAL cases.
void READDA(std::span<int32_t> data, std::span<double> cont, std::span<const int32_t> INDX,
            std::span<const int32_t> JNDX, std::span<const int32_t> flags,
            std::span<int32_t> keys, std::span<double> row, int32_t n);

}  // namespace pellam
