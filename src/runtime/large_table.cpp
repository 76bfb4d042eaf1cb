// large_table.cpp: storage for large tables in huge pages (see
// large_table.h).
#include "runtime/large_table.h"

#include <cstdint>

// (The address sanitizer of GCC defines __SANITIZE_ADDRESS__, Clang's
// answers __has_feature.)
#if defined(__SANITIZE_ADDRESS__)
#define RT_LARGE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RT_LARGE_SANITIZED 1
#endif
#endif
#if defined(__linux__) && !defined(RT_LARGE_SANITIZED)
#include <sys/mman.h>
#define RT_LARGE_MAPPED 1
#endif

namespace rt {

namespace {

#if defined(RT_LARGE_MAPPED)
// BYTES rounded up to whole 4 KB pages.
constexpr std::size_t SMALL_PAGE_BYTES = 4096;
std::size_t mapped_length(std::size_t bytes) {
  return (bytes + SMALL_PAGE_BYTES - 1) / SMALL_PAGE_BYTES * SMALL_PAGE_BYTES;
}
#endif

}  // namespace

#if defined(RT_LARGE_MAPPED)
const bool LARGE_TABLES_MAPPED = true;
#else
const bool LARGE_TABLES_MAPPED = false;
#endif

void* large_allocate(std::size_t bytes) {
#if defined(RT_LARGE_MAPPED)
  if (bytes >= LARGE_TABLE_BYTES) {
    // A mapping 2 MB longer than the table, trimmed to the table's pages
    // from the first 2 MB boundary inside it; the whole 2 MB pieces the
    // table fills are offered for huge pages, the rest stays in 4 KB pages.
    const std::size_t length = mapped_length(bytes);
    void* raw = mmap(nullptr, length + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned =
        (start + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + HUGE_PAGE_BYTES;
    if (end > aligned + length)
      munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    void* p = reinterpret_cast<void*>(aligned);
    const std::size_t whole = bytes / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    if (whole > 0) madvise(p, whole, MADV_HUGEPAGE);  // advice only: refused, the pages stay 4 KB
    return p;
  }
#endif
  return ::operator new(bytes);
}

void large_free(void* p, [[maybe_unused]] std::size_t bytes) noexcept {
  if (p == nullptr) return;
#if defined(RT_LARGE_MAPPED)
  if (bytes >= LARGE_TABLE_BYTES) {
    munmap(p, mapped_length(bytes));
    return;
  }
#endif
  ::operator delete(p);
}

}  // namespace rt
