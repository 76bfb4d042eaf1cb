# CONSTRAINTS statements act in their order and the listing says what they
# did: an equality that names a fixed slope fixes its partners at that value
# (the fit is that of the two slopes fixed), a later start value frees a
# fixed slope (the fit is the free model's), and the list of constraints
# marks FIXED exactly the slopes that end fixed. A statement that cannot
# take effect as written (unpaired tokens, a value single precision cannot
# hold, an asymptote outside its range, an equality of two fixed values)
# ends the run after its pass with the statement and why (status 2).
# Before, the chain's slopes were estimated under a FIXED line, and the
# other statements were taken: 1E400 fixed a slope at 3.4E38, $1-4A1=$5-6A1;
# paired two slopes and dropped two, the asymptote of 1.5 and the two fixed
# values were used as given.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
cp "$EXAMPLES/example.dat" . || fail "no example data"
# model NAME STATEMENTS: a 2PL of examples/example.dat with a CONSTRAINTS
# section of STATEMENTS (one a record; none, no section).
model() {
  printf '%s\n' /TITLE "$1" /SPECIFICATION \
    "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" /MODEL \
    "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;" ${2:+/CONSTRAINTS} "${@:2}" /END >"$1.txt"
}
# has_line FILE TEXT: FILE holds the line TEXT, trailing blanks aside.
has_line() { awk -v t="$2" '{ sub(/ +$/, "") } $0 == t { f = 1 } END { exit !f }' "$1"; }
# slope FILE ITEM: the slope of ITEM in the first estimate table.
slope() { awk -v i="$2" '$2 == i && $3 == "2PL" { print $5; exit }' "$1"; }

# The meanings the statements must have, fitted as such.
# shellcheck disable=SC2016 # the statements' own $
model fixed23 '$2A1=1.0;' '$3A1=1.0;'
run_pellam IN=fixed23.txt LEN=8000000
expect_status 0
fixed23=$(listing_m2ll fixed23.out)
model free
run_pellam IN=free.txt LEN=8000000
expect_status 0
free=$(listing_m2ll free.out)

# name|statements (records split at ";")|status|line of the listing...
while IFS='|' read -r name statements status lines; do
  IFS=';' read -ra records <<<"${statements%;}"
  model "$name" "${records[@]/%/;}"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status "$status"
  IFS='^' read -ra want <<<"$lines"
  for line in "${want[@]}"; do has_line "$name.out" "$line" || fail "$name: no line '$line'"; done
  if [[ $status -eq 2 ]]; then
    expect_file_line "$name.out" "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
    expect_no_output "Iteration:"
  fi
done <<'CASES'
chain|$1A1=$2A1;$2A1=1.0;$2A1=$3A1;|0|  CONSTRAINT   1 GROUP  1 ITEM1    A_1^                 GROUP  1 ITEM2    A_1 FIXED^  CONSTRAINT   2 GROUP  1 ITEM2    A_1 FIXED^  CONSTRAINT   3 GROUP  1 ITEM2    A_1 FIXED^                 GROUP  1 ITEM3    A_1 FIXED^  NOTE: CONSTRAINT   3 MAKES PARAMETERS EQUAL TO A FIXED ONE: ALL ARE FIXED AT 1.0000
freed|$1A1=1.5;$1A1=0.8*;|0|  CONSTRAINT   1 GROUP  1 ITEM1    A_1^  CONSTRAINT   2 GROUP  1 ITEM1    A_1^  NOTE: CONSTRAINT   1: A LATER START VALUE FREES ITEM1 A1
huge|$1A1=1E400;|2| *** ERROR *** CONSTRAINTS SECTION, RECORD    8: $1A1=1E400;^               THE VALUE 1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT
unpaired|$1-4A1=$5-6A1;|2| *** ERROR *** CONSTRAINTS SECTION, RECORD    8: $1-4A1=$5-6A1;^               ITS TOKENS NAME 4 AND 2 ITEMS: TOKENS PAIR THEIR ITEMS IN ORDER,
asymptote|$1-3C1=1.5;|2|               THE VALUE 1.5 IS NO LOWER ASYMPTOTE:^               A FIXED ONE LIES FROM 0 TO 0.99.
two_values|$1A1=1.0;$2A1=2.0;$1A1=$2A1;|2| *** ERROR *** CONSTRAINTS SECTION, RECORD   10: $1A1=$2A1;^               IT MAKES PARAMETERS EQUAL THAT ARE FIXED AT DIFFERENT VALUES, 1.0000 AND 2.0000
CASES

# The chain's slopes are fixed (the fit of the two fixed slopes), the
# freed slope is free (the fit of the free model).
[[ $(listing_m2ll chain.out) == "$fixed23" ]] || fail "chain: -2 log L $(listing_m2ll chain.out), fixed slopes $fixed23"
[[ $(slope chain.out ITEM2) == 1.000 && $(slope chain.out ITEM3) == 1.000 ]] ||
  fail "chain: slopes $(slope chain.out ITEM2) and $(slope chain.out ITEM3)"
[[ $(slope chain.out ITEM1) != 1.000 ]] || fail "chain: ITEM1's slope is fixed too"
[[ $(listing_m2ll freed.out) == "$free" ]] || fail "freed: -2 log L $(listing_m2ll freed.out), free model $free"
