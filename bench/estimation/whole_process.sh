#!/bin/bash
# whole_process.sh: whole-process time and peak memory of a 2PL MML run by
# L-BFGS-B on N simulated cases x 30 items, for one or more pellam binaries
# measured interleaved (ROUNDS rounds, each binary once per round), so that
# a shared machine slows them alike.
#   bench/estimation/whole_process.sh N ROUNDS BIN [BIN ...]
# Prints one line per run: binary, seconds, peak resident KB; the listings
# go to the work folder (kept, named in the first line) for comparison.
set -euo pipefail
N=${1:?cases}; ROUNDS=${2:?rounds}; shift 2
WORK=$(mktemp -d /tmp/whole_process.XXXXXX)
echo "work folder $WORK"
python3 - "$N" "$WORK" <<'PY'
import math, random, sys
n, d = int(sys.argv[1]), sys.argv[2]
rng = random.Random(1)
a = [0.7 + rng.random() for _ in range(30)]
b = [-1.5 + 3.0 * rng.random() for _ in range(30)]
with open(d + "/items.dat", "w") as f:
    for _ in range(n):
        t = rng.gauss(0.0, 1.0)
        f.write("".join("1" if rng.random() < 1 / (1 + math.exp(-a[j] * (t - b[j]))) else "0"
                        for j in range(30)) + "\n")
with open(d + "/model.txt", "w") as f:
    f.write("/TITLE\n2PL, %d cases, 30 items, L-BFGS-B\n/SPECIFICATION\n" % n)
    f.write("DATA='items.dat'; VARIABLES=30; CASES=%d; FORMAT='(30F1.0)';\n" % n)
    f.write("/MODEL\nESTIMATE=MML; PARAMETER=2PL; BI=ALL;\n/TECHNICAL\nITER=500;\n/END\n")
PY
cd "$WORK"
for r in $(seq 1 "$ROUNDS"); do
  i=0
  for bin in "$@"; do
    i=$((i + 1))
    /usr/bin/time -f "%e %M" -o time.$i "$bin" IN=model.txt OUT=run$i.out LEN=400000000 >window$i.txt
    echo "$bin $(cat time.$i)"
  done
done
