# driver: FrequencyTTestDriver
# One-sample and paired t-tests through the Java host against R's t.test()
# (tests/data/statlib/survey_ttest_ref.txt), without and with a case
# selection: t, df, standard error and p to the printed three decimals, the
# cases and the test value in the XML; the tests' console and log lines; a
# variable without usable cases.
data=$here/../data/statlib

while read -r test set first second value cases t df se p; do
  [[ $test == \#* ]] && continue
  if [[ $test == one ]]; then stem=survey7_one_${set}_$first; else stem=survey7_paired_${set}_${first}_$second; fi
  # the data line of the DIFFERENCE block: ... se t df p
  awk -v t="$t" -v df="$df" -v se="$se" -v p="$p" '
    function fix(x) { x = sprintf("%.3f", x); return x == "-0.000" ? "0.000" : x }
    rule { got = fix($(NF - 3)) " " fix($(NF - 2)) " " $(NF - 1) " " fix($NF)
           want = fix(se) " " fix(t) " " df " " fix(p)
           if (got != want) { print "got " got ", R " want; bad = 1 }; found = 1; rule = 0 }
    /^-+$/ { rule = 1 }
    END { exit bad || !found }
  ' "$stem.out" || fail "$stem.out differs from R"
  awk -v n="$cases" -v value="$value" '
    /<TTESTSTAT>/ { s = 1 }
    s && /<Cases>/ { gsub(/<[^>]*>| /, ""); if ($0 != n) bad = 1 }
    s && /<DMean>/ { gsub(/<[^>]*>| /, ""); if ($0 != sprintf("%.3f", value)) bad = 1; found = 1 }
    END { exit bad || !found }
  ' "$stem.xml" || fail "$stem.xml: cases or test value differ"
  well_formed "$stem.xml"
  if [[ $test == one ]]; then
    has "$stem.log" "T-TEST DONE !"
    has "$stem.log" "One-Sample t-test Analysis Done!"
  else
    has "$stem.log" "Paired-Samples t-test Analysis Done!"
  fi
done <"$data/survey_ttest_ref.txt"

# a variable without a valid value: refused, the variable named, no listing
for stem in survey7_none survey7_nonepair; do
  same $stem.out ""
  [[ "$(tail -n 1 $stem.log)" == " Variable allmiss has no valid value." ]] ||
    fail "$stem.log does not end with its reason: $(cat $stem.log)"
  lacks $stem.xml "<RESULT "
done
# the console holds listings and status lines, no trace of the run
lacks console.txt "mean_to_test"
count console.txt " T-Test DONE !" 8
count console.txt "Descriptive Operation Done" 18
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 2
