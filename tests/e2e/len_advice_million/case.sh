# A million cases (four 2PL items, drawn by awk): LEN=8000000 is too small,
# and the LEN= the memory message names carries the MML run through the
# data, the pattern table and the estimation in one go.
awk 'BEGIN { srand(20261215)
  for (i = 0; i < 1000000; i++) {
    u1 = rand(); u2 = rand(); t = sqrt(-2 * log(u1 + 1e-12)) * cos(6.283185307 * u2); line = ""
    for (j = 0; j < 4; j++) line = line (rand() < 1 / (1 + exp(-1.2 * (t - (j - 1.5) * 0.6))) ? 1 : 0)
    print line } }' >million.dat
cat >million.txt <<'MODEL'
/TITLE
A million cases of four 2PL items
/SPECIFICATION
DATA='million.dat'; VARIABLES=4; CASES=1000000; FORMAT='(4F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL;
BI=ITEM1-ITEM4;
/TECHNICAL
ITER=20;
/END
MODEL
run_pellam IN=million.txt LEN=8000000
expect_status 2
need=$(grep -o 'IS TOO SMALL: THIS RUN NEEDS LEN=[0-9]*' .stdout | grep -o '[0-9]*$')
[[ -n $need ]] || fail "no LEN= named"
run_pellam IN=million.txt LEN=$need
expect_status 0
expect_output "... KOVIRT is done ..."
grep -q "ESTIMATION CONVERGED" million.out || fail "LEN=$need: $(grep -h 'WORDS ARE NEEDED\|MAY NOT' million.out)"
expect_complete_listing million.out
