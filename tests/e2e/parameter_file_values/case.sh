# The item parameter files of MODEL PF=, in both forms (the ZUV item
# parameter file of a SAVE section, the parameter CSV file), checked alike:
# genuine SAVE files of 2PL, 3PL and graded fits, and their CSV forms, score
# at the fit's -2 log L; changed by tests/gen/parfile_mutants.py, each file
# that no model takes, or that carries more than the model takes, or less
# than it needs, is refused before the estimation (status 1) with a line
# naming the file, the row or line, the item and the value, on the listing
# and the window.
command -v python3 >/dev/null || skip "python3 is not installed: no changed files"
EX=$CASE_DIR/../../../examples
cp "$EX/example.dat" "$EX/graded.dat" .

# model NAME KIND PF ITER [SAVE]: KIND 2PL, 3PL or 1PL (the 15 items of
# example.dat), GR (the 8 graded items of graded.dat) or BI8 (example.dat's
# first 8 items, binary).
model() {
  local data=example.dat vars=15 cases=1000 use=15 items="PARAMETER=$2; BI=ALL;"
  case $2 in
    GR) data=graded.dat vars=8 cases=1200 use=8 items="GR=ITEM1-ITEM8;" ;;
    BI8) use=8 items="PARAMETER=2PL; BI=ALL;" ;;
  esac
  {
    printf '/TITLE\n%s\n/SPECIFICATION\n' "$1"
    printf "DATA='%s'; VARIABLES=%d; CASES=%d; FORMAT='(%dF1.0)';\nUSE=ITEM1-ITEM%d;\n" \
      "$data" "$vars" "$cases" "$vars" "$use"
    printf '/MODEL\nESTIMATE=MML; %s\n' "$items"
    [[ -n $3 ]] && printf "TRAIT=EAP; PF='%s';\n" "$3"
    printf '/TECHNICAL\nITER=%d;\n' "$4"
    [[ -n ${5-} ]] && printf "/SAVE\nFILE='%s'; CONTENT=PARA;\n" "$5"
    printf '/END\n'
  } >"$1.txt"
}

# The fits and their files.
for fit in "p2 2PL" "p3 3PL" "gr GR"; do
  read -r stem kind <<<"$fit"
  model "$stem" "$kind" "" 500 "$stem.zuv"
  run_pellam IN=$stem.txt LEN=2000000
  expect_status 0
  expect_file_line $stem.out " ITEM PARAMETER FILE WRITTEN IN $stem.zuv"
done
python3 "$CASE_DIR/../../gen/parfile_mutants.py" . p2.zuv p3.zuv gr.zuv || fail "the changed files"

# Genuine files: the -2 log L at the given parameters is the fit's (to the
# CSV form's eight decimals within 0.002).
while read -r stem kind file; do
  model given "$kind" "$file" 3
  run_pellam IN=given.txt LEN=2000000
  expect_status 0
  fit=$(listing_m2ll $stem.out)
  got=$(awk '/-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS/ { print $NF }' given.out)
  awk -v a="$got" -v b="$fit" 'BEGIN { d = a - b; exit !(a != "" && d <= 0.002 && d >= -0.002) }' ||
    fail "$file: -2 log L at the given parameters '$got', the fit's $fit"
done <<'GENUINE'
p2 2PL p2.zuv
p2 2PL p2.csv
p3 3PL p3.zuv
p3 3PL p3.csv
gr GR gr.zuv
GENUINE

