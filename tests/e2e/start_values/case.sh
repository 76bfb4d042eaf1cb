# Every kind of parameter a model file gives a value: read, moved into its
# start range with one note, or refused, by one rule, and listed at ITER=0
# as written. The table's rows: a value of an intercept (B<k>) is the
# listing's intercept B_k of every family (dichotomous and graded items
# listed it negated); a nominal item's category slope S<k> starts within
# -10 to 10 as the note says (it moved to 30); a multilevel model's
# VARIANCES start of a random part (U0=v*;, the variance of the part, whose
# scale the listing gives) was passed over without a note; MCEM passed over
# CONSTRAINTS start values without the note its other passed-over
# statements get; MCEM and MCMC passed over a VARIANCES correlation start
# without a note (MCEM starts a correlation at 0.5, MCMC at 0); an
# equality of the intercept of a dichotomous or graded item with a
# parameter held as listed (another family's intercept, a slope, a
# nominal slope) tied the values as held, so that the listing gave the
# two opposite signs: it is refused.
cp "$CASE_DIR/../../../examples/example.dat" "$CASE_DIR/../../../examples/graded.dat" \
  "$CASE_DIR/../../../examples/groups.dat" "$CASE_DIR/../../../examples/multilevel.dat" \
  "$CASE_DIR/../../../examples/mcem.dat" . || fail "no example data"
