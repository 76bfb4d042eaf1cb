// model_fuzz.cpp: a whole model file, from bytes, through the run sequencer:
// the first pass, the second pass (which opens the data file the model names
// and writes the case scratch file) and the analyses after it.
//
// Each input runs in the target's private folder, emptied first and given
// the data files a model may name: "items.dat" (20 cases of five binary
// items, FORMAT (5F1.0)), "example.dat" (the same) and "data.zuv" (the same
// items as a raw ZUV file). The model bytes and the listing are in-memory
// units; the work arrays have a fixed size, mapped once and zero again for
// each input. A custom mutator (a grammar of section headers, keys and
// extreme numbers) alternates with libFuzzer's own mutations.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "fuzz/fuzz_support.h"
#include "main/irt.h"
#include "runtime/rt.h"
#include "tests/data/data/zuv_bytes.h"

namespace {

constexpr int32_t kLen = 2000000;    // words of the work array
constexpr int32_t kLenCw = 200000;   // characters of the character work area

std::string items_text() {
  std::string t;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 5; ++j) t += char('0' + (i * 7 + j * 3 + i / 5) % 2);
    t += '\n';
  }
  return t;
}

std::string zuv_items() {
  zuvtest::File f;
  f.kind = 2;
  for (int j = 0; j < 5; ++j) {
    zuvtest::Column c;
    c.name = "ITEM" + std::to_string(j + 1);
    for (int i = 0; i < 20; ++i) c.numbers.push_back(double((i * 7 + j * 3 + i / 5) % 2));
    f.columns.push_back(c);
  }
  const zuvtest::Bytes b = zuvtest::build(f);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

const std::string& items_file() {
  static const std::string t = items_text();
  return t;
}
const std::string& zuv_file() {
  static const std::string t = zuv_items();
  return t;
}


// The work arrays, mapped once: every input starts from zero pages (the
// program takes its work array from calloc). Between inputs the pages are
// handed back with MADV_DONTNEED, so the next input finds them zero again
// and pays only for the pages it touches, not for clearing 8 MB. An
// inaccessible page on each side stops a run that strays off either end.
class ZeroPages {
 public:
  explicit ZeroPages(std::size_t bytes) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    bytes_ = (bytes + page - 1) / page * page;
    void* m = mmap(nullptr, bytes_ + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
      std::perror("pellam fuzz: work array");
      std::abort();
    }
    base_ = static_cast<char*>(m) + page;
    if (mprotect(base_, bytes_, PROT_READ | PROT_WRITE) != 0) std::abort();
  }
  void clear() {
    if (madvise(base_, bytes_, MADV_DONTNEED) != 0) std::abort();
  }
  template <class T>
  std::span<T> as(std::size_t n) {
    return {reinterpret_cast<T*>(base_), n};
  }

 private:
  char* base_ = nullptr;
  std::size_t bytes_ = 0;
};

ZeroPages& work_words() {
  static ZeroPages iw{std::size_t(kLen) * sizeof(int32_t)};
  return iw;
}
// The doubles that go with the work words (LEN/2), handed to IRT so that a
// run allocates no store of its own.
ZeroPages& work_reals() {
  static ZeroPages dw{std::size_t(kLen / 2) * sizeof(double)};
  return dw;
}
ZeroPages& work_chars() {
  static ZeroPages cw{std::size_t(kLenCw)};
  return cw;
}

// The grammar of the custom mutator: section headers, keys and numbers at
// the edges of their ranges, so that most inputs stay model files that pass
// the first pass and reach the second.
const char* const kSections[] = {
    "TITLE",     "SPECIFICATION", "LABELS",     "EQUATE",   "VARIANCES",  "COVARIANCES",
    "MODEL",     "LMTEST",        "SIMULATION", "CONSTRAINTS", "OUTPUT",  "STATISTICS",
    "FACTOR",    "PRINT",         "DIF",        "SAVE",     "TECHNICAL",  "MATRIX"};
const char* const kKeys[] = {
    "AN", "BI", "BO", "BU", "CA", "CL", "CO", "CR", "CY", "DA", "DE", "DI", "ES", "EX", "FA",
    "FI", "FO", "GC", "GP", "GR", "IT", "KN", "LO", "MA", "MB", "ME", "MI", "MO", "NO", "NP",
    "NR", "OM", "PA", "PL", "PR", "QU", "RA", "RE", "RO", "RS", "SA", "SC", "SE", "ST", "SU",
    "TC", "TH", "TO", "TR", "TU", "TX", "TY", "US", "VA", "WE", "WT", "U1", "F1", "U2", "F2"};
const char* const kNumbers[] = {
    "0",      "1",      "-1",          "2",           "9",          "10",     "11",
    "30",     "31",     "99",          "256",         "32767",      "65536",  "99999",
    "2147483647", "-2147483648", "2147483648", "99999999999", "1.0E30", "-1.0E30", "0.5",
    "1E-30",  "4294967296", "-0", "(4,21)", "(2147483647,2147483647)", "ITEM1-ITEM5", "*"};

template <class T, std::size_t N>
const char* pick(const T (&list)[N], std::mt19937& rng) {
  return list[rng() % N];
}

// A base model: the example model with the given extra statements.
std::string base_model() {
  return "/TITLE\nGrammar\n/SPECIFICATION\n"
         "DATA='items.dat'; VARIABLES=5; CASES=20; FORMAT='(5F1.0)';\nUSE=ITEM1-ITEM5;\n"
         "/MODEL\nESTIMATE=MML;\nBI=ITEM1-ITEM5;\n/END\n";
}

