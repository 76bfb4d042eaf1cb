# A refusal of the model file stands on the window as on the listing: each
# row is a model file refused in one section (its message written by the
# shared reporters or by the section's parser itself); the run ends with
# status 2, the window shows the message's lines as the listing has them,
# and not the echo of the model file. A message whose writer puts it on the
# window itself stands there once.
# The twenty cases of five items of listing_errors.
cp "$CASE_DIR/../listing_errors/files/items.dat" .

SPEC="DATA='items.dat'; VARIABLES=5; CASES=20; FORMAT='(5F1.0)';"
# row NAME SECTION_LINES... -- WINDOW_LINES...
row() {
  local name=$1 lines=() want=()
  shift
  while [[ $# -gt 0 && $1 != -- ]]; do lines+=("$1"); shift; done
  shift
  want=("$@")
  printf '%s\n' "/TITLE" "refusals on the window: $name" "/SPECIFICATION" "${lines[@]}" "/END" \
    >"$name.txt"
  run_pellam IN="$name.txt" LEN=1000000
  expect_status 2
  expect_on_both "$name.out" "${want[@]}"
  # The model file's echo stays on the listing.
  grep -q '^ *[0-9]\+  /END' "$name.out" || fail "$name: no echo on the listing"
  expect_no_output "  /END"
}
USE="USE=ITEM1-ITEM5;"
MODEL=("/MODEL" "ESTIMATE=MML; BI=ALL;")

row spec_keyword "$SPEC" "$USE QQ=1;" "${MODEL[@]}" -- \
  " *** ERROR IN SPECIFICATION SECTION" \
  "          QQ=1;" \
  "               ERROR: UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS"
row spec_format "DATA='items.dat'; VARIABLES=5; CASES=20; FORMAT='(5A1)';" "$USE" "${MODEL[@]}" -- \
  " *** ERROR *** THE DATA FORMAT (5A1)"
row model_keyword "$SPEC" "$USE" "/MODEL" "ESTIMATE=MML; BI=ALL; BOGUS=1;" -- \
  " *** ERROR *** MODEL SECTION, RECORD    7: BOGUS=1;" \
  "               BOGUS IS NOT A KEYWORD OF THIS SECTION. ITS KEYWORDS, EACH KNOWN"
row model_no_item "$SPEC" "$USE" "/MODEL" "ESTIMATE=MML;" -- \
  " *** ERROR *** THE MODEL SECTION NAMES NO ITEM: NAME THEM IN A FAMILY LIST" \
  "               (BI=ITEM1-ITEM5; OR BI=ALL;) OR A FACTOR LIST (ITEM1-ITEM5 ON F1;)."
row constraints_value "$SPEC" "$USE" "${MODEL[@]}" "/CONSTRAINTS" '$1A1=1.5-2;' -- \
  ' *** ERROR *** CONSTRAINTS SECTION, RECORD    9: $1A1=1.5-2;' \
  "               THE VALUE 1.5-2 IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3."
row constraints_letter "$SPEC" "$USE" "${MODEL[@]}" "/CONSTRAINTS" '$1X1=1;' -- \
  ' *** ERROR *** CONSTRAINTS SECTION, RECORD    9: $1X1=1;' \
  " *** ERROR, Parameter character is not one of A, B, C, or S characters"
row technical_number "$SPEC" "$USE" "${MODEL[@]}" "/TECHNICAL" "ITER=-3;" -- \
  "          ITER=-3;" \
  "               ERROR: A NON-NEGATIVE NUMBER WAS EXPECTED BUT NOT FOUND."
row technical_grid "$SPEC" "$USE" "${MODEL[@]}" "/TECHNICAL" "QQ=4;" -- \
  "          ERROR: QQ= TAKES (RANGE,POINTS), SUCH AS (4,15)."
row variances_value "$SPEC" "$USE" "${MODEL[@]}" "/VARIANCES" "F1=NAN*;" -- \
  " *** ERROR *** VARIANCES SECTION, RECORD    9: F1=NAN*;" \
  "               THE VALUE NAN IS NOT ONE NUMBER, SUCH AS 2, -0.5 OR 1.5E-3."
row variances_dimension "$SPEC" "$USE" "${MODEL[@]}" "/VARIANCES" "F9=1;" -- \
  " *** ERROR *** VARIANCES SECTION, RECORD    9: F9=1;" \
  "               THE MODEL HAS 1 DIMENSION: F9 IS NONE OF THEM."

# The refusal of a data file read without CASES= is put on the window by
# its writer: it stands there once.
row no_cases "DATA='items.dat'; VARIABLES=5; FORMAT='(5F1.0)';" "$USE" "${MODEL[@]}" -- \
  " *** ERROR *** THE DATA FILE items.dat IS A TEXT FILE: CASES= OF THE SPECIFICATION SECTION"
[[ $(grep -c "CASES= OF THE SPECIFICATION SECTION" .stdout) -eq 1 ]] ||
  fail "the CASES refusal stands $(grep -c "CASES= OF THE SPECIFICATION SECTION" .stdout) times"

# A run without a refusal shows none.
printf '%s\n' "/TITLE" "refusals on the window: none" "/SPECIFICATION" "$SPEC" "$USE" \
  "${MODEL[@]}" "/END" >none.txt
run_pellam IN=none.txt LEN=1000000
expect_status 0
expect_no_output "ERROR"
