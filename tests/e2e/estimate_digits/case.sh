# At every DIGITS (TECHNICAL D=1 to 9) the estimate tables keep their
# columns apart and hold no asterisks: on LSAT6's 2PL with item 1's slope
# fixed at 123.4375 (its intercept near 144), every item row of the first
# table holds its six fields and its s.e. line its own, the difficulty
# table its six, each column's name ends where its numbers do, each value
# shows DIGITS decimals where its cell has room for them (fewer only when
# the value is too wide) and equals mirt's maximum of the same model on the
# same grid (tests/gen/estimate_digits_mirt.R) to its decimals or within
# 0.003 + 0.0005 |value|, the estimation's own precision.
cp "$CASE_DIR/../../../examples/lsat6.dat" . || fail "no examples/lsat6.dat"
ref=$CASE_DIR/../../data/output/estimate_digits_mirt.txt
for d in 1 2 3 4 5 6 7 8 9; do
  sed "s/^D=7;$/D=$d;/" digits.txt >d$d.txt
  run_pellam IN=d$d.txt LEN=4000000
  expect_status 0
  ! grep -q '\*\*' d$d.out || fail "D=$d: asterisks in the listing: $(grep -m 2 '\*\*' d$d.out)"
  awk -v d="$d" -v ref="$ref" '
    BEGIN { while ((getline l < ref) > 0) { split(l, f, " "); if (f[1] == "item") { B[f[2]] = f[3]; a[f[2]] = f[4]; b[f[2]] = f[5] } } }
    function bad(what) { printf "D=%d %s: %s\n", d, what, $0; wrong++ }
    function shown(c,   p) { p = index(c, "."); return p && c !~ /E/ ? length(c) - p : -1 }
    function check(c, want, what,   s, t) {
      s = shown(c); t = (s >= 0 ? 0.5 * 10 ^ -s : 0) + 0.003 + 0.0005 * (want < 0 ? -want : want)
      if ((c - want)^2 > t^2) bad(what " " c " against " want)
      # A value that has room for DIGITS decimals shows them all.
      w = length(sprintf("%.*f", d, c + 0)) + 1
      if (w <= cell && s != d) bad(what " shows " s " decimals")
    }
    /^    ITEM  NAMES     TYPE / { table++; head = $0; cell = 0; next }
    table >= 1 && table <= 2 && $1 ~ /^[1-5]$/ && $2 == "ITEM" $1 {
      if (NF != 6) { bad("not six fields"); next }
      if (!cell) { cell = (length($0) - 24) / 3
        # Each name of the heading ends where its column does.
        for (k = 1; k <= 3; k++) if (substr(head, 24 + k * cell - 2, 3) !~ /^[Bba]_1$|^f_1$/) bad("heading " head) }
      check($4, table == 1 ? B[$1] : b[$1], (table == 1 ? "B" : "b") "_1 of item " $1)
      check($5, a[$1], "a_1 of item " $1)
      rows++
    }
    table == 1 && $1 == "s.e." && (NF != 3 || $0 ~ /[0-9]-/) { bad("not three fields apart") }
    END { if (rows != 10) { printf "D=%d: %d item rows, not ten\n", d, rows; wrong++ }; exit wrong > 0 }
  ' d$d.out >found.txt || fail "$(cat found.txt)"
done
