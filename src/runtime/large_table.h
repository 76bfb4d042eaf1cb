// large_table.h: storage for the large tables of a hot path that are
// filled once and then read many times (the walk's pattern index, EM's
// pattern codes, the end-point test's row entries).
//
// A fresh page costs a page fault on its first touch, and on a virtual
// machine a fault of a 4 KB page can take 15 microseconds: filling 10 MB
// then costs 40 ms, more than the passes that read the table. A table of
// LARGE_TABLE_BYTES (2 MB) or more is therefore mapped on its own, from a
// 2 MB boundary, and the whole 2 MB pieces it fills are offered to the
// kernel for transparent huge pages (madvise MADV_HUGEPAGE: one fault per
// 2 MB where the system has them in "madvise" or "always" mode, else 4 KB
// pages as before). A huge page is cleared whole on its first touch and
// stays resident whole, so it pays only where the table fills it: the
// table's last part of a piece stays in 4 KB pages, and smaller tables,
// other systems and the sanitizer build (whose checks see only the heap)
// take the ordinary heap. A failed mapping throws std::bad_alloc, as the
// heap does.
//
// LargeAllocator is a standard allocator (stateless, all instances equal);
// LargeVector<T> a std::vector of it. Its storage is the capacity the
// vector asks for: a table that grows by insertion may hold a piece it
// fills only in part, so the tables of the hot paths are sized once.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace rt {

inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t(2) << 20;
inline constexpr std::size_t LARGE_TABLE_BYTES = HUGE_PAGE_BYTES;

// True where tables from LARGE_TABLE_BYTES on are mapped apart (Linux,
// not the sanitizer build).
extern const bool LARGE_TABLES_MAPPED;

// BYTES of storage aligned for any object (from LARGE_TABLE_BYTES on, where
// mapped: to 2 MB, its whole 2 MB pieces offered for huge pages);
// large_free takes the same BYTES back.
void* large_allocate(std::size_t bytes);
void large_free(void* p, std::size_t bytes) noexcept;

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(large_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { large_free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace rt
