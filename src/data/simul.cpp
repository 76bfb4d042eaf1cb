// simul.cpp: resampling replications.
#include "data/simul.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/fmrg.h"
#include "data/sort.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// True when two half-open ranges share an element; ranges that merely touch do not. std::less is
// used because it orders pointers into different arrays, which the plain operator does not
// guarantee.
template <typename T>
bool overlap(std::span<const T> a, std::span<const T> b) {
  if (a.empty() || b.empty()) return false;
  const std::less<const T*> less;
  return less(a.data(), b.data() + b.size()) && less(b.data(), a.data() + a.size());
}

// Row i of TARGET (leading dimension index.size()) := row INDEX(i) of SOURCE
// (leading dimension N_SRC), columns 1..COLUMNS as far as both matrices have
// them. A case number outside 1..N_SRC leaves its row alone.
template <typename T>
void copy_rows(std::span<const int32_t> index, std::span<const T> source, int32_t n_src,
               int32_t columns, std::span<T> target) {
  const std::size_t n = index.size();
  // n and n_src are divisors below, so zero must leave here.
  if (n == 0 || n_src <= 0 || columns <= 0) return;
  std::vector<T> copy;
  // Writing in place could destroy rows still to be read. With index 1, 1, 2 the second target row
  // overwrites source row 2 before the third one reads it.
  if (overlap<T>(source, target)) {
    copy.assign(source.begin(), source.end());
    source = copy;
  }
  const std::size_t ld = std::size_t(n_src);
  // The smaller matrix sets the limit: 12 source entries with 4 rows hold 3 columns, 10 target
  // entries with 5 rows hold 2, so 2 are copied.
  const std::size_t cols = std::min({std::size_t(columns), source.size() / ld, target.size() / n});
  for (std::size_t v = 0; v < cols; ++v)
    for (std::size_t i = 0; i < n; ++i) {
      const int32_t k = index[i];
      if (k < 1 || k > n_src) continue;
      target[v * n + i] = source[v * ld + std::size_t(k - 1)];
    }
}

}  // namespace

// Back to 0 source rows, which makes the next SIMUL call take the count from its caller again.
void reset_simul_saved() { SIMUL_SAVED = SimulSaved{}; }

void open_simulation_file(int unit, const std::string& name) {
  struct stat st;
  // lstat examines the name itself, so a link is seen as a link and not as its target. A name that
  // does not exist, or is a directory, goes on to rt::open, and a nonzero result from that is
  // reported.
  if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    output_not_written(name, rt::NOT_A_REGULAR_FILE);
    return;
  }
  if (const int opened = rt::open(unit, name, rt::Status::Unknown); opened != 0)
    output_not_written(name, opened);
}

void open_replication_summary(int unit, const std::string& name) { open_output(unit, name); }

// A jackknife gets the full case count here although it uses fewer rows, so its target has room to
// spare.
int32_t simul_rows(int32_t cases) { return SIMOPT.NBOOT > 0 ? SIMOPT.NBOOT : std::max(cases, 0); }

void TRAP(std::span<int32_t> index, std::span<double> uniforms, std::span<const int32_t> source,
          std::span<int32_t> target, int32_t n_src, int32_t columns) {
  const std::size_t n_draw = std::min(index.size(), uniforms.size());
  if (n_draw == 0 || n_src <= 0) return;
  RANDU(int32_t(n_draw), uniforms);
  for (std::size_t i = 0; i < n_draw; ++i) {
    // With 5 cases, u = 0.5 gives trunc(2.5) + 1 = 3. A u of exactly 1 would give 6, which the
    // clamp brings back to 5.
    const double k = std::trunc(double(n_src) * uniforms[i]) + 1.0;
    index[i] = int32_t(std::clamp(k, 1.0, double(n_src)));
  }
  // Sorting must come before the copy, because row i of target has to match index(i).
  SORT(int32_t(n_draw), index);
  copy_rows<int32_t>(index.first(n_draw), source, n_src, columns, target);
}

void take_rows(std::span<const int32_t> drawn, std::span<const double> source, int32_t n_src,
               int32_t columns, std::span<double> target) {
  copy_rows<double>(drawn, source, n_src, columns, target);
}

void JACKNI(int32_t rep) {
  DATDES.DATUNIT = UNIT_JACKKNIFE;
  DATDES.data_unit_count = 1;
  DATDES.data_units[0] = rep;
}

void jackknife_block(int32_t rep, int32_t reps, int32_t cases, int32_t& first, int32_t& last) {
  // 64-bit, as the products below can exceed 32 bits.
  const int64_t R = std::max(reps, 1), r = std::clamp<int64_t>(rep, 1, R), N = std::max(cases, 0);
  // Each block starts right after the end of the one before, so no case is missed or repeated: 10
  // cases in 3 blocks give 1-3, 4-6 and 7-10. With fewer cases than blocks some are empty, with
  // last = first - 1.
  first = int32_t((r - 1) * N / R + 1);
  last = int32_t(r * N / R);
}

