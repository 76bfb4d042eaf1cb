# The ZUV item parameter file that a SAVE section writes is read back by
# MODEL PF= for every family it holds: per row a fit that saves its file and
# scores its cases (EAP, ML or MAP), then the same model stopped after 3
# iterations and scored at the file's parameters. The second run's -2 log L
# at the given parameters is the fit's, and its scores (SCORE2KDF.TMP: raw
# score, expected score, trait, s.e., reliability) the fit's within 1E-5.
# Rating scale and nominal items come back with their locations (the
# LOCATION column) and category slopes (CSLOPE1 ..); a file without those
# columns is refused for them before the estimation with a line naming the
# item and the column it lacks; so are a ZUV file of other columns and a
# file of other dimensions.
#
# Reverse-keyed items too: the same data with items 3 and 8 scored the other
# way (binary 1 - x, graded 5 - x) give them negative slopes (of either sign
# on the two dimensions of the 2D model), which the file holds and PF=
# takes back; each such row checks that the fit has them.
EX=$CASE_DIR/../../../examples
head -n 600 "$EX/example.dat" >binary.dat
head -n 600 "$EX/graded.dat" >graded.dat
# reverse DATA TOP: DATA with the characters of columns 3 and 8 turned into
# TOP - x.
reverse() {
  awk -v t="$2" 'BEGIN { FS = OFS = "" } { $3 = t - $3; $8 = t - $8; print }' "$1"
}
reverse binary.dat 1 >binary_r.dat
reverse graded.dat 5 >graded_r.dat
# model NAME DATA VARIABLES MODEL-STATEMENTS TRAIT ITER EXTRA-SECTIONS
model() {
  local cases
  cases=$(wc -l <"$2")
  cat >"$1.txt" <<EOF
/TITLE
$1
/SPECIFICATION
DATA='$2'; VARIABLES=$3; CASES=$cases; FORMAT='($3F1.0)';
USE=ITEM1-ITEM$3;
/MODEL
ESTIMATE=MML; $4
TRAIT=$5; DS=YES;
/TECHNICAL
ITER=$6;
$7/END
EOF
}
# row TAG DATA VARIABLES MODEL TRAIT
row() {
  local tag=$1
  model "$tag" "$2" "$3" "$4" "$5" 500 "/SAVE
FILE='$tag.zuv'; CONTENT=PARA;
"
  RUN_TIMEOUT=300 run_pellam IN=$tag.txt LEN=8000000
  expect_status 0
  expect_file_line $tag.out " ITEM PARAMETER FILE WRITTEN IN $tag.zuv"
  mv SCORE2KDF.TMP $tag.fit
  model "${tag}_pf" "$2" "$3" "$4 PF='$tag.zuv';" "$5" 3 ""
  RUN_TIMEOUT=300 run_pellam IN=${tag}_pf.txt LEN=8000000
  expect_status 0
  expect_quiet_stderr
  expect_file_line ${tag}_pf.out "INTERCEPTED ITEM PARAMETERS"
  ! grep -q "NOT FREE AND KEEPS" ${tag}_pf.out || fail "$tag: a value not taken"
  local fit given
  fit=$(listing_m2ll $tag.out)
  given=$(awk '/-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS/ { print $NF }' ${tag}_pf.out)
  [[ -n $fit && $given == "$fit" ]] || fail "$tag: -2 log L at the file's parameters $given, the fit's $fit"
  [[ $(stat -c %s SCORE2KDF.TMP) -eq $(stat -c %s $tag.fit) ]] || fail "$tag: not as many scores"
  paste <(od -A n -t f8 -v -w8 $tag.fit) <(od -A n -t f8 -v -w8 SCORE2KDF.TMP) |
    awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d } END { exit !(NR > 0 && m <= 1e-5) }' ||
    fail "$tag ($5): the scores at the file's parameters differ from the fit's by more than 1E-5"
}
row b1 binary.dat 15 "PARAMETER=1PL; BI=ALL;" MAP
row b2 binary.dat 15 "PARAMETER=2PL; BI=ALL;" EAP
row b3 binary.dat 15 "PARAMETER=3PL; BI=ALL;" ML
row b2d binary.dat 15 "PARAMETER=2PL; BI=ALL; FACTORS=2;" EAP
row gr graded.dat 8 "GR=ITEM1-ITEM8;" MAP
row pc graded.dat 8 "GP=ITEM1-ITEM8;" ML
row rs graded.dat 8 "RS=ITEM1-ITEM8;" EAP
row nr graded.dat 8 "NR=ITEM1-ITEM8;" MAP
row mix graded.dat 8 "GR=ITEM1-ITEM3; GP=ITEM4-ITEM5; NR=ITEM6-ITEM8;" EAP
# negative_slopes TAG: the fit TAG's listing gives items 3 and 8 a
# negative slope (the first column of the slope table, a_1).
negative_slopes() {
  awk '/ITEM  NAMES +TYPE/ { for (i = 1; i <= NF; i++) if ($i == "a_1") a = i; next }
    a && NF == 0 { exit }
    a && ($2 == "ITEM3" || $2 == "ITEM8") { n++; if ($a + 0 >= 0) bad++ }
    END { exit !(n == 2 && bad == 0) }' $1.out || fail "$1: items 3 and 8 have no negative slope"
}
row b1r binary_r.dat 15 "PARAMETER=1PL; BI=ALL;" EAP
row b2r binary_r.dat 15 "PARAMETER=2PL; BI=ALL;" EAP
negative_slopes b2r
row b3r binary_r.dat 15 "PARAMETER=3PL; BI=ALL;" MAP
negative_slopes b3r
row b2dr binary_r.dat 15 "PARAMETER=2PL; BI=ALL; FACTORS=2;" EAP
row grr graded_r.dat 8 "GR=ITEM1-ITEM8;" EAP
negative_slopes grr
row pcr graded_r.dat 8 "GP=ITEM1-ITEM8;" MAP
negative_slopes pcr

# refused MODEL DATA VARIABLES FILE LINE: the run stops before the
# estimation (status 1).
refused() {
  model refused "$2" "$3" "$1 PF='$4';" EAP 500 ""
  run_pellam IN=refused.txt LEN=8000000
  expect_status 1
  expect_file_line refused.out " *** ERROR *** PARAMETER FILE $4$5"
  ! grep -q "PARAMETER ESTIMATES" refused.out || fail "$1: estimated before the refusal"
}
refused "RS=ITEM1-ITEM8;" graded.dat 8 gr.zuv ": ITEM   1 IS A RATING SCALE ITEM; THE FILE HAS NO LOCATION COLUMN FOR ITS LOCATION"
refused "NR=ITEM1-ITEM8;" graded.dat 8 gr.zuv ": ITEM   1 IS A NOMINAL ITEM OF  4 CATEGORIES; THE FILE HAS  0 CSLOPE COLUMNS FOR ITS CATEGORY SLOPES"
refused "PARAMETER=2PL; BI=ALL;" binary.dat 15 b2d.zuv ": THE FILE HOLDS  2 SLOPES PER ITEM; THE MODEL HAS  1 DIMENSIONS"
cp "$EX/survey.zuv" other.zuv
refused "PARAMETER=2PL; BI=ALL;" binary.dat 15 other.zuv ": A ZUV FILE WITHOUT THE COLUMNS OF THE ITEM PARAMETER FILE (ITEMNAME, BETA(B), ALPHA)"
