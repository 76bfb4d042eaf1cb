// bench_session.h: the statistics benchmarks' opening of their data file.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "output.h"
#include "session.h"

namespace tabulon::bench {

// Opens the data file PATH as SESSION and silences the console echo, so
// that the timed calls write nothing to the terminal. When the file cannot
// be opened, STATE is marked skipped, SESSION closed, and the answer false.
inline bool open_bench_session(benchmark::State& state, const std::string& path,
                               AnalysisSession& session) {
  if (openSession(path.c_str(), "bench", session) != 0) {
    state.SkipWithError("the data file could not be opened");
    closeSession(session);
    return false;
  }
  consoleEcho = 0;
  return true;
}

}  // namespace tabulon::bench
