# TYPE=GENERATE's TRUE table: each fault draws a line that names it as it
# was written (a value too large for any number is not shown as another
# number; a row without a model word says so), and a table of the wrong
# shape says what shape it needs.

# gen NAME DI TRUE-ROWS...: five variables, CA=2, the given DI and rows.
gen() {
  local name=$1 di=$2
  shift 2
  {
    printf '%s\n' "/TITLE" "generate: $name" "/SPECIFICATION" \
      "DATA='d.dat'; VARIABLES=5; CASES=300; FORMAT='(5F1.0)';" "USE=ITEM1-ITEM5;" \
      "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5;" "/SIMULATION" \
      "TYPE=GENERATE; RE=2; SEED=5; CA=2; DI=$di;"
    local rows
    rows=$(printf '%s,\n' "$@")
    printf 'TR=%s;\n' "${rows%,}"
    printf '%s\n' "/END"
  } >"$name.txt"
}
printf '10101\n%.0s' {1..300} >d.dat

# Rows of the right shape and model words: the run generates and fits.
gen good 1 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P
run_pellam IN=good.txt LEN=8000000
expect_status 0

# A slope of 1E400 (beyond any double) is not listed as 1E+90.
gen huge 1 0,0.5,1E400,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P
run_pellam IN=huge.txt LEN=8000000
expect_status 2
expect_line " *** ERROR *** TRUE TABLE, ITEM    1: SLOPE  1 BEYOND ANY NUMBER HELD (1.8E+308) IS OUTSIDE -100 TO 100."
expect_no_output "E+90"
# One that a double holds is listed as written.
gen large 1 0,0.5,1E120,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P
run_pellam IN=large.txt LEN=8000000
expect_status 2
expect_line " *** ERROR *** TRUE TABLE, ITEM    1: SLOPE  1 1.0000E+120 IS OUTSIDE -100 TO 100."

# A last value that is no model word, a word or a number, is named per row.
for word in XX 5; do
  gen "word$word" 1 "0,0.5,1.2,$word" 0,0.5,1.2,2P "0,0.5,1.2,$word" 0,0.5,1.2,2P 0,0.5,1.2,2P
  run_pellam IN="word$word.txt" LEN=8000000
  expect_status 2
  expect_line " *** ERROR *** TRUE TABLE, ITEM    1: NO MODEL WORD."
  expect_line " *** ERROR *** TRUE TABLE, ITEM    3: NO MODEL WORD."
  expect_no_output "ITEM    2: NO MODEL WORD"
  expect_no_output "NEEDS CATEGORIES"
done
# No row has one: still per row, not the message of a missing table.
gen nowords 1 0,0.5,1.2,XX 0,0.5,1.2,XX 0,0.5,1.2,XX 0,0.5,1.2,XX 0,0.5,1.2,XX
run_pellam IN=nowords.txt LEN=8000000
expect_status 2
expect_line " *** ERROR *** TRUE TABLE, ITEM    5: NO MODEL WORD."
expect_no_output "NEEDS CATEGORIES"

# DI=0: the scanner's error, then the table's, then what it needs.
gen di0 0 0,0.5,2P 0,0.5,2P 0,0.5,2P 0,0.5,2P 0,0.5,2P
run_pellam IN=di0.txt LEN=8000000
expect_status 2
expect_file_line di0.out "              ERROR: CATEGORY OR DIMENSION COMMANDS SHOULD TRUEVALUE"
expect_file_line di0.out "               CATEGORIES (CA=) AND DIMENSIONS (DI=), BOTH 1 OR MORE, MUST COME BEFORE TR= AND TC=."

# Six rows for five variables, and eight rows for nine variables of which
# eight are items: one row per variable of the data.
gen six 1 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P
run_pellam IN=six.txt LEN=8000000
expect_status 2
expect_file_line six.out "              ERROR: EACH ROW SHOULD HAVE THE SAME NUMBER OFCOLUMNS IN TRUE VALUE TABLE."
expect_file_line six.out "               THE TABLE HAS 24 VALUES; IT NEEDS ONE ROW PER VARIABLE (VARIABLES=5),"
expect_file_line six.out "               EACH OF 4 VALUES: THE LOWER ASYMPTOTE, 1 INTERCEPTS, 1 SLOPES AND THE MODEL WORD."
gen nine 1 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P 0,0.5,1.2,2P
sed -i 's/VARIABLES=5;/VARIABLES=9;/; s/USE=ITEM1-ITEM5;/USE=ITEM1-ITEM8;/; s/BI=ITEM1-ITEM5;/BI=ITEM1-ITEM8;/' nine.txt
run_pellam IN=nine.txt LEN=8000000
expect_status 2
expect_file_line nine.out "               THE TABLE HAS 32 VALUES; IT NEEDS ONE ROW PER VARIABLE (VARIABLES=9),"
