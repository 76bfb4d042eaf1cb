#!/bin/bash
# cpu_pairs.sh: processor time (user + system of the process) of whole MML
# runs of two builds, one model row at a time, measured as interleaved
# pairs on one core, with peak memory and page faults beside it and, with
# -i, the instruction ratio of the new build against the stored counts of
# 385df57 (whole_run_cost.tsv).
#   bench/estimation/cpu_pairs.sh [-c CORE] [-p PAIRS] [-i] [-s] OLD_BIN NEW_BIN [ROWS]
#   bench/estimation/cpu_pairs.sh [-c CORE] [-p PAIRS] [-i] - NEW_BIN [ROWS]
# ROWS as in whole_run_cost.sh (a comma-separated list of rows or designs;
# default every row; `whole_run_cost.sh -l` lists them). Each row runs a
# warm-up pair (not counted), then PAIRS counted pairs (default 3), the two
# builds one after the other on core CORE (default 3), the order
# alternating from pair to pair, so that a shared machine slows both
# alike. Per row it prints the median processor seconds of each build,
# the median of the pairs' ratios new/old with their least and largest,
# the largest peak resident memory of each build (MB) and their ratio, the
# minor page faults of each (median), with -i the instruction ratio, and
# -2 log L, iterations and verdict of both. OLD_BIN "-" takes the old
# build's figures stored in cpu_pairs_385df57.tsv (measured on another
# machine: a rough guide only) and runs the new build alone; -s stores the
# old build's medians there (its rows replaced, the others kept): run it
# with OLD_BIN a build of 385df57.
# With -i the new build then runs each row once under callgrind (JOBS at a
# time, after the timing, which it would disturb; whole_run_cost.sh).
# A row whose processor-time ratio exceeds LIMIT (default 1.10) is flagged
# (+) and the script ends with status 1. The work folder (named in the
# first line) keeps the model files, each run's listing and pairs.tsv with
# every run's figures. The rows of 10^6 cases take some minutes each; the
# others under a minute.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
STORED=$HERE/cpu_pairs_385df57.tsv
CORE=3
PAIRS=3
COUNT=0
STORE=0
while getopts "c:p:is" opt; do
  case $opt in
    c) CORE=$OPTARG ;;
    p) PAIRS=$OPTARG ;;
    i) COUNT=1 ;;
    s) STORE=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
absolute() { [[ $1 == - ]] && echo - || echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
OLD=$(absolute "${1:?the old binary, or -}")
NEW=$(absolute "${2:?the new binary}")
ROWS=${3:-all}
[[ $STORE == 0 || $OLD != - ]] || { echo "-s stores the old build's figures: give its binary" >&2; exit 2; }
WORK=$(mktemp -d /tmp/cpu_pairs.XXXXXX)
echo "work folder $WORK; core $CORE, $PAIRS pairs after a warm-up pair"
cd "$WORK"
all=$(python3 "$HERE/rows.py" list | awk '{print $1}')
if [[ $ROWS == all ]]; then
  selected=$all
else
  selected=""
  for want in ${ROWS//,/ }; do
    hit=$(awk -v w="$want" '$1 == w || index($1, w "_") == 1' <<<"$all")
    [[ -n $hit ]] || { echo "no row $want (whole_run_cost.sh -l lists them)" >&2; exit 2; }
    selected+="$hit"$'\n'
  done
fi
selected=$(echo $selected)
for row in $selected; do python3 "$HERE/rows.py" make "$row"; done

# The timing: cpu.tsv gets each row's figures (processor seconds, peak KB,
# faults of each build, the pairs' ratios).
status=0
python3 - "$CORE" "$PAIRS" "$OLD" "$NEW" "$STORED" $selected <<'PY' || status=$?
import os, re, statistics, subprocess, sys

core, pairs, old, new, stored = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
rows = sys.argv[6:]
reference = {}
if old == "-":
    for line in open(stored):
        if not line.startswith("#") and line.strip():
            f = line.split()
            reference[f[0]] = (float(f[1]), int(f[2]), int(f[3]), f[4:7])


def listing(path):
    """-2 log L, iterations and verdict (C converged, M may not) of a listing."""
    m2ll, its, verdict = "-", "-", "-"
    for line in open(path, errors="replace"):
        if "-2 LOG LIKELIHOOD FUNCTION" in line:
            m2ll = line.split()[-1]
        m = re.match(r"^  ESTIMATION .* AT *(\d+) ITERATIONS", line)
        if m:
            its = m.group(1)
        if "ESTIMATION CONVERGED" in line:
            verdict = "C"
        if "ESTIMATION MAY NOT CONVERG" in line:
            verdict = "M"
    return [m2ll, its, verdict]


def run(row, tag, binary, n):
    """One run pinned to the core: processor seconds, peak KB, minor faults."""
    folder = "%s.%s" % (tag, row)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "window.txt"), "w") as window:
        child = subprocess.Popen(
            [binary, "IN=../%s.txt" % row, "OUT=run.out", "LEN=400000000"], cwd=folder,
            stdout=window, stderr=subprocess.STDOUT, preexec_fn=lambda: os.sched_setaffinity(0, {core}))
        _, _, use = os.wait4(child.pid, 0)
    cpu = use.ru_utime + use.ru_stime
    fig = listing(os.path.join(folder, "run.out"))
    with open("pairs.tsv", "a") as f:
        f.write("\t".join(str(v) for v in [row, tag, n, "%.4f" % cpu, "%.4f" % use.ru_utime,
                                           "%.4f" % use.ru_stime, use.ru_maxrss, use.ru_minflt] + fig) + "\n")
    return cpu, use.ru_maxrss, use.ru_minflt, fig


