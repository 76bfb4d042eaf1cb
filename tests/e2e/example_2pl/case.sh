# The example a new user runs first (examples/example.txt, simulated by
# examples/simulate.py, which draws it again byte for byte, with the values
# its TITLE states) recovers its generating values: at least 90 % of the
# intercepts B = -a*b and slopes a lie within two standard errors of them,
# and no slope exceeds 4.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
run_example example example.txt example.dat
expect_converged example.out
awk '
  $3 == "2PL" && !done && $1 ~ /^[0-9]+$/ { j = $1; B[j] = $4; a[j] = $5; next }
  $1 == "s.e." && j && !(j in sB) { sB[j] = $2; sa[j] = $3; if (j == 15) done = 1 }
  END {
    ok = 0; n = 0
    for (j = 1; j <= 15; j++) {
      ta = 0.8 + 0.1 * (j - 1); tb = -1.75 + 0.25 * (j - 1); tB = -ta * tb
      if (!(j in sB)) { print "no standard errors for item " j; exit 1 }
      n += 2
      if ((B[j] - tB) ^ 2 <= 4 * sB[j] ^ 2) ok++
      if ((a[j] - ta) ^ 2 <= 4 * sa[j] ^ 2) ok++
      if (a[j] > 4) { print "slope " a[j] " of item " j; exit 1 }
    }
    if (ok < 0.9 * n) { print ok " of " n " within two standard errors"; exit 1 }
  }' example.out || fail "estimates far from the generating values"
