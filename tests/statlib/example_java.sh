#!/usr/bin/env bash
# The Java example of docs/library.md (examples/TabulonExample.java) compiles
# against the host class and runs against the library on examples/survey.zuv
# (drawn again byte for byte by examples/simulate.py when python3 is at
# hand): every call writes its listing, log and XML file and closes its log
# with its analysis's line, the JVM's JNI checks stay quiet, the residuals
# handed back average 0, and the regression recovers the values the data
# were drawn with (score = 40 + 5 group + 3 anxiety + e): each coefficient
# within two of its listed standard errors, its t that of the HC3 standard
# error. docs/library.md shows the file as it is.
#   example_java.sh <javac> <java> <host classes> <library folder> <source folder> <scratch>
set -u
javac=$1 java=$2 classes=$3 libdir=$4 source=$5 scratch=$6
fail() { echo "FAIL: $*"; [[ -f console.txt ]] && cat console.txt; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch/classes" && cd "$scratch" || exit 1
cp "$source/examples/survey.zuv" . || fail "no examples/survey.zuv"
if command -v python3 >/dev/null; then
  mkdir drawn && python3 "$source/examples/simulate.py" --out drawn survey || fail "simulate.py survey"
  cmp -s drawn/survey.zuv survey.zuv || fail "simulate.py draws survey.zuv otherwise than committed"
else
  echo "NOTE: python3 is not installed: survey.zuv is not drawn again"
fi
awk '/^```java$/ { on = 1; next } /^```$/ { on = 0 } on' "$source/docs/library.md" |
  cmp -s - "$source/examples/TabulonExample.java" ||
  fail "docs/library.md does not show examples/TabulonExample.java as it is"
"$javac" -cp "$classes" -d classes "$source/examples/TabulonExample.java" >javac.txt 2>&1 ||
  fail "javac: $(cat javac.txt)"
"$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "classes:$classes" TabulonExample \
  >console.txt 2>&1 || fail "the example ended with status $?"
grep -qE "WARNING|FATAL|JNI call made" console.txt && fail "the JNI checks reported a fault"
for t in desc:"Descript Analysis Done!" ttest:"Independent-Samples t-test Analysis Done!" \
  corr:"Correlation Analysis Done!" reg:"Standard Multiple Regression Done!"; do
  tag=${t%%:*} closing=${t#*:}
  for ext in out log xml; do [[ -s survey_$tag.$ext ]] || fail "survey_$tag.$ext missing or empty"; done
  [[ "$(tail -n 1 "survey_$tag.log")" == "$closing" ]] || fail "survey_$tag.log does not close with $closing"
done
grep -qE '^mean residual: -?0\.000000$' console.txt || fail "the residuals do not average 0"
awk '$1 == "Intercept" { t = 40; b = $2; s = $3 } $1 == "group" && NF == 7 { t = 5; b = $2; s = $3 }
     $1 == "anxiety" && NF == 7 { t = 3; b = $2; s = $3 }
     t != "" { n++; if ((b - t)^2 > 4 * s^2) { print $1 " " b " (s.e. " s "), drawn with " t; bad = 1 }; t = "" }
     END { if (n != 3) { print n " coefficients"; bad = 1 }; exit bad }' survey_reg.out >coefficients.txt ||
  fail "regression: $(cat coefficients.txt)"
# Each coefficient's t is B over its heteroscedasticity-consistent standard
# error, as docs/library.md says, up to the rounding of the three listed
# figures (the ordinary standard errors give t values off by 0.02 to 0.7).
awk '$1 == "Intercept" || (($1 == "group" || $1 == "anxiety") && NF == 7) {
       b = $2; hc = $4; t = $1 == "Intercept" ? $5 : $6; n++
       tol = 0.0005 * (1 + (b < 0 ? -b : b) / hc^2 + 1 / hc)
       if ((t - b / hc)^2 > tol^2) { print $1 ": t " t ", B / HC3 s.e. " b / hc; bad = 1 }
     }
     END { if (n != 3) { print n " coefficients"; bad = 1 }; exit bad }' survey_reg.out >t.txt ||
  fail "regression t: $(cat t.txt)"
echo PASS
