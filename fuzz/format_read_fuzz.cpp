// format_read_fuzz.cpp: a format text and one or more records through the
// formatted-input reader (internal read), or with a leading "*" on the
// second line through the list-directed reader.
//
// Input: line 1 the format text; line 2 the targets, one letter each with an
// optional length for arrays (at most 8 targets):
//   i int32   r float   d double   l logical   a text (rest of the record)
//   s text of 8 characters (A without width takes its length)
//   I<n> R<n> D<n>   arrays of n int32, float, double (default 10, at most 500)
// the rest: the records. Format texts holding a number above 100000 are
// skipped (see has_huge_number).
//
// A formatted read runs twice, through the general interpreter and through
// the fast path (rt_detail.h): a different status or target value aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/rt.h"
#include "runtime/rt_detail.h"

namespace {

struct Targets {
  std::vector<std::unique_ptr<int32_t>> ints;
  std::vector<std::unique_ptr<float>> floats;
  std::vector<std::unique_ptr<double>> doubles;
  std::vector<std::unique_ptr<bool>> bools;
  std::vector<std::unique_ptr<std::string>> texts;
  std::vector<std::vector<int32_t>> int_arrays;
  std::vector<std::vector<float>> float_arrays;
  std::vector<std::vector<double>> double_arrays;
  std::vector<rt::Target> list;
};

std::size_t array_length(std::string_view kinds, std::size_t& k) {
  std::size_t n = 0;
  bool any = false;
  while (k + 1 < kinds.size() && kinds[k + 1] >= '0' && kinds[k + 1] <= '9' && n < 10000) {
    n = 10 * n + std::size_t(kinds[k + 1] - '0');
    any = true;
    ++k;
  }
  if (!any) n = 10;
  return n > 500 ? 500 : n;
}

void build_targets(std::string_view kinds, Targets& t) {
  t.int_arrays.reserve(8);
  t.float_arrays.reserve(8);
  t.double_arrays.reserve(8);
  for (std::size_t k = 0; k < kinds.size() && t.list.size() < 8; ++k) {
    switch (kinds[k]) {
      case 'i':
        t.ints.push_back(std::make_unique<int32_t>(-7));
        t.list.emplace_back(t.ints.back().get());
        break;
      case 'r':
        t.floats.push_back(std::make_unique<float>(-7.0f));
        t.list.emplace_back(t.floats.back().get());
        break;
      case 'd':
        t.doubles.push_back(std::make_unique<double>(-7.0));
        t.list.emplace_back(t.doubles.back().get());
        break;
      case 'l':
        t.bools.push_back(std::make_unique<bool>(false));
        t.list.emplace_back(t.bools.back().get());
        break;
      case 'a':
        t.texts.push_back(std::make_unique<std::string>());
        t.list.emplace_back(t.texts.back().get());
        break;
      case 's':
        t.texts.push_back(std::make_unique<std::string>(8, ' '));
        t.list.emplace_back(t.texts.back().get());
        break;
      case 'I':
        t.int_arrays.emplace_back(array_length(kinds, k), -7);
        t.list.emplace_back(std::span<int32_t>(t.int_arrays.back()));
        break;
      case 'R':
        t.float_arrays.emplace_back(array_length(kinds, k), -7.0f);
        t.list.emplace_back(std::span<float>(t.float_arrays.back()));
        break;
      case 'D':
        t.double_arrays.emplace_back(array_length(kinds, k), -7.0);
        t.list.emplace_back(std::span<double>(t.double_arrays.back()));
        break;
      default: break;
    }
  }
}

// The reader takes its targets as a list written out at the call.
int read_text(std::string_view text, std::string_view fmt, const std::vector<rt::Target>& t) {
  switch (t.size()) {
    case 0: return rt::read_string(text, fmt, {});
    case 1: return rt::read_string(text, fmt, {t[0]});
    case 2: return rt::read_string(text, fmt, {t[0], t[1]});
    case 3: return rt::read_string(text, fmt, {t[0], t[1], t[2]});
    case 4: return rt::read_string(text, fmt, {t[0], t[1], t[2], t[3]});
    case 5: return rt::read_string(text, fmt, {t[0], t[1], t[2], t[3], t[4]});
    case 6: return rt::read_string(text, fmt, {t[0], t[1], t[2], t[3], t[4], t[5]});
    case 7: return rt::read_string(text, fmt, {t[0], t[1], t[2], t[3], t[4], t[5], t[6]});
    default: return rt::read_string(text, fmt, {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]});
  }
}

int read_list_text(std::string_view text, const std::vector<rt::Target>& t) {
  switch (t.size()) {
    case 0: return rt::read_list_string(text, {});
    case 1: return rt::read_list_string(text, {t[0]});
    case 2: return rt::read_list_string(text, {t[0], t[1]});
    case 3: return rt::read_list_string(text, {t[0], t[1], t[2]});
    case 4: return rt::read_list_string(text, {t[0], t[1], t[2], t[3]});
    case 5: return rt::read_list_string(text, {t[0], t[1], t[2], t[3], t[4]});
    case 6: return rt::read_list_string(text, {t[0], t[1], t[2], t[3], t[4], t[5]});
    case 7: return rt::read_list_string(text, {t[0], t[1], t[2], t[3], t[4], t[5], t[6]});
    default: return rt::read_list_string(text, {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]});
  }
}


// Everything the targets hold, bits of reals included.
std::string state_of(const Targets& t) {
  std::string s;
  auto put = [&s](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
  for (const auto& p : t.ints) put(p.get(), sizeof(int32_t));
  for (const auto& p : t.floats) put(p.get(), sizeof(float));
  for (const auto& p : t.doubles) put(p.get(), sizeof(double));
  for (const auto& p : t.bools) s.push_back(*p ? 'T' : 'F');
  for (const auto& p : t.texts) s.append(*p).push_back('|');
  for (const auto& a : t.int_arrays) put(a.data(), a.size() * sizeof(int32_t));
  for (const auto& a : t.float_arrays) put(a.data(), a.size() * sizeof(float));
  for (const auto& a : t.double_arrays) put(a.data(), a.size() * sizeof(double));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pellam::fuzz::quiet_streams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t e1 = input.find('\n');
  const std::string_view fmt = input.substr(0, e1);
  std::string_view kinds, records;
  if (e1 != std::string_view::npos) {
    const std::string_view after = input.substr(e1 + 1);
    const std::size_t e2 = after.find('\n');
    kinds = after.substr(0, e2);
    if (e2 != std::string_view::npos) records = after.substr(e2 + 1);
  }
  if (pellam::fuzz::has_huge_number(fmt)) return 0;
  pellam::fuzz::run_input([&] {
    Targets t;
    const bool list_directed = !kinds.empty() && kinds[0] == '*';
    build_targets(list_directed ? kinds.substr(1) : kinds, t);
    if (list_directed) {
      (void)read_list_text(records, t.list);
      return;
    }
    Targets general;
    build_targets(kinds, general);
    rt::detail::set_fast_read(false);
    const int general_status = read_text(records, fmt, general.list);
    rt::detail::set_fast_read(true);
    const int fast_status = read_text(records, fmt, t.list);
    if (general_status != fast_status || state_of(general) != state_of(t)) {
      std::fprintf(stderr, "fast and general reads differ: status %d and %d\n", fast_status,
                   general_status);
      std::abort();
    }
  }, /*records=*/false);
  return 0;
}