out = open("cpu.tsv", "w")
for row in rows:
    got = {"old": [], "new": []}
    for n in range(pairs + 1):
        order = [("old", old), ("new", new)] if n % 2 == 0 else [("new", new), ("old", old)]
        for tag, binary in order:
            if binary == "-":
                continue
            r = run(row, tag, binary, n)
            if n > 0:
                got[tag].append(r)
    new_cpu = statistics.median(r[0] for r in got["new"])
    new_peak = max(r[1] for r in got["new"])
    new_flt = statistics.median(r[2] for r in got["new"])
    if old == "-":
        old_cpu, old_peak, old_flt, old_fig = reference.get(row, (float("nan"), 0, 0, ["-", "-", "-"]))
        ratios = [r[0] / old_cpu for r in got["new"]]
    else:
        old_cpu = statistics.median(r[0] for r in got["old"])
        old_peak = max(r[1] for r in got["old"])
        old_flt = statistics.median(r[2] for r in got["old"])
        old_fig = got["old"][-1][3]
        ratios = [b[0] / a[0] for a, b in zip(got["old"], got["new"])]
    out.write("\t".join(str(v) for v in [
        row, "%.4f" % old_cpu, "%.4f" % new_cpu, "%.4f" % statistics.median(ratios),
        "%.4f" % min(ratios), "%.4f" % max(ratios), old_peak, new_peak, int(old_flt), int(new_flt),
        " ".join(got["new"][-1][3]), " ".join(old_fig)]) + "\n")
    out.flush()
    print("%-8s done: processor time new/old %.3f" % (row, statistics.median(ratios)), flush=True)
PY
[[ $status == 0 ]] || exit "$status"

if [[ $STORE == 1 ]]; then
  {
    echo "# cpu_pairs.sh -s on $(uname -n), $(date +%Y-%m-%d): row, processor seconds, peak KB, minor faults, -2 log L, iterations, verdict of 385df57"
    [[ -e $STORED ]] && grep -v '^#' "$STORED" | awk -v sel="$selected" 'BEGIN {n = split(sel, s, " "); for (i = 1; i <= n; i++) skip[s[i]] = 1} !($1 in skip)'
    awk -F'\t' '{split($12, o, " "); printf "%s %s %s %s %s %s %s\n", $1, $2, $7, $9, o[1], o[2], o[3]}' cpu.tsv
  } | awk 'NR == 1 {print; next} {print | "sort"}' >"$STORED.part"
  mv "$STORED.part" "$STORED"
  echo "stored in $STORED"
fi

# The instructions of the new build, row by row (whole_run_cost.sh).
if [[ $COUNT == 1 ]]; then
  "$HERE/whole_run_cost.sh" -r "$(tr ' ' , <<<"$selected")" "$NEW" >instructions.txt || true
fi

flagged=0
printf '%-8s %8s %8s %6s %-15s %6s %7s %7s %6s %8s %8s  %-26s %s\n' row "old (s)" "new (s)" cpu "[least, most]" instr \
  "old MB" "new MB" ratio "old flt" "new flt" "new: -2 log L, iters, v" "old"
while IFS=$'\t' read -r row oc nc r lo hi op np of nf nfig ofig; do
  ir=-
  [[ -e instructions.txt ]] && ir=$(awk -v r="$row" '$1 == r {print $4}' instructions.txt | tr -d +)
  line=$(awk -v row="$row" -v oc="$oc" -v nc="$nc" -v r="$r" -v lo="$lo" -v hi="$hi" -v ir="${ir:--}" \
    -v op="$op" -v np="$np" -v of="$of" -v nf="$nf" -v lim="${LIMIT:-1.10}" -v a="$nfig" -v b="$ofig" 'BEGIN {
      printf "%-8s %8.3f %8.3f %6.3f%s[%.3f, %.3f] %6s %7.1f %7.1f %6.3f %8d %8d  %-26s %s\n", row, oc, nc, r,
        (r > lim ? "+" : " "), lo, hi, ir, op / 1024, np / 1024, (op > 0 ? np / op : 0), of, nf, a, b
    }')
  echo "$line"
  [[ $line == *+\[* ]] && flagged=1
done <cpu.tsv
exit $flagged
