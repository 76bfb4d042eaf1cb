# driver: CrosstabDriver
# The cross-tabulations on the survey fixture against R's figures
# (tests/data/statlib/crosstab_ref.txt, written by
# tests/gen/statlib_crosstab_ref.R), to the printed decimals.
xref=$here/../data/statlib/crosstab_ref.txt

ref_value() { awk -v key="$1" '$1 " " $2 " " $3 == key { print $4 }' "$xref"; }

# statistics_match <listing> <set> <table>: the used cases, the minimum
# expected count and both statistic lines.
statistics_match() {
  local key="$2 $3" line
  has "$1" "$(printf ' Number of cases used in this analysis are ..%7d' "$(ref_value "$key N")")"
  has "$1" "$(printf 'MINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN' "$(ref_value "$key minimum")")"
  for stat in Pearson Likelihood; do
    local lower=${stat,,}
    line=$(printf '%-17s%10.3f      %6d %10.3f' "$stat" "$(ref_value "$key $lower")" \
      "$(ref_value "$key df")" "$(ref_value "$key ${lower}p")")
    has "$1" "$line"
  done
}

# three_way_xml_matches <stem> <set> <table>: the three-way table's XML
# result holds its RESULT element: one Layer per table of the listing with
# that layer's test, and the test of mutual independence as R's figures
# print; every statistic line of the XML is the listing's, in its order.
three_way_xml_matches() {
  local key="$2 $3" stat lower
  has "$1.xml" "<Analysis>CrossTab3</Analysis>"
  has "$1.xml" "$(printf '<nCase>%d</nCase>' "$(ref_value "$key N")")"
  [[ $(grep -c '^<Layer>$' "$1.xml") == $(grep -c '^TEST OF INDEPENDENCE WHERE' "$1.out") ]] ||
    fail "$1.xml: not one Layer element per layer of the listing"
  sed -n '/^<MutualInd>$/,/^<\/MutualInd>$/p' "$1.xml" >mutual.xml
  has mutual.xml "$(printf 'MINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN' "$(ref_value "$key minimum")")"
  for stat in Pearson Likelihood; do
    lower=${stat,,}
    has mutual.xml "$(printf '<name>%s</name><ChiSqre>%10.3f</ChiSqre><df>%6d</df><pValue>%10.3f</pValue>' \
      "$stat" "$(ref_value "$key $lower")" "$(ref_value "$key df")" "$(ref_value "$key ${lower}p")")"
  done
  diff <(awk '/^(Pearson|Likelihood) / { print $1, $2, $3, $4 }' "$1.out") \
    <(sed -n 's|^<name>\(.*\)</name><ChiSqre> *\([^<]*\)</ChiSqre><df> *\([^<]*\)</df><pValue> *\([^<]*\)</pValue>$|\1 \2 \3 \4|p' \
      "$1.xml") >statistics.diff || fail "$1.xml: statistics other than the listing's: $(cat statistics.diff)"
  well_formed "$1.xml"
}

statistics_match survey7_sexgroup.out all sexgroup
statistics_match survey7_sexqa.out sel sexqa
statistics_match survey6_groupqa.out all groupqa
statistics_match survey7_three.out all three
statistics_match survey6_const.out sel const
for f in survey7_sexgroup survey7_sexqa survey6_groupqa survey7_none; do well_formed $f.xml; done

has survey7_sexgroup.out "CROSS TABULATIONS"
has survey7_sexgroup.out "             sex*group Crosstabulation"
has survey7_sexgroup.out "|sex          male|"
has survey7_sexgroup.out "|         EXPECTED|"
has survey7_sexgroup.xml "<Analysis>CrossTab2</Analysis>"
has survey7_sexgroup.xml "<catname>high &amp; top</catname>"
has survey7_sexgroup.xml "<Totcent>1</Totcent><Rowcent>1</Rowcent><Colcent>1</Colcent><Expected>1</Expected></Display>"
has survey7_sexgroup.log "CROSSTAB DONE !"
# the XML's row and column percents are the listing's ROW % and COLUMN %
# lines, figure for figure: no totals the listing leaves blank or lacks
listed_lines() { grep -E "^\| *$2 *\|" "$1" | tr -d '|' | sed -E "s/^ *$2 *//; s/ +/ /g; s/ $//"; }
xml_lines() {
  sed -n "/^<$2>\$/,/^<\/$2>\$/p" "$1" | grep '^<cell>' | sed -E 's#</?cell># #g; s/ +/ /g; s/^ //; s/ $//'
}
for pair in "ROW %:Tab2RowcentTbl" "COLUMN %:Tab2ColcentTbl"; do
  [[ "$(listed_lines survey7_sexgroup.out "${pair%%:*}")" == "$(xml_lines survey7_sexgroup.xml "${pair#*:}")" ]] ||
    fail "survey7_sexgroup.xml: ${pair#*:} is not the listing's ${pair%%:*} lines"
done
# five column categories of q&a<b among the selected cases: a second block
# of the TOTAL column alone, under the column variable's name
count survey7_sexqa.out "|      TOTAL|" 1
has survey7_sexqa.out "|                 |      q&a<b|"
# six in all the cases: a second block of one category and TOTAL
has survey6_groupqa.out "|                 |          5|      TOTAL|"
lacks survey7_sexqa.out "CELL %"
has survey7_three.out "            sex*group*q&a<b Crosstabulation"
has survey7_three.out "of subtable"
has survey7_three.log "CROSSTAB DONE !"
three_way_xml_matches survey7_three all three
three_way_xml_matches survey6_const sel const
# a variable without a valid value: refused before the analysis, status 2
same survey7_none.out ""
[[ "$(tail -n 1 survey7_none.log)" == " Variable allmiss has no valid value." ]] ||
  fail "survey7_none.log does not end with its reason: $(cat survey7_none.log)"
same survey7_none.xml "$prolog"
count console.txt "Descriptive Operation Done" 5
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 1
