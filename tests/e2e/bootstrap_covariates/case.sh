# A bootstrap study of a model whose subject covariates were read among the
# items: the parameter layout of replication 1 takes them out of the items,
# and every later replication still draws the cases with all the columns
# they were read with, so each one builds its per-case table of 30 cases,
# in a scratch file that leaves nothing in the run's folder.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
for r in 1 2 3; do
  grep -q "^ SIMULATION PROCEED IN REPLICATION     $r, SEED IS  *[0-9]*\.00$" run.out ||
    fail "replication $r not announced"
done
[[ $(grep -c "^    NUMBER OF PATTERNS : *30$" run.out) -eq 3 ]] || fail "not three tables of 30"
! grep -q "COVARIATE VALUES DO NOT FIT" run.out || fail "covariates lost in a later replication"
! grep -q "PROGRAM EXIT" run.out || fail "error summary written"
expect_no_file 15.TMP
