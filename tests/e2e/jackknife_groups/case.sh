# A jackknife block that holds a whole group leaves a replication without
# that group: the replication is skipped with a note, as one whose cases
# weigh nothing is, and the study goes on.
# groups.dat: cases 1-600 group 1, 601-1200 group 2.
study() {
  printf '%s\n' "/TITLE" "jackknife of two groups" "/SPECIFICATION" \
    "DATA='groups.dat'; VARIABLES=9; CASES=1200; FORMAT='(9F1.0)';" \
    "USE=ITEM1-ITEM9; GROUP=ITEM9;" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" \
    "BI=ITEM1-ITEM8;" "/CONSTRAINTS" "GX\$XA1; GX\$XB1;" "/SIMULATION" \
    "TYPE=JACKKNIFE; RE=$1; SAVE=COMBINED;" "/END" >"jk$1.txt"
}

# Two blocks: each holds one group; both replications are skipped.
study 2
run_pellam IN=jk2.txt LEN=20000000
expect_status 2
expect_line " *** NOTE *** REPLICATION     1 IS SKIPPED: THE CASES IT KEEPS HOLD NO CASE OF GROUP 1."
expect_line " *** NOTE *** REPLICATION     2 IS SKIPPED: THE CASES IT KEEPS HOLD NO CASE OF GROUP 2."
expect_line " *** NOTE ***     0 OF     2 REPLICATIONS WERE ESTIMATED,     2 SKIPPED."
! grep -q 'IS NOT A GROUP OF THE MODEL' jk2.out || fail "a replication without a group reached the constraints"
[[ ! -s SUMMARY.DAT ]] || fail "skipped replications left lines in SUMMARY.DAT"

# Three blocks of 400: every replication keeps cases of both groups.
study 3
run_pellam IN=jk3.txt LEN=20000000
expect_status 0
expect_no_output "IS SKIPPED"
[[ $(grep -c 'ESTIMATION CONVERGED' jk3.out) -eq 3 ]] || fail "not three estimated replications"
