# driver: FrequencyTTestDriver
# Frequency tables through the Java host: the survey fixture's tables against
# R's table() of the raw columns (tests/data/statlib/survey_frequency_ref.txt),
# in both layouts, with and without a case selection (which changes the
# summaries but not the tables); the text column; the hand-written listing of
# a small file byte for byte.
data=$here/../data/statlib
ids="1 2 3 4 5 6 7 9 10"

# Every row of every table (value as shown, count, cell and cumulative
# percentage) and the totals against the reference, variables in list order.
tables_match() {
  awk -v ids="$ids" '
    BEGIN { split(ids, order, " ") }
    FNR == NR {
      if ($0 ~ /^#/) next
      k = ++rows[$1]
      shown[$1, k] = $3; cnt[$1, k] = $4
      pct[$1, k] = sprintf("%.2f", $5); cum[$1, k] = sprintf("%.2f", $6)
      next
    }
    function check(got, want, what) {
      if (got != want) { printf "id %s row %d %s: %s, R %s\n", id, r, what, got, want; bad = 1 }
    }
    /^ +CATEGORY/ { id = order[++t]; r = 0; rules = 0; next }
    /^_+$/ { if (++rules == 2 && r != rows[id]) { printf "id %s: %d rows, R %d\n", id, r, rows[id]; bad = 1 }
             next }
    /TOTAL COUNTS/ { check($3, "40", "total count"); check($NF, "100.00", "total percent"); next }
    t > 0 && rules == 1 {
      ++r
      if (match($0, /\([^()]*\)/)) v = substr($0, RSTART + 1, RLENGTH - 2); else v = substr($0, 8, 7)
      gsub(/ /, "", v)
      check(v, shown[id, r], "value"); check($(NF - 2), cnt[id, r], "count")
      check($(NF - 1), pct[id, r], "cell"); check($NF, cum[id, r], "cumulative")
    }
    END { if (t != split(ids, x, " ")) { printf "%d tables\n", t; bad = 1 }; exit bad }
  ' "$data/survey_frequency_ref.txt" "$1" || fail "$1 differs from R's tables"
}

# The summary blocks' cases and means against the descriptive reference of
# the selection.
summaries_match() {
  awk -v ids="$ids" -v set="$2" '
    BEGIN { split(ids, order, " ") }
    FNR == NR { if ($1 == set) { n[$2] = $3; m[$2] = $4 == "NA" ? "NA" : sprintf("%.3f", $4) }; next }
    /^        CASES:/ { id = order[++t]; if ($2 != n[id]) { print "cases of " id; bad = 1 } }
    /^         MEAN:/ { if ($2 != m[id] && !($2 == "-0.000" && m[id] == "0.000")) {
                          print "mean of " id ": " $2 ", R " m[id]; bad = 1 } }
    END { if (t != split(ids, x, " ")) { printf "%d summaries\n", t; bad = 1 }; exit bad }
  ' "$data/survey_descriptive_ref.txt" "$1" || fail "$1: summaries differ from R"
}

for layout in 7 6; do
  tables_match "survey${layout}_all.out"
  tables_match "survey${layout}_sel.out"
  summaries_match "survey${layout}_sel.out" sel
  lacks "survey${layout}_all.out" "CASES:"
  has "survey${layout}_all.xml" "<ISDESC>0</ISDESC>"
  lacks "survey${layout}_all.xml" "<Cases>"
  has "survey${layout}_sel.xml" "<ISDESC>1</ISDESC>"
  count "survey${layout}_sel.xml" "<Cases>" 9
  count "survey${layout}_all.xml" "<CAT>" "$(grep -vc '^#' "$data/survey_frequency_ref.txt")"
  for set in all sel; do
    well_formed "survey${layout}_$set.xml"
    has "survey${layout}_$set.log" "FREQUENCY TABLES DONE !"
    has "survey${layout}_$set.log" "Frquency Analysis Done!"
  done
done
# labelled rows; no marks: every variable of the set whose codes 2 and 3
# differ declares them missing (income, kind 5: 900 to 999 missing, so
# 899.99 is a valid value, not one below a minimum), and its codes give no
# range of valid values
has survey7_all.out "     female(   2.00)       20      50.00          92.50"
has survey7_all.out "        899.99              1       2.50          12.50"
lacks survey7_all.out "denoted by"
lacks survey7_all.xml "<IsOOR>1</IsOOR>"
has survey7_all.xml "<CatName>high &amp; top</CatName>"
has survey7_all.xml "<Name>q&amp;a&lt;b</Name>"
# the text column alone: no number to table, the call is refused
[[ "$(tail -n 1 survey7_text.log)" == " Selected variables are all alphanumeric." ]] ||
  fail "survey7_text.log does not end with its cause: $(tail -n 1 survey7_text.log)"
same survey7_text.out ""
well_formed survey7_text.xml
cmp -s freqhand_t1.out "$data/hand_frequency.out" ||
  fail "freqhand_t1.out differs from the hand-written listing: $(diff freqhand_t1.out "$data/hand_frequency.out")"
well_formed freqhand_t1.xml
# six calls, the text column's refused
count console.txt "Descriptive Operation Done" 5
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 1
