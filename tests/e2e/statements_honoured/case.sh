# The statements of the simulation, the Monte Carlo estimators and the
# multilevel model are used as written or refused, each naming itself:
#  - a seed is a whole number from 1 to 2147483646, the simulation's as the
#    MCMC sampler's (2147483647, the generator's modulus, made every drawn
#    case alike; the sampler's started from another seed under a note);
#  - TC= is a correlation matrix, and correlations are drawn only when a
#    VARIANCES section frees them (before, TC=1,0.9,1 without one gave the
#    data of TC=1,0,1, TC=1,5,1 was taken, and with VARIANCES it stopped the
#    run blaming SUMMARY.DAT);
#  - MCEM and MCMC name every statement they do not use (TRAIT, DS, L, OPT,
#    ITER, CONV; a TECHNICAL B= that MODEL BURN= replaces), list no
#    person scores they do not compute, and refuse a
#    PF file that cannot be opened, as MML now does also when no phase reads
#    the file (it went unread, with a note); an MML run lists the score
#    lines of the model options only when it computes scores (TO=YES or
#    DS=YES without TRAIT said it did); the model options say how
#    many draws of the chain are kept; MCMC refuses PARAMETER=1PL, which
#    its samplers ran as the Rasch model under the 1PL's name; MCEM refuses
#    free factor correlations under a rotation (they stayed at their start
#    0.5, listed as if estimated);
#  - a level-2 equation for a coefficient the level-1 equation lacks is
#    refused (it changed nothing).
#  - a DIF run (the Lagrange multiplier or the SI test) whose groups do not
#    overlap (every case of a group answers every item in its lowest or
#    every one in its highest category) is refused naming the group: no
#    estimate exists (before, the LM run said CONVERGED at a group-2 mean
#    of 19.7 while the likelihood still rose and left its table out, and
#    SI listed a DIF of 0.000 for every item).
# Before, every row below ended with status 0 and no word.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
for f in bootstrap.dat mcmc.dat mcem.dat multilevel.dat; do
  cp "$EXAMPLES/$f" . || fail "no example data $f"
done

# model NAME KIND RECORDS...: KIND boot (bootstrap of a 2PL on
# bootstrap.dat), gen (GENERATE, a 2PL of two traits, four items), mcmc and
# mcem (a 2PL of examples/mcmc.dat or mcem.dat), mml (the MML fit of
# mcmc.dat), ml (the multilevel example's
# model); the RECORDS (sections and statements) follow, those of the
# SIMULATION section for boot and gen.
model() {
  local name=$1 kind=$2
  shift 2
  {
    printf '%s\n' /TITLE "$name" /SPECIFICATION
    case $kind in
      boot)
        printf '%s\n' "DATA='bootstrap.dat'; VARIABLES=6; CASES=500; FORMAT='(6F1.0)';" \
          /MODEL "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;" /SIMULATION \
          "TYPE=BOOTSTRAP; REPLICATIONS=1;" ;;
      gen)
        printf '%s\n' "VARIABLES=4; CASES=300;" /MODEL "ESTIMATE=MML; PARAMETER=2PL;" \
          "BI=ITEM1-ITEM4; ITEM1-ITEM2 ON F1; ITEM3-ITEM4 ON F2;" ;;
      mcmc)
        printf '%s\n' "DATA='mcmc.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';" \
          /MODEL "ESTIMATE=MCMC; PARAMETER=2PL; BURN=20; BI=ITEM1-ITEM10;" ;;
      mml)
        printf '%s\n' "DATA='mcmc.dat'; VARIABLES=10; CASES=1000; FORMAT='(10F1.0)';" \
          /MODEL "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM10;" ;;
      mcem)
        printf '%s\n' "DATA='mcem.dat'; VARIABLES=8; CASES=1500; FORMAT='(8F1.0)';" \
          /MODEL "ESTIMATE=MCEM; PARAMETER=2PL; BI=ITEM1-ITEM8;" ;;
      ml)
        printf '%s\n' "DATA='multilevel.dat'; VARIABLES=8; CASES=720; FORMAT='(7F1.0,F2.0)'; CL=ITEM8;" \
          /MODEL "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM6;" ;;
    esac
    printf '%s\n' "$@" /END
  } >"$name.txt"
}
gen_section=(/SIMULATION "TYPE=GENERATE; RE=1; SEED=7; SAVE=COMBINED;" "CA=2; DI=2;"
  "TR=0,0.5,2,0,2P,0,0,2,0,2P,0,-0.5,0,2,2P,0,0,0,2,2P;")

