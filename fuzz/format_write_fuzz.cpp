// format_write_fuzz.cpp: a format text and a list of values through the
// formatted-output writer (internal write and a write to a memory unit).
//
// Input: the first line is the format text; every further line is one item,
// its first character giving the kind and the rest the value:
//   I int32   R float   D double (strtod: hex, inf, nan)   L logical (T/F)
//   A text    C text written one character per item
//   i r d     arrays of int32, float, double (values separated by blanks)
//   S         array of texts separated by "|"
// Format texts holding a number above 100000 are skipped (see has_huge_number).
//
// The internal write runs twice, with the digits of std::to_chars and of
// printf (rt_detail.h): different bytes abort.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/rt.h"
#include "runtime/rt_detail.h"

namespace {

constexpr std::size_t kMaxItems = 64;
constexpr std::size_t kMaxArray = 256;

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(sep, start);
    if (end == std::string_view::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  for (std::string_view w : split(s, ' '))
    if (!w.empty() && out.size() < kMaxArray) out.emplace_back(w);
  return out;
}

int32_t to_int(const std::string& s) {
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  return int32_t(uint32_t(uint64_t(v)));
}

// Storage that outlives the items pointing into it.
struct Values {
  std::vector<std::string> texts;
  std::vector<std::vector<int32_t>> ints;
  std::vector<std::vector<float>> floats;
  std::vector<std::vector<double>> doubles;
  std::vector<std::vector<std::string>> strings;
};

std::vector<rt::Item> parse_items(const std::vector<std::string_view>& lines, Values& v) {
  // Reserve so that spans and views into the storage stay valid.
  v.texts.reserve(kMaxItems);
  v.ints.reserve(kMaxItems);
  v.floats.reserve(kMaxItems);
  v.doubles.reserve(kMaxItems);
  v.strings.reserve(kMaxItems);
  std::vector<rt::Item> items;
  for (std::size_t k = 1; k < lines.size() && items.size() < kMaxItems; ++k) {
    const std::string_view line = lines[k];
    if (line.empty()) continue;
    const std::string rest(line.substr(1));
    switch (line[0]) {
      case 'I': items.emplace_back(to_int(rest)); break;
      case 'R': items.emplace_back(std::strtof(rest.c_str(), nullptr)); break;
      case 'D': items.emplace_back(std::strtod(rest.c_str(), nullptr)); break;
      case 'L': items.emplace_back(!rest.empty() && (rest[0] == 'T' || rest[0] == 't')); break;
      case 'A':
        v.texts.push_back(rest);
        items.emplace_back(std::string_view(v.texts.back()));
        break;
      case 'C':
        v.texts.push_back(rest);
        items.emplace_back(rt::Chars{v.texts.back()});
        break;
      case 'i': {
        std::vector<int32_t> a;
        for (const std::string& w : words(rest)) a.push_back(to_int(w));
        v.ints.push_back(std::move(a));
        items.emplace_back(std::span<const int32_t>(v.ints.back()));
        break;
      }
      case 'r': {
        std::vector<float> a;
        for (const std::string& w : words(rest)) a.push_back(std::strtof(w.c_str(), nullptr));
        v.floats.push_back(std::move(a));
        items.emplace_back(std::span<const float>(v.floats.back()));
        break;
      }
      case 'd': {
        std::vector<double> a;
        for (const std::string& w : words(rest)) a.push_back(std::strtod(w.c_str(), nullptr));
        v.doubles.push_back(std::move(a));
        items.emplace_back(std::span<const double>(v.doubles.back()));
        break;
      }
      case 'S': {
        std::vector<std::string> a;
        for (std::string_view w : split(rest, '|'))
          if (a.size() < kMaxArray) a.emplace_back(w);
        v.strings.push_back(std::move(a));
        items.emplace_back(std::span<const std::string>(v.strings.back()));
        break;
      }
      default: break;
    }
  }
  return items;
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pellam::fuzz::quiet_streams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = split(input, '\n');
  if (pellam::fuzz::has_huge_number(lines[0])) return 0;
  pellam::fuzz::run_input([&] {
    Values store;
    const std::vector<rt::Item> items = parse_items(lines, store);
    const std::string_view fmt = lines[0];
    rt::detail::set_printf_digits(true);
    const std::string old_text = rt::format(fmt, std::span<const rt::Item>(items));
    rt::detail::set_printf_digits(false);
    const std::string text = rt::format(fmt, std::span<const rt::Item>(items));
    if (text != old_text) {
      std::fprintf(stderr, "digits of to_chars and printf differ:\n%s\n%s\n", text.c_str(),
                   old_text.c_str());
      std::abort();
    }
    rt::open_memory(3);
    rt::write(3, fmt, std::span<const rt::Item>(items));
    rt::write(3, fmt, std::span<const rt::Item>(items));
    (void)rt::contents(3);
  }, /*records=*/false);
  return 0;
}
