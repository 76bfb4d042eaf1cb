# Two forms fitted apart (20 2PL items each, slopes 0.5 to 2.5, six anchors;
# tests/gen/equate_saved_forms.R) and linked through the ZUV item parameter
# files their SAVE sections wrote. The files hold each item's beta (of the
# logit a theta - beta); the equating takes b = beta / a, so that A and B of
# mean/mean and mean/sigma are those of the formulas over the fits' printed
# b and a (1E-4), which equateIRT gives on the stored fits. Its equated
# forms hold b under BETA(B): form X linked with itself and read back by PF=
# gives the fit's -2 log L.
REF=$CASE_DIR/../../data/analyses/saved_forms_ref.txt
cp "$CASE_DIR/../../data/analyses/saved_formx.dat" "$CASE_DIR/../../data/analyses/saved_formy.dat" .
ref() { awk -v k="$1" '$1 == k { print $2 }' "$REF"; }
# close GOT WANT TOLERANCE
close() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && d <= t) }'; }

# The formulas over the anchors (X items 15-20, Y items 1-6) of printed b
# and a given as lines "bx_j v", "ax_j v", "by_j v", "ay_j v":
# "a_mm b_mm a_ms b_ms".
constants() {
  awk '{ v[$1] = $2 } END {
    for (k = 1; k <= 6; k++) {
      bx = v["bx_" k + 14]; ax = v["ax_" k + 14]; by = v["by_" k]; ay = v["ay_" k]
      sbx += bx; sbbx += bx * bx; sax += ax; sby += by; sbby += by * by; say += ay
    }
    mbx = sbx / 6; mby = sby / 6
    sdx = sqrt(sbbx / 6 - mbx * mbx); sdy = sqrt(sbby / 6 - mby * mby)
    amm = (sax / 6) / (say / 6); ams = sdy / sdx
    printf "%.10f %.10f %.10f %.10f\n", amm, mby - amm * mbx, ams, mby - ams * mbx }'
}
# The printed difficulty table of listing FILE as lines "<p>_j v" for
# b_j and a_j (P: x or y).
printed() {
  awk -v p="$2" '/TYPE +b_1 +a_1/ { on = 1; next }
    on && NF == 0 { exit }
    on { s = substr($0, index($0, "2PL") + 3); n = 0
         while (match(s, /-?[0-9]+\.[0-9]+/)) { n++; v[n] = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH) }
         j++; print "b" p "_" j, v[1]; print "a" p "_" j, v[2] }' "$1"
}

# The formulas on the stored fits give equateIRT's constants.
read -r a_mm b_mm a_ms b_ms < <(grep -E '^[ab][xy]_' "$REF" | constants)
for k in a_mm b_mm a_ms b_ms; do
  close "${!k}" "$(ref $k)" 1e-7 || fail "the formulas give $k ${!k}, equateIRT $(ref $k)"
done

# The fits, each saving its ZUV item parameter file.
for f in x y; do
  run_pellam IN=fit$f.txt LEN=8000000
  expect_status 0
  expect_file fit$f.zuv
  expect_file_line fit$f.out " ITEM PARAMETER FILE WRITTEN IN fit$f.zuv"
done
{ printed fitx.out x; printed fity.out y; } >printed.txt
[[ $(wc -l <printed.txt) -eq 80 ]] || fail "the difficulty tables hold $(wc -l <printed.txt) values, not 80"
read -r want_amm want_bmm want_ams want_bms < <(constants <printed.txt)

# The equating by each method. A and B from the equated form X (F12.8)
# against form X's printed b and a: A = a / a*, B = b* - A b, over the
# items.
for m in mm ms; do
  rm -f Xfitx.DAT Yfity.DAT
  run_pellam IN=eq$m.txt LEN=1000000
  expect_status 0
  expect_quiet_stderr
  expect_file_line eq$m.out "    FORM fitx.zuv IS AN ITEM PARAMETER FILE OF   20 ITEMS: b = BETA(B) / ALPHA"
  expect_file_line Xfitx.DAT "ITEMNAME,BETA(B),ALPHA"
  read -r A B < <(tail -n +2 Xfitx.DAT | tr ',' ' ' | paste - <(grep '^bx_' printed.txt) <(grep '^ax_' printed.txt) |
    awk '{ a = $7 / $3; sa += a; sb += $2 - a * $5; n++ } END { printf "%.10f %.10f\n", sa / n, sb / n }')
  wa=want_a$m wb=want_b$m
  close "$A" "${!wa}" 1e-4 || fail "$m: A $A, the formulas over the printed b and a ${!wa}"
  close "$B" "${!wb}" 1e-4 || fail "$m: B $B, the formulas over the printed b and a ${!wb}"
  # The equated form Y is form Y's b and a as printed.
  tail -n +2 Yfity.DAT | tr ',' ' ' | paste - <(grep '^by_' printed.txt) <(grep '^ay_' printed.txt) |
    awk '{ d = $2 - $5; e = $3 - $7; if (d * d > 1e-12 || e * e > 1e-12) bad++ } END { exit bad > 0 }' ||
    fail "$m: Yfity.DAT is not form Y's printed b and a"
done

# Form X linked with itself, read back by PF= in a run that stops after 3
# iterations: the -2 log L at the given parameters is the fit's.
run_pellam IN=self.txt LEN=1000000
expect_status 0
run_pellam IN=pfself.txt LEN=8000000
expect_status 0
expect_file_line pfself.out "INTERCEPTED ITEM PARAMETERS"
fit=$(listing_m2ll fitx.out)
given=$(awk '/-2 LOG LIKELIHOOD AT THE GIVEN PARAMETERS/ { print $NF }' pfself.out)
[[ -n $fit && $given == "$fit" ]] || fail "-2 log L at the equated form $given, the fit's $fit"
