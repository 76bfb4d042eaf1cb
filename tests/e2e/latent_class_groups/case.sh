# The binary set of tests/data/analyses (eight items, two classes, 1000
# cases as text data, one line a case) analysed with two latent classes,
# written to the class file and refitted as a two-group model: the groups
# are the classes, with as many cases as the posterior table assigns them,
# and the class file holds every case's class in case order.
awk '{ for (k = 0; k < $9; k++) { for (i = 1; i <= 8; i++) printf "%d", $i; printf "\n" } }' \
  "$CASE_DIR/../../data/analyses/lc_binary.dat" >binary.dat
run_pellam IN=groups.txt LEN=2000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_complete_listing groups.out
expect_file_line groups.out "   CONVERT LATENT CLASS INTO MULTIPLE GROUP MODEL"
# The model options: the latent class model, then the IRT model of the
# group fit under a line that says so.
awk '/^    MODEL OPTIONS$/ { on = 1; next } on && /^    [A-Z]/ { print } /NUMBER OF PATTERNS/ { exit }' \
  groups.out | grep -E "MODEL|GROUPS" | grep -v "ESTIMATION METHOD" >options.txt
printf '%s\n' "    THIS IS A  2-CLASS LATENT CLASS MODEL" \
  "    THE CLASSES ARE THEN FITTED AS THE GROUPS OF AN MML MODEL:" \
  "    THIS IS A UNI-DIMENSIONAL MODEL" "    THIS IS A DICHOTOMOUS IRT MODEL" |
  diff - options.txt >/dev/null || fail "model lines: $(cat options.txt)"
# Cases per class in the posterior table: frequency (field 1) by class (4).
read -r n1 n2 < <(awk '/^  FREQ  POSTERIOR/ { t = 1; next } t && !NF { t = 0 }
  t { n[$4] += $1 } END { print n[1] + 0, n[2] + 0 }' groups.out)
((n1 > 0 && n2 > 0 && n1 + n2 == 1000)) || fail "classes of $n1 and $n2 cases"
expect_file_line groups.out "$(printf '   GROUP  1: N=%8d' $n1)"
expect_file_line groups.out "$(printf '   GROUP  2: N=%8d' $n2)"
# The group fit has no finite maximum (the second group's mean runs off with
# its SD on the bound and the slopes shrinking), so L-BFGS-B crawls to the
# iteration limit: the listing ends the fit with a convergence line, which
# says so.
grep -qE "^  ESTIMATION (CONVERGED|MAY NOT CONVERG) AT" groups.out || fail "no convergence line"
# The class file: 1000 doubles, the same counts of classes 1 and 2.
[[ $(stat -c %s LCCLASS2KDF.TMP) -eq 8000 ]] || fail "LCCLASS2KDF.TMP is not 1000 doubles"
read -r c1 c2 other < <(od -An -v -tf8 --endian=little LCCLASS2KDF.TMP | awk '
  { for (i = 1; i <= NF; i++) if ($i == 1) a++; else if ($i == 2) b++; else o++ }
  END { print a + 0, b + 0, o + 0 }')
[[ $c1 -eq $n1 && $c2 -eq $n2 && $other -eq 0 ]] || fail "class file counts $c1, $c2, $other"
# Case by case: each case's class is that of its pattern's row in the table.
awk '/^  FREQ  POSTERIOR/ { t = 1; next } t && !NF { t = 0 }
  t { key = ""; for (i = 5; i <= NF; i++) key = key $i; print key, $4 }' groups.out >classes.txt
od -An -v -tf8 --endian=little -w8 LCCLASS2KDF.TMP | paste -d' ' binary.dat - |
  awk 'FNR == NR { c[$1] = $2; next } c[$1] != $2 + 0 { bad++ } END { exit bad > 0 }' classes.txt - ||
  fail "a case's class differs from its pattern's"
rm -f classes.txt
true
