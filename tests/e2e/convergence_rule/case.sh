# The model options' convergence line names the rule the estimator uses.
# EM compares CONV= with the change of -2 log L (CONV= acts on it: a looser
# criterion ends it in fewer cycles). L-BFGS-B stops by its own relative
# reduction of -2 log L (FACTR times the machine precision) and its
# projected gradient: its line names that rule, and a CONV= given gets a
# note that it has no effect there; its iterations and -2 log L do not move
# with CONV= at 10, 0.001 and 1E-8. Before, every run printed
# "DIFFERENCES IN -2LOGLIKELIHOOD, CRITERION =" with CONV='s value, also
# where the estimator never read it.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
cp "$EXAMPLES/example.dat" . || fail "no example data"
# model NAME TECHNICAL...: a 2PL of examples/example.dat.
model() {
  printf '%s\n' /TITLE "$1" /SPECIFICATION \
    "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" /MODEL \
    "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;" /TECHNICAL "ITER=500; ${*:2}" /END >"$1.txt"
}
iterations() { awk '/ESTIMATION CONVERGED AT|ESTIMATION MAY NOT CONVERG AT/ { for (i = 1; i <= NF; ++i) if ($i == "AT") { print $(i + 1); exit } }' "$1"; }
bfgs_line="    CONVERGENCE METHOD : RELATIVE REDUCTION OF -2LOGLIKELIHOOD (L-BFGS-B), CRITERION =.22204E-08"

# name|technical|convergence line|note (empty: none)
while IFS='|' read -r name technical line note; do
  model "$name" "$technical"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  expect_file_line "$name.out" "$line"
  if [[ -n $note ]]; then
    expect_file_line "$name.out" "$note"
  else
    ! grep -q "HAS NO EFFECT ON" "$name.out" || fail "$name: a note on CONV="
  fi
  grep -q "ESTIMATION CONVERGED" "$name.out" || fail "$name: not converged"
done <<CASES
bfgs_default||$bfgs_line|
bfgs_conv10|CONV=10;|$bfgs_line| *** NOTE *** CONVERGENCE = 1.00E+01 HAS NO EFFECT ON L-BFGS-B (OPT=1):
bfgs_conv0001|CONV=0.001;|$bfgs_line| *** NOTE *** CONVERGENCE = 1.00E-03 HAS NO EFFECT ON L-BFGS-B (OPT=1):
bfgs_conv1e8|CONV=1E-8;|$bfgs_line| *** NOTE *** CONVERGENCE = 1.00E-08 HAS NO EFFECT ON L-BFGS-B (OPT=1):
em_conv10|OPT=2; CONV=10;|    CONVERGENCE METHOD : DIFFERENCES IN -2LOGLIKELIHOOD, CRITERION =.10000E+02|
em_conv1e8|OPT=2; CONV=1E-8;|    CONVERGENCE METHOD : DIFFERENCES IN -2LOGLIKELIHOOD, CRITERION =.10000E-07|
CASES

# L-BFGS-B: the same path whatever CONV= says.
for name in bfgs_conv10 bfgs_conv0001 bfgs_conv1e8; do
  [[ $(iterations $name.out) == "$(iterations bfgs_default.out)" &&
    $(listing_m2ll $name.out) == "$(listing_m2ll bfgs_default.out)" ]] ||
    fail "$name: $(iterations $name.out) iterations, -2 log L $(listing_m2ll $name.out); default $(iterations bfgs_default.out), $(listing_m2ll bfgs_default.out)"
done
# EM: CONV= sets its criterion.
(( $(iterations em_conv10.out) < $(iterations em_conv1e8.out) )) ||
  fail "EM: $(iterations em_conv10.out) cycles with CONV=10, $(iterations em_conv1e8.out) with 1E-8"
