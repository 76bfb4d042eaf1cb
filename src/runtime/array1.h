// array1.h: 1-based views over contiguous storage for code that follows a
// published algorithm with 1-based indices. Bounds are checked when
// PELLAM_CHECKED is defined (the sanitizer build) and free otherwise.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace rt {

#ifdef PELLAM_CHECKED
[[noreturn]] inline void index_fault(long i, long n) {
  std::fprintf(stderr, "index %ld outside 1..%ld\n", i, n);
  std::abort();
}
#define RT_CHECK1(i, n) \
  do {                  \
    if ((i) < 1 || (i) > (long)(n)) ::rt::index_fault((i), (long)(n)); \
  } while (0)
#else
#define RT_CHECK1(i, n) ((void)0)
#endif

// View1 a(A); a(i) is A[i-1].
template <class T>
class View1 {
 public:
  View1() = default;
  View1(std::span<T> s) : p_(s.data()), n_(s.size()) {}
  View1(T* p, std::size_t n) : p_(p), n_(n) {}
  T& operator()(long i) const {
    RT_CHECK1(i, n_);
    return p_[i - 1];
  }
  std::size_t size() const { return n_; }
  T* data() const { return p_; }
  // The view starting at element i (Fortran's passing of A(i) as an array).
  View1 from(long i) const {
    RT_CHECK1(i, n_ + 1);
    return View1(p_ + (i - 1), n_ - (i - 1));
  }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
};

// Mat1 x(X, LDX); x(i, j) is X[(j-1)*LDX + i-1], stored by columns.
template <class T>
class Mat1 {
 public:
  Mat1() = default;
  Mat1(std::span<T> s, long ld) : p_(s.data()), n_(s.size()), ld_(ld) {}
  Mat1(T* p, std::size_t n, long ld) : p_(p), n_(n), ld_(ld) {}
  T& operator()(long i, long j) const {
    RT_CHECK1(i, ld_);
    long k = (j - 1) * ld_ + i;
    RT_CHECK1(k, n_);
    return p_[k - 1];
  }
  long ld() const { return ld_; }
  // Column j from row i on, as a 1-based vector (Fortran's X(i,j) passed on).
  View1<T> col(long i, long j) const {
    long k = (j - 1) * ld_ + i;
    RT_CHECK1(k, n_ + 1);
    return View1<T>(p_ + (k - 1), n_ - (k - 1));
  }
  T* data() const { return p_; }

 private:
  T* p_ = nullptr;
  std::size_t n_ = 0;
  long ld_ = 1;
};

}  // namespace rt
