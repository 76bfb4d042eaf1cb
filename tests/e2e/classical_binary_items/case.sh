# Binary items (BI=) with a STATISTICS section, with and without PARAMETER
# (without it a slope per item, the 2PL): the classical item analysis is
# headed as the binary model and lists the dichotomous figures that R
# computed from the docs' formulas for the same data (tests/gen/analyses_ref.R:
# TRIED, RPPL, the polyserial RPLS (tests/gen/analyses_polyserial_ref.R),
# b_1 = z / r with z the normal quantile of the proportion of 0 and r the
# two-step ratio, the slope r / sqrt(1 - r^2)), each to its printed
# decimals; and the two runs list the same table.
DATA=$CASE_DIR/../../data/analyses
# The weighted patterns as rows, each as often as its frequency.
awk '{ for (i = 0; i < $6; i++) print $1 $2 $3 $4 $5 }' "$DATA/binary.dat" >items.dat
ref() { awk -v k="binary $1 $2" '$1 " " $2 " " $3 == k { print $4 }' "$DATA/classical_ref.txt"; }
mlref() { awk -v k="binary $1 joint" '$1 " " $2 " " $3 == k { print $4 }' "$DATA/polyserial_ref.txt"; }
for parameter in "" "PARAMETER=2PL;"; do
  name=run${parameter:+_2pl}
  cat >$name.txt <<EOT
/TITLE
Binary items, classical analysis
/SPECIFICATION
DATA='items.dat'; VARIABLES=5; CASES=$(wc -l <items.dat); FORMAT='(5F1.0)';
/MODEL
ESTIMATE=MML; $parameter
BI=ITEM1-ITEM5;
/STATISTICS
CO=YES; QU=YES;
/END
EOT
  run_pellam IN=$name.txt LEN=1000000
  expect_status 0
  expect_file_line $name.out "                                          BINARY 2PL MODEL$(printf '%84s' '')"
  grep -q "PARTIAL CREDIT MODEL" $name.out && fail "$name: a partial credit heading"
  for j in 1 2 3 4 5; do
    want="$(ref $j tried) $(ref $j rppl) $(mlref $j) $(ref $j b1) $(ref $j slope)"
    awk -v j=$j -v want="$want" '
      BEGIN { n = split(want, w, " ") }
      /^ITEM +TRIED +RPPL +RPLS +b_1 +a$/ { t = 1; next }
      t && $1 == j {
        ok = NF == n + 1
        for (i = 1; i <= n && ok; i++) {
          x = $(i + 1) - w[i]; if (x < 0) x = -x
          if (x > (i == 1 ? 0 : 0.0005 + 1e-9)) ok = 0
        }
        found = ok; exit
      }
      END { exit !found }' $name.out || fail "$name: item $j's line is not $want: $(grep -a "^ *$j  " $name.out | head -1)"
  done
done
sed -n '/BINARY 2PL MODEL/,/RPLS--/p' run.out >plain.txt
sed -n '/BINARY 2PL MODEL/,/RPLS--/p' run_2pl.out | cmp -s - plain.txt ||
  fail "the classical tables with and without PARAMETER=2PL differ"
