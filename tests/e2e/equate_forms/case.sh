# Equating of two 12-item parameter CSV forms (tests/gen/analyses_equate_ref.R)
# by mean/sigma: the listing and both output files byte for byte against the
# stored ones, the constants, the true-score thetas and the Y true scores
# against R's figures to the printed decimals (the top score, which no
# theta reaches, marked not attainable); then anchor lists of four and
# five items stop the run with status 1 and write no file.
REF=$CASE_DIR/../../data/analyses/equate_ref.txt
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
expect_quiet_stderr
expect_complete_listing run.out
head -n -4 run.out | cmp -s - "$CASE_DIR/expected.out" || fail "listing differs from expected.out"
cmp -s XFORMX.DAT "$CASE_DIR/expected_XFORMX.DAT" || fail "XFORMX.DAT differs"
cmp -s YFORMY.DAT "$CASE_DIR/expected_YFORMY.DAT" || fail "YFORMY.DAT differs"
ref() { awk -v k="$1" '$1 == k { print $2 }' "$REF"; }
# near GOT WANT DECIMALS
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { x = a - b; if (x < 0) x = -x; exit !(x <= 0.5 * 10 ^ (-d) + 1e-9) }'; }
read -r _ a_mm a_ms < <(grep -a '^     A  ' run.out)
read -r _ b_mm b_ms < <(grep -a '^     B  ' run.out)
near "$a_mm" "$(ref a_mm)" 3 && near "$a_ms" "$(ref a_ms)" 3 || fail "A $a_mm $a_ms"
near "$b_mm" "$(ref b_mm)" 3 && near "$b_ms" "$(ref b_ms)" 3 || fail "B $b_mm $b_ms"
for s in $(seq 1 11); do
  read -r _ theta tau < <(grep -a -A14 'IRT TRUE SCORE EQUATING' run.out | awk -v s="$s" '$1 == s')
  near "$theta" "$(ref theta_$s)" 3 || fail "theta($s) $theta"
  near "$tau" "$(ref tau_ms_$s)" 3 || fail "Y true score($s) $tau"
done
# The top score, which no theta reaches, is marked so.
expect_file_line run.out "        12  NOT ATTAINABLE"

# A run that fails on its model file leaves the equated forms of the run
# before as they are, though it would equate by other constants (mean/mean):
# an error of the EQUATE section's second reading (a statement without "=",
# a keyword it does not know) ends the run before the forms are read, and
# one of the first pass (a keyword of the PRINT or the TECHNICAL section)
# before the second reading.
snapshot XFORMX.DAT YFORMY.DAT
while IFS='|' read -r edit error; do
  sed -e 's/ME=MS;/ME=MM;/' -e "$edit" model.txt >failed.txt
  run_pellam IN=failed.txt OUT=failed.out LEN=1000000
  expect_status 2
  expect_quiet_stderr
  expect_complete_listing failed.out
  expect_file_line failed.out "$error"
  expect_file_line failed.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  ! grep -q 'EQUATED PARAMETER ESTIMATES' failed.out || fail "$edit: equated after an error"
  expect_unchanged XFORMX.DAT YFORMY.DAT
  expect_only_files FORMX.CSV FORMY.CSV model.txt stop.txt run.out XFORMX.DAT YFORMY.DAT \
    failed.txt failed.out
  if [[ $error == *'"="'* || $error == *UNDEFINED* ]]; then
    expect_file_line failed.out " EQUATING STOPPED BEFORE ANY FILE WAS WRITTEN."
  fi
done <<'EDITS'
s#^ME=MM;#ME=MM;\nTR IR;#|               ERROR: "=" NOT FOUND AFTER A KEYWORD
s#^ME=MM;#ME=MM; QQ=1;#|               ERROR: UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS
s#^/END#/PRINT\nXYZ=1;\n/END#|          ERROR: INVALID KEYWORD FOUND, CHECK THE FIRST THREE CHARACTERS
s#^/END#/TECHNICAL\nITER=5; ZZZ=1;\n/END#|          ERROR: INVALID KEYWORD, CHECK FIRST TWO CHARACTERS
EDITS
rm -f XFORMX.DAT YFORMY.DAT failed.txt failed.out

# A byte-order mark at the start of an item line (two files joined, each
# saved with its mark) is no part of the item's name: the anchor list
# finds X1, and the equated form names it as it stands.
{ head -n 1 FORMX.CSV; printf '\xef\xbb\xbf'; tail -n +2 FORMX.CSV; } >MARKED.CSV
sed -e "s/'FORMX.CSV'/'MARKED.CSV'/" -e 's/XA=AX2-AX5;/XA=X1,AX2-AX4;/' model.txt >marked.txt
run_pellam IN=marked.txt OUT=marked.out LEN=1000000
expect_status 0
expect_complete_listing marked.out
[[ $(sed -n 2p XMARKED.DAT) == X1,* ]] || fail "XMARKED.DAT line 2: $(sed -n 2p XMARKED.DAT | od -c | head -2)"
rm -f MARKED.CSV marked.txt marked.out XMARKED.DAT YFORMY.DAT
run_pellam IN=stop.txt OUT=stop.out LEN=1000000
expect_status 1
expect_file_line stop.out " NUMBER OF ANCHOR ITEMS ARE DIFFERENT BETWEEN TWO FORMS.  PROGRAM STOPPED."
expect_no_file XFORMX.DAT
expect_no_file YFORMY.DAT
# An anchor name that is no item of its form: the listing and the window
# name it and the form.
sed 's/AY8-AY12;/AY8-AY10,AY13;/' stop.txt >typo.txt
run_pellam IN=typo.txt OUT=typo.out LEN=1000000
expect_status 1
want=" *** ERROR *** THE ANCHOR ITEM AY13 IS NO ITEM OF THE FORM FORMY.CSV.  PROGRAM STOPPED."
expect_file_line typo.out "$want"
expect_line "$want"
expect_no_file XFORMX.DAT

# A form is found by one rule, whichever reader opens it: beside the model
# file first, then in the listing's folder. The forms beside the model
# file, the listing elsewhere; then the model file elsewhere, the forms
# beside the listing.
mkdir out m
run_pellam IN=model.txt OUT=out/run.out LEN=1000000
expect_status 0
expect_complete_listing out/run.out
grep -q 'IRT TRUE SCORE EQUATING' out/run.out || fail "no equating with the listing elsewhere"
cp model.txt m/
run_pellam IN=m/model.txt OUT=run2.out LEN=1000000
expect_status 0
expect_complete_listing run2.out
grep -q 'IRT TRUE SCORE EQUATING' run2.out || fail "no equating with the model file elsewhere"
true
