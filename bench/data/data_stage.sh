#!/bin/bash
# data_stage.sh: the data stage's share of a whole run, as the difference of
# two whole 2PL runs (L-BFGS-B, 30 one-digit items, FORMAT (30F1.0)) whose
# data hold the same rows: the small file's SMALL rows, and the large file
# the same rows again and again up to LARGE cases. Both tables then hold the
# same patterns (the large one's frequencies LARGE/SMALL times the small
# one's), so the estimation does the same work on both and the difference
# of the two runs' processor times is what the extra cases cost: reading,
# coding and merging them. Text rate = extra bytes / extra seconds.
#   [ITER=n] [COUNT=1 [STORE=1]] bench/data/data_stage.sh SMALL LARGE ROUNDS BIN [BIN ...]
# LARGE must be a multiple of SMALL. The estimation sees the same patterns
# with frequencies scaled, which should take it along the same steps; ITER
# (default 500, the TECHNICAL ITER=) set to a few iterations makes sure both
# runs take the same number of steps whatever the method's stopping tests,
# and then the difference is the data stage alone. Every binary runs both files once per
# round, interleaved (BIN1 small, BIN1 large, BIN2 small, ...), so that a
# shared machine slows them alike. Prints one line per run (binary, file,
# wall seconds, processor seconds = user + system), then per binary the
# median processor seconds of each file, their difference, the text rate
# of the difference and the cost per extra case, and whether its listings
# are those of the first binary byte for byte (the date and processor-time
# lines aside). The listings stay in the work folder named in the first line.
# Run it pinned to one core (taskset -c 3 bench/...) on a shared machine.
#
# COUNT=1 counts instructions instead (valgrind --tool=callgrind; ROUNDS is
# not used, the counts do not vary): per binary the whole small and large
# runs, their difference (the data stage's instructions for the extra
# cases) and GETCAT's share of the large run (the category scan, with what
# it calls), each against the figures of the build 385df57 stored for the
# same SMALL, LARGE and ITER in data_stage_385df57.txt beside this script;
# a figure more than 2 % above the stored one is marked ABOVE, and the
# script then ends with status 1. COUNT=1 STORE=1 with the one binary of
# that build stores its figures there (replacing a row of the same sizes).
set -euo pipefail
SMALL=${1:?small cases}; LARGE=${2:?large cases}; ROUNDS=${3:?rounds}; shift 3
(( LARGE % SMALL == 0 )) || { echo "LARGE must be a multiple of SMALL" >&2; exit 2; }
BINS=()
for bin in "$@"; do BINS+=("$(realpath "$bin")"); done
set -- "${BINS[@]}"
HERE=$(cd "$(dirname "$0")" && pwd)
TABLE=$HERE/data_stage_385df57.txt
WORK=$(mktemp -d /tmp/data_stage.XXXXXX)
echo "work folder $WORK"
python3 - "$SMALL" "$LARGE" "$WORK" "${ITER:-500}" <<'PY'
import math, random, sys
small, large, d, iters = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
rng = random.Random(1)
a = [0.7 + rng.random() for _ in range(30)]
b = [-1.5 + 3.0 * rng.random() for _ in range(30)]
rows = []
for _ in range(small):
    t = rng.gauss(0.0, 1.0)
    rows.append("".join("1" if rng.random() < 1 / (1 + math.exp(-a[j] * (t - b[j]))) else "0"
                        for j in range(30)) + "\n")
