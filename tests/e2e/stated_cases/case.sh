# A model file that states more CASES than the data hold gets the warning and
# the count reset to the cases read, and then exactly the analysis of the
# true count: every listing is that of the same model stating the true count,
# apart from the CASES echo line and the warning. The stated counts run from
# the true count to far above it, across the points where the words of the
# cases stated (the drop flags and the reader's words behind them) reach
# into the response matrix of the true count. Each reading path and each
# analysis that reads the cases is checked: one record per case, separated
# responses, several records per case, frequency and group columns, the
# classical item analysis, MCEM, Mokken scaling, and a ZUV data file (whose
# own count resets a larger one without a warning).
# items.dat: 800 cases of six graded items (codes 1 to 4).
snapshot items.dat
cp "$CASE_DIR/../zuv_items/files/items.zuv" items.zuv
awk '{ gsub(/./, "& "); print }' items.dat >spaced.dat
awk '{ print substr($0, 1, 3); print substr($0, 4) }' items.dat >split.dat
awk '{ printf "%s%3d%2d\n", $0, 1 + NR % 3, 1 + NR % 2 }' items.dat >columns.dat
awk '{ gsub(/[12]/, "0"); gsub(/[34]/, "1"); print }' items.dat >binary.dat

# model FILE TITLE DATA COUNT SPECIFICATION MODEL [SECTIONS]: FILE.txt.
model() {
  printf '/TITLE\n%s\n/SPECIFICATION\nDATA=%s; CASES=%s; %s\n/MODEL\n%s\n%s/END\n' \
    "$2" "'$3'" "$4" "$5" "$6" "${7-}" >"$1.txt"
}
# The listing without what may differ: the count in the echo of the model
# file (and the padding behind it), the warning with its blank line, the
# clock lines and the lines naming the files written (after the listing).
comparable() {
  sed -E 's/CASES=[0-9]+/CASES=n/; s/ +$//' "$1" |
    awk '/^ \*\*\* WARNING \*\*\* THE DATA HOLD ONLY/ { skip = 2; if (held && prev == "") held = 0 }
         skip > 0 { skip--; next }
         { if (held) print prev; prev = $0; held = 1 }
         END { if (held) print prev }' |
    grep -v -e '^  today is ' -e '^  Execution begins' -e '^  Execution ends' -e '^  CPU time = ' \
      -e ' WRITTEN IN '
}
# stated NAME TRUE DATA SPEC MODEL SECTIONS: the run stating TRUE cases, and
# runs stating more, give the same listing.
stated() {
  local name=$1 true=$2 n
  shift 2
  model "$name" "$name" "$1" "$true" "$2" "$3" "${4-}"
  run_pellam IN="$name.txt" OUT="$name.out" LEN=20000000
  expect_status 0
  expect_quiet_stderr
  expect_complete_listing "$name.out"
  grep -q -e '-2 LOG LIKELIHOOD\|SAMPLE SIZE\|SCALE' "$name.out" || fail "$name: no analysis"
  ! grep -q 'THE DATA HOLD ONLY' "$name.out" || fail "$name: warned at the true count"
  comparable "$name.out" >"$name.want"
  # From 3 * TRUE + NVAR cases stated on, the words the reader used past the
  # true count's flags lie in the response matrix until its end.
  for n in $((true + 1)) $((2 * true)) $((3 * true + 100)) 4096 5000 $((12 * true)) 100000; do
    model "$name$n" "$name" "$1" "$n" "$2" "$3" "${4-}"
    run_pellam IN="$name$n.txt" OUT="$name$n.out" LEN=20000000
    expect_status 0
    expect_quiet_stderr
    if [[ $name == zuv ]]; then
      ! grep -q 'THE DATA HOLD ONLY' "$name$n.out" || fail "$name$n: a warning for ZUV data"
    else
      expect_file_line "$name$n.out" "$(printf ' *** WARNING *** THE DATA HOLD ONLY%9d CASES, FEWER THAN THE%9d' "$true" "$n")"
    fi
    comparable "$name$n.out" >"$name$n.got"
    cmp -s "$name.want" "$name$n.got" ||
      fail "$name: $n cases stated, $true read: $(diff "$name.want" "$name$n.got" | head -n 12)"
  done
}
# A few iterations: the listings compare what was read, and a short
# estimation shows a difference in the data as well as a long one.
GRADED='ESTIMATE=MML; PARAMETER=2PL; GR=ITEM1-ITEM6;'
SHORT=$'/TECHNICAL\nITER=5;\n'
stated fixed 800 items.dat "VARIABLES=6; FORMAT='(6F1.0)';" "$GRADED" "$SHORT"
stated spaced 800 spaced.dat "VARIABLES=6; FORMAT='(6(F1.0,1X))';" "$GRADED" "$SHORT"
stated split 800 split.dat "VARIABLES=6; FORMAT='(3F1.0/3F1.0)';" "$GRADED" "$SHORT"
stated wrapped 800 split.dat "VARIABLES=6; FORMAT='(3F1.0)';" "$GRADED" "$SHORT"
stated columns 800 columns.dat "VARIABLES=8; FORMAT='(6F1.0,F3.0,F2.0)';
USE=ITEM1-ITEM8; CLUSTER=ITEM7; GROUP=ITEM8;" "$GRADED" "$SHORT"
stated classical 800 items.dat "VARIABLES=6; FORMAT='(6F1.0)';" "$GRADED" \
  $'/STATISTICS\nCO=YES; QU=YES;\n'"$SHORT"
stated mcem 800 binary.dat "VARIABLES=6; FORMAT='(6F1.0)';" \
  'ESTIMATE=MCEM; PARAMETER=2PL; BI=ITEM1-ITEM6;' $'/TECHNICAL\nITER=10;\n'
stated mokken 800 binary.dat "VARIABLES=6; FORMAT='(6F1.0)';" 'ESTIMATE=MOKKEN; BI=ITEM1-ITEM6;'
stated zuv 500 items.zuv "USE=ITEM1-ITEM5;" 'ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM5;' "$SHORT"
expect_unchanged items.dat
