// o8.cpp: the solver's storage, its problem-sized tables and its reset.
#include "DONLP2/o8.h"

#include <algorithm>

namespace pellam {

void o8_size_tables() {
  const int32_t n = std::max(O8.N, 0);
  const int32_t nres = std::max(O8.NH + O8.NG, 0);
  O8.GRADRES.shape(n, nres);
  O8.QRFACT.shape(n, nres);
  O8.BLOCGRAD.shape(n, nres + 1, 1, 0);
  // A warm start keeps the quasi-Newton factor of the previous solve when the
  // problem has the same number of variables.
  if (O8.QNMAT.ld != n || O8.QNMAT.cols != n) O8.QNMAT.shape(n, n);
  // The iteration table, cleared at the reset, keeps its rows within a run.
  if (O8.ITERINFO.ld != MAXIT + 1) O8.ITERINFO.shape(MAXIT + 1, 32, 0, 1);
  O8.HITLIST.assign(static_cast<std::size_t>(40) * nres + 1, 0);
}

void reset_donlp2_records() {
  // Copied from program-start values made once: a copy into tables of the
  // same size reuses their storage, where a fresh object would allocate
  // its tables again on every reset (the iteration table, a megabyte, is
  // shaped at a solve's start).
  static const O8Storage fresh_o8{};
  static const O8QPStorage fresh_o8qp{};
  O8 = fresh_o8;
  O8QP = fresh_o8qp;
}

}  // namespace pellam
