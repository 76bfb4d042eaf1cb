#!/bin/bash
# whole_process.sh: whole-process time and peak memory of a 2PL MML run by
# L-BFGS-B on N simulated cases x 30 items, for one or more pellam binaries
# measured interleaved (ROUNDS rounds, each binary once per round), so that
# a shared machine slows them alike.
#   [OPT=2] [ITER=1] bench/estimation/whole_process.sh N ROUNDS BIN [BIN ...]
# OPT sets the estimation method (TECHNICAL OPT, default 1 L-BFGS-B; 2 EM),
# ITER the iteration limit (default 500; ITER=1 measures what the run
# costs besides the estimation, one L-BFGS-B iteration of two walks aside).
# Prints one line per run: binary, seconds, peak resident KB, processor
# seconds (user + system, less disturbed by a busy machine), the iterations
# of the convergence line and the walks of the likelihood (PRINT LE=2 lists
# one likelihood line per walk of L-BFGS-B's F and G; EM lists one per
# cycle); the listings go to the work folder (kept, named in the first line)
# for comparison.
# Closes with each binary's median seconds, median processor seconds and
# largest peak, and whether its listing, window text and report page are
# those of the first binary byte for byte (the listing's date and
# processor-time lines aside).
# Run it pinned to one core (taskset -c 3 bench/...) on a shared machine.
set -euo pipefail
N=${1:?cases}; ROUNDS=${2:?rounds}; shift 2
WORK=$(mktemp -d /tmp/whole_process.XXXXXX)
echo "work folder $WORK"
python3 - "$N" "$WORK" "${OPT:-1}" "${ITER:-500}" <<'PY'
import math, random, sys
n, d, opt, it = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
rng = random.Random(1)
a = [0.7 + rng.random() for _ in range(30)]
b = [-1.5 + 3.0 * rng.random() for _ in range(30)]
with open(d + "/items.dat", "w") as f:
    for _ in range(n):
        t = rng.gauss(0.0, 1.0)
        f.write("".join("1" if rng.random() < 1 / (1 + math.exp(-a[j] * (t - b[j]))) else "0"
                        for j in range(30)) + "\n")
with open(d + "/model.txt", "w") as f:
    f.write("/TITLE\n2PL, %d cases, 30 items, method OPT=%s\n/SPECIFICATION\n" % (n, opt))
    f.write("DATA='items.dat'; VARIABLES=30; CASES=%d; FORMAT='(30F1.0)';\n" % n)
    f.write("/MODEL\nESTIMATE=MML; PARAMETER=2PL; BI=ALL;\n/PRINT\nLE=2;\n")
    f.write("/TECHNICAL\nITER=%s; OPT=%s;\n/END\n" % (it, opt))
PY
cd "$WORK"
for r in $(seq 1 "$ROUNDS"); do
  i=0
  for bin in "$@"; do
    i=$((i + 1))
    /usr/bin/time -f "%e %M %U %S" -o time.$i "$bin" IN=model.txt OUT=run$i.out LEN=400000000 >window$i.txt
    read -r e m u s <time.$i
    its=$(sed -n 's/^  ESTIMATION .* AT *\([0-9]*\) ITERATIONS.*/\1/p' run$i.out)
    echo "$bin $e $m $(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.2f", u + s}') iterations $its walks $(grep -c 'log likelihood=' run$i.out)"
    echo "$e $m $u $s" >>times.$i
  done
done
untimed() { grep -v -e '^  today is' -e '^  Execution ' -e '^  CPU time' "$1"; }
i=0
for bin in "$@"; do
  i=$((i + 1))
  same=""
  if [[ $i -gt 1 ]]; then
    same="listing same"
    cmp -s <(untimed run1.out) <(untimed run$i.out) || same="listing DIFFERS"
    cmp -s <(sed 1,4d window1.txt) <(sed 1,4d window$i.txt) || same="$same, window DIFFERS"
    [[ ! -e run1.html ]] || cmp -s run1.html run$i.html || same="$same, page DIFFERS"
  fi
  awk -v b="$bin" -v s="$same" '
    function median(a, n,   i, j, x) {
      for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
      return a[int((n + 1) / 2)]
    }
    {t[NR] = $1; c[NR] = $3 + $4; if ($2 > m) m = $2}
    END {printf "%s median %.2f s, %.2f s processor, peak %d KB %s\n", b, median(t, NR), median(c, NR), m, s}' times.$i
done
