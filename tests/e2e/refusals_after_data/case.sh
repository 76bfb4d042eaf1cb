# A refusal met after the data are read (the data stage, the estimation or
# a later step) ends the run with status 2 and stands on the window as on
# the listing, whatever its words: each row runs a model refused there and
# names the lines the window must show. A refusal whose writer puts it on
# the window itself stands there once.
# items.dat: the twenty cases of five items of listing_errors; grouped.dat
# adds a 0/1 column, mixed.dat a two-digit number.

# row NAME DATA VARIABLES SPECIFICATION_LINE MODEL_LINE [SECTION LINES...] -- WINDOW_LINES...
row() {
  local name=$1 data=$2 nvar=$3 spec=$4 model=$5 lines=() want=()
  shift 5
  while [[ $# -gt 0 && $1 != -- ]]; do lines+=("$1"); shift; done
  shift
  want=("$@")
  local fmt="(5F1.0)"
  [[ $data == grouped.dat ]] && fmt="(6F1.0)"
  [[ $data == mixed.dat ]] && fmt="(5F1.0,F2.0)"
  printf '%s\n' "/TITLE" "refusals after the data: $name" "/SPECIFICATION" \
    "DATA='$data'; VARIABLES=$nvar; CASES=20; FORMAT='$fmt';" "$spec" "/MODEL" "$model" \
    "${lines[@]}" "/END" >"$name.txt"
  run_pellam IN="$name.txt" LEN=1000000
  expect_status 2
  expect_on_both "$name.out" "${want[@]}"
}

# Latent class analyses: GROUP=, more classes than the patterns identify,
# and the refit of classes as groups with a continuous variable.
row lc_group grouped.dat 6 "USE=ITEM1-ITEM6; GROUP=ITEM6;" "ESTIMATE=LATENT; CL=2; BI=ITEM1-ITEM5;" -- \
  " *** ERROR *** GROUP= IS REFUSED BY A LATENT CLASS ANALYSIS, WHICH FITS ALL CASES AS ONE" \
  "               SAMPLE (ITS CLASSES BECOME THE GROUPS): LEAVE GROUP= OUT."
row lc_classes items.dat 5 "USE=ITEM1-ITEM5;" "ESTIMATE=LATENT; CL=9; BI=ITEM1-ITEM5;" -- \
  " *** ERROR *** THE  9-CLASS MODEL OF THESE ITEMS HAS    53 PARAMETERS, BUT ITS DATA CARRY" \
  "               DEGREES OF FREEDOM    -33. THE CLASSES CANNOT BE IDENTIFIED; ASK FOR FEWER CLASSES."
row lc_continuous mixed.dat 6 "USE=ITEM1-ITEM6;" "ESTIMATE=LATENT; CL=2; LC=YES; BI=ITEM1-ITEM5; CO=ITEM6;" -- \
  "   LATENT CLASS ANALYSIS CONTAINS CONTINUOUS ITEMS.  CANNOT CONVERT TO MULTISAMPLE MODEL"

# A constraint on a parameter the items do not have, refused where the
# parameters are laid out (after the data): its writer puts it on the
# window, once.
row constraint items.dat 5 "USE=ITEM1-ITEM5;" "ESTIMATE=MML; BI=ALL;" "/CONSTRAINTS" 'GX$XB5;' -- \
  ' *** ERROR *** CONSTRAINTS SECTION, RECORD    9: GX$XB5;'
[[ $(grep -c 'CONSTRAINTS SECTION, RECORD' .stdout) -eq 1 ]] ||
  fail "the constraint's refusal stands $(grep -c 'CONSTRAINTS SECTION, RECORD' .stdout) times"

# A run without a refusal shows none.
printf '%s\n' "/TITLE" "refusals after the data: none" "/SPECIFICATION" \
  "DATA='items.dat'; VARIABLES=5; CASES=20; FORMAT='(5F1.0)';" "USE=ITEM1-ITEM5;" \
  "/MODEL" "ESTIMATE=LATENT; CL=2; BI=ITEM1-ITEM5;" "/END" >none.txt
run_pellam IN=none.txt LEN=1000000
expect_status 0
expect_no_output "ERROR"
