#!/usr/bin/env bash
# Runs one scenario of a driver class against libTabulon in a fresh scratch
# folder and checks the files written and the console lines.
#   java_host.sh <java> <classes> <library folder> <make_fixtures> <scratch> <scenario>
set -u
java=$1 classes=$2 libdir=$3 fixtures=$4 scratch=$5 scenario=$6
here=$(cd "$(dirname "$0")" && pwd)
ref=$here/../data/statlib/survey_descriptive_ref.txt
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
"$fixtures" || { echo "FAIL: fixtures not written"; exit 1; }
# A scenario with a check script of its own under checks/ names its driver
# class in a "# driver: Class" line; the others run StatisticsDriver.
checks=$here/checks/$scenario.sh
driver=StatisticsDriver
[[ -f $checks ]] && driver=$(sed -n 's/^# driver: *//p' "$checks" | head -n 1)
"$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes" "$driver" "$scenario" \
  >console.txt 2>stderr.txt
status=$?

fail() {
  echo "FAIL ($scenario): $*"
  echo "--- console"; cat console.txt; echo; echo "--- stderr"; cat stderr.txt
  exit 1
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 holds '$2'"; }
same() { [[ "$(cat "$1"; echo x)" == "$2"x ]] || fail "$1 is not as expected:
$(cat "$1")"; }
# in_order REFERENCE TAG LISTING: the lines of the block "== TAG" of the
# reference table REFERENCE appear in LISTING in their order, each within
# one listing line.
in_order() {
  awk -v tag="$2" '
    FNR == NR {
      if ($0 ~ /^== /) { on = ($0 == "== " tag); next }
      if (on) want[++n] = $0
      next
    }
    k < n && index($0, want[k + 1]) { ++k }
    END { if (k < n) { printf "line %d not found in order: %s\n", k + 1, want[k + 1]; exit 1 } }
  ' "$1" "$3" >order.txt || fail "$3: $(cat order.txt)"
}
count() { local n; n=$(grep -oF -- "$2" "$1" | wc -l); [[ $n == "$3" ]] || fail "$1 holds '$2' $n times, not $3"; }

[[ $status == 0 ]] || fail "the Java host ended with status $status"
has console.txt "## end"
# -Xcheck:jni reports its findings as warnings or fatal errors
grep -qE "WARNING|FATAL|JNI call made" console.txt stderr.txt && fail "the JNI checks reported a fault"

# the XML file of a call that wrote no result: the prolog and the root's end
prolog='<?xml version="1.0" standalone="yes"?>
<?xml-stylesheet type="text/xsl" href="orvex.xsl"?>
<RESULTS>
</RESULTS>
'
names='       id      age      sex       q1       q2       q3
       q4       q5       q6       q7       q8       q9
      q10
'
# A call refused for a host argument, before its data file was opened: the
# log holds the cause alone, the listing nothing, the XML file no result.
refused() {
  same "$1.log" "$2
"
  same "$1.out" ""
  same "$1.xml" "$prolog"
}

# The listing's three descriptive tables against the stored R figures of one
# case set, to the printed decimals: every variable of the set in every table.
descriptive_matches() {
  awk -v set="$2" '
    function fix(x) { if (x == "NA") return x; x = sprintf("%.3f", x); return x == "-0.000" ? "0.000" : x }
    function same(got, want, what) {
      if (got == "-0.000") got = "0.000"
      if (got != want) { printf "id %d %s: %s, R %s\n", id, what, got, want; bad = 1 }
    }
    FNR == NR {
      if ($1 != set) next
      n[$2] = $3
      for (k = 4; k <= 15; ++k) r[$2, k - 3] = fix($k)
      ids++
      next
    }
    /^    ID +NAME/ { table = 1; next }
    /^    ID    Deviation/ { table = 2; next }
    /^    ID       Range/ { table = 3; next }
    /^-/ || !/^ *[0-9]/ { next }
    table > 0 {
      id = substr($0, 1, 6) + 0
      if (!(id in n)) { printf "id %d not in the reference\n", id; bad = 1; next }
      seen++
      if (table == 1) {
        same($(NF - 3), sprintf("%.0f", n[id]), "cases")
        same($(NF - 2), r[id, 1], "mean"); same($(NF - 1), r[id, 2], "sum")
        same($NF, r[id, 3], "ssq")
      } else if (table == 2) {
        for (k = 2; k <= 7; ++k) same($k, r[id, k + 2], "column " k)
      } else {
        for (k = 2; k <= 4; ++k) same($k, r[id, k + 8], "column " k)
      }
    }
    END { if (seen != 3 * ids) { printf "%d lines for %d variables\n", seen, ids; bad = 1 }
          exit bad }
  ' "$ref" "$1" || fail "$1 differs from R for the set $2"
}
# The refusal's status line follows the line of the cause (a blank line
# between them at most).
refused_after() {
  awk -v cause="$2" '
    index($0, cause) { at = NR }
    at && NR <= at + 2 && index($0, "The Return Value ( 2 ) from Descriptive Operation is undeclared error number") { found = 1 }
    END { exit !found }
  ' "$1" || fail "$1: no refusal status line after '$2'"
}
# The XML file is well-formed as written (when xmllint is at hand; every
# XML file of the scenario is parsed by the JDK's parser at its end anyway).
well_formed() {
  if ! command -v xmllint >/dev/null; then
    echo "xmllint is not installed: $1 left to the closing parse"
    return
  fi
  xmllint --noout "$1" 2>xmllint.txt || fail "$1 is not well-formed: $(cat xmllint.txt)"
}
# Every XML file that the scenario's calls wrote parses with the JDK's DOM
# parser, as the host reads it.
all_well_formed() {
  local files=()
  mapfile -d '' files < <(find . -name '*.xml' -print0)
  ((${#files[@]} == 0)) && return
  "$java" -cp "$classes" XmlWellFormed "${files[@]}" >xmlparse.txt 2>&1 ||
    fail "XML files that are not well-formed: $(cat xmlparse.txt)"
}
# One line end in every file the scenario's calls wrote: LF alone in the
# listings, logs, XML files and stylesheets; one end in every line of the
# files of imputed values (CR LF as the library writes them, or a file left
# by a driver).
one_line_end() {
  local files=()
  mapfile -d '' files < <(find . \( -name '*.out' -o -name '*.log' -o -name '*.xml' \
    -o -name '*.xsl' -o -name 'MissingEM.dat' \) -print0)
  ((${#files[@]} == 0)) && return
  awk '
    FNR == 1 { imputed = (FILENAME ~ /MissingEM[.]dat$/); ends = "" }
    { end = /\r$/ ? "CR LF" : "LF" }
    !imputed && end == "CR LF" { bad[FILENAME] = "line " FNR " ends CR LF" }
    imputed && ends != "" && end != ends { bad[FILENAME] = "line " FNR " ends " end ", line 1 " ends }
    imputed && ends == "" { ends = end }
    END { for (f in bad) { printf "%s (%s)\n", f, bad[f]; n = 1 }; exit n }
  ' "${files[@]}" >line_ends.txt || fail "mixed line ends: $(cat line_ends.txt)"
}

if [[ -f $checks ]]; then
  # A check script that does not parse would stop where it breaks and the
  # scenario still pass: its syntax is checked first.
  bash -n "$checks" 2>syntax.txt || fail "$checks does not parse: $(cat syntax.txt)"
  # shellcheck source=/dev/null
  source "$checks"
  all_well_formed
  one_line_end
  echo "PASS ($scenario)"
  exit 0
fi

case $scenario in
descriptive)
  for layout in 7 6; do
    for set in all sel; do
      stem=survey${layout}_$set
      descriptive_matches "$stem.out" $set
      well_formed "$stem.xml"
      has "$stem.log" "Descript Analysis Done!"
    done
  done
  count console.txt "Descriptive Operation Done" 6
  # the hand-written listing, the banner's time masked
  sed -E '2s/^(KOV 6\.1       ).{24}$/\1########################/' hand_t1.out >hand_masked.out
  cmp -s hand_masked.out "$(dirname "$ref")/hand_descriptive.out" ||
    fail "hand_t1.out differs from the hand-written listing: $(diff hand_masked.out "$(dirname "$ref")/hand_descriptive.out")"
  has survey7_all.xml "<Name>q&amp;a&lt;b</Name>"
  has survey7_all.xml "<Name>score_total_points</Name>"
  has survey6_all.xml "<Name>score_to</Name>"
  # the NAME column widens to the longest name (18 characters) and a blank
  has survey7_all.out "     5 score_total_points        35"
  has survey7_all.out "    ID               NAME     CASES"
  # a variable without a valid value: NA for the figures that are not defined
  has survey7_all.out "     9            allmiss         0          NA          0.000             NA"
  has survey7_all.log " Variable allmiss has no valid value; its figures are NA."
  has survey7_all.xml "<Mean>NA</Mean>"
  well_formed survey7_text.xml
  # the text column is no number: left out of the list, with its line
  has survey7_text.log " one Selected variable is alphanumeric."
  lacks survey7_text.out "               name "
  ;;
entries)
  has survey_t1.out " DESCRIPTIVE STATISTICS "
  has survey_t1.xml "<Analysis>Descriptive</Analysis>"
  same survey_t1.log " Open success, survey.data
${names}Descript Analysis Done!
"
  # every status line ends its line, the closing line follows
  count console.txt "Descriptive Operation Done" 11
  grep -qE "Descriptive Operation Done.|undeclared error number." console.txt &&
    fail "a status line runs into the next line"
  lacks console.txt "nSel="
  # a completed call's log closes with its closing line, a refused call's
  # with its reason
  closing=("Descript Analysis Done!" "Frquency Analysis Done!" "One-Sample t-test Analysis Done!"
    " The values do not vary: the t-test is not defined." " The grouping variable has more than two values!"
    " The grouping variable has more than two values!" "Two way Crosstab Analysis Done!"
    "Three way Crosstab Analysis Done!" "One-Way ANOVA Analysis Done!"
    "Some cells are empty!"
    " The model has 3 estimated parameters and 3 observations: its error has no degrees of freedom."
    "Factor Analysis Done!"
    "Correlation Analysis Done!" "Standard Multiple Regression Done!"
    "Stepwise Multiple Regression Done!" " Kruskal-Wallis test requires a grouping variable."
    "Missing Diagnosis Done!" "Mean Imputation Done!" "Regression Imputation Done!"
    " there is no missing data!" "Hierarchical Multiple Regression Done!")
  for i in "${!closing[@]}"; do
    stem=survey_t$((i + 1))
    for ext in out log xml; do [[ -f $stem.$ext ]] || fail "$stem.$ext missing"; done
    has "$stem.log" " Open success, survey.data"
    [[ "$(tail -n 1 "$stem.log")" == "${closing[$i]}" ]] || fail "$stem.log does not close with ${closing[$i]}"
    has console.txt "${closing[$i]}"
  done
  # sixteen operations report their status; the four missing-data ones do
  # not; the analyses built complete or refuse the tiny fixture's data (the
  # paired t-test's differences do not vary, the grouping variables of the two t-tests have four values, the two-way
  # design has empty cells, the general linear model of three cases has as
  # many parameters, the Kruskal-Wallis test has no grouping
  # variable; the data file lies in the working folder and is its own
  # working copy: after the mean imputation filled it, EM finds nothing
  # missing and says so); a refusal is never a failure of memory
  count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 6
  # the regression of three cases on q1 and q2 = q1 + 10 fits as R's lm:
  # q1 enters, q2 fails the tolerance test
  has survey_t14.out "   1 variables were not entered because they failed the tolerance test"
  lacks console.txt "Memory allocation error"
  ;;
latin1)
  # names and labels in Latin-1 bytes, a file name in UTF-8: every XML file
  # of every entry is well-formed UTF-8 (the paired t-test's differences do
  # not vary, the general linear model has no error degrees of freedom:
  # refused)
  count console.txt "Descriptive Operation Done" 11
  n=0
  for xml in données_t*.xml; do well_formed "$xml"; n=$((n + 1)); done
  [[ $n == 21 ]] || fail "$n XML files, not 21"
  has données_t1.xml "<Name>été</Name>"
  has données_t1.xml "<FileName>\"données.kdf\"</FileName>"
  has données_t2.xml "garçon"
  has données_t7.xml "q&amp;µ&lt;"
  ;;
missing)
  same absent_t1.out ""
  same absent_t1.log "Open file Failed.
"
  same absent_t1.xml "$prolog"
  refused_after console.txt "Open file Failed."
  lacks console.txt "Done"
  ;;
links)
  same ldata/notes.txt "MY NOTES
"
  for name in ldata/survey_lnk.out ldata/Matrix.kdf ldata/MissingEM.dat linked.data; do
    [[ -L $name ]] || fail "$name is no longer a link"
  done
  why="COULD NOT BE WRITTEN: IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."
  has console.txt " *** ERROR *** THE FILE ldata/survey_lnk.out $why"
  [[ ! -e ldata/survey_lnk.log && ! -e ldata/survey_lnk.xml ]] || fail "the log or XML was written"
  for f in ldata/survey_lmat.log:ldata/Matrix.kdf ldata/survey_lem.log:ldata/MissingEM.dat \
           ldata/linked_lwc.log:$PWD/linked.data; do
    has "${f%%:*}" " *** ERROR *** THE FILE ${f#*:} $why"
    lacks "${f%%:*}" "Done"
  done
  hidden=$(find . -name '.*' ! -name .)
  [[ -z $hidden ]] || fail "a hidden file was left: $hidden"
  ;;
unwritable)
  same console.txt "can't initialize output files.

## end
"
  [[ -z "$(find . -name '*_t1.*')" ]] || fail "output files were created"
  ;;
badmarker)
  refused_after console.txt "file format error"
  same badmarker_t1.log " Open success, badmarker.kdf
"
  same badmarker_t1.xml "$prolog"
  lacks console.txt "Done"
  ;;
truncated)
  has console.txt " Premature end of file."
  same truncated_t1.log " Open success, truncated.kdf
 Error reading KDF file header
