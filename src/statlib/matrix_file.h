// matrix_file.h: the matrix file "Matrix.kdf", a ZUV data file of kind 10
// that holds a symmetric matrix of n variables with two vectors beside it,
// so that an analysis can start from the matrix instead of the raw data.
// The correlation analysis writes it (correlations, standard deviations,
// means) and the factor analysis and the regressions read it back through
// the session like any data file.
//
// Layout (little-endian; the version-6 layout, tag "DUVI603"):
//   header, 176 bytes: 12-41 the first 29 characters of the file's own path
//     then zeros; 42 "kdf"; 78 "KOVZHDWIN"; 90 "DUVI603"; 114 int16 42;
//     116 int32 10 (kind); 120 n; 124 n + 2 (values per column); 128 N (the
//     cases the matrix rests on); 144 0 (no label records); the rest zero;
//   n names of 9 bytes (a longer name is cut to 8 characters);
//   the section marker "$$&&$$&&";
//   per variable a 48-byte descriptor (16-bit 4, numeric, 8 bytes a value,
//   the three missing codes 1e35, missing-code kind 0.0) and its column of
//   n + 2 doubles: row j (0..n-1) the matrix element (i, j), row n the first
//   vector's element i, row n + 1 the second vector's element i.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "session.h"

namespace tabulon {

// The matrix file's name for a data file: the data file's folder (everything
// up to its last "/" or "\") followed by "Matrix.kdf".
std::string matrixFilePath(const std::string& dataFileName);

// Writes the matrix file of the listed variables (1-based numbers, names
// taken from the session) into the folder of the session's data file,
// replacing an earlier one: matrix is packed, the lower triangle by rows,
// element (i, j), j <= i, at i(i + 1)/2 + j; N goes to the header.
// Console: "File succefully written at\n" and the path on a line of its own
// when done; "open file failed" when the file cannot be created. A file that
// cannot be completed (no memory, a write that fails) is removed after its
// console message, and a path that names the session's own data file is
// never written.
void writeMatrixFile(int32_t n, int32_t N, std::span<const int32_t> vars,
                     std::span<const double> matrix, std::span<const double> firstVector,
                     std::span<const double> secondVector, const AnalysisSession& session);

}  // namespace tabulon
