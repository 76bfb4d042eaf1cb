// sort.cpp: Singleton's quicksort (ACM Algorithm 347) on 1-based positions,
// shared by SORT (the values themselves) and SORTIV (an index vector whose
// entries are compared through the keys).
#include "data/sort.h"

#include <array>

#include "runtime/array1.h"

namespace pellam {
namespace {

// Sorts V(1..N) so that KEY(V(1)) <= ... <= KEY(V(N)); T and TT hold elements
// of V, comparisons go through KEY. The steps and names are the published
// ones (labels 5 .. 100 of the algorithm).
template <class Key>
void singleton(int32_t N, rt::View1<int32_t> V, Key key) {
  if (N <= 1) return;
  // The smaller part of each partition is sorted first and the larger one
  // waits, so each waiting segment is at most half of the one below it:
  // 32 entries hold every N < 2^31. 64 keep a margin.
  std::array<int32_t, 64> IL{}, IU{};
  int32_t M = 1;
  int32_t I = 1;
  int32_t J = N;
  int32_t K = 0, L = 0, IJ = 0;
  int32_t T = 0, TT = 0;

  enum class Step { partition_test, median, size_test, pop };
  Step s = Step::partition_test;
  for (;;) {
    switch (s) {
      case Step::partition_test:  // 5
        s = I >= J ? Step::pop : Step::median;
        break;
      case Step::median: {  // 10
        K = I;
        IJ = I + (J - I) / 2;  // (I + J) / 2 without overflow
        T = V(IJ);
        if (key(V(I)) > key(T)) {
          V(IJ) = V(I);
          V(I) = T;
          T = V(IJ);
        }
        L = J;
        if (key(V(J)) < key(T)) {
          V(IJ) = V(J);
          V(J) = T;
          T = V(IJ);
          if (key(V(I)) > key(T)) {
            V(IJ) = V(I);
            V(I) = T;
            T = V(IJ);
          }
        }
        const auto kt = key(T);
        for (;;) {  // 40, 50, 30
          do --L;
          while (key(V(L)) > kt);
          TT = V(L);
          do ++K;
          while (key(V(K)) < kt);
          if (K > L) break;
          V(L) = V(K);
          V(K) = TT;
        }
        // Push the larger part, go on with the smaller.
        if (L - I > J - K) {
          IL[std::size_t(M - 1)] = I;
          IU[std::size_t(M - 1)] = L;
          I = K;
        } else {
          IL[std::size_t(M - 1)] = K;
          IU[std::size_t(M - 1)] = J;
          J = L;
        }
        ++M;
        s = Step::size_test;
        break;
      }
      case Step::size_test:  // 80
        if (J - I >= 11) {
          s = Step::median;
          break;
        }
        if (I == 1) {
          s = Step::partition_test;
          break;
        }
        // 90, 100: insertion sort of I..J. The element left of the segment
        // is never greater than any of it, so the shifting stops there.
        for (int32_t i = I; i < J; ++i) {
          T = V(i + 1);
          const auto kt = key(T);
          if (key(V(i)) <= kt) continue;
          int32_t k = i;
          do {
            V(k + 1) = V(k);
            --k;
          } while (k >= 1 && kt < key(V(k)));
          V(k + 1) = T;
        }
        s = Step::pop;
        break;
      case Step::pop:  // 70
        --M;
        if (M == 0) return;
        I = IL[std::size_t(M - 1)];
        J = IU[std::size_t(M - 1)];
        s = Step::size_test;
        break;
    }
  }
}

}  // namespace

void SORT(int32_t N, std::span<int32_t> A) {
  if (N <= 1) return;
  singleton(N, rt::View1<int32_t>(A.first(std::size_t(N))), [](int32_t v) { return v; });
}

void SORTIV(std::span<const int32_t> A, int32_t N, std::span<int32_t> IV) {
  if (N < 1) return;
  rt::View1<int32_t> iv(IV.first(std::size_t(N)));
  for (int32_t i = 1; i <= N; ++i) iv(i) = i;
  rt::View1<const int32_t> a(A.first(std::size_t(N)));
  singleton(N, iv, [&a](int32_t x) { return a(x); });
}

}  // namespace pellam
