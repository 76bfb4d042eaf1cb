# Friedman's test with ties within cases: R's RoundingTimes (Hollander and
# Wolfe, the example of ?friedman.test: times to first base of 22 players by
# three methods of rounding it), 22 cases x 3 variables with ties in rows.
# Prints the figures that nonparametric_pairs_test.cpp holds in its table:
# rank sums, the tie-corrected statistic, Kendall's W = Fr / (N (k - 1))
# and p. PSPP agrees (tests/gen/statlib_friedman_ties.sps: Chi-Square
# 11.14, Kendall's W .25).
# Run from the repository root:  Rscript tests/gen/statlib_friedman_ties_ref.R
RoundingTimes <- matrix(c(5.40, 5.50, 5.55, 5.85, 5.70, 5.75, 5.20, 5.60, 5.50,
                          5.55, 5.50, 5.40, 5.90, 5.85, 5.70, 5.45, 5.55, 5.60,
                          5.40, 5.40, 5.35, 5.45, 5.50, 5.35, 5.25, 5.15, 5.00,
                          5.85, 5.80, 5.70, 5.25, 5.20, 5.10, 5.65, 5.55, 5.45,
                          5.60, 5.35, 5.45, 5.05, 5.00, 4.95, 5.50, 5.50, 5.40,
                          5.45, 5.55, 5.50, 5.55, 5.55, 5.35, 5.45, 5.50, 5.55,
                          5.50, 5.45, 5.25, 5.65, 5.60, 5.40, 5.70, 5.65, 5.55,
                          6.30, 6.30, 6.25),
                        nrow = 22, byrow = TRUE,
                        dimnames = list(1:22, c("Round Out", "Narrow Angle", "Wide Angle")))
ft <- friedman.test(RoundingTimes)
R <- colSums(t(apply(RoundingTimes, 1, rank)))
Fr <- unname(ft$statistic)
cat(sprintf("R1 %.1f R2 %.1f R3 %.1f\n", R[1], R[2], R[3]))
cat(sprintf("Fr %.6f W %.6f df %d p %.6f\n", Fr, Fr / (nrow(RoundingTimes) * 2),
            unname(ft$parameter), ft$p.value))
