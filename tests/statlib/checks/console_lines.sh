# driver: ConsoleLinesDriver
# Console and log lines through the Java host: a group variable below -1 is
# refused as out of range, -1 with Kruskal-Wallis is a refusal and not a
# failure of memory; an empty data file is one that cannot be opened (refused
# with its status line); every
# status line ends its line; the regression's closing log line follows its
# listing; no trace lines; a general linear model of factors alone runs.

# the console's lines of one call (from its "=== tag" line to the next)
call_lines() { awk -v tag="=== $1" '$0 == tag { on = 1; next } /^=== / { on = 0 } on' console.txt; }

refusal="The Return Value ( 2 ) from Descriptive Operation is undeclared error number"
has survey7_groupm2.log " Variable number -2 is out of range."
has survey7_groupmin.log " Variable number -2147483648 is out of range."
has survey7_groupnone.log " Kruskal-Wallis test requires a grouping variable."
for tag in groupm2 groupmin groupnone; do
  call_lines $tag >call.txt
  has call.txt "$refusal"
  lacks call.txt "emory"
  same survey7_$tag.out ""
  lacks survey7_$tag.xml "<RESULT "
done

same empty_empty.log "Open file Failed.
"
same empty_empty.out ""
call_lines empty >call.txt
same call.txt "Open file Failed.

$refusal
"

# the status line ends its line: the closing line has a line of its own
call_lines desc >call.txt
has call.txt "
Descriptive Operation Done
Descript Analysis Done!"
grep -qE "Descriptive Operation Done.|undeclared error number." console.txt &&
  fail "a status line runs into the next line"
call_lines one >call.txt
lacks call.txt "nSel="
lacks call.txt "mean_to_test"
call_lines reg >call.txt
coefficients=$(grep -n "REGRESSION COEFFICIENTS" call.txt | head -n 1 | cut -d: -f1)
done_line=$(grep -n "MULTIPLE REGRESSION DONE !" call.txt | head -n 1 | cut -d: -f1)
[[ -n $coefficients && -n $done_line && $done_line -gt $coefficients ]] ||
  fail "MULTIPLE REGRESSION DONE ! is not after the listing (lines $done_line, $coefficients)"

# factors without a covariate: fitted, status 0
call_lines glmfactors >call.txt
has call.txt "Descriptive Operation Done"
lacks call.txt "Return Value"
has glmjava_factors.out " Final status .............................. Convergence"
has glmjava_factors.out "A.B"
has glmjava_factors.log "ANOVA IS DONE !"