# rows: runs the rows of the table on standard input,
# name|kind|records (split at "^")|status|lines of the listing (a part of
# each, split at "^"; a line starting with "!" must not be there).
# shellcheck disable=SC2016 # the statements' own $
rows() {
  local name kind records status lines recs want line
  while IFS='|' read -r name kind records status lines; do
    IFS='^' read -ra recs <<<"$records"
    # The row's statements close the generating section (a later SEED=
    # replaces the section's).
    if [[ $kind == gen ]]; then recs=("${gen_section[@]}" "${recs[@]}"); fi
    if [[ $kind == genv ]]; then
      kind=gen recs=(/VARIANCES "F1,F2=*;" "${gen_section[@]}" "${recs[@]}")
    fi
    model "$name" "$kind" "${recs[@]}"
    RUN_TIMEOUT=300 run_pellam IN="$name.txt" LEN=8000000
    [[ $STATUS -eq $status ]] || fail "$name: status $STATUS, expected $status"
    IFS='^' read -ra want <<<"$lines"
    for line in "${want[@]}"; do
      if [[ $line == !* ]]; then
        ! grep -qF -- "${line#!}" "$name.out" || fail "$name: line '${line#!}' listed"
      else
        grep -qF -- "$line" "$name.out" || fail "$name: no line '$line'"
      fi
    done
  done
}

# SIMULATION: the seeds (and those of MCMC, by the same rule) and TC=.
rows <<'CASES'
seed_modulus|boot|SEED=2147483647;|2|SEED=2147483647;^ERROR: THE SEED 2147483647 IS OUTSIDE 1 TO 2147483646: THE GENERATOR TAKES NO OTHER SEED.
seed_largest|boot|SEED=2147483646;|0|ESTIMATION CONVERGED^!SEED IS           0.00
seed_generate|gen|SEED=2147483647;|2|*** ERROR IN SIMULATION SECTION^THE SEED 2147483647 IS OUTSIDE 1 TO 2147483646
seed_mcmc|mcmc|SEED=2147483647;|2|MODEL SECTION, RECORD    7: SEED=2147483647;^THE SEED 2147483647 IS OUTSIDE 1 TO 2147483646
seed_mcmc_np|mcmc|NP=0;|2|THE SEED 0 IS OUTSIDE 1 TO 2147483646
seed_print|mcmc|/PRINT^NP=2147483647;|2|ERROR: THE SEED 2147483647 IS OUTSIDE 1 TO 2147483646
tc_no_variances|gen|TC=1,0.9,1;|2|TC=1,0.9,1;^ERROR: TC= SETS CORRELATIONS, BUT THE MODEL'S TRAITS ARE UNCORRELATED (NO
tc_identity|gen|TC=1,0,1;|0|SIMULATION IN REPLICATION
tc_beyond_one|genv|TC=1,5,1;|2|ERROR: THE TRUE CORRELATIONS (TC=) ARE NO CORRELATION MATRIX: IT IS NOT^POSITIVE DEFINITE^!SUMMARY.DAT
tc_diagonal|genv|TC=2,0.5,2;|2|ARE NO CORRELATION MATRIX: ELEMENT ( 1, 1) OF THE DIAGONAL IS NOT 1.
tc_correlated|genv|TC=1,0.9,1;|0|SIMULATION IN REPLICATION
CASES

# MCEM and MCMC (with MML's rows of the same rules).
rows <<'CASES'
mcmc_trait|mcmc|TRAIT=EAP; DS=YES;|0|MODEL TRAIT= HAS NO EFFECT ON MCMC:^MODEL DS=YES HAS NO EFFECT ON MCMC:^!PERSON'S PARAMETER IS COMPUTED
mcem_trait|mcem|TRAIT=EAP; TO=YES;^/TECHNICAL^ITER=3;|0|MODEL TRAIT= HAS NO EFFECT ON MCEM:^MODEL TO=YES HAS NO EFFECT ON MCEM:^!PERSON'S PARAMETER IS COMPUTED
mcmc_technical|mcmc|/TECHNICAL^ITER=0; OPT=2; L=Q3; CONV=0.01;|0|TECHNICAL ITERATIONS HAS NO EFFECT ON MCMC:^TECHNICAL OPTIMIZER HAS NO EFFECT ON MCMC:^TECHNICAL L= HAS NO EFFECT ON MCMC:^TECHNICAL CONVERGENCE HAS NO EFFECT ON MCMC:
mcem_technical|mcem|BURN=20; SEED=5;^/TECHNICAL^ITER=3; OPT=2; L=Q3;|0|TECHNICAL OPTIMIZER HAS NO EFFECT ON MCEM:^TECHNICAL L= HAS NO EFFECT ON MCEM:^BURN HAS NO EFFECT ON MCEM:^MODEL SEED HAS NO EFFECT ON MCEM:^!TECHNICAL ITERATIONS HAS NO EFFECT
mcmc_pf_missing|mcmc|PF='x.csv';|1|PARAMETER FILE x.csv CANNOT BE OPENED
mml_ds_no_trait|mml|DS=YES;|0|MODEL DS=YES HAS NO EFFECT WITHOUT TRAIT=ML, EAP OR MAP:^!PERSON'S PARAMETER IS COMPUTED
mml_to_no_trait|mml|TO=YES;|0|MODEL TO=YES HAS NO EFFECT WITHOUT TRAIT=ML, EAP OR MAP:^!PERSON'S PARAMETER IS COMPUTED
mml_ds_trait|mml|TRAIT=EAP; DS=YES;|0|PERSON'S PARAMETER IS COMPUTED AND ATTACHED TO DATA FILE^!HAS NO EFFECT WITHOUT TRAIT
mml_pf_missing|mml|PF='x.csv';|1|PARAMETER FILE x.csv CANNOT BE OPENED^!Iteration
mcem_pf_missing|mcem|PF='x.csv';^/TECHNICAL^ITER=3;|1|PARAMETER FILE x.csv CANNOT BE OPENED
mcem_rotation_corr|mcem|RO=VARIMAX; ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;^/VARIANCES^F1,F2=*;^/TECHNICAL^ITER=3;|2|MCEM CANNOT ESTIMATE THIS MODEL: FACTOR CORRELATIONS FREE UNDER A ROTATION
mcem_rotation|mcem|RO=VARIMAX; ITEM1-ITEM4 ON F1; ITEM5-ITEM8 ON F2;^/TECHNICAL^ITER=3;|0|FACTOR LOADINGS FROM VARIMAX ROTATION
mcmc_burn_twice|mcmc|/TECHNICAL^B=50;|0|MODEL SECTION, RECORD    6: BURN=20;^REPLACES THE BURN-IN 50 GIVEN BEFORE (TECHNICAL B=): THE RUN TAKES 20.
mcmc_draws|mcmc||0|THE CHAIN: 20 BURN-IN ITERATIONS, THEN THE 20 DRAWS KEPT (AT MOST 1000)
mcmc_1pl|mcmc|PARAMETER=1PL;|2|REASON: PARAMETER=1PL: THE SAMPLER ESTIMATES NO COMMON SLOPE^!ESTIMATION CONVERGED
CASES

