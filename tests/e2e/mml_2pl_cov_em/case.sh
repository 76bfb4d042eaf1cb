# EM with an item covariate (a person variable whose effect differs from
# item to item, estimated with the item parameters): the E-step and the item
# M-steps run pattern by pattern, and the -2 log L of the last cycle equals,
# within 0.01, that of an independent maximisation of the same likelihood
# (tests/gen/mml_cov_ref.R). The estimate table carries the effects.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " General MML Model Check Passed!"
expect_line " General EM Method Check Passed!"
expect_line " End of Estimation using EM"
expect_reference_fit mml_2pl_cov
grep -q "ITEM  NAMES     TYPE       B_1       a_1       f_1     ITEM7" model.out ||
  fail "no estimate table with the covariate effects"
