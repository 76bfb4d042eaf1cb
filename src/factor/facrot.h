// facrot.h: the rotation dispatcher's entry as the factor analysis calls it.
// The rotations themselves are not built yet: FACROT does nothing but
// count its calls (FACROT_CALLS), so that the factor-analysis entry can be
// checked for when it rotates.
//
// Arguments (doubles unless said otherwise): RS, CS the row and column
// scales (N); LOAD the N x F loadings; A4, A5 (N x F); VP (N); WV (the larger
// of N and F(F+1)/2); Q8 .. Q16 (F x F each); Q17 .. Q20 (N x F each); the
// label area (factor labels are written from label 2N + 1 on); the no-sort,
// print and rotate-only flags; the item numbers.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

struct FacrotCalls {
  int32_t calls = 0;
  bool rotonly = false;  // flag of the last call
  std::size_t load_size = 0, wv_size = 0;  // sizes handed over in the last call
};
inline FacrotCalls FACROT_CALLS;

void FACROT(std::span<double> RS, std::span<double> CS, std::span<double> LOAD,
            std::span<double> A4, std::span<double> A5, std::span<double> VP,
            std::span<double> WV, const std::array<std::span<double>, 9>& Q8_16,
            const std::array<std::span<double>, 4>& Q17_20, std::span<char> LABELS, bool NOSORT,
            bool PRINT, bool ROTONLY, std::span<const int32_t> ITEMNO);

}  // namespace pellam
