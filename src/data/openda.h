// openda.h: the ZUV data reader. Two calls bring a group's data file into
// the run: the labels call (LBONLY true), between the two model-file passes,
// stores the variable names in the label store; the data call (LBONLY false),
// in the second pass, reads every column with its missing-code rule and
// copies the values case by case into the case scratch file (a file of its
// own in the system's temporary folder, gone when the run ends in whatever
// way; one unformatted record of NVAR reals per row) on the data unit, left
// open at its first record. A file that is not a ZUV file is
// opened as formatted text data on the data unit instead.
//
//   TYPE       in: > 0 already read, nothing is done; -2 open FILENM(GRPNO)
//              on unit 81; other values read unit 81 as the caller opened it.
//              out: 1 raw data, 3 covariance or correlation matrix, 0 plot
//              data, 2 formatted text data; unchanged after an error.
//   values     data call: the value of variable v in row j at
//              (v-1) x rows + j (1-based); 10 x MISSVAL marks a missing
//              number, MISSVAL an uncodable text value (a text column's
//              values are the positions of their first character in the
//              response-character list FILENM(190)).
//   available  words of the work space free for the values (two per real);
//              set to -1 when 32 x variables exceeds it.
//   position   data call: the work array's length, for the memory message.
//              labels call: the label store position after which the names
//              go, raised by 32 per name.
//   labels     the label store (labels call only): 32 characters per name,
//              upper-cased, blank from the first NUL.
//
// Records read: GRPNO, FILENM, print level, IVB, TECOPT.TRANSFLAG/TRANSLEN,
// MISSVAL, LABFLG. Written: CTLCOM.NVAR, DATDES.DMATRIX (3 raw, 4 matrix,
// 5 plot), DATDES.MSDFLAG (3 for a matrix with two extra rows),
// DATDES.DATKIND (3 once the case file is written), DATDES.NNN (the file's
// cases when it is below 1 or above them), LABFLG, RUNOPT.ERRCODE,
// FILENM(200) (the listing's name, whose folder holds the case file).
//
// Listing errors (ERRCODE + 1): version-5 file, value width outside 0..256,
// missing section marker, a file that ends early or has damaged counts, no
// room in the label store, the text fallback's open failure. Values that do
// not fit: the memory message and ERRCODE := 1.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void OPENDA(int32_t& TYPE, std::span<double> values, int32_t& available, bool LBONLY,
            int32_t& position, std::span<char> labels);

}  // namespace pellam
