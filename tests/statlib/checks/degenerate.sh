# driver: DegenerateDriver
# Calls that cannot be analysed as they should end, one row each: the tag,
# how its console reports it (done: the status line of a completed analysis;
# refused: the refusal's status line, status 2; none: the missing-data calls,
# which print no status line) and the last line of its log (the closing line
# of a completed analysis, else the reason). A refusal writes no listing, no
# XML result and no "Done" line; a completed call's figures that are not
# defined print NA. Sourced by java_host.sh.
calls='
desc|done|Descript Analysis Done!
freq|done|Frquency Analysis Done!
mdiag|none|Missing Diagnosis Done!
one|refused| Variable y has no valid value.
paired|refused| Variable y has no valid value.
indtest|refused| Variable y has no valid value.
indgroup|refused| Variable y has no valid value.
matched|refused| Variable y has no valid value.
xt2|refused| Variable y has no valid value.
xt3|refused| Variable y has no valid value.
aov1|refused| Variable y has no valid value.
aov2|refused| Variable y has no valid value.
glmdep|refused| Variable y has no valid value.
glmcov|refused| Variable y has no valid value.
fa|refused| Variable y has no valid value.
cor|refused| Variable y has no valid value.
reg|refused| Variable y has no valid value.
step|refused| Variable y has no valid value.
np|refused| Variable y has no valid value.
npgroup|refused| Variable y has no valid value.
mmean|none| Variable y has no valid value.
mreg|none| Variable y has no valid value.
em|none| Variable y has no valid value.
selected|refused| Variable a has no valid value in the selected cases.
nullvars|refused| The array vars is null.
nullfactors|refused| The array factors is null.
nullpredictors|refused| The array predictors is null.
nullcases|refused| The array cases is null.
nullem|none| The array vars is null.
disjointt|refused| No used cases were found.
disjointreg|refused| At most one used case was found!
disjointxt|refused| No used cases were found.
unbal1|refused|Independent variable has unequal-size categories!
unbal2|refused|The design is unbalanced (Cell sizes not all equal)!
'
# One pass over the table, the console and each call's files.
printf '%s' "$calls" | awk -F'|' '
  function slurp(file,   text, line) {
    text = ""
    while ((getline line < file) > 0) text = text line "\n"
    close(file)
    return text
  }
  function holds(text, part) { return index(text, part) > 0 }
  function bad(what) { printf "%s: %s\n", tag, what; failed = 1 }
  BEGIN {
    done = "Descriptive Operation Done"
    refusal = "The Return Value ( 2 ) from Descriptive Operation is undeclared error number"
    while ((getline line < "console.txt") > 0) {
      if (line ~ /^=== /) { current = substr(line, 5); continue }
      if (line ~ /^## end/) current = ""
      if (current != "") console[current] = console[current] line "\n"
    }
  }
  NF == 3 {
    tag = $1; status = $2; last = $3; ++rows
    stem = "degenerate_" tag
    log_ = slurp(stem ".log"); out = slurp(stem ".out"); xml = slurp(stem ".xml")
    n = split(log_, lines, "\n")
    if (lines[n - 1] != last) bad("the log ends with \"" lines[n - 1] "\", not \"" last "\"")
    c = console[tag]
    if (!holds(c, last)) bad("the console lacks \"" last "\"")
    if (holds(c, "Memory allocation error")) bad("a memory failure on the console")
    if (status == "done" && (gsub(done, done, c) != 1 || holds(c, "Return Value")))
      bad("not one status line of a completed analysis")
    if (status == "refused" && (!holds(c, refusal) || holds(c, done)))
      bad("not the refusal status line")
    if (status == "none" && (holds(c, done) || holds(c, "Return Value")))
      bad("a status line where the call prints none")
    if (last !~ /Done!$/) {
      if (holds(log_, "Done") || holds(c, "Done")) bad("a Done line after a refusal")
      if (out != "") bad("a listing after a refusal")
      if (tag !~ /^(disjoint|unbal)/ && holds(xml, "<RESULT ")) bad("an XML result after a refusal")
    }
  }
  END { if (rows != 34) { printf "%d calls checked\n", rows; failed = 1 }; exit failed }
' >degenerate_check.txt || fail "degenerate calls: $(cat degenerate_check.txt)"

# the figures that are not defined: NA in the listing and the XML
has degenerate_desc.out "     2         y         0          NA          0.000             NA"
has degenerate_desc.out "     2           NA          NA          NA          NA          NA          NA"
has degenerate_desc.log " Variable y has no valid value; its figures are NA."
has degenerate_desc.xml "<Mean>NA</Mean>"
has degenerate_freq.out "         MEAN:             NA         MEDIAN:            NA"
has degenerate_freq.out "       MISSING              8      100.00         100.00"
has degenerate_freq.xml "<STD>NA</STD>"
# x is never missing, y always: neither indicator varies, their correlation
# is NA and each one's own 1 (R's cor(is.na(x)))
has degenerate_mdiag.out "          x    1.0000"
has degenerate_mdiag.out "          y        NA    1.0000"
has degenerate_mdiag.xml "<cell>NA</cell>"
