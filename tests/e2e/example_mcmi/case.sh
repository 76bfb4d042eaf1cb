# The person-score example (examples/mcmi.txt, mokken's mcmi data) reaches
# mirt's 2PL maximum on the same grid (tests/gen/examples_mirt_ref.R):
# -2 log L within 0.01, every B and a within 0.005; it scores every case by
# ML, marks the 176 estimates at an end of the scoring range and leaves its
# parameter file. Its person and item fit are held to mirt's in
# e2e.person_fit_mirt.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
ref=$CASE_DIR/../../data/examples/mirt_ref.txt
cp "$EXAMPLES/mcmi.txt" "$EXAMPLES/mcmi.dat" . || fail "no example files"
run_pellam IN=mcmi.txt LEN=4000000
expect_status 0
expect_complete_listing mcmi.out
expect_converged mcmi.out
m2ll=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $NF; exit }' mcmi.out)
awk -v m="$m2ll" '$1 == "m2ll" && $2 == "mcmi" { d = m - $3; exit !(d * d <= 0.0001) }' "$ref" ||
  fail "-2 log L $m2ll, mirt's $(awk '$1 == "m2ll" && $2 == "mcmi" { print $3 }' "$ref")"
item_rows mcmi.out >rows.txt
awk 'FNR == NR { if ($1 == "item" && $2 == "mcmi") { B[$3] = $4; a[$3] = $5 }; next }
     $2 == 1 && (($3 - B[$1])^2 > 0.005^2) { print "B_1 of item " $1 ": " $3 ", mirt " B[$1]; bad = 1 }
     $2 == 2 && (($3 - a[$1])^2 > 0.005^2) { print "a_1 of item " $1 ": " $3 ", mirt " a[$1]; bad = 1 }
     END { exit bad }' "$ref" rows.txt >diff.txt || fail "estimates away from mirt's: $(cat diff.txt)"
[[ $(awk '$2 == 1' rows.txt | wc -l) -eq 12 ]] || fail "not twelve item rows"
grep -q '^ *176 CASES HAVE A TRAIT ESTIMATE AT AN END OF THE SCORING RANGE' mcmi.out || fail "no note of 176 cases"
expect_file mcmipar.txt
expect_file mcmi_theta.dat
