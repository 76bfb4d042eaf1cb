# Statements the model file cannot mean as written are refused before the
# data are read, each under its statement (or record) with why, and the run
# ends after its pass (status 2) without an iteration:
#  - the value of a VARIANCES statement by the rule CONSTRAINTS uses: a
#    number single precision cannot hold, a start outside the parameter's
#    range (a variance from 0 up, a correlation of two variances fixed at 1
#    beyond -1 .. 1, a lower asymptote beyond 0 .. 0.99, as a fixed one),
#    "==", text after a start's "*", and a factor the model lacks;
#  - a MODEL statement TH= that is no level-1 equation, and FACTOR FA=
#    beyond the factors an item row holds (the largest int, once printed as
#    stars after an overflow);
#  - a section header written after a statement on its record, which the
#    reader took for statement text, leaving the run without its section;
#  - a whole number beyond 2147483647 in size written with an exponent
#    (ITER=1E10;, in every section), a burn-in whose chain of 1000 more
#    iterations passes 2147483647, and a number of ten digits or more in a
#    data format.
# Before, each was taken: the estimation ran from another start than the
# one written (F3=*; in two traits, 1E400*, $1C1=1.2*;), read "==" as "=",
# dropped the text after "*", fitted a multilevel model of nothing
# (CONVERGED with -2 log L 0.000) and listed the layout of a run without a
# MODEL section with status 0, which now also says that it estimates nothing;
# a whole number with an exponent beyond 2147483647 was taken as 0 (no
# iteration at ITER=1E10;, the default grid, the response code 0 counted as
# omitted), or refused as no positive number, and a format number as its
# first nine digits.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
cp "$EXAMPLES/example.dat" . || fail "no example data"
data_statement="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';"
# model NAME KIND RECORDS...: a model of examples/example.dat; KIND 3pl is
# a 3PL of one trait, 2d a 2PL of two traits (ITEM1-ITEM8, ITEM8-ITEM15),
# rasch a Rasch model, 1d a 2PL of one trait, none no MODEL section; the
# RECORDS (sections and statements) follow. KIND s1d is 1d with the first
# record as the SPECIFICATION statement.
model() {
  local name=$1 kind=$2 statement=$data_statement
  shift 2
  if [[ $kind == s1d ]]; then
    statement=$1 kind=1d
    shift
  fi
  {
    printf '%s\n' /TITLE "$name" /SPECIFICATION "$statement"
    case $kind in
      none) ;;
      3pl) printf '%s\n' /MODEL "ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM15;" ;;
      rasch) printf '%s\n' /MODEL "ESTIMATE=MML; PARAMETER=RASCH; BI=ITEM1-ITEM15;" ;;
      2d) printf '%s\n' /MODEL "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;" \
        "ITEM1-ITEM8 ON F1; ITEM8-ITEM15 ON F2;" ;;
      *) printf '%s\n' /MODEL "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;" ;;
    esac
    printf '%s\n' "$@" /END
  } >"$name.txt"
}

# name|kind|records (split at "^")|line of the listing (a part of it)...
# shellcheck disable=SC2016 # the statements' own $
while IFS='|' read -r name kind records lines; do
  IFS='^' read -ra recs <<<"$records"
  model "$name" "$kind" "${recs[@]}"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 2
  IFS='^' read -ra want <<<"$lines"
  for line in "${want[@]}"; do grep -qF -- "$line" "$name.out" || fail "$name: no line '$line'"; done
  expect_file_line "$name.out" "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  expect_no_output "Iteration:"
  ! grep -q "ESTIMATION CONVERGED\|ESTIMATION MAY NOT" "$name.out" || fail "$name: estimated"