bool jackknife_fits(int32_t cases) {
  const int32_t R = SIMOPT.REPLICATION;
  // A single replication would leave out every case, and more replications than cases would leave
  // some blocks empty.
  if (R >= 2 && R <= cases) return true;
  const std::string line = rt::format(
      "(' *** ERROR *** A JACKKNIFE OF',A,' CASES NEEDS 2 TO',A,' REPLICATIONS, NOT',A,'.')",
      {rt::int_field(cases, 8), rt::int_field(std::max(cases, 2), 8), rt::int_field(R, 8)});
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(line)});
  rt::console(line);
  RUNOPT.ERRCODE += 1;
  return false;
}

void SIMUL(bool& first, int32_t& rows, std::span<const int32_t> source, std::span<int32_t> target,
           std::span<double> work, int32_t columns, std::span<int32_t> drawn) {
  // 1. Seeding.
  if (first && SIMOPT.REPNO == 1) {
    FMRGI(0, SEED);
    SIMUL_SAVED.source_rows = std::max(rows, 0);
  } else {
    FMRGI(1, SEED);
  }
  // Covers a run whose first call is not replication 1. Later calls must not take the count from
  // rows, which by then holds the previous replication's row count.
  if (SIMUL_SAVED.source_rows == 0) SIMUL_SAVED.source_rows = std::max(rows, 0);
  // The source keeps its size for the whole run, whatever NTOTAL was used
  // for in between.
  const int32_t n_src = SIMUL_SAVED.source_rows;
  NTOTAL = n_src;

  // 2. The jackknife hook.
  if (SIMOPT.JKFLAG == 1) {
    JACKNI(SIMOPT.REPNO);
    return;
  }

  // 3. A bootstrap replication.
  DATDES.data_unit_count = 0;
  rt::write(UNIT_LISTING,
            "(/' SIMULATION PROCEED IN REPLICATION ',I5,             ', SEED IS ',F14.2)",
            {SIMOPT.REPNO, SEED});
  DATDES.DMATRIX = 3;
  DATDES.DATFLAG = 1;

  // The replication summary, when the section asks to save: a resampling
  // run writes no data of its own, so no simulated-data file is created.
  if (first && SIMOPT.SAVEDATA == 1) {
    // This must run before first is cleared at the end, or the summary would not be opened.
    std::string name;
    int32_t length = 0;
    FILDIR(UNIT_LISTING, name, length);
    const std::string folder =
        name.substr(0, std::size_t(std::clamp<int32_t>(length, 0, int32_t(name.size()))));
    open_replication_summary(UNIT_RSUMMARY, with_folder(folder, "SUMMARY.DAT"));
  }

  // A jackknife replication leaves out its block of the cases.
  int32_t out_first = 0, out_last = -1;
  if (SIMOPT.SIMTYPE == 3 && SIMOPT.NBOOT == 0) {
    jackknife_block(SIMOPT.REPNO, SIMOPT.REPLICATION, n_src, out_first, out_last);
    rt::write(UNIT_LISTING, "(' JACKKNIFE: CASES',A,' TO',A,' ARE LEFT OUT')",
              {rt::int_field(out_first, 8), rt::int_field(out_last, 8)});
  }
  const int32_t left_out = std::max(out_last - out_first + 1, 0);

  // Nothing to draw from: no rows.
  const int32_t wanted = n_src > 0 ? std::max(simul_rows(n_src) - left_out, 0) : 0;
  // Every case travels with all the columns it was read with.
  columns = std::max(columns, 1);
  const std::size_t room = target.size() / std::size_t(columns);
  int32_t n_draw = wanted;
  // A target of 30 entries with 3 columns has room for 10 rows, so 12 wanted rows become 10.
  if (std::size_t(wanted) > room) {
    n_draw = int32_t(room);
    rt::write(UNIT_LISTING,
              "(/' *** WARNING *** THE REPLICATION ASKS FOR',I10,' CASES; THE DATA MATRIX HOLDS',"
              "I10,'.'/17X,'ONLY THAT MANY ARE TAKEN.')",
              {wanted, n_draw});
  }

  const auto count = std::size_t(std::max(n_draw, 0));
  std::vector<int32_t> index(count);
  if (SIMOPT.NBOOT != 0) {
    // Declared outside the inner test because uniforms may point into it until TRAP returns.
    std::vector<double> own;
    std::span<double> uniforms = work;
    if (uniforms.size() < count) {
      own.resize(count);
      uniforms = own;
    }
    TRAP(index, uniforms.first(count), source, target, n_src, columns);
  } else {
    // No draw: the replication analyses the cases as read, but for the
    // jackknife's block.
    for (std::size_t i = 0; i < count; ++i) {
      const int32_t c = int32_t(i + 1);
      // Cases from the block onward are shifted past it. With 4-6 left out of 10, rows 1-3 keep
      // their numbers, row 4 takes case 7 and row 7 takes case 10.
      index[i] = left_out > 0 && c >= out_first ? c + left_out : c;
    }
    // Only the same matrix with the same row count is already in place. With fewer rows the
    // leading dimension changes, so even the cases that stay must be moved.
    if (source.data() != target.data() || n_draw != n_src)
      copy_rows<int32_t>(index, source, n_src, columns, target);
  }
  // A shorter drawn receives only the leading entries; any beyond count keep their old values.
  std::copy_n(index.begin(), std::min(count, drawn.size()), drawn.begin());
  // This is also the leading dimension of target, so the caller must index target with it and not
  // with the source's case count.
  rows = n_draw;

  DATDES.DATUNIT = UNIT_SIMDATA;
  first = false;
}

}  // namespace pellam
