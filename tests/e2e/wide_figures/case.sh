# A figure wider than its field's usual width widens the field, never
# fills it with asterisks: the words of memory a stated count of cases needs
# (more than LEN= can give) stand in full on the listing, as on the window,
# and so does a five-digit count of model-file records. A figure that fits
# keeps its field as before; a figure that fills its field stands a blank
# apart from the text before it.
cp "$CASE_DIR/../../../examples/example.dat" .
# model NAME CASES COMMENTS: a 2PL model of the fifteen items of
# example.dat stating CASES, with COMMENTS comment records before /END.
model() {
  {
    printf '%s\n' "/TITLE" "wide figures: $1" "/SPECIFICATION" \
      "DATA='example.dat'; VARIABLES=15; CASES=$2; FORMAT='(15F1.0)';" \
      "USE=ITEM1-ITEM15;" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM15;"
    for ((k = 0; k < $3; k++)); do echo "! comment"; done
    echo "/END"
  } >"$1.txt"
}
# name | CASES | comment records | LEN | status | listing line
while IFS='|' read -r name cases comments len status line; do
  model "$name" "$cases" "$comments"
  run_pellam IN="$name.txt" LEN="$len"
  expect_status "$status"
  expect_file_line "$name.out" "$line"
  ! grep -qE '\*{4,}' "$name.out" || fail "$name: $(grep -E '\*{4,}' "$name.out" | head -n 1)"
done <<'TABLE'
beyond|2147483647|0|40000000|2| *** ERROR *** 40000000 INTEGER WORDS OF MEMORY WERE ALLOCATED. 2147485129 WORDS ARE NEEDED
fits|99999999|0|40000000|2| *** ERROR *** 40000000 INTEGER WORDS OF MEMORY WERE ALLOCATED. 100001481 WORDS ARE NEEDED
records|1000|10000|8000000|0|     10009 RECORDS OF INPUT MODEL FILE WERE READ
TABLE
# The window gives the same need.
run_pellam IN=beyond.txt LEN=40000000
expect_line " *** ERROR *** THIS RUN NEEDS 2147485129 WORDS OF MEMORY, MORE THAN LEN= CAN GIVE (AT MOST 2147483647)."
