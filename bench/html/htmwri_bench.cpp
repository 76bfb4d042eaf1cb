// The HTML copy of the listing: copies of listings of 10^5 and 10^6 lines
// (typical listing lines of 20 to 100 characters, a few with markup
// characters). Time per line should not depend on the listing's length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/option_blocks.h"
#include "core/units.h"
#include "html/htmwri.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

void BM_HtmlCopy(benchmark::State& state) {
  const int64_t lines = state.range(0);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pellam_htmwri_bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    state.PauseTiming();
    reset_option_blocks();
    reset_htmwri_saved();
    rt::open(UNIT_LISTING, "bench.out", rt::Status::Replace);
    int32_t code = 0;
    HTMWRI(code);
    for (int64_t i = 0; i < lines; ++i) {
      const std::string l = i % 50 == 0 ? "  ITEM <" + std::to_string(i) + "> & \"LABEL\""
                                        : "  " + std::string(std::size_t(20 + i % 80), 'x');
      rt::write(UNIT_LISTING, "(A)", {std::string_view(l)});
    }
    rt::flush(UNIT_LISTING);
    state.ResumeTiming();
    code = -1;
    HTMWRI(code);
    state.PauseTiming();
    rt::close(UNIT_LISTING);
    state.ResumeTiming();
  }
  state.counters["s_per_line"] = benchmark::Counter(
      double(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HtmlCopy)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
