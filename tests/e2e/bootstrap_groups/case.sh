# A bootstrap study with a subject covariate read before the items and a
# grouping variable: the parameter layout of replication 1 takes the
# covariate out of the items, yet replication 2 codes the same item columns
# as replication 1 (never the covariate's codes 1 to 4) and finds both
# groups in the group column.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_line " ... KOVIRT is done ..."
! grep -aq "PROGRAM EXIT" run.out || fail "error summary written"
first=$(awk '/SIMULATION PROCEED IN REPLICATION     2/{exit} /HAVE BEEN CONVERTED/' run.out)
second=$(awk 'f && /HAVE BEEN CONVERTED/; /SIMULATION PROCEED IN REPLICATION     2/{f=1}' run.out)
[[ -n $first ]] || fail "no recoding in replication 1"
[[ $first == "$second" ]] || fail "replication 2 codes other columns: '$second'"
grep -aq "ITEM   1 ITEM1 .*CONVERTED" run.out && fail "the covariate coded as an item"
[[ $(grep -ac "^    NUMBER OF PATTERNS : *30$" run.out) -eq 2 ]] || fail "not two tables of 30"
true
