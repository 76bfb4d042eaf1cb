# Equalities chain: a statement whose tokens overlap ($1-4A1=$2-5A1; makes
# the slopes of items 1 and 2, 2 and 3, 3 and 4, 4 and 5 equal), two
# statements that share a parameter, and the written-out chain all make the
# five slopes of examples/example.dat's 2PL one parameter, and reach
# mirt's maximum with that constraint on the program's grid
# (tests/gen/constraints_chain_mirt.R: -2 log L 15267.144, slope 0.9133).
# Before, each item kept the last number a token gave it, and the first
# form left only items 4 and 5 equal, without a word.
# shellcheck source=../examples.sh
source "$CASE_DIR/../examples.sh"
cp "$EXAMPLES/example.dat" . || fail "no example data"
while IFS='|' read -r name statements; do
  cat >"$name.txt" <<END
/TITLE
Slopes of ITEM1-ITEM5 equal: $statements
/SPECIFICATION
DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';
/MODEL
ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM15;
/CONSTRAINTS
$statements
/END
END
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 0
  expect_converged "$name.out"
  expect_file_line "$name.out" "  -2 LOG LIKELIHOOD FUNCTION      15267.144"
  slopes=$(awk '$2 ~ /^ITEM[1-5]$/ && $3 == "2PL" { print $5 }' "$name.out" | head -n 5 | sort -u)
  [[ $slopes == 0.913 ]] || fail "$name: the slopes of ITEM1-ITEM5 are $(echo $slopes)"
done <<'CASES'
overlapping|$1-4A1=$2-5A1;
shared|$1-3A1=$2-4A1; $4A1=$5A1;
written_out|$1A1=$2A1=$3A1=$4A1=$5A1;
CASES
