# Helpers of the checks of the example analyses (tests/e2e/example_*), sourced
# by their case.sh after the harness. Each check runs a model file of
# examples/ as it is committed, on its committed data, and checks that the
# analysis recovers the generating values that the model file's TITLE states.
EXAMPLES=$CASE_DIR/../../../examples

# take_example SET FILE...: copies the example files FILE... into the scratch
# folder, and checks that examples/simulate.py draws the data set SET byte
# for byte as committed (with a note, and no such check, without python3).
take_example() {
  local set=$1 f
  shift
  for f in "$@"; do cp "$EXAMPLES/$f" . || fail "no example file $f"; done
  if ! command -v python3 >/dev/null; then
    echo "NOTE: python3 is not installed: the data set $set is not drawn again"
    return
  fi
  mkdir -p .drawn
  python3 "$EXAMPLES/simulate.py" --out .drawn "$set" || fail "simulate.py $set failed"
  for f in .drawn/*; do
    cmp -s "$f" "$EXAMPLES/${f#.drawn/}" || fail "simulate.py draws ${f#.drawn/} otherwise than committed"
  done
  rm -rf .drawn
}

# run_example SET MODEL FILE...: takes the example (MODEL and FILE... of
# examples/, the data set SET drawn again), runs MODEL and expects a normal
# end with a complete listing.
run_example() {
  local set=$1 model=$2
  shift 2
  take_example "$set" "$model" "$@"
  run_pellam IN="$model" LEN=4000000
  expect_status 0
  expect_complete_listing "${model%.txt}.out"
}

# expect_converged LISTING: the estimation met its convergence test.
expect_converged() { grep -q "ESTIMATION CONVERGED" "$1" || fail "not converged"; }

# item_rows LISTING [TABLE]: the item rows of the TABLE-th estimate table of
# the listing (default the first), one line per value: "j k value se" for
# item j's k-th value column (B_1 .. a_1 .. f_1 ..), se its standard error,
# "-" when none is listed.
item_rows() {
  awk -v want="${2:-1}" '
    /^    ITEM  NAMES     TYPE / { table++; next }
    table != want { next }
    $1 ~ /^[0-9]+$/ && NF >= 5 { j = $1; order[++n] = j; nv[j] = NF - 3; for (k = 4; k <= NF; k++) v[j, k - 3] = $k; next }
    $1 == "s.e." && j != "" { for (k = 2; k <= NF; k++) se[j, k - 1] = $k }
    END {
      for (i = 1; i <= n; i++) {
        j = order[i]
        for (k = 1; k <= nv[j]; k++) print j, k, v[j, k], ((j, k) in se ? se[j, k] : "-")
      }
    }' "$1"
}

# expect_recovered WHAT FILE: FILE holds "name estimate se true" lines; at
# least 90 % of the estimates lie within two standard errors of their true
# values (each alone would with probability 0.95).
expect_recovered() {
  awk -v what="$1" '
    NF != 4 || $3 !~ /^[0-9.]+$/ || $3 <= 0 { print "no standard error: " $0; bad = 1; next }
    { n++; if (($2 - $4)^2 <= 4 * $3^2) ok++; else far = far sprintf("\n  %s %s (s.e. %s), generated %s", $1, $2, $3, $4) }
    END {
      if (bad || n == 0) { print "no estimates"; exit 1 }
      if (ok < 0.9 * n) { printf "%d of %d %s within two standard errors:%s\n", ok, n, what, far; exit 1 }
    }' "$2" >"$SCRATCH/.recovered" || fail "$(cat "$SCRATCH/.recovered")"
}

# spread EXAMPLE NAME: the sampling SD of an estimate that the listing gives
# without a standard error (tests/gen/examples_spread.sh).
spread() {
  awk -v e="$1" -v k="$2" '$1 == e && $2 == k { print $3; found = 1 } END { exit !found }' \
    "$CASE_DIR/../../data/examples/spread.txt" || fail "no spread for $1 $2"
}
