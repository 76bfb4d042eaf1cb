# driver: MissingDataDriver
# A sequence of imputations from the Java host on data/missing.kdf that
# builds on one working copy (./missing.kdf): mean imputation of z, then
# regression imputation of y on x2 and z, then EM over y, x1, x2 and z. The
# copy after each call against the figures of tests/gen/statlib_working_copy.R
# (each call keeps every value the calls before it wrote); then calls that
# are refused (group variables below -1) change nothing and do not claim to
# be done. Sourced by java_host.sh.
data=$here/../data/statlib
mkdir -p pristine && (cd pristine && "$fixtures" >/dev/null) || fail "fixtures not rewritten"
cmp -s data/missing.kdf pristine/missing.kdf || fail "data/missing.kdf was changed"

# Every numeric cell of the copy after each call, within 1e-9 (relative,
# floor 1); the copy after the refused calls is the one EM left.
awk '
  FNR == NR { want[$1 " " $2 " " $3] = $4; next }
  { step = $1 == "refused" ? "em" : $1; key = step " " $2 " " $3; ++seen[$1]
    if (!(key in want)) { printf "no figure for %s\n", key; bad = 1; next }
    d = $4 - want[key]; if (d < 0) d = -d
    w = want[key] < 0 ? -want[key] : want[key]
    if (d > 1e-9 * (w > 1 ? w : 1)) { printf "%s %s case %s: %s, R %s\n", $1, $2, $3, $4, want[key]; bad = 1 } }
  END { for (s in seen) if (seen[s] != 60) { printf "%s: %d cells\n", s, seen[s]; bad = 1 }
        if (length(seen) != 4) { print "not every step dumped"; bad = 1 }
        exit bad }
' "$data/working_copy_ref.txt" copy.txt >copy_check.txt || fail "the working copy: $(cat copy_check.txt)"

copy=$PWD/missing.kdf
for step in mean reg em; do
  stem=data/missing_seq$step
  well_formed "$stem.xml"
  count "$stem.out" " Filled data will be written to $copy." 1
done
lacks data/missing_seqmean.out " Data are read from the working copy"
for step in reg em; do
  has "data/missing_seq$step.out" " Data are read from the working copy $copy, which earlier imputations filled."
done
# The regression fits every case with y, the mean-filled z a predictor of each.
has data/missing_seqreg.out "Number of obs.     =         9"
has data/missing_seqem.out " Number of cases with missing data ..........      1"
# The closing lines: in the log, and each on a line of its own on the console.
closing=(seqmean "Mean Imputation Done!" seqreg "Regression Imputation Done!" seqem "EM Imputation Done!")
for ((k = 0; k < ${#closing[@]}; k += 2)); do
  [[ "$(tail -n 1 "data/missing_${closing[k]}.log")" == "${closing[k + 1]}" ]] ||
    fail "data/missing_${closing[k]}.log does not close with ${closing[k + 1]}"
  grep -qxF -- "${closing[k + 1]}" console.txt || fail "the console has no line '${closing[k + 1]}'"
done
grep -qxF "Mean Imputation Done !" console.txt || fail "the console has no line 'Mean Imputation Done !'"
grep -qxF "EM missing data imputation is done." console.txt ||
  fail "the console has no line 'EM missing data imputation is done.'"
lacks console.txt "Pattern count"
lacks console.txt "lpPattern"

# Refused: the log names the variable as the call gave it, no result, no
# listing; a missing-data call's log ends with the reason, not a closing
# line. The copy is as EM left it (above).
for c in "below -2" "lowest -2147483648" "npbelow -2"; do
  set -- $c
  has "data/missing_$1.log" " Variable number $2 is out of range."
  lacks "data/missing_$1.xml" "<RESULT "
  same "data/missing_$1.out" ""
done
for stem in below lowest; do
  [[ "$(tail -n 1 "data/missing_$stem.log")" == " Variable number "* ]] ||
    fail "data/missing_$stem.log does not end with its reason: $(cat "data/missing_$stem.log")"
done
sed -n '/^## group -2$/,/^## refusals done$/p' console.txt >refusals.txt
lacks refusals.txt "Imputation Done"
lacks refusals.txt "Operation Done"
has refusals.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number"

# The caller's file is never written, and no scratch file is left.
cmp -s data/missing.kdf pristine/missing.kdf || fail "data/missing.kdf was changed"
[[ -z "$(find . -name '*missing.kdf.*')" ]] || fail "a scratch file was left"
