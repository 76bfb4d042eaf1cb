#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in two
# stages, each in its own build folder:
#   1. build-asan/, built with clang: the suite with AddressSanitizer and
#      UndefinedBehaviorSanitizer (Debug at -O1, line tables only) and, in
#      the same tree, the libFuzzer targets of fuzz/, whose libraries the
#      tests share. Every test runs, any sanitizer report failing it, except
#      the cases labelled release_only (too heavy under the sanitizers) and
#      the browser checks, which are left to stage 2. Then each fuzz target
#      runs every seed and regression input of its corpus once, and fuzzes
#      for FUZZ_SECONDS (default 45, 25 below four cores) from a copy of the
#      corpus: a crash, leak, per-input timeout, memory blow-up or sanitizer
#      report fails;
#   2. build/, the Release build (GCC) and its unit, end-to-end and browser
#      tests, last, so that the run ends with CTest's summary.
# Each stage's wall time is printed as it ends. Any failure ends the script
# with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
jobs=$(nproc)
# Compiled objects are shared through ccache across the configurations and
# across checkouts (paths are taken relative to the checkout).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$root
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Ninja builds the objects of a target while the libraries it links are still
# being built; a build folder made before with another generator keeps it.
# generator DIR: the -G option for a fresh build folder DIR.
generator() {
  if [[ ! -f $1/CMakeCache.txt ]] && command -v ninja >/dev/null; then echo "-GNinja"; fi
}
stage_start=$SECONDS
stage_times=()
# end_stage NAME: notes the wall time of the stage that ends here, and shows
# it at once (a run stopped later still tells what its stages took).
end_stage() {
  stage_times+=("$1: $((SECONDS - stage_start)) s")
  echo "=== ${stage_times[-1]}"
  stage_start=$SECONDS
}

echo "=== Sanitizer build and tests (clang), with the fuzz targets"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Line tables are all the debug information the sanitizers' reports need
# (file:line of every frame); the types and variables of full -g only cost
# compile time here. Each unit-test program runs as one process: a
# sanitized process takes a tenth of a second or more to start and to check
# for leaks at its end, which one process a test paid some 1,400 times.
# The fuzz targets link the same sanitized libraries as the tests, so one
# compile of the tree serves both. -O1 takes half again the compile time of
# -O0 and makes the sanitized tests run three to four times as fast, and the
# fuzz targets as fast as a Release build of them: on two cores the stage
# takes some ten minutes less than at -O0.
# A build-asan/ configured before with another compiler is made anew.
grep -qs '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt || rm -rf build-asan
cmake -S . -B build-asan $(generator build-asan) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DPELLAM_SANITIZE=ON -DPELLAM_FUZZ=ON -DPELLAM_TESTS=ON \
  -DPELLAM_WERROR=ON "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" \
  -DPELLAM_WHOLE_TEST_PROGRAMS=ON "${launcher[@]}"
cmake --build build-asan -j"$jobs"
end_stage "sanitizer build"
ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900 \
  -LE 'browser|release_only'
end_stage "sanitizer tests"

echo "=== Fuzz runs"
targets=(format_write format_read zuv parfile model)
fuzzers=$root/build-asan/fuzz
# Two targets run at a time; with fewer than four cores they get less time
# each, so the stage takes about the same share of a smaller machine.
seconds=${FUZZ_SECONDS:-$((jobs >= 4 ? 45 : 25))}
run=$root/build-asan/fuzz/run
rm -rf "$run"
mkdir -p "$run/tmp"
# The targets' private folders go below run/tmp (removed at the end even when
# a target dies without cleaning up after itself).
export PELLAM_FUZZ_TMP=$run/tmp
fuzz_one() {
  local t=$1 dir=$run/$1 extra=()
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -r "fuzz/corpus/$t/." "$dir/corpus/"
  [[ $t == model ]] && extra=(-dict="$root/fuzz/model.dict")
  # Absolute paths: the targets run each input in their private folder.
  # First every seed and regress_* entry once, whatever FUZZ_SECONDS is: a
  # fault found before fails here every time, never by chance. Then the
  # timed run, which mutates from the whole corpus.
  (cd "$dir" && "$fuzzers/fuzz_$t" "${extra[@]}" -runs=0 -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" >"$dir/seeds.log" 2>&1) || { cat "$dir/seeds.log" >"$dir/log"; return 1; }
  (cd "$dir" && "$fuzzers/fuzz_$t" "${extra[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$dir/corpus" >"$dir/log" 2>&1)
}
for t in "${targets[@]}"; do
  # at most two targets at a time (the machine is shared)
  while (($(jobs -rp | wc -l) >= 2)); do wait -n || true; done
  (if fuzz_one "$t"; then echo 0; else echo 1; fi >"$run/$t.status") &
done
wait
status=0
for t in "${targets[@]}"; do
  if [[ $(cat "$run/$t.status") == 0 ]]; then
    echo "fuzz_$t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$run/$t/log" | tail -1)"
  else
    status=1
    echo "fuzz_$t FAILED; last lines of $run/$t/log:" >&2
    tail -n 60 "$run/$t/log" >&2
    ls "$run/$t/artifacts" >&2 || true
  fi
done
rm -rf "$run/tmp"
((status == 0)) || exit $status
end_stage "fuzz runs"

echo "=== Release build and tests"
cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=Release -DPELLAM_TESTS=ON \
  -DPELLAM_WERROR=ON "${launcher[@]}"
cmake --build build -j"$jobs"
end_stage "release build"
echo "=== Stage times so far"
printf '  %s\n' "${stage_times[@]}"
status=0
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 || status=$?
end_stage "release tests"
exit $status
