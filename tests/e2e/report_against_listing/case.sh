# The outcome report holds every estimate of the listing: each group's
# first estimate table, every figure and every "-" of its item rows and
# s.e. rows, and each group's mean and SD (report_listing.awk), for an
# item-covariate run (the covariate's effects and their errors), a
# rating-scale run (no slope, a fixed threshold without an error), a
# two-group run (group 1's fixed mean and SD without errors) and a
# multilevel run (its fixed slots). Every page is well-formed XHTML (the
# MCEM results page too) or HTML (the HTML listing), titled by the run's
# title, and loads nothing from elsewhere. A graded run with omitted
# responses shows each pattern's responses as the data code them, an
# omitted one as "omitted".
EXAMPLES=$CASE_DIR/../../../examples
compare() {  # compare MODEL: the report of MODEL's run against its listing
  local stem=${1%.txt}
  run_pellam IN="$1" LEN=4000000
  expect_status 0
  expect_file "$stem.html"
  awk -f "$CASE_DIR/../report_listing.awk" "$stem.out" "$stem.html" >".$stem.cmp" ||
    fail "$stem: report and listing differ: $(cat ".$stem.cmp")"
  xmllint --noout "$stem.html" 2>".$stem.xml" || fail "$stem.html is not well-formed: $(cat ".$stem.xml")"
  ! grep -qE '<(script|link)[^>]* (src|href)=' "$stem.html" || fail "$stem.html loads a file"
  title=$(awk '/^\/TITLE/ { getline; print substr($0, 1, 60); exit }' "$1" |
          sed 's/^ *//; s/ *$//; s/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g')
  expect_file_line "$stem.html" "  <title>$title</title>"
}

cp "$EXAMPLES/covariate.txt" "$EXAMPLES/covariate.dat" "$EXAMPLES/groups.txt" "$EXAMPLES/groups.dat" \
   "$EXAMPLES/multilevel.txt" "$EXAMPLES/multilevel.dat" "$EXAMPLES/mcem.txt" "$EXAMPLES/mcem.dat" .
cp "$CASE_DIR/../mml_rating_scale/files/rs.txt" "$CASE_DIR/../estimate_notes/files/poly.dat" .
compare covariate.txt
# The covariate's column, headed by its label, with an effect and its error.
grep -qxF '            <th>ITEM9</th>' covariate.html || fail "no covariate column"
# The IRT Model tab's PATTERN MATRIX has the covariate's column too, with
# the codes of its effects.
[[ $(grep -cxF '            <th>ITEM9</th>' covariate.html) -eq 2 ]] ||
  fail "no covariate column in the PATTERN MATRIX table"
compare rs.txt
grep -qxF '            <th>S<sub>S</sub></th>' rs.html || fail "no location column"
compare groups.txt
grep -c 'PARAMETERS FOR GROUP' groups.html | grep -qx 2 || fail "not two group tables"
# Group 1's mean and SD are fixed: no standard error; group 2's are free.
errors=$(sed -n 's/^ *<td>\(.*\))<\/td>$/\1/p' groups.html | tr '\n' ' ')
[[ $errors =~ ^-\ -\ [0-9]+\.[0-9]{3}\ [0-9]+\.[0-9]{3}\ $ ]] || fail "mean and SD errors: '$errors'"
compare multilevel.txt
grep -qxF '        <table class="multilevel">' multilevel.html || fail "no multilevel table"

# The MCEM results page: well-formed, titled by the run, this program's.
run_pellam IN=mcem.txt LEN=4000000
expect_status 0
xmllint --noout mcem.html 2>.xml || fail "mcem.html is not well-formed: $(cat .xml)"
grep -qF '<title>MCEM example: 1500 cases, 8 binary items, normal ogive</title>' mcem.html ||
  fail "mcem.html is not titled by the run"
# The HTML listing: HTML without errors, titled by the run.
cp "$CASE_DIR/../html_listing/files/model.txt" "$CASE_DIR/../html_listing/files/items.dat" .
run_pellam IN=model.txt LEN=4000000
expect_status 0
for page in FILE.HTM model.HTM; do
  xmllint --html --noout "$page" 2>.xml || fail "$page is not HTML: $(cat .xml)"
done

# Omitted responses: the data's first 400 cases with a 9 (OMITTED's
# default) in item 3 of every seventh case and in item 8 of every eleventh.
head -n 400 "$EXAMPLES/graded.dat" |
  awk 'NR % 7 == 0 { $0 = substr($0, 1, 2) "9" substr($0, 4) }
       NR % 11 == 0 { $0 = substr($0, 1, 7) "9" } { print }' >omitted.dat
run_pellam IN=graded_omitted.txt LEN=4000000
expect_status 0
xmllint --noout graded_omitted.html 2>.xml || fail "graded_omitted.html is not well-formed: $(cat .xml)"
# The pattern rows of the Latent Trait tables: eight responses each, then
# the estimates; the patterns, omitted read as 9, are the data's.
awk '/<caption>Latent Trait for Group/ { on = 1; next } on && /<\/table>/ { on = 0 }
     on && /^ *<tr>/ { n = 0; row = ""; next }
     on && /^ *<td>/ && n < 8 { c = $0; gsub(/^ *<td>|<\/td>$/, "", c); if (c == "omitted") c = 9
                                row = row c; if (++n == 8) print row }' graded_omitted.html |
  grep -E '^[0-9]{8}$' | sort -u >report_patterns.txt
sort -u omitted.dat >data_patterns.txt
cmp -s report_patterns.txt data_patterns.txt ||
  fail "report patterns differ from the data's: $(diff report_patterns.txt data_patterns.txt | head -5)"
grep -q '<td>omitted</td>' graded_omitted.html || fail "no omitted response shown"
! grep -q '<td>998</td>' graded_omitted.html || fail "the internal code 998 is shown"
