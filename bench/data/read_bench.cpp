// read_bench.cpp: reading cases at I/O speed. In a temporary folder it
// writes N cases x 30 one-digit items (binary responses drawn with a latent
// trait, so patterns repeat as in test data) as text data read with
// FORMAT (30F1.0), and the same values as a ZUV data file, then times:
//   FormattedReader      rt::read of every case record alone;
//   TextToDataMatrix     READDB and READDA of the text data;
//   ZuvToDataMatrix      OPENDA's data call (the ZUV file into the case
//                        scratch file), READDB and READDA;
//   TextToPatternTable   READDB, READDA, GETCAT and GETPTN, for N = 50k,
//                        200k and 800k (cases/s shows the growth in N).
// The reading benchmarks run twice: /1 with the fast path of formatted
// input, /0 with the general interpreter only (the reader as it was), so
// the ratio of the two lines is the fast path's gain within one run.
// bytes_per_second counts the data file once per iteration (both passes
// read it: MB/s of the data file through the whole step); cases/s counts N.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/getcat.h"
#include "data/getptn.h"
#include "data/ncovariate.h"
#include "data/openda.h"
#include "data/readda.h"
#include "data/readdb.h"
#include "data/zuvfile.h"
#include "input/readin.h"
#include "runtime/rt.h"
#include "runtime/rt_detail.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 30;
constexpr int32_t kDefaultCases = 200000;

// The temporary folder, made once and removed at exit; the benchmarks run in it.
const std::string& folder() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "read_bench.XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    std::string d = made;
    std::filesystem::current_path(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::current_path("/", ec);
      std::filesystem::remove_all(folder(), ec);
    });
    return d;
  }();
  return dir;
}

// Responses of N cases, case by case.
std::vector<int> responses(int32_t n) {
  std::mt19937 gen(31);
  std::normal_distribution<double> z;
  std::uniform_real_distribution<double> u;
  std::vector<int> r(std::size_t(n) * kItems);
  for (int32_t i = 0; i < n; ++i) {
    const double theta = z(gen);
    for (int32_t k = 0; k < kItems; ++k) {
      const double b = -2.0 + 4.0 * k / (kItems - 1);
      r[std::size_t(i) * kItems + std::size_t(k)] =
          u(gen) < 1.0 / (1.0 + std::exp(-1.7 * (theta - b))) ? 1 : 0;
    }
  }
  return r;
}

struct Files {
  std::string text, zuv;
  std::uint64_t text_bytes = 0, zuv_bytes = 0;
};

void write_file(const std::string& name, const void* p, std::size_t n) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f || std::fwrite(p, 1, n, f) != n) std::abort();
  std::fclose(f);
}

// The text file (and, when ZUV, the ZUV file) of N cases, written at their
// first use.
const Files& files(int32_t n, bool zuv = false) {
  static std::map<int32_t, Files> made;
  Files& f = made[n];
  if (!f.text.empty() && (!zuv || !f.zuv.empty())) return f;
  const std::string dir = folder();
  const std::vector<int> r = responses(n);
  if (f.text.empty()) {
    f.text = dir + "/cases" + std::to_string(n) + ".dat";
    std::string text;
    text.reserve(std::size_t(n) * (kItems + 1));
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t k = 0; k < kItems; ++k)
        text.push_back(char('0' + r[std::size_t(i) * kItems + k]));
      text.push_back('\n');
    }
    write_file(f.text, text.data(), text.size());
    f.text_bytes = text.size();
  }
  if (!zuv || !f.zuv.empty()) return f;
  f.zuv = dir + "/cases" + std::to_string(n) + ".zuv";
  std::vector<std::byte> bytes(ZUV_HEADER_SIZE + kItems * ZUV_NAME_WIDTH + ZUV_MARKER.size() +
                               std::size_t(kItems) * (ZUV_DESCRIPTOR_SIZE + 8 * std::size_t(n)));
  std::span<std::byte> b(bytes);
  DataFileHeader h;
  h.format_tag = std::string(ZUV_FORMAT_TAG);
  h.layout_tag = std::string(ZUV_LAYOUT_TAG);
  h.file_kind = ZUV_KIND_RAW;
  h.variable_count = kItems;
  h.row_count = h.case_count = n;
  zuv_encode_header(h, b.first<ZUV_HEADER_SIZE>());
  std::size_t at = ZUV_HEADER_SIZE;
  for (int32_t k = 0; k < kItems; ++k, at += ZUV_NAME_WIDTH)
    zuv_encode_name("ITEM" + std::to_string(k + 1), b.subspan(at, ZUV_NAME_WIDTH));
  zuv_put_text(b, at, ZUV_MARKER.size(), ZUV_MARKER, ' ');
  at += ZUV_MARKER.size();
  for (int32_t k = 0; k < kItems; ++k) {
    zuv_encode_descriptor(VariableDescriptor{}, b.subspan(at).first<ZUV_DESCRIPTOR_SIZE>());
    at += ZUV_DESCRIPTOR_SIZE;
    for (int32_t i = 0; i < n; ++i, at += 8)
      zuv_put_f64(b, at, double(r[std::size_t(i) * kItems + k]));
  }
  write_file(f.zuv, bytes.data(), bytes.size());
  f.zuv_bytes = bytes.size();
  return f;
}