"
  refused_after console.txt " Error reading KDF file header"
  ;;
badindex)
  # A variable number outside the file in any place of any entry (Java -2,
  # -1 and 13 of 13 variables; a group variable 13): refused with status 2,
  # the variable named in the log, no analysis and no memory message.
  for prefix in below none past; do
    for k in $(seq 1 20); do
      stem=survey_$prefix$k
      case $prefix in below) v=-2 ;; none) v=-1 ;; past) v=13 ;; esac
      has "$stem.log" " Variable number $v is out of range."
      lacks "$stem.log" "emory"
      lacks "$stem.xml" "<RESULT "
      same "$stem.out" ""
    done
  done
  for stem in survey_group survey_mgroup; do has "$stem.log" " Variable number 13 is out of range."; done
  count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 49
  lacks console.txt "Memory allocation error"
  lacks console.txt "Operation Done"
  ;;
badargs)
  # each refused with its own cause, in the log and on the console, and the
  # refusal's status line (the missing-data call prints none)
  refused survey_nulllist " The array vars is null."
  refused survey_longcount " The count 4 of vars is beyond its 3 elements."
  refused survey_casecount " The count 9 of cases is beyond its 2 elements."
  refused survey_negative " The count -1 of vars is negative."
  refused survey_nullcases " The array cases is null."
  for cause in " The data file's name is null." " The tag is null." " The array vars is null." \
    " The count -1 of vars is negative." " The array cases is null."; do
    count console.txt "$cause" 1
  done
  # names that cannot be opened are data files that cannot be opened,
  # refused with their status line
  count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 10
  count console.txt "Open file Failed." 2
  lacks console.txt "can't initialize output files."
  lacks console.txt "Memory allocation error"
  [[ -z "$(find . -name '*_t1.*')" ]] || fail "a call without a usable name created files"
  [[ "$(tail -n 1 survey_extreme.log)" == " Variable number 2147483647 is out of range." ]] ||
    fail "survey_extreme.log does not end with its reason: $(cat survey_extreme.log)"
  has survey_extremes.log " Variable number -2147483648 is out of range."
  lacks survey_extremes.log "Done"
  # a refused missing-data call: its log ends with the reason
  [[ "$(tail -n 1 survey_short.log)" == " The number of random drawings is 0; at least 1 is needed." ]] ||
    fail "survey_short.log does not end with its reason: $(cat survey_short.log)"
  has survey_options.log "Factor Analysis Done!"
  has survey_after.log "Descript Analysis Done!"
  ;;
*) fail "unknown scenario" ;;
esac
all_well_formed
one_line_end
echo "PASS ($scenario)"
