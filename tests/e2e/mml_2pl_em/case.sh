# EM (one dimension: Bock-Aitkin cycles with per-item M-steps) reaches the
# maximum of the marginal likelihood that the direct method reaches on the
# same data: the -2 log L of the last cycle equals, within 0.01, that of an
# independent maximisation of the same likelihood (tests/gen/mml_ref.R).
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_line " General MML Model Check Passed!"
expect_line " General EM Method Check Passed!"
expect_line " End of Estimation using EM"
expect_reference_fit mml_2pl
