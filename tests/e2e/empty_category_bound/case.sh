# A graded item declared with 5 categories, GR=(5), whose fourth (code 4,
# between codes 3 and 5 that cases give) no case gives: the likelihood rises as that category's probability falls
# to 0, so every estimator holds its thresholds B_3 and B_4 at their least
# distance 0.01. The later one is an estimate at a bound: its s.e. is the
# dash and the listing says so above the tables, naming the item, the
# category and the threshold; B_3 keeps the standard
# error of their common move, and the other items are untouched.
EX=$CASE_DIR/../../../examples
# Item 1's code 4 becomes 5.
head -n 600 "$EX/graded.dat" | awk 'BEGIN { FS = OFS = "" } { if ($1 == 4) $1 = 5; print }' >empty.dat
grep -q '^4' empty.dat && fail "code 4 left in item 1"
for opt in 1 2 3 7; do
  cat >opt$opt.txt <<EOF
/TITLE
empty category, OPT=$opt
/SPECIFICATION
DATA='empty.dat'; VARIABLES=8; CASES=600; FORMAT='(8F1.0)';
/MODEL
ESTIMATE=MML; GR=(5)ITEM1; GR=ITEM2-ITEM8;
/TECHNICAL
ITER=2000; SE=YES; D=6; OPT=$opt;
/END
EOF
  RUN_TIMEOUT=600 run_pellam IN=opt$opt.txt LEN=20000000
  expect_status 0
  expect_file_line opt$opt.out " NOTE: AN ESTIMATE AT A BOUND OF ITS RANGE HAS NO STANDARD ERROR (-); THE"
  # and names the item, the category no case gives and the threshold held
  expect_file_line opt$opt.out \
    "  NO CASE GIVES CATEGORY 4 OF ITEM 1: ITS THRESHOLD B_4 IS HELD 0.01 FROM B_3 AND HAS NO STANDARD ERROR"
  awk -v opt=$opt '
    /ITEM  NAMES +TYPE/ { t++; next }
    t == 1 && $2 == "ITEM1" { d = $6 - $7; if (!(d > 0.009999 && d < 0.010001)) { print opt ": B_3 - B_4 " d; bad++ }; one = 1; next }
    t == 1 && one && $1 == "s.e." { if ($4 !~ /^[0-9]/ || $5 != "-") { print opt ": ITEM1 s.e. " $0; bad++ }; one = 0; next }
    # The other items (4 categories): a dash only under B_4.
    t == 1 && $1 == "s.e." { for (i = 2; i <= NF; i++) if (($i == "-") != (i == 5)) { print opt ": " $0; bad++ } ; n++ }
    END { exit bad > 0 || n != 7 }' opt$opt.out || fail "OPT=$opt: the threshold at its bound is not reported as one"
done