# The multilevel equations.
rows <<'CASES'
ml_stray|ml|THETA=B0+D1; B0=G00+G01*ITEM7+U0; B5=G50+U5;^/CONSTRAINTS^$1A1=1.0; $1B1=0.0;|2|B5=G50+U5;^IS A LEVEL-2 EQUATION FOR B5, BUT THE LEVEL-1 EQUATION (TH) HAS NO^COEFFICIENT B5
ml_stray_first|ml|THETA=B0+D1; B1=G10+U1; B0=G00+U0;^/CONSTRAINTS^$1A1=1.0; $1B1=0.0;|2|IS A LEVEL-2 EQUATION FOR B1
ml_equation|ml|THETA=B0+D1; B0=G00+G01*ITEM7+U0;^/CONSTRAINTS^$1A1=1.0; $1B1=0.0;|0|ESTIMATION CONVERGED
CASES

# DIF on ten binary items and a group code: group 1 answers every item 0
# (apart) or half of them (mixed), group 2 every item 1.
awk 'BEGIN { for (i = 0; i < 50; i++) print "00000000001"; for (i = 0; i < 50; i++) print "11111111112" }' >apart.dat
awk 'BEGIN { for (i = 0; i < 50; i++) print (i % 2 ? "1010011001" : "0101100110") "1"; for (i = 0; i < 50; i++) print "11111111112" }' >high.dat
# name|data|DIF statements|lines of the listing
while IFS='|' read -r name data statements lines; do
  printf '%s\n' /TITLE "$name" /SPECIFICATION \
    "DATA='$data'; VARIABLES=11; CASES=100; FORMAT='(11F1.0)';" "USE=ITEM1-ITEM11; GROUP=ITEM11;" \
    /MODEL "ESTIMATE=MML; BI=ITEM1-ITEM10;" /DIF ${statements:+"$statements"} /END >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  [[ $STATUS -eq 2 ]] || fail "$name: status $STATUS, expected 2"
  IFS='^' read -ra want <<<"$lines"
  for line in "${want[@]}"; do grep -qF -- "$line" "$name.out" || fail "$name: no line '$line'"; done
  ! grep -q "ESTIMATION CONVERGED\|ESTIMATION MAY NOT\|Iteration" "$name.out" || fail "$name: estimated"
done <<'CASES'
lm_apart|apart.dat||*** ERROR *** THE DIF TEST CANNOT BE RUN: EVERY CASE OF GROUP   1 ANSWERS EVERY ITEM IN^ITS LOWEST CATEGORY. THE GROUPS DO NOT OVERLAP
si_apart|apart.dat|TEST=SI;|EVERY CASE OF GROUP   1 ANSWERS EVERY ITEM IN^ITS LOWEST CATEGORY
lm_high|high.dat||EVERY CASE OF GROUP   2 ANSWERS EVERY ITEM IN^ITS HIGHEST CATEGORY
si_high|high.dat|TEST=SI;|EVERY CASE OF GROUP   2 ANSWERS EVERY ITEM IN
CASES