// Offsets just after each line end (and 0).
std::vector<std::size_t> line_starts(const std::string& s) {
  std::vector<std::size_t> at{0};
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n') at.push_back(i + 1);
  return at;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(uint8_t* data, std::size_t size, std::size_t max);

extern "C" std::size_t LLVMFuzzerCustomMutator(uint8_t* data, std::size_t size,
                                               std::size_t max, unsigned int seed) {
  std::mt19937 rng(seed);
  const unsigned choice = rng() % 8;
  if (choice < 2) return LLVMFuzzerMutate(data, size, max);
  std::string s(reinterpret_cast<const char*>(data), size);
  if (s.find("/END") == std::string::npos || choice == 7) s = base_model();
  const std::vector<std::size_t> starts = line_starts(s);
  const std::size_t end = s.rfind("/END");
  // A place among the lines before /END.
  std::size_t at = starts[rng() % starts.size()];
  if (at == 0 || at > end) at = end;
  switch (choice) {
    case 2:
    case 7: {  // a statement with a key and an extreme number
      std::string st = std::string(pick(kKeys, rng)) + "=" + pick(kNumbers, rng) + ";\n";
      s.insert(at, st);
      break;
    }
    case 3: {  // a section with one or two statements, before /END
      std::string sec = std::string("/") + pick(kSections, rng) + "\n" + pick(kKeys, rng) + "=" +
                        pick(kNumbers, rng) + "; " + pick(kKeys, rng) + "=" + pick(kNumbers, rng) +
                        ";\n";
      s.insert(end, sec);
      break;
    }
    case 4: {  // a number of the text becomes an extreme one
      std::vector<std::size_t> nums;
      for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] >= '0' && s[i] <= '9' && (i == 0 || s[i - 1] < '0' || s[i - 1] > '9'))
          nums.push_back(i);
      if (nums.empty()) return LLVMFuzzerMutate(data, size, max);
      const std::size_t from = nums[rng() % nums.size()];
      std::size_t to = from;
      while (to < s.size() && ((s[to] >= '0' && s[to] <= '9') || s[to] == '.')) ++to;
      s.replace(from, to - from, pick(kNumbers, rng));
      break;
    }
    case 5: {  // a key before "=" becomes another
      std::vector<std::size_t> eqs;
      for (std::size_t i = 2; i < s.size(); ++i)
        if (s[i] == '=') eqs.push_back(i);
      if (eqs.empty()) return LLVMFuzzerMutate(data, size, max);
      const std::size_t e = eqs[rng() % eqs.size()];
      std::size_t b = e;
      while (b > 0 && s[b - 1] >= 'A' && s[b - 1] <= 'Z') --b;
      s.replace(b, e - b, pick(kKeys, rng));
      break;
    }
    default: {  // a section header line
      s.insert(at, std::string("/") + pick(kSections, rng) + "\n");
      break;
    }
  }
  if (s.size() > max) return LLVMFuzzerMutate(data, size, max);
  std::memcpy(data, s.data(), s.size());
  return s.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pellam::fuzz::quiet_streams();
  pellam::fuzz::make_private_folder();
  work_words();
  work_reals();
  work_chars();
  return 0;
}

// A model file that asks for many simulation replications is a valid, long
// run (each replication estimates the model again), not a fault: such inputs
// are passed over so that the per-input time limit finds only real hangs.
// Keys count by their first two letters, so any key beginning with RE is
// taken for the replication count. The reader passes over blanks and line
// ends inside a key and a number ("REPLICATI\nON=3 2" asks for 32), and so
// does this test; a key is whatever stands before its "=" (control bytes
// too: "REPLICATI\x7FX=32767" asks for 32767).
static bool asks_for_many_replications(const uint8_t* data, std::size_t size) {
  constexpr long kMostReplications = 50;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if ((data[i] | 0x20) != 'r' || (data[i + 1] | 0x20) != 'e') continue;
    if (i > 0 && std::isalpha(data[i - 1])) continue;
    std::size_t j = i + 2;
    while (j < size && data[j] != '=' && data[j] != ';' && data[j] != '\'' &&
           (std::isalpha(data[j]) || std::isspace(data[j]) || !std::isprint(data[j])))
      ++j;
    while (j < size && (std::isspace(data[j]) || data[j] == '=' || data[j] == '\'')) ++j;
    long value = 0;
    for (; j < size && value <= kMostReplications; ++j) {
      if (std::isdigit(data[j]))
        value = value * 10 + (data[j] - '0');
      else if (!std::isspace(data[j]))
        break;
    }
    if (value > kMostReplications) return true;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace pellam;
  if (asks_for_many_replications(data, size)) return 0;
  pellam::fuzz::InPrivateFolder here;
  pellam::fuzz::clear_private_folder();
  pellam::fuzz::write_file("items.dat", items_file());
  pellam::fuzz::write_file("example.dat", items_file());
  pellam::fuzz::write_file("data.zuv", zuv_file());
  work_words().clear();
  work_reals().clear();
  work_chars().clear();
  const std::span<int32_t> iw = work_words().as<int32_t>(kLen);
  const std::span<double> dw = work_reals().as<double>(kLen / 2);
  const std::span<char> cw = work_chars().as<char>(kLenCw);
  pellam::fuzz::run_input([&] {
    // What the start-up dialogue sets for "pellam IN=model.txt OUT=model.out";
    // the model file and the listing are in-memory units.
    MODELFN = "model.txt";
    OUTFN = "model.out";
    MODELDIR.set_blank();
    rt::set_contents(UNIT_MODEL, std::string_view(reinterpret_cast<const char*>(data), size));
    rt::open_memory(UNIT_LISTING);
    IRT(iw, cw, kLen, kLenCw, dw);
  });
  return 0;
}
