// openpa.h: the ZUV reader of the item parameter files of the EQUATE
// section's forms X and Y. It reads like OPENDA (openda.h), with these
// differences: the file is NAME as input_file_name (fildir.h) finds it, a
// relative name in the model file's folder and then in the listing's folder,
// where the text reader of the same forms (READPAR) looks; a column is text when its alphanumeric flag is
// 1, and each of its values becomes a 32-character label (the characters up
// to the first NUL, upper-cased, blank-padded) at label-array positions
// position + 1 .. position + 32, position raised by 32, the value itself
// MISSVAL; a numeric column of a value width other than 8 has no readable
// values (MISSVAL); DATDES.NNN := rows once the header is read; no debug
// lines; no default-name test; FILENM(200) is left alone.
//
//   TYPE       as OPENDA: out 1 raw, 3 matrix, 0 plot data, 2 opened as text.
//   values, available, LBONLY  as OPENDA.
//   position   character position in LABELS after which labels go (text
//              values in the data call, names in the labels call).
//   labels     the label array, 32 characters per label.
//   NAME       the parameter file's name as the model file gives it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

void OPENPA(int32_t& TYPE, std::span<double> values, int32_t& available, bool LBONLY,
            int32_t& position, std::span<char> labels, std::string_view NAME);

}  // namespace pellam
