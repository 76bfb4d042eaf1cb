#!/bin/bash
# em_interleaved.sh: EM cycle times of several builds of em_bench measured
# interleaved on one core (ROUNDS rounds, each binary once per round), so
# that a shared machine slows them alike. Prints each round's cpu_ms_cycle
# (the thread's processor time per cycle) per benchmark and binary, then
# the median per binary and its ratio to the first binary's.
#   bench/estimation/em_interleaved.sh CORE ROUNDS BIN [BIN ...]
set -euo pipefail
CORE=${1:?core}; ROUNDS=${2:?rounds}; shift 2
OUT=$(mktemp /tmp/em_interleaved.XXXXXX)
for r in $(seq 1 "$ROUNDS"); do
  for bin in "$@"; do
    taskset -c "$CORE" "$bin" --benchmark_min_time=0.3 2>/dev/null |
      awk -v b="$bin" '/^BM_/ { for (i = 1; i <= NF; ++i) if ($i ~ /^cpu_ms_cycle=/) print b, $1, substr($i, 14) }' |
      tee -a "$OUT"
  done
done
python3 - "$OUT" "$@" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
bins = sys.argv[2:]
for bm in dict.fromkeys(r[1] for r in rows):
    med = {b: statistics.median(float(r[2]) for r in rows if r[0] == b and r[1] == bm) for b in bins}
    print(bm, "  ".join("%s %.3f ms (%.3f)" % (b.split("/")[-1], med[b], med[b] / med[bins[0]]) for b in bins))
PY
rm -f "$OUT"
