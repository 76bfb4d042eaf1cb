// readiy.cpp: reading the response-pattern table back (see readiy.h).
//
// Record layout read here, as GETPTN, GETPTM and MLDATA write it: a header
// of IVB category counts; NPAT pattern records whose first IVB + 1 integers
// are the responses and the frequency (further values are passed over);
// then, when NCONT + NC >= 1, NPAT real records of NCONT continuous values
// followed by NC covariate values.
#include "data/readiy.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

[[noreturn]] void read_error(int32_t record) {
  rt::write(UNIT_LISTING, "(/,/,2X,'PATTERN FILE READ ERROR, RECORD',I8)", {record});
  rt::stop(1, "READIY: pattern file read error, record " + std::to_string(record));
}

// Reads record RECORD into BUF; at least NEED bytes, else the run ends.
void next_record(std::vector<std::byte>& buf, std::size_t need, int32_t record) {
  if (rt::read_record(UNIT_PATTERN, buf) != 0 || buf.size() < need) read_error(record);
}

}  // namespace

void READIY(std::span<int32_t> IY, std::span<double> DY) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::max(DATDES.IVB, 0);
  const int32_t NC = MLRCOM.MLFLAG > 0 ? MLRCOM.MLNCOV : NCOVT;
  const int32_t NR = std::max(TECOPT.NCONT, 0) + std::max(NC, 0);
  const std::size_t n = std::size_t(NPAT);
  const std::size_t w = std::size_t(IVB) + 1;
  if (IY.size() < n * w || (NR >= 1 && DY.size() < n * std::size_t(NR)) ||
      !rt::is_open(UNIT_PATTERN))
    read_error(0);

  rt::rewind(UNIT_PATTERN);
  std::vector<std::byte> buf;
  next_record(buf, std::size_t(IVB) * 4, 1);
  std::vector<int32_t> header(static_cast<std::size_t>(IVB));
  if (IVB > 0) std::memcpy(header.data(), buf.data(), std::size_t(IVB) * 4);

  std::vector<int32_t> rec(w);
  for (int32_t p = 1; p <= NPAT; ++p) {
    next_record(buf, w * 4, p + 1);
    std::memcpy(rec.data(), buf.data(), w * 4);
    for (int32_t k = 1; k <= IVB + 1; ++k) {
      int32_t v = rec[std::size_t(k - 1)];
      if (k <= IVB) {
        const int32_t K = header[std::size_t(k - 1)];
        if (K >= 3 && K <= 10) v -= 1;
      }
      IY[std::size_t(k - 1) * n + std::size_t(p - 1)] = v;
    }
  }

  if (NR >= 1) {
    std::vector<double> real(static_cast<std::size_t>(NR));
    for (int32_t p = 1; p <= NPAT; ++p) {
      next_record(buf, std::size_t(NR) * 8, NPAT + 1 + p);
      std::memcpy(real.data(), buf.data(), std::size_t(NR) * 8);
      for (int32_t m = 1; m <= NR; ++m)
        DY[std::size_t(m - 1) * n + std::size_t(p - 1)] = real[std::size_t(m - 1)];
    }
  }

  if (CTLCOM.print_level == 2) {
    rt::write(UNIT_LISTING, "(/,2X,'<READIY> PATTERNS')");
    std::vector<int32_t> row(w);
    std::vector<double> drow(static_cast<std::size_t>(std::max(NR, 0)));
    for (int32_t p = 1; p <= std::min(NPAT, 10); ++p) {
      for (std::size_t k = 0; k < w; ++k) row[k] = IY[k * n + std::size_t(p - 1)];
      rt::write(UNIT_LISTING, "(2X,I6,':',30I4)", {p, std::span<const int32_t>(row)});
    }
    if (NR >= 1) {
      rt::write(UNIT_LISTING, "(/,2X,'<READIY> REAL VALUES')");
      for (int32_t p = 1; p <= std::min(NPAT, 10); ++p) {
        for (std::size_t m = 0; m < drow.size(); ++m) drow[m] = DY[m * n + std::size_t(p - 1)];
        rt::write(UNIT_LISTING, "(2X,I6,':',10F10.4)", {p, std::span<const double>(drow)});
      }
    }
  }
}

std::vector<int32_t> read_pattern_table(std::vector<double>* KEEP) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::max(DATDES.IVB, 0);
  const int32_t NC = MLRCOM.MLFLAG > 0 ? MLRCOM.MLNCOV : NCOVT;
  const int32_t NR = std::max(TECOPT.NCONT, 0) + std::max(NC, 0);
  std::vector<int32_t> IY(std::size_t(NPAT) * std::size_t(IVB + 1));
  std::vector<double> DY(std::size_t(NPAT) * std::size_t(NR));
  READIY(IY, DY);
  if (KEEP != nullptr) *KEEP = std::move(DY);
  return IY;
}

}  // namespace pellam
