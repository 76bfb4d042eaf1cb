# The Mantel-Haenszel table against difR's difMH (continuity corrected) and
# R's mantelhaen.test (tests/gen/e2e_mh_difr.R): every total score that
# both groups show is a stratum, 0 and 1 included (79 cases score 0 or 1);
# chi-square, p value and the ETS delta -2.35 ln alpha_MH to the printed
# decimals, negative for item 3 (harder for the focal group) and positive
# for item 7; the lines under the table state both conventions.
# The same cases with omitted responses (9; 214 of the 400 cases leave an
# item out): every case takes part, matched on the sum of the items it
# answered, in the tables of the items it answered, as difMH gives for the
# cases that answered each item matched on that score.
# Groups of unequal sizes (the first 350 cases: 200 and 150) are compared as
# they are, each row by its group code, as difMH compares them.
run_pellam IN=dif.txt LEN=1000000
expect_status 0
expect_complete_listing dif.out
expect_file_line dif.out "     CHI-SQUARE: MANTEL-HAENSZEL, 1 DF, WITH THE CONTINUITY CORRECTION 0.5,"
expect_file_line dif.out "       STRATA: EVERY TOTAL SCORE THAT BOTH GROUPS SHOW"
expect_file_line dif.out "     DELTA: ETS MH D-DIF = -2.35 LN(ALPHA_MH), ALPHA_MH THE COMMON ODDS RATIO"
expect_file_line dif.out "       OF THE REFERENCE GROUP (CODE 1) TO THE FOCAL GROUP (CODE 2);"
expect_file_line dif.out "       BELOW 0: THE ITEM IS HARDER FOR THE FOCAL GROUP AT THE SAME SCORE"
table() {
  awk '/CHI-SQUARE  P VALUE/ { on = 1; next } /@ -- ITEM/ { on = 0 }
       on && NF >= 5 { sub(/@$/, "", $5); print $1, $3, $4, $5 }' "$1"
}
table dif.out >table.txt
[[ $(wc -l <table.txt) -eq 10 ]] || fail "$(wc -l <table.txt) item lines, expected 10"
awk 'NR == FNR { if ($0 !~ /^#/) { chi[$1] = $2; p[$1] = $3; d[$1] = $4; mh[$1] = $5 }; next }
  function off(a, b) { x = a - b; if (x < 0) x = -x; return x > 0.0005 + 1e-9 }
  { j = $1
    if (off($2, chi[j]) || off($2, mh[j]) || off($3, p[j]) || off($4, d[j])) {
      printf "item %d: %s %s %s, difR %s %s %s, mantelhaen %s\n", j, $2, $3, $4, chi[j], p[j], d[j], mh[j]
      bad = 1 } }
  END { exit bad }' difr_ref.txt table.txt >diff.txt || fail "$(cat diff.txt)"
awk '$1 == 3 && $4 < -0.5 { a = 1 } $1 == 7 && $4 > 0.5 { b = 1 } END { exit !(a && b) }' table.txt ||
  fail "delta signs of items 3 and 7: $(cat table.txt)"

# Each item line of TABLE against difR's chi-square, p and delta in REF,
# within 0.0005; WHAT names the run in the failure.
against_difr() {
  awk 'NR == FNR { if ($0 !~ /^#/) { chi[$1] = $2; p[$1] = $3; d[$1] = $4 }; next }
    function off(a, b) { x = a - b; if (x < 0) x = -x; return x > 0.0005 + 1e-9 }
    { j = $1
      if (off($2, chi[j]) || off($3, p[j]) || off($4, d[j])) {
        printf "item %d: %s %s %s, difR %s %s %s\n", j, $2, $3, $4, chi[j], p[j], d[j]
        bad = 1 } }
    END { exit bad }' "$1" "$2" >diff.txt || fail "$3: $(cat diff.txt)"
}

run_pellam IN=difna.txt LEN=1000000
expect_status 0
expect_complete_listing difna.out
expect_file_line difna.out "  BALANCED GROUP SIZE    200"
expect_file_line difna.out "       TOTAL SCORE: THE SUM OF THE ITEMS A CASE ANSWERED; AN ITEM'S TABLES"
expect_file_line difna.out "       HOLD THE CASES THAT ANSWERED IT"
table difna.out >table_na.txt
[[ $(wc -l <table_na.txt) -eq 10 ]] || fail "$(wc -l <table_na.txt) item lines with omitted responses"
against_difr difr_na_ref.txt table_na.txt "omitted responses"

run_pellam IN=difuneq.txt LEN=1000000
expect_status 0
expect_complete_listing difuneq.out
expect_file_line difuneq.out "  GROUP SIZES    200 (CODE 1) AND    150 (CODE 2)"
table difuneq.out >table_uneq.txt
[[ $(wc -l <table_uneq.txt) -eq 10 ]] || fail "$(wc -l <table_uneq.txt) item lines with unequal groups"
against_difr difr_unequal_ref.txt table_uneq.txt "unequal groups"
