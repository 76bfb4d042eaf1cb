# ML person scores whose maximum lies inside the scoring range are that
# maximum with its s.e., for graded items too (patterns 555553, 111113 and
# 255555 of six five-category items: mirt's ML at the listed parameters,
# tests/gen/diagnostics_ml_bounds_ref.R); a score whose likelihood still
# rises at an end of the range is that end, marked > or <, with no s.e.,
# and a note under the table counts such cases (LSAT6's 00001, whose
# maximum lies at -4.356, among them).
REF=$CASE_DIR/../../data/diagnostics/ml_bounds_ref.txt
rows() { awk '/^ +ML$/{g=1} /ROOT MEAN/{g=0} g && $2 ~ /^[0-9]+$/ && NF == 10' "$1"; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { x = a - b; if (x < 0) x = -x; exit !(x <= t) }'; }

run_pellam IN=graded.txt LEN=8000000
expect_status 0
rows graded.out >graded.rows
[[ $(wc -l <graded.rows) -eq 1500 ]] || fail "not 1500 person rows"
# case pattern (0-based categories)
for c in "75 444442" "263 000002" "69 144444"; do
  read -r n pat <<<"$c"
  read -r _ _ _ _ _ est se _ < <(awk -v n="$n" '$1 == n' graded.rows)
  read -r _ _ _ want_est want_se < <(awk -v p="$pat" '$2 == "graded" && $3 == p' "$REF")
  near "$est" "$want_est" 0.003 && near "$se" "$want_se" 0.003 ||
    fail "case $n ($pat): $est ($se), mirt $want_est ($want_se)"
done
# An unmarked score lies inside the range with a positive s.e.; a marked one
# is an end of the range with no s.e.
awk '{ t = $6; s = $7
       if (t ~ /^[<>]/) { if (s != "-" || (t != ">4.000" && t != "<-4.000")) exit 1 }
       else if (t + 0 <= -4 || t + 0 >= 4 || s == "-" || s + 0 <= 0) exit 1 }' graded.rows ||
  fail "a score at an end of the range without its mark, or a mark with an s.e."
marked=$(awk '$6 ~ /^[<>]/' graded.rows | wc -l)
[[ $marked -gt 0 ]] || fail "no marked score"
expect_file_line graded.out "$(printf '     %8d CASES HAVE A TRAIT ESTIMATE AT AN END OF THE SCORING RANGE' "$marked")"
expect_file_line graded.out "     (THE GROUP MEAN +-  4.00 S.D.): THEIR LIKELIHOOD STILL RISES THERE, SO"
# The outcome report's item-fit table has the listing's degrees of freedom
# and p values.
[[ $(grep -c '<th>P-VALUE</th>' graded.html) -eq 2 && $(grep -c '<th>DF</th>' graded.html) -eq 1 ]] ||
  fail "the report's item-fit table lacks DF and p values"

run_pellam IN=lsat6.txt LEN=8000000
expect_status 0
rows lsat6.out >lsat6.rows
# Case 4 answers 00001.
read -r _ _ _ _ _ est se _ < <(awk '$1 == 4' lsat6.rows)
[[ $est == "<-4.000" && $se == "-" ]] || fail "00001: $est ($se), not the marked lower end"
grep -q 'CASES HAVE A TRAIT ESTIMATE AT AN END OF THE SCORING RANGE' lsat6.out || fail "no note"
