* Friedman's test and Kendall's W on R's RoundingTimes (22 cases, ties within
* cases), the PSPP check of tests/gen/statlib_friedman_ties_ref.R. PSPP prints
* Friedman Chi-Square 11.14 and Kendall's W .25 (the figures the test table checks).
* Run:  pspp tests/gen/statlib_friedman_ties.sps
DATA LIST LIST /round narrow wide.
BEGIN DATA.
5.4 5.5 5.55
5.85 5.7 5.75
5.2 5.6 5.5
5.55 5.5 5.4
5.9 5.85 5.7
5.45 5.55 5.6
5.4 5.4 5.35
5.45 5.5 5.35
5.25 5.15 5
5.85 5.8 5.7
5.25 5.2 5.1
5.65 5.55 5.45
5.6 5.35 5.45
5.05 5 4.95
5.5 5.5 5.4
5.45 5.55 5.5
5.55 5.55 5.35
5.45 5.5 5.55
5.5 5.45 5.25
5.65 5.6 5.4
5.7 5.65 5.55
6.3 6.3 6.25
END DATA.
NPAR TESTS /FRIEDMAN = round narrow wide.
NPAR TESTS /KENDALL = round narrow wide.
