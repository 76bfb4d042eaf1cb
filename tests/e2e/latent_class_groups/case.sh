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
# The refit takes the checks of every MML estimation before it starts: a
# PF= file its person scores would read is checked against the refit's
# model (one without a line for ITEM8 ends the run, status 1, before the
# group fit), a PF= file nothing reads draws the note, and an item nobody
# answered (the class analysis leaves it out) refuses the refit (status 2).
{
  echo "ITEMNAME,BETA(B),ALPHA"
  for i in 1 2 3 4 5 6 7; do echo "ITEM$i,0.0,1.0"; done
} >seven.csv
sed "s/BI=ALL;/BI=ALL; TRAIT=EAP; PF='seven.csv';/" groups.txt >pf.txt
run_pellam IN=pf.txt LEN=2000000
expect_status 1
expect_line " *** ERROR *** PARAMETER FILE seven.csv: ITEM ITEM8 OF THE MODEL HAS NO LINE"
expect_file_line pf.out " *** ERROR *** PARAMETER FILE seven.csv: ITEM ITEM8 OF THE MODEL HAS NO LINE"
expect_file_line pf.out "   CONVERT LATENT CLASS INTO MULTIPLE GROUP MODEL"
expect_no_output "Iteration:"
! grep -q "LOG LIKELIHOOD FUNCTION" pf.out || fail "the group fit ran before the file was checked"
sed "s/BI=ALL;/BI=ALL; PF='seven.csv';/" groups.txt >unread.txt
run_pellam IN=unread.txt LEN=2000000
expect_status 0
expect_file_line unread.out " *** NOTE *** MODEL PF= HAS NO EFFECT: ONLY THE PERSON SCORES OF TRAIT=ML, EAP OR MAP"
awk '{ print substr($0, 1, 7) "9" }' binary.dat >unanswered.dat
sed "s/binary.dat/unanswered.dat/" groups.txt >unanswered.txt
run_pellam IN=unanswered.txt LEN=2000000
expect_status 2
expect_line " *** ERROR *** MML CANNOT ESTIMATE THIS MODEL: ITEM 8 HAS FEWER THAN TWO CATEGORIES"
expect_file_line unanswered.out "   CONVERT LATENT CLASS INTO MULTIPLE GROUP MODEL"
! grep -q "LOG LIKELIHOOD FUNCTION" unanswered.out || fail "a group fit of an item nobody answered"
expect_complete_listing unanswered.out
true