# model NAME DATA MODEL STATEMENTS: the model file of one row ("^" a new record).
model() {
  local spec
  case $2 in
    example) spec="DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';^USE=ITEM1-ITEM15;" ;;
    graded) spec="DATA='graded.dat'; VARIABLES=8; CASES=1200; FORMAT='(8F1.0)';^USE=ITEM1-ITEM8;" ;;
    groups) spec="DATA='groups.dat'; VARIABLES=9; CASES=1200; FORMAT='(9F1.0)';^USE=ITEM1-ITEM9; GROUP=ITEM9;" ;;
    multilevel) spec="DATA='multilevel.dat'; VARIABLES=8; CASES=720; FORMAT='(7F1.0,F2.0)'; CL=ITEM8;" ;;
    mcem) spec="DATA='mcem.dat'; VARIABLES=8; CASES=1500; FORMAT='(8F1.0)';" ;;
  esac
  printf '%s\n' "/TITLE" "start values: $1" "/SPECIFICATION" "$spec" "/MODEL" "$3" \
    "/TECHNICAL" "ITER=0;" "/STATISTICS" "$4" "/END" | tr '^' '\n' >"$1.txt"
}
# The field N of row J of the listing's first estimate table (g2:J group
# 2's), or of the random parts' block (J U0 or U1).
listed() {
  local out=$1 where=$2 n=$3
  case $where in
    U*) awk -v u="$where" -v n="$n" '/MULTILEVEL MODEL ESTIMATIONS/ { e = 1 } e && $1 == u { print $n; exit }' "$out" ;;
    g2:*) awk -v j="${where#g2:}" -v n="$n" '/GROUP  2: N=/ { g = 1 } g && /ITEM  NAMES/ { t++ } t == 1 && $1 == j && $2 ~ /^ITEM/ { print $n; exit }' "$out" ;;
    *) awk -v j="$where" -v n="$n" '/ITEM  NAMES/ { t++ } t == 1 && $1 == j && $2 ~ /^ITEM/ { print $n; exit }' "$out" ;;
  esac
}
# name | data | MODEL statements | sections after STATISTICS | where | field | listed (* any) | the note's first line ("-" none) or "!" and an error text
while IFS='|' read -r name data stmts sections where field want note; do
  [[ -z $name || $name == \#* ]] && continue
  model "$name" "$data" "$stmts" "$sections"
  run_pellam IN="$name.txt" LEN=8000000
  if [[ $note == '!'* ]]; then
    expect_status 2
    grep -qF -- "${note#!}" "$name.out" || fail "$name: no error '${note#!}'"
    continue
  fi
  expect_status 0
  got=$(listed "$name.out" "$where" "$field")
  [[ $want == '*' || $got == "$want" ]] || fail "$name: listed $got, not $want"
  if [[ $note == - ]]; then
    ! grep -q "IS MOVED TO" "$name.out" || fail "$name: $(grep 'IS MOVED TO' "$name.out")"
    ! grep -q "HAS NO EFFECT ON MC" "$name.out" || fail "$name: $(grep 'HAS NO EFFECT' "$name.out")"
  else
    [[ $(grep -cxF -- "$note" "$name.out") == 1 ]] || fail "$name: the listing lacks '$note' once"
    [[ $(grep -cxF -- "$note" "$SCRATCH/.stdout") == 1 || $note != *MOVED* ]] ||
      fail "$name: the window lacks '$note' once"
  fi
done <<'ROWS'
# intercepts of every family, fixed and started, at, inside and beyond the bound
b_2pl_fixed|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1B1=1.5; $1A1=0.8;|1|4|1.500|-
b_2pl_start|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1B1=1.5*;|1|4|1.500|-
b_2pl_at|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1B1=-30*;|1|4|-30.000|-
b_2pl_beyond|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$2B1=1E38*;|2|4|30.000| *** NOTE *** THE START OF $2B1 (1E+38) IS MOVED TO 30.000:
b_2pl_beyond_low|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$2B1=-45*;|2|4|-30.000| *** NOTE *** THE START OF $2B1 (-45) IS MOVED TO -30.000:
b_2pl_fixed_beyond|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1B1=40;|1|4|40.000|-
b_1pl_range|example|ESTIMATE=MML; PARAMETER=1PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1-3B1=-2.25;|3|4|-2.250|-
b_3pl|example|ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1B1=2*; $1C1=0.2;|1|5|2.000|-
b_graded|graded|ESTIMATE=MML; GR=ITEM1-ITEM8;|/CONSTRAINTS^$1B1=1.5; $1B2=0.5*;|1|5|0.500|-
b_graded_first|graded|ESTIMATE=MML; GR=ITEM1-ITEM8;|/CONSTRAINTS^$1B1=1.5; $1B2=0.5*;|1|4|1.500|-
b_gpcm|graded|ESTIMATE=MML; GP=ITEM1-ITEM8;|/CONSTRAINTS^$1B1=1.5; $1B2=-0.5*;|1|5|-0.500|-
b_rating|graded|ESTIMATE=MML; RS=ITEM1-ITEM8;|/CONSTRAINTS^$XB1=1.5;|2|4|1.500|-
b_nominal|graded|ESTIMATE=MML; NR=ITEM1-ITEM8;|/CONSTRAINTS^$1B1=1.5; $1B2=-0.5*;|1|5|-0.500|-
b_group2|groups|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM8;|/CONSTRAINTS^G2$1B1=1.5;|g2:1|4|1.500|-
b_group2_start|groups|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM8;|/CONSTRAINTS^G2$1B1=-2.5*;|g2:1|4|-2.500|-
# slopes and nominal category slopes: within -10 to 10
a_beyond|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1A1=1E38*;|1|5|10.000| *** NOTE *** THE START OF $1A1 (1E+38) IS MOVED TO 10.000:
a_at|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1A1=-10*;|1|5|-10.000|-
a_fixed_beyond|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1A1=20;|1|5|20.000|-
s_nominal_beyond|graded|ESTIMATE=MML; NR=ITEM1-ITEM8;|/CONSTRAINTS^$1S1=30*;|1|8|10.000| *** NOTE *** THE START OF $1S1 (30) IS MOVED TO 10.000:
s_nominal_huge|graded|ESTIMATE=MML; NR=ITEM1-ITEM8;|/CONSTRAINTS^$1S1=-1E38*;|1|8|-10.000| *** NOTE *** THE START OF $1S1 (-1E+38) IS MOVED TO -10.000:
s_nominal_at|graded|ESTIMATE=MML; NR=ITEM1-ITEM8;|/CONSTRAINTS^$1S2=10*;|1|9|10.000|-
s_nominal_inside|graded|ESTIMATE=MML; NR=ITEM1-ITEM8;|/CONSTRAINTS^$1S3=-9.5*;|1|10|-9.500|-
s_location_beyond|graded|ESTIMATE=MML; RS=ITEM1-ITEM8;|/CONSTRAINTS^$XS1=40*;|1|8|30.000| *** NOTE *** THE START OF $1S1 (40) IS MOVED TO 30.000:
# lower asymptotes: from 0 to 0.99, else refused
c_at|example|ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1C1=0.99*;|1|4|0.990|-
c_beyond|example|ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1C1=1.2*;|1|6||!IS NO LOWER ASYMPTOTE
# the random parts of a multilevel model: a variance, whose scale is listed
u0_inside|multilevel|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;^THETA=B0+D1; B0=G00+G01*ITEM7+U0;|/CONSTRAINTS^$1A1=1.0; $1B1=0.0;^/VARIANCES^U0=5*;|U0|2|2.236|-
u0_small|multilevel|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;^THETA=B0+D1; B0=G00+G01*ITEM7+U0;|/CONSTRAINTS^$1A1=1.0; $1B1=0.0;^/VARIANCES^U0=0.04*;|U0|2|0.316| *** NOTE *** THE START OF U0 (0.04) IS MOVED TO 0.100:
u0_huge|multilevel|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;^THETA=B0+D1; B0=G00+G01*ITEM7+U0;|/CONSTRAINTS^$1A1=1.0; $1B1=0.0;^/VARIANCES^U0=1E38*;|U0|2|3.162| *** NOTE *** THE START OF U0 (1E+38) IS MOVED TO 10.000:
u0_refused|multilevel|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;^THETA=B0+D1; B0=G00+G01*ITEM7+U0;|/CONSTRAINTS^$1A1=1.0; $1B1=0.0;^/VARIANCES^U0=0*;|U0|2||!IS NO VARIANCE
u01_corr|multilevel|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;^THETA=B0+B1*ITEM7+D1; B0=G00+U0; B1=G10+U1;|/CONSTRAINTS^$1A1=1.0; $1B1=0.0;^/VARIANCES^U0=2*; U1=*; U0,U1=-0.4*;|U1|2|-0.400|-
u01_corr_beyond|multilevel|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;^THETA=B0+B1*ITEM7+D1; B0=G00+U0; B1=G10+U1;|/CONSTRAINTS^$1A1=1.0; $1B1=0.0;^/VARIANCES^U0=2*; U1=*; U0,U1=0.95*;|U1|2|0.900| *** NOTE *** THE START OF U0,U1 (0.95) IS MOVED TO 0.900:
# MCEM starts from values of its own and says so
mcem_start|mcem|ESTIMATE=MCEM; PARAMETER=2PL; BI=ITEM1-ITEM8;|/CONSTRAINTS^$3A1=0.8*;|3|5|*| *** NOTE *** CONSTRAINTS $3A1=0.8*; HAS NO EFFECT ON MCEM:
mcem_corr_start|mcem|ESTIMATE=MCEM; PARAMETER=2PL; BI=ITEM1-ITEM8;^ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;|/VARIANCES^F1,F2=-0.3*;|3|5|*| *** NOTE *** VARIANCES F1,F2=-0.3*; HAS NO EFFECT ON MCEM:
mcem_corr_own|mcem|ESTIMATE=MCEM; PARAMETER=2PL; BI=ITEM1-ITEM8;^ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;|/VARIANCES^F1,F2=0.5*;|3|5|*|-
mcmc_corr_start|mcem|ESTIMATE=MCMC; PARAMETER=2PL; BI=ITEM1-ITEM8; BURN=10;^ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;|/VARIANCES^F1,F2=0.5*;|3|5|*| *** NOTE *** VARIANCES F1,F2=0.5*; HAS NO EFFECT ON MCMC:
# an equality of parameters the listing would show with opposite signs
b_equal_graded_gpcm|graded|ESTIMATE=MML; GR=ITEM1-ITEM4; GP=ITEM5-ITEM8;|/CONSTRAINTS^$1B1=$5B1;|1|4||!IT MAKES ITEM1 B1 AND ITEM5 B1 EQUAL, WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS:
b_equal_graded_nominal|graded|ESTIMATE=MML; GR=ITEM1-ITEM4; NR=ITEM5-ITEM8;|/CONSTRAINTS^$5B2=$1B1;|1|4||!IT MAKES ITEM1 B1 AND ITEM5 B2 EQUAL, WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS:
b_equal_2pl_slope|example|ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;|/CONSTRAINTS^$1B1=$2A1;|1|4||!IT MAKES ITEM1 B1 AND ITEM2 A1 EQUAL, WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS:
b_equal_group2|groups|ESTIMATE=MML; PARAMETER=3PL; BI=ITEM1-ITEM8;|/CONSTRAINTS^G2$1C1=G1$1B1;|1|4||!IT MAKES ITEM1 B1 OF GROUP 1 AND ITEM1 C1 OF GROUP 2 EQUAL, WHICH THE LISTING WOULD SHOW WITH
b_equal_both_fixed|graded|ESTIMATE=MML; GR=ITEM1-ITEM4; GP=ITEM5-ITEM8;|/CONSTRAINTS^$1B1=0.5; $5B1=0.5;^$1B1=$5B1;|1|4||!IT MAKES ITEM1 B1 AND ITEM5 B1 EQUAL, FIXED AT 0.5 AND 0.5: AN
b_equal_both_fixed_held_alike|graded|ESTIMATE=MML; GR=ITEM1-ITEM4; GP=ITEM5-ITEM8;|/CONSTRAINTS^$1B1=0.5; $5B1=-0.5;^$1B1=$5B1;|1|4||!IT MAKES ITEM1 B1 AND ITEM5 B1 EQUAL, WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS:
b_equal_alike|graded|ESTIMATE=MML; GR=ITEM1-ITEM4; GP=ITEM5-ITEM8;|/CONSTRAINTS^$1B1=$2B1; $5B1=$6B1; $1A1=$5A1;|2|4|*|-
ROWS
