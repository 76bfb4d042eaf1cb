# A constraint names only a parameter that its items have, whether a
# CONSTRAINTS statement writes it for the groups (GX), for items, or a DIF
# test builds it. A statement naming a parameter that the item's family or
# categories lack ends the run once the data are read, with the statement
# and a line naming the items and the parameters they have (status 2); the
# DIF tests constrain across the groups exactly the parameters each item
# has (and keep a Rasch slope fixed), and say that they do not use a
# CONSTRAINTS section. Before, GX$XB4; on four-category graded items, a
# slope or a last threshold of rating scale items, a slope of nominal
# items, an asymptote of 2PL items and a second intercept of binary items
# each added free parameters with status 0; the DIF tests gave rating scale
# and nominal items slopes they lack (50 and 82 free parameters) and freed
# the Rasch slopes (18), and dropped the CONSTRAINTS section without a word.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
cp "$EXAMPLES/example.dat" "$EXAMPLES/groups.dat" . || fail "no example data"
# Two groups of the graded example's cases: odd and even rows.
awk '{ print $0 (NR % 2) }' "$EXAMPLES/graded.dat" >graded2.dat
# The SPECIFICATION of each data set ("^" between records).
declare -A SPEC=(
  [graded2]="DATA='graded2.dat'; VARIABLES=9; CASES=1200; FORMAT='(9F1.0)';^USE=ITEM1-ITEM9; GROUP=ITEM9;"
  [groups]="DATA='groups.dat'; VARIABLES=9; CASES=1200; FORMAT='(9F1.0)';^USE=ITEM1-ITEM9; GROUP=ITEM9;"
  [example]="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
)
# has_line FILE TEXT: FILE holds the line TEXT, trailing blanks aside.
has_line() { awk -v t="$2" '{ sub(/ +$/, "") } $0 == t { f = 1 } END { exit !f }' "$1"; }

# name|data|MODEL items|sections (records split at "^")|status|line of the listing
while IFS='|' read -r name data items sections status line; do
  IFS='^' read -ra spec <<<"${SPEC[$data]}"
  IFS='^' read -ra records <<<"$sections"
  printf '%s\n' /TITLE "$name" /SPECIFICATION "${spec[@]}" /MODEL "ESTIMATE=MML; $items" \
    "${records[@]}" /END >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status "$status"
  has_line "$name.out" "$line" || fail "$name: no line '$line'"
  if [[ $status -eq 2 ]]; then
    expect_file_line "$name.out" "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
    expect_no_output "Iteration:"
  else
    expect_converged "$name.out"
  fi
done <<'CASES'
groups_threshold|graded2|GR=ITEM1-ITEM8;|/CONSTRAINTS^GX$XA1; GX$XB1; GX$XB2; GX$XB3; GX$XB4;|2|               ITEM1, ITEM2, ITEM3 AND 5 MORE ITEMS HAVE NO PARAMETER B4: ITS 4 CATEGORIES HAVE THE INTERCEPTS B1 TO B3
groups_dimension|graded2|GR=ITEM1-ITEM8;|/CONSTRAINTS^GX$XA2; GX$XB1;|2|               ITEM1, ITEM2, ITEM3 AND 5 MORE ITEMS HAVE NO PARAMETER A2: THE MODEL HAS ONE DIMENSION: ITS SLOPE IS A1
rating_threshold|graded2|RS=ITEM1-ITEM8;|/CONSTRAINTS^GX$XB1; GX$XB3;|2|               ITEM1, ITEM2, ITEM3 AND 5 MORE ITEMS HAVE NO PARAMETER B3: THE THRESHOLDS OF RATING SCALE ITEMS OF 4 CATEGORIES ARE B1 TO B2; THE LAST, B3, IS FIXED AT 0
rating_slope|graded2|RS=ITEM1-ITEM8;|/CONSTRAINTS^$XA1=1.0;|2|               ITEM1, ITEM2, ITEM3 AND 5 MORE ITEMS HAVE NO PARAMETER A1: A RATING SCALE ITEM HAS NO SLOPE (ITS LOCATION IS S1)
nominal_slope|graded2|NR=ITEM1-ITEM8;|/CONSTRAINTS^$1S3=$2S3; $1A1=$2A1;|2|               ITEM1 AND ITEM2 HAVE NO PARAMETER A1: A NOMINAL ITEM HAS NO SLOPE A: ITS 4 CATEGORIES HAVE THE SLOPES S1 TO S3
asymptote_2pl|example|PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1C1=$2C1;|2|               ITEM1 AND ITEM2 HAVE NO PARAMETER C1: ONLY 3PL ITEMS HAVE A LOWER ASYMPTOTE
intercept_binary|example|PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1B2=$2B1;|2|               ITEM1 HAS NO PARAMETER B2: A BINARY ITEM HAS ONE INTERCEPT, B1
location_binary|example|PARAMETER=3PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1C1=$2C1; $3S1=0.5;|2|               ITEM3 HAS NO PARAMETER S1: ONLY NOMINAL ITEMS (CATEGORY SLOPES) AND RATING SCALE ITEMS (LOCATION) HAVE S PARAMETERS
dif_rating|graded2|RS=ITEM1-ITEM8;|/DIF^AN=ITEM1;|0| NUMBER OF FREE PARAMETERS    12
dif_nominal|graded2|NR=ITEM1-ITEM8;|/DIF^AN=ITEM1;|0| NUMBER OF FREE PARAMETERS    50
dif_rasch|groups|PARAMETER=RASCH; BI=ITEM1-ITEM8;|/DIF^AN=ITEM1;|0| NUMBER OF FREE PARAMETERS    10
dif_section|groups|PARAMETER=2PL; BI=ITEM1-ITEM8;|/CONSTRAINTS^$1A1=1.0;^/DIF^AN=ITEM1;|0| NOTE: THE DIF TEST SETS THE CONSTRAINTS ACROSS THE GROUPS ITSELF: THE CONSTRAINTS SECTION IS NOT USED.
CASES

# The window names the statement and its first line too.
run_pellam IN=groups_threshold.txt LEN=8000000
expect_line " *** ERROR *** CONSTRAINTS SECTION, RECORD    9: GX\$XB4;"
expect_line " ITEM1, ITEM2, ITEM3 AND 5 MORE ITEMS HAVE NO PARAMETER B4: ITS 4 CATEGORIES HAVE THE INTERCEPTS B1 TO B3"
