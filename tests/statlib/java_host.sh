#!/usr/bin/env bash
# Runs one scenario of StatisticsDriver against libTabulon in a fresh scratch
# folder and checks the files written and the console lines.
#   java_host.sh <java> <classes> <library folder> <make_fixtures> <scratch> <scenario>
set -u
java=$1 classes=$2 libdir=$3 fixtures=$4 scratch=$5 scenario=$6
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
"$fixtures" || { echo "FAIL: fixtures not written"; exit 1; }
"$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes" StatisticsDriver "$scenario" \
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
count() { local n; n=$(grep -oF -- "$2" "$1" | wc -l); [[ $n == "$3" ]] || fail "$1 holds '$2' $n times, not $3"; }

[[ $status == 0 ]] || fail "the Java host ended with status $status"
has console.txt "## end"
# -Xcheck:jni reports its findings as warnings or fatal errors
grep -qE "WARNING|FATAL|JNI call made" console.txt stderr.txt && fail "the JNI checks reported a fault"

prolog='<?xml version="1.0" standalone="yes"?>
<?xml-stylesheet type="text/xsl" href="orvex.xsl"?>
<RESULTS>
'
names='       id      age      sex       q1       q2       q3
       q4       q5       q6       q7       q8       q9
      q10
'
# A call refused before its data file was opened: log and XML as for a data
# file that cannot be opened.
refused() {
  same "$1.log" "Open file Failed.
"
  same "$1.xml" "$prolog"
}

case $scenario in
entries)
  same survey._t1.out ""
  same survey._t1.xml "$prolog"
  same survey._t1.log " Open success, survey.data
$names Descriptive statistics is not available in this build of the library.
Descript Analysis Done!
"
  closing=("Descript Analysis Done!" "Frquency Analysis Done!" "One-Sample t-test Analysis Done!"
    "Paired-Samples t-test Analysis Done!" "Independent-Samples t-test Analysis Done!"
    "Matched-Samples t-test Analysis Done!" "Two way Crosstab Analysis Done!"
    "Three way Crosstab Analysis Done!" "One-Way ANOVA Analysis Done!"
    "Two-Way ANOVA Analysis Done!" "General Linear Model Analysis Done!" "Factor Analysis Done!"
    "Correlation Analysis Done!" "Standard Multiple Regression Done!"
    "Stepwise Multiple Regression Done!" "Nonparametric Test Done!" "Missing Diagnosis Done!"
    "Missing Diagnosis Done!" "Regression Imputation Done!" "EM Imputation Done!"
    "Hierarchical Multiple Regression Done!")
  for i in "${!closing[@]}"; do
    stem=survey._t$((i + 1))
    for ext in out log xml; do [[ -f $stem.$ext ]] || fail "$stem.$ext missing"; done
    has "$stem.log" " Open success, survey.data"
    [[ "$(tail -n 1 "$stem.log")" == "${closing[$i]}" ]] || fail "$stem.log does not close with ${closing[$i]}"
    has console.txt "${closing[$i]}"
  done
  # sixteen operations report their status; the four missing-data ones do not
  count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 17
  ;;
missing)
  same absent_t1.out ""
  same absent_t1.log "Open file Failed.
"
  same absent_t1.xml "$prolog"
  has console.txt "Open file Failed."
  lacks console.txt "Done"
  ;;
unwritable)
  same console.txt "can't initialize output files.
## end
"
  [[ -z "$(find . -name '*_t1.*')" ]] || fail "output files were created"
  ;;
badmarker)
  has console.txt "
file format error"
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
  ;;
badargs)
  for stem in nulllist longcount casecount negative nullcases; do refused "survey._$stem"; done
  count console.txt "Open file Failed." 9
  lacks console.txt "can't initialize output files."
  [[ -z "$(find . -name '*_t1.*')" ]] || fail "a call without a usable name created files"
  has survey._extreme.log "One-Sample t-test Analysis Done!"
  has survey._extremes.log "Descript Analysis Done!"
  has survey._short.log "Regression Imputation Done!"
  has survey._options.log "Factor Analysis Done!"
  has survey._after.log "Descript Analysis Done!"
  ;;
*) fail "unknown scenario" ;;
esac
echo "PASS ($scenario)"
