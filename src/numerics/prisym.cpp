// prisym.cpp: labelled printout of packed symmetric matrices.
#include "numerics/prisym.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

void PRMUIV(std::span<int32_t> IV, int32_t N, std::span<int32_t> IP) {
  if (N <= 1) return;
  rt::View1<int32_t> iv(IV), ip(IP);
  int32_t left = N;  // elements not yet placed
  bool bad = false;
  for (int32_t i = 1; i <= N && !bad; ++i) {
    int32_t k = ip(i);
    if (k < 0) continue;
    if (k == i) {
      ip(i) = -i;
      --left;
      continue;
    }
    if (k == 0 || k > N) {
      bad = true;
      break;
    }
    const int32_t t = iv(i);
    int32_t j = i;
    bool closed = false;
    for (int32_t step = 1; step <= N; ++step) {
      iv(j) = iv(k);
      ip(j) = -k;
      --left;
      j = k;
      k = ip(k);
      if (k == i) {
        iv(j) = t;
        ip(j) = -i;
        --left;
        closed = true;
        break;
      }
      if (k < 1 || k > N) break;
    }
    if (!closed) bad = true;
  }
  // after a broken cycle IP keeps the marks made so far
  if (!bad)
    for (int32_t i = 1; i <= N; ++i) ip(i) = -ip(i);
  if (bad || left != 0)
    rt::write(UNIT_LISTING,
              "(/' ***  ERROR  ***'' VECTOR I IS NOT A PERMUTATION IN SUBROUTINE PRMUIV.')");
}

namespace {

// The permutation of 1..N that lists IV in ascending order (1-based), as the
// index sort of the data-input services leaves it; ties stay in input order.
void ascending_order(std::span<const int32_t> IV, int32_t N, std::span<int32_t> IP) {
  std::iota(IP.begin(), IP.begin() + N, 1);
  std::stable_sort(IP.begin(), IP.begin() + N,
                   [&](int32_t a, int32_t b) { return IV[a - 1] < IV[b - 1]; });
}

std::string fixed_text(const std::string& s, std::size_t n) {
  std::string t = s.substr(0, std::min(n, s.size()));
  t.resize(n, ' ');
  return t;
}

}  // namespace

void PRISYM(std::span<const double> A, std::span<const std::string> LABELS,
            std::span<double> W, std::span<int32_t> IW, std::span<int32_t> IP,
            int32_t IORD, int32_t N, std::span<const int32_t> IX) {
  rt::View1<double> w(W);
  rt::View1<int32_t> iw(IW), ip(IP);
  rt::View1<const int32_t> ix(IX);
  rt::View1<const std::string> labels(LABELS);

  LABFLG = false;  // the user-label flag is cleared here and not restored
  if (IORD != 0) {
    for (int32_t i = 1; i <= N; ++i) iw(i) = ix(i);
    ascending_order(IW, N, IP);
    PRMUIV(IW, N, IP);
    rt::View1<const double> a(A);
    int32_t k = 0;
    for (int32_t i = 1; i <= N; ++i)
      for (int32_t j = 1; j <= i; ++j) w(++k) = a(IDSYMM(ip(i), ip(j)));
    for (int32_t i = 1; i <= N; ++i)
      if (iw(i) > 10000) iw(i) -= 10000;
    if (IORD < 0) return;
  }

  // The format texts below take single digits; a digits setting outside
  // 0..9 would make them invalid, so it is held to that range here.
  const int32_t jdigit = std::clamp(CTLCOM.JDIGIT, 0, 9);
  const int32_t width = CTLCOM.JPROUT != 0 ? 72 : 124;
  const int32_t ncol = std::min(width / (jdigit + 10), 10);
  const int32_t fw = jdigit + 8;

  // stored patterns; the digits are written into them for each block
  std::string head = "(//16X,00(0X,A8))";
  std::string row = "(5X,A7,2X,00F00.0)";
  head[10] = char('0' + jdigit);
  row[13] = char('0' + fw / 10);
  row[14] = char('0' + fw % 10);
  row[16] = char('0' + jdigit);

  std::vector<std::string> heads;
  heads.reserve(ncol);
  for (int32_t i0 = 1; i0 <= N; i0 += ncol) {
    const int32_t i1 = std::min(i0 + ncol - 1, N);
    const int32_t nb = i1 - i0 + 1;
    head[7] = char('0' + nb / 10);
    head[8] = char('0' + nb % 10);
    heads.clear();
    for (int32_t j = i0; j <= i1; ++j) heads.push_back(fixed_text(labels(ix(j)), 8));
    rt::write(UNIT_LISTING, head, {std::span<const std::string>(heads)});
    for (int32_t i = i0; i <= N; ++i) {
      const int32_t last = std::min(i, i1);
      const int32_t nr = last - i0 + 1;
      row[10] = char('0' + nr / 10);
      row[11] = char('0' + nr % 10);
      const std::string lab = fixed_text(labels(ix(i)), 7);
      const std::span<const double> elems(&w(IDSYMM(i, i0)), static_cast<std::size_t>(nr));
      rt::write(UNIT_LISTING, row, {std::string_view(lab), elems});
    }
  }
}

}  // namespace pellam