void setup_records(int32_t n) {
  rt::close_all();
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
  reset_getcat_saved();
  reset_run_words();
  reset_readin_saved();
  reset_getptn_saved();
  rt::open_memory(UNIT_LISTING);
  CTLCOM.NVAR = kItems;
  for (int32_t v = 1; v <= kItems; ++v) VARCODE.VARCODE[std::size_t(v - 1)] = v;
  for (int32_t v = 1; v <= kItems; ++v) DATDES.data_units[std::size_t(v - 1)] = 1;
  DATDES.DATUNIT = 9;
  DATDES.NNN = n;
  READIN_SAVED.GRPNO = 1;
  SIMOPT.REPNO = 1;
}

void report(benchmark::State& state, std::uint64_t bytes, int32_t n) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["cases/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

// The case passes as the run sequencer makes them; DATA receives the matrix.
struct Passes {
  std::vector<int32_t> indx = std::vector<int32_t>(kItems + 1), jndx = std::vector<int32_t>(kItems),
                       flags, keys = std::vector<int32_t>(kItems), data;
  std::vector<double> row = std::vector<double>(kItems), cont = std::vector<double>(1);
  int32_t n = 0;
  // The work array's segments are laid out once (READDB clears the flags,
  // READDA writes every row).
  explicit Passes(int32_t cases)
      : flags(std::size_t(cases)), data(std::size_t(cases) * (kItems + 2)) {
    CINDX(indx, jndx, {});
  }
  void run(int32_t cases) {
    DATDES.NNN = cases;
    int32_t missing = 0;
    READDB(indx, jndx, flags, keys, row, missing);
    n = DATDES.NNN - missing;
    NTOTAL = DATDES.NNN;
    READDA(std::span<int32_t>(data).first(std::size_t(n) * (kItems + 2)), cont, indx, jndx, flags,
           keys, row, n);
  }
};

void BM_FormattedReader(benchmark::State& state) {
  const int32_t n = kDefaultCases;
  const Files& f = files(n);
  rt::detail::set_fast_read(state.range(0) != 0);
  std::vector<double> row(kItems);
  double sum = 0;
  for (auto _ : state) {
    rt::open(9, f.text, rt::Status::Old);
    for (int32_t i = 0; i < n; ++i) {
      if (rt::read(9, "(30F1.0)", {std::span<double>(row)}) != 0) state.SkipWithError("read");
      sum += row[29];
    }
    rt::close(9);
  }
  benchmark::DoNotOptimize(sum);
  rt::detail::set_fast_read(true);
  report(state, f.text_bytes, n);
}
BENCHMARK(BM_FormattedReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextToDataMatrix(benchmark::State& state) {
  const int32_t n = kDefaultCases;
  const Files& f = files(n);
  setup_records(n);
  rt::detail::set_fast_read(state.range(0) != 0);
  CTLCOM.DATAFH = 2;
  DATFMT = "(30F1.0)";
  Passes p(n);
  for (auto _ : state) {
    rt::open(DATDES.DATUNIT, f.text, rt::Status::Old);
    p.run(n);
    benchmark::DoNotOptimize(p.data.data());
  }
  rt::detail::set_fast_read(true);
  report(state, f.text_bytes, n);
}
BENCHMARK(BM_TextToDataMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZuvToDataMatrix(benchmark::State& state) {
  const int32_t n = kDefaultCases;
  const Files& f = files(n, true);
  setup_records(n);
  FILENM[0] = f.zuv;
  std::vector<double> values(std::size_t(n) * kItems);
  std::vector<char> none;
  Passes p(n);
  for (auto _ : state) {
    int32_t type = -2, available = int32_t(2 * values.size()), position = 0;
    OPENDA(type, values, available, false, position, none);
    if (type != 1) state.SkipWithError("OPENDA");
    CTLCOM.DATAFH = type;
    p.run(n);
    benchmark::DoNotOptimize(p.data.data());
  }
  report(state, f.zuv_bytes, n);
}
BENCHMARK(BM_ZuvToDataMatrix)->Unit(benchmark::kMillisecond);

void BM_TextToPatternTable(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  const Files& f = files(n);
  setup_records(n);
  CTLCOM.DATAFH = 2;
  DATFMT = "(30F1.0)";
  Passes p(n);
  std::vector<int32_t> codes(40), work(300), scratch(kItems), shift(kItems + 2);
  std::vector<int32_t> IY(std::size_t(n) * (kItems + 1));
  std::vector<int32_t> freq(static_cast<std::size_t>(n));
  std::vector<char> labels(32 * kItems, ' ');
  int32_t npat = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_getcat_saved();
    ITEM_CATEGORY_TABLE.JITEMC.fill(0);
    rt::open(DATDES.DATUNIT, f.text, rt::Status::Old);
    state.ResumeTiming();
    p.run(n);
    GETCAT(p.data, p.indx, p.jndx, codes, work, scratch, labels, shift);
    GETPTN(p.indx, p.data, p.cont, p.jndx, IY, freq, p.n, DATDES.IVB, npat, {});
    benchmark::DoNotOptimize(npat);
  }
  state.counters["patterns"] = npat;
  report(state, f.text_bytes, n);
}
BENCHMARK(BM_TextToPatternTable)
    ->Arg(50000)
    ->Arg(200000)
    ->Arg(800000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
