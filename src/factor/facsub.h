// facsub.h: the entry to exploratory factor analysis and its work space.
//
// FACSUB lays out in the work segment W every array that extraction and
// rotation need, runs the extraction FACALC (unless ROTONLY) and then the
// rotation dispatcher FACROT on the first F columns of the loadings.
//
// W is the open rest of the work array from the segment's first word, seen
// as doubles: word w of the segment (1-based, 4-byte words) is W[(w-1)/2].
// Extraction layout (doubles): row scales N, column scales N, loadings N*N,
// work vectors 1, 2 (N each), communality estimates N, working matrix
// N(N+1)/2, eigenvalues N, communalities N, work vector 3 N, eigenvector
// work N*N, scale vector N, saved matrix (N+1)(N+2)/2, then the free work
// space. Rotation layout from the loadings (word 1 + 4N after an
// extraction, word 1 in rotate-only mode, where W holds the N x F loadings
// of the fitted model): loadings, two more N*F arrays, N, the larger of N
// and F(F+1)/2, nine F*F arrays, four N*F arrays, two spare N-vectors.
//
// LIMIT: the words left in the work array from W's first word. COUNT: on
// entry the words already in use; on return the words the last layout
// needed, counted from W's first word. COUNT > LIMIT on return means the
// work array is too short: nothing further was done, and the caller writes
// the memory message. After an extraction error (ERRCODE raised) nothing is
// rotated. FACINF.FACTORS, which extraction fixes for this call's rotation,
// is restored on return.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void FACSUB(int32_t N, std::span<const double> RCOR, std::span<char> LABELS,
            std::span<double> W, std::span<const int32_t> ITEMNO, bool NOSORT, bool PRINT,
            bool ROTONLY, int64_t LIMIT, int64_t& COUNT);

// Words of the extraction layout (E - 1: the free work space starts at word
// E) and of the rotation layout from word 1 of W.
int64_t extraction_words(int64_t N, int32_t METHOD);
int64_t rotation_words(int64_t N, int64_t F, bool ROTONLY);

}  // namespace pellam