for name, n in (("small", small), ("large", large)):
    with open("%s/%s.dat" % (d, name), "w") as f:
        for _ in range(n // small):
            f.writelines(rows)
    with open("%s/%s.txt" % (d, name), "w") as f:
        f.write("/TITLE\n2PL, %d cases, 30 items, L-BFGS-B\n/SPECIFICATION\n" % n)
        f.write("DATA='%s.dat'; VARIABLES=30; CASES=%d; FORMAT='(30F1.0)';\n" % (name, n))
        f.write("/MODEL\nESTIMATE=MML; PARAMETER=2PL; BI=ALL;\n/TECHNICAL\nITER=%d;\n/END\n" % iters)
PY
cd "$WORK"
# timed CMD...: runs CMD (its window lines to standard error) and prints its
# wall and processor seconds (user + system, as the kernel counts them to the
# microsecond; time(1) rounds them to 10 ms, a step as large as a tenth of
# the differences measured here).
timed() {
  python3 -c '
import os, sys, time
start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.dup2(2, 1)
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
print("%.3f %.4f" % (time.monotonic() - start, usage.ru_utime + usage.ru_stime))
sys.exit(os.waitstatus_to_exitcode(status))' "$@"
}
BYTES=$(( $(stat -c %s large.dat) - $(stat -c %s small.dat) ))
untimed() { grep -v -e '^  today is' -e '^  Execution ' -e '^  CPU time' "$1"; }
if [[ -n ${COUNT:-} ]]; then
  # counted SIZE I BIN: the instructions of the whole run of SIZE.txt and of
  # GETCAT within it (inclusive), as two numbers.
  counted() {
    valgrind --tool=callgrind --callgrind-out-file="cg.$1.$2" "$3" IN="$1.txt" OUT="$1$2.out" \
      LEN=400000000 >"window$1$2.txt" 2>"valgrind$1$2.txt"
    local all getcat
    all=$(sed -n 's/.*Collected : //p' "valgrind$1$2.txt")
    getcat=$(callgrind_annotate --inclusive=yes --threshold=100 "cg.$1.$2" |
      awk '!n && /pellam::GETCAT\(/ { gsub(",", "", $1); print $1; n = 1 }')
    echo "$all ${getcat:-0}"
  }
  key="$SMALL $LARGE ${ITER:-500}"
  stored=$(awk -v k="$key" '$1 " " $2 " " $3 == k { print $4, $5, $6; exit }' "$TABLE" 2>/dev/null || true)
  above=0
  i=0
  for bin in "$@"; do
    i=$((i + 1))
    read -r small_all _ < <(counted small $i "$bin")
    read -r large_all large_getcat < <(counted large $i "$bin")
    stage=$((large_all - small_all))
    same=""
    if [[ $i -gt 1 ]]; then
      same="listings same"
      for size in small large; do
        cmp -s <(untimed ${size}1.out) <(untimed $size$i.out) || same="$size listing DIFFERS"
      done
    fi
    printf '%s\n  instructions: small run %d, large run %d, data stage (difference) %d, GETCAT %d (large run) %s\n' \
      "$bin" "$small_all" "$large_all" "$stage" "$large_getcat" "$same"
    if [[ -n ${STORE:-} ]]; then
      [[ $# -eq 1 ]] || { echo "STORE=1 takes the one binary of the build 385df57" >&2; exit 2; }
      { grep -v -e "^$key " "$TABLE" 2>/dev/null ||
          printf '# The figures of the build 385df57 for data_stage.sh, made by COUNT=1 STORE=1:\n# SMALL LARGE ITER, instructions of the large run, of the data stage (large - small), of GETCAT in the large run\n'
        echo "$key $large_all $stage $large_getcat"; } >"$WORK/table"
      cp "$WORK/table" "$TABLE"
      echo "  stored in $TABLE"
    elif [[ -n $stored ]]; then
      read -r old_all old_stage old_getcat <<<"$stored"
      line=$(awk -v a="$large_all" -v s="$stage" -v g="$large_getcat" \
        -v oa="$old_all" -v os="$old_stage" -v og="$old_getcat" 'BEGIN {
          split("large run:data stage:GETCAT", name, ":")
          new[1] = a; new[2] = s; new[3] = g; old[1] = oa; old[2] = os; old[3] = og
          for (k = 1; k <= 3; k++) {
            r = new[k] / old[k]
            printf "%s%s %.3f%s", (k > 1 ? ", " : ""), name[k], r, (r > 1.02 ? " ABOVE" : "")
          }
        }')
      echo "  against 385df57 (new/old): $line"
      [[ $line != *ABOVE* ]] || above=1
    else
      echo "  no stored figure of 385df57 for SMALL LARGE ITER = $key in $TABLE"
    fi
  done
  exit "$above"
fi
for _ in $(seq 1 "$ROUNDS"); do
  i=0
  for bin in "$@"; do
    i=$((i + 1))
    for size in small large; do
      read -r e c < <(timed "$bin" IN=$size.txt OUT=$size$i.out LEN=400000000 \
        2>window$size$i.txt)
      echo "$bin $size $e $c"
      echo "$c" >>cpu.$size.$i
    done
  done
done
median() { sort -g "$1" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
i=0
for bin in "$@"; do
  i=$((i + 1))
  same=""
  if [[ $i -gt 1 ]]; then
    same="listings same"
    for size in small large; do
      cmp -s <(untimed ${size}1.out) <(untimed $size$i.out) || same="$size listing DIFFERS"
    done
  fi
  awk -v b="$bin" -v s="$same" -v cs="$(median cpu.small.$i)" -v cl="$(median cpu.large.$i)" \
    -v bytes="$BYTES" -v cases="$((LARGE - SMALL))" 'BEGIN {
      d = cl - cs
      printf "%s small %.4f s, large %.4f s, difference %.4f s: %.1f MB/s of text, %.2f us a case %s\n",
        b, cs, cl, d, (d > 0 ? bytes / d / 1e6 : 0), d * 1e6 / cases, s }'
done