done <<'CASES'
c_start|3pl|/CONSTRAINTS^$1C1=1.2*;|CONSTRAINTS SECTION, RECORD    8: $1C1=1.2*;^THE VALUE 1.2 IS NO LOWER ASYMPTOTE:^A START VALUE LIES FROM 0 TO 0.99.
c_start_negative|3pl|/CONSTRAINTS^$1-3C1=-0.1*;|THE VALUE -0.1 IS NO LOWER ASYMPTOTE:^A START VALUE LIES FROM 0 TO 0.99.
c_double_eq|1d|/CONSTRAINTS^$1A1==1.0;|CONSTRAINTS SECTION, RECORD    8: $1A1==1.0;^IT HOLDS "==": ONE "=" STANDS BETWEEN TWO PARTS OF A STATEMENT.
c_trailing|1d|/CONSTRAINTS^$1A1=1.0*2;|TEXT FOLLOWS THE "*" OF THE START VALUE 1.0: A START VALUE ENDS WITH "*;".
v_factor_lacking|2d|/VARIANCES^F3=*;|VARIANCES SECTION, RECORD    9: F3=*;^THE MODEL HAS 2 DIMENSIONS: F3 IS NONE OF THEM.
v_factor_lacking_cov|2d|/VARIANCES^F1,F3=0.3*;|THE MODEL HAS 2 DIMENSIONS: F3 IS NONE OF THEM.
v_huge_variance|rasch|/VARIANCES^F1=1E400*;|THE VALUE 1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION
v_huge_covariance|2d|/VARIANCES^F1,F2=1E400*;|THE VALUE 1E400 IS NOT A FINITE NUMBER OF SINGLE PRECISION
v_zero_variance|rasch|/VARIANCES^F1=0*;|THE VALUE 0 IS NO VARIANCE: A START VALUE LIES ABOVE 0.
v_correlation|2d|/VARIANCES^F1,F2=1.5*;|THE VALUE 1.5 IS NO CORRELATION OF TWO VARIANCES FIXED AT 1:^A START VALUE LIES ABOVE -1 AND BELOW 1.
v_trailing|rasch|/VARIANCES^F1=2*3;|TEXT FOLLOWS THE "*" OF THE START VALUE 2: A START VALUE ENDS WITH "*;".
th_negative|1d|TH=-1;|MODEL SECTION, RECORD    7: TH=-1;^IS NO LEVEL-1 EQUATION: IT HAS NO COEFFICIENT B0, B1, ...
th_two|1d|TH=-1;^TH=2147483647;^/VARIANCES|MODEL SECTION, RECORD    7: TH=-1;^MODEL SECTION, RECORD    8: TH=2147483647;^A SECOND LEVEL-1 EQUATION: A MODEL HAS ONE
fa_largest_int|1d|/FACTOR^FA=2147483647;|*** ERROR *** FACTOR SECTION, RECORD    8: FA=2147483647;^FACTORS= 2147483647 IS OUTSIDE 1 TO 26.
header_after_statement|1d|TRAIT=EAP;/CONSTRAINTS^$1A1=1.0;|*** ERROR *** RECORD    7: THE SECTION HEADER /CONSTRAINTS FOLLOWS A STATEMENT.^A HEADER BEGINS A RECORD OF ITS OWN.
header_after_labels|none|/LABELS^V1=AA;/MODEL^ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|*** ERROR *** RECORD    6: THE SECTION HEADER /MODEL FOLLOWS A STATEMENT.
iter_exponent|1d|/TECHNICAL^ITER=1E10;|          ITER=1E10;^ERROR: A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS^2147483647 IN SIZE.
quadrature_exponent|1d|/TECHNICAL^QUADRATURE=(4,1E10);|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
digits_exponent|1d|/TECHNICAL^D=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
burn_technical|1d|/TECHNICAL^BURN=2147483000;|ERROR: THE BURN-IN 2147483000 IS ABOVE 2147482647: THE CHAIN (THE
burn_model|1d|BURN=2147483000;|MODEL SECTION, RECORD    7: BURN=2147483000;^THE BURN-IN 2147483000 IS ABOVE 2147482647
burn_exponent|1d|BURN=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
factors_exponent|1d|FACTORS=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
fa_exponent|none|/FACTOR^FA=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
classes_exponent|1d|CLASSES=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
seed_exponent|1d|NP=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
list_factor_exponent|1d|ITEM1-ITEM15 ON F1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
v_dimension_exponent|2d|/VARIANCES^F1E10=*;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
c_item_exponent|1d|/CONSTRAINTS^$1E10A1=1.0;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
print_level_exponent|1d|/PRINT^LEVEL=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
bootstrap_exponent|1d|/SIMULATION^TYPE=BOOTSTRAP(1E10);|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
cases_exponent|s1d|DATA='example.dat'; VARIABLES=15; CASES=1E10; FORMAT='(15F1.0)';|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
omitted_exponent|s1d|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)'; OM=1E10;|A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS
format_width|s1d|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0,10000000000X)';|*** ERROR *** THE DATA FORMAT (15F1.0,10000000000X)^A NUMBER OF MORE THAN 9 DIGITS
format_repeat|s1d|DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(1000000000015F1.0)';|A NUMBER OF MORE THAN 9 DIGITS
CASES

# A run without a MODEL section lists the layout and estimates nothing: it
# says so (before, it ended with status 0 and no word).
model no_model none /TECHNICAL "ITER=50;"
run_pellam IN=no_model.txt LEN=8000000
expect_status 0
expect_file_line no_model.out " *** NOTE *** THIS RUN ESTIMATES NO MODEL: THE MODEL FILE HAS NO MODEL SECTION."
