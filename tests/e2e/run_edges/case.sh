# Edges of a run, each as the pages say:
#   TECHNICAL D=3.5: DIGITS is a whole number; the fraction is dropped with
#     the note that says so, and the tables have 3 decimals;
#   OUT= a folder, or a name in a missing folder: the run stops at once,
#     the window giving the cause (status 1);
#   ITER=1 and 5: every estimator, EM too, names the iteration limit as the
#     reason the estimation may not converge;
#   a Ramsay curve that takes the weight off a grid point until it lies
#     below the smallest double (EM; sets of tests/gen/verdict_sets.awk):
#     the reason gives that bound, never a figure a double cannot hold
#     (seed 3 of 60 cases: on seed 1 of 40 an item's slope, flat beyond a
#     fall of 1.2E-5 as it grows steeper, now gives the reason first);
#   a stop (the listing past the file size limit, SIGXFSZ ignored) while
#     the bootstrap's replication summary is being written: the window
#     names SUMMARY.DAT and why, the listing's failure once; the earlier
#     SUMMARY.DAT and listing stay.
examples="$CASE_DIR/../../../examples"
cp "$examples/example.dat" d.dat
cp "$examples/bootstrap.dat" .
sed 's/REPLICATIONS=20/REPLICATIONS=200/' "$examples/bootstrap.txt" >boot.txt
gen="$CASE_DIR/../../gen/verdict_sets.awk"
awk -v M=2PL -v seed=3 -v N=60 -v J=8 -f "$gen" >c60.dat
awk -v M=2PL -v seed=1 -v N=100 -v J=8 -f "$gen" >c100.dat
model() {  # NAME TECHNICAL WORDS
  printf '%s\n' "/TITLE" "$1" "/SPECIFICATION" \
    "DATA='d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5;" "/TECHNICAL" "$2" "/END" >"$1.txt"
}
curve() {  # NAME CASES
  printf '%s\n' "/TITLE" "$1" "/SPECIFICATION" \
    "DATA='$1.dat'; VARIABLES=8; CASES=$2; FORMAT='(8F1.0)';" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL; BI=ALL; BSPLINE=3; KNOTS=5;" "/TECHNICAL" "OPT=2; ITER=2000;" \
    "/END" >"$1.txt"
}
model digits "D=3.5;"
model plain ""
for o in 1 2 3 7; do for k in 1 5; do model iter${k}_o$o "ITER=$k; OPT=$o;"; done; done
curve c60 60
curve c100 100
mkdir folder.out

has() { grep -qxF -- "$2" "$1"; }
window() { grep -qxF -- "$1" .stdout; }
limit() { has "$1" "  ESTIMATION MAY NOT CONVERG AT    $2 ITERATIONS" && has "$1" "  SOLVER STOPPED: ITERATION LIMIT REACHED"; }
# weights FILE: the curve's reason names a point, and each weight it gives
# is a figure a double holds (an exponent of -308 or more) or the bound.
weights() {
  grep -q '^  SOLVER STOPPED: THE CURVE TAKES THE WEIGHT OFF THE POINT ' "$1" &&
    awk '/^  SOLVER STOPPED: THE CURVE TAKES THE WEIGHT OFF/ {
           sub(/.* AS ITS WEIGHT FALLS FROM /, ""); n = split($0, w, / TO /)
           for (i = 1; i <= n; i++) {
             e = w[i] ~ /E-/ ? substr(w[i], index(w[i], "E-") + 2) + 0 : 0
             if (w[i] != "BELOW 2.23E-308" && !(w[i] ~ /^[0-9.]+(E[-+][0-9]+)?$/ && e <= 308)) bad = 1
           } }
         END { exit bad }' "$1"
}

while IFS='|' read -r args status check; do
  [[ -z $args || $args == \#* ]] && continue
  run_pellam $args LEN=8000000
  expect_status "$status"
  eval "$check" || fail "$args: $check"
done <<'CASES'
IN=digits.txt|0|has digits.out " *** NOTE *** THE FRACTIONAL PART OF THIS NUMBER IS IGNORED--" && grep -qE '^ +1  ITEM1 +2PL +-?[0-9]+\.[0-9]{3} ' digits.out
IN=plain.txt OUT=folder.out|1|window " Fatal error: cannot open output file folder.out: IT IS A FOLDER." && [[ -d folder.out ]]
IN=plain.txt OUT=none/p.out|1|window " Fatal error: cannot open output file none/p.out: ITS FOLDER DOES NOT EXIST." && [[ ! -e none ]]
IN=iter1_o1.txt|0|limit iter1_o1.out 1
IN=iter1_o2.txt|0|limit iter1_o2.out 1
IN=iter1_o3.txt|0|limit iter1_o3.out 1
IN=iter1_o7.txt|0|limit iter1_o7.out 1
IN=iter5_o1.txt|0|limit iter5_o1.out 5
IN=iter5_o2.txt|0|limit iter5_o2.out 5
IN=iter5_o3.txt|0|limit iter5_o3.out 5
IN=iter5_o7.txt|0|limit iter5_o7.out 5
IN=c60.txt|0|weights c60.out
IN=c100.txt|0|weights c100.out
CASES

# The stop while SUMMARY.DAT is open.
printf 'an earlier listing\n' >b.out
printf 'an earlier summary\n' >SUMMARY.DAT
snapshot b.out SUMMARY.DAT
OUT=$( (trap '' XFSZ; ulimit -f 16; timeout 600 "$PELLAM" IN=boot.txt OUT=b.out LEN=8000000) 2>.stderr)
STATUS=$?
printf '%s\n' "$OUT" >.stdout
expect_status 1
expect_line " *** ERROR *** THE FILE SUMMARY.DAT COULD NOT BE WRITTEN: THE RUN STOPPED BEFORE IT WAS COMPLETE."
[[ $(cat .stderr) == "pellam: the listing b.out cannot be written: File too large" ]] ||
  fail "standard error: $(cat .stderr)"
expect_unchanged b.out SUMMARY.DAT
[[ -z $(find . -mindepth 1 -name '.*' ! -name .stdout ! -name .stderr) ]] || fail "a hidden file is left"