# Refused: KIND|FILE|the listing line after " *** ERROR *** PARAMETER FILE
# FILE" ({size} the file's bytes).
while IFS='|' read -r kind file line; do
  line=${line//\{size\}/$(stat -c %s "$file")}
  model refused "$kind" "$file" 500
  run_pellam IN=refused.txt LEN=2000000
  expect_status 1
  expect_file_line refused.out " *** ERROR *** PARAMETER FILE $file$line"
  expect_line " *** ERROR *** PARAMETER FILE $file$line"
  ! grep -q "LOG LIKELIHOOD" refused.out || fail "$file: estimated before the refusal"
done <<'REFUSED'
2PL|p2_slope_0.zuv| ROW    5: ITEM ITEM5: ALPHA (THE SLOPE) IS 0: THE ITEM HAS NO DIFFICULTY
2PL|p2_slope_5000.zuv| ROW    5: ITEM ITEM5: ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (5000)
2PL|p2_slope_1e28.zuv| ROW    5: ITEM ITEM5: ALPHA (THE SLOPE) IS OUTSIDE -1000 TO 1000 (1E+28)
2PL|p2_slope_tiny.zuv| ROW   10: ITEM ITEM10: BETA(B) / ALPHA (THE DIFFICULTY) IS NOT A FINITE NUMBER (0.75 / 1E-310)
2PL|p2_beta_huge.zuv| ROW   10: ITEM ITEM10: BETA(B) / ALPHA (THE DIFFICULTY) IS OUTSIDE -1000 TO 1000 (8E+27)
2PL|p2_slope0.csv| LINE    6: ITEM ITEM5: ALPHA (THE SLOPE) IS 0: THE ITEM HAS NO DIFFICULTY
2PL|p2_cut_header.zuv|: THE ZUV FILE CANNOT BE READ: IT IS CUT SHORT WITHIN ITS HEADER (100 BYTES OF 176)
2PL|p2_cut_values.zuv|: THE ZUV FILE CANNOT BE READ: IT IS CUT SHORT WITHIN THE VALUES OF ITS COLUMN ITEMTYPE ({size} BYTES)
2PL|p2_cut.csv| LINE   16: ALPHA IS NOT A NUMBER (THE FILE ENDS WITHIN THIS LINE: IT IS CUT SHORT)
2PL|p2_utf16.csv|: THE FILE IS NOT UTF-8 OR ASCII TEXT: A UTF-16 BYTE-ORDER MARK; SAVE IT AS UTF-8 OR ASCII TEXT
1PL|p2_slopes_differ.zuv| ROW    2: ITEM ITEM2'S ALPHA 0.75 DIFFERS FROM ITEM ITEM1'S 1.25, AND THE MODEL HOLDS THEM EQUAL
1PL|p2_slopes_differ.csv| LINE    3: ITEM ITEM2'S ALPHA 0.75 DIFFERS FROM ITEM ITEM1'S 1.25, AND THE MODEL HOLDS THEM EQUAL
3PL|p2.zuv|: THE FILE HAS NO GUESSING COLUMN, AND ITEM ITEM1 OF THE MODEL HAS A LOWER ASYMPTOTE IT ESTIMATES
3PL|p2.csv|: THE FILE HAS NO GUESSING COLUMN, AND ITEM ITEM1 OF THE MODEL HAS A LOWER ASYMPTOTE IT ESTIMATES
3PL|p3_guess_1.zuv| ROW    2: ITEM ITEM2: GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (1)
3PL|p3_guess_neg.zuv| ROW   10: ITEM ITEM10: GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (-0.5)
2PL|p3_guess_row1.zuv| ROW    1: ITEM ITEM1 HAS A GUESSING VALUE (0.2), AND ITS MODEL HAS NO LOWER ASYMPTOTE
2PL|p3_guess_row1.csv| LINE    2: ITEM ITEM1 HAS A GUESSING VALUE (0.2), AND ITS MODEL HAS NO LOWER ASYMPTOTE
GR|gr_reversed.zuv| ROW    1: ITEM ITEM1: BETA(B2) (0.5) IS NOT ABOVE BETA(B1) (1): A GRADED ITEM'S THRESHOLDS RISE
BI8|gr_b2_row1.zuv| ROW    1: ITEM ITEM1 HAS A VALUE IN BETA(B2) (0.25), AND ITS MODEL HAS 2 CATEGORIES
REFUSED
