# Items all but steps between the grid's nodes (data of TYPE=GENERATE with
# slope 100: almost every case answers the eight items alike), graded and
# partial credit, by each estimator. The likelihood there gains ever less
# as the slopes grow, along a long valley whose boundaries each hold at a
# node of their own: an end point is CONVERGED only within 0.01 of the
# lowest -2 log L that a descent on the same likelihood reaches from it,
# and a MAY NOT names a slope that runs off where it does (the reference
# tests/data/estimation/mml_steep_ref.txt, by tests/gen/mml_steep_ref.R
# from these listings).
ref="$CASE_DIR/../../data/estimation/mml_steep_ref.txt"
for set in gr pc; do
  items="GR=ALL;"
  [[ $set == pc ]] && items="PARAMETER=2PL; GP=ALL;"
  for o in 1 2 3 7; do
    cat >"${set}_$o.txt" <<END
/TITLE
$set with slopes 100 by OPT=$o
/SPECIFICATION
DATA='$set.dat'; VARIABLES=8; CASES=1000; FORMAT='(8F1.0)';
/MODEL
ESTIMATE=MML; $items
/TECHNICAL
ITER=500; OPT=$o;
/END
END
    run_pellam IN="${set}_$o.txt" LEN=20000000
    expect_status 0
  done
done
for set in gr pc; do
  for o in 1 2 3 7; do
    f=${set}_$o.out
    read -r _ _ lowest off < <(awk -v k="${set}_$o" '$1 == k' "$ref")
    [[ -n ${lowest:-} ]] || fail "no reference for $f"
    got=$(listing_m2ll $f)
    if grep -q "^  ESTIMATION CONVERGED AT" $f; then
      awk -v a="$got" -v b="$lowest" 'BEGIN { exit !(a <= b + 0.01) }' ||
        faults+="$f: CONVERGED at $got, $lowest reached from there"$'\n'
    else
      item=$(sed -n 's/^  SOLVER STOPPED: THE SLOPE OF ITEM \([0-9]*\) RUNS OFF: .*/\1/p' $f)
      [[ -n $item && ,$off, == *,$item,* ]] ||
        faults+="$f: $(grep '^  SOLVER STOPPED' $f) (items running off: $off)"$'\n'
    fi
  done
done
[[ -z ${faults:-} ]] || fail "$faults"
