# driver: CasesDriver
# The cases table (tests/gen/statlib_cases_ref.R): pairs with a value missing
# on either side in every entry that pairs values (the matched and paired
# t-tests, the sign, Wilcoxon and Friedman tests, under pairwise and
# listwise deletion) over five patterns of missing values; the count lines
# against the cases each entry used; the texts of values of every size from
# 1e-6 to 1e15; and the figures and headings that say what a call did. R's
# figures are {key}s of tests/data/statlib/cases_ref.txt. Each row:
#   entry|what|fixture tag|file|heading|line|field|expected
# the figure is field <field> (L: the last) of the first line matching the
# ERE <line> after the first line holding <heading> (from the top when
# empty; "A >> B": the first line holding B after the first holding A) of cases_<fixture>_<tag>.<file>, each "|" of a listing read as a
# blank (the rules of the cross-tabulations) and each "<" or ">" of the XML
# file; field 0 checks the line alone.
# Sourced by java_host.sh.
ref=$here/../data/statlib/cases_ref.txt
rows=''
for p in full one both same three; do
  rows+="doMatchedSample|pairs used|$p match|out||^ Pairs: |13|{${p}_match_used}
doMatchedSample|pairs left out|$p match|out||^ Pairs: |5|{${p}_match_out}
doMatchedSample|mean difference|$p match|out|DIFFERENCE       STD. ERR|^ +-?[0-9.]+ - |1|{${p}_match_mean}
doMatchedSample|t|$p match|out|DIFFERENCE       STD. ERR|^ +-?[0-9.]+ - |5|{${p}_match_t}
doMatchedSample|df|$p match|out|DIFFERENCE       STD. ERR|^ +-?[0-9.]+ - |6|{${p}_match_df}
doMatchedSample|p|$p match|out|DIFFERENCE       STD. ERR|^ +-?[0-9.]+ - |7|{${p}_match_p}
doMatchedSample|pairs in the XML|$p match|xml|<TTESTSTAT>|^<Cases>|2|{${p}_match_used}
doPairedSample|pairs used|$p pair|out||^ Pairs: |13|{${p}_pair_used}
doPairedSample|pairs left out|$p pair|out||^ Pairs: |5|{${p}_pair_out}
doPairedSample|t|$p pair|out|DIFFERENCE       STD. ERR|^ +-?[0-9.]+ - |5|{${p}_pair_t}
doPairedSample|df|$p pair|out|DIFFERENCE       STD. ERR|^ +-?[0-9.]+ - |6|{${p}_pair_df}
"
  for mode in pair list; do
    t=np${mode:0:1}
    for cell in "x2|2|x1_x2" "x3|2|x1_x3" "x3|3|x2_x3"; do
      IFS='|' read -r row field key <<<"$cell"
      k=${p}_${mode}_$key
      rows+="sign|pairs counted ($mode)|$p $t|out|Sign Test Results >> Number of Pairs|^ +$row |$field|{${k}_pairs}
sign|nonzero differences ($mode)|$p $t|out|Number of Nonzero Differences|^ +$row |$field|{${k}_nonzero}
sign|p ($mode)|$p $t|out|Two-tail p-values of Sign Test|^ +$row |$field|{${k}_sign_p}
Wilcoxon|pairs counted ($mode)|$p $t|out|Wilcoxon Signed Rank Test Results >> Number of Pairs|^ +$row |$field|{${k}_pairs}
Wilcoxon|smaller rank sum ($mode)|$p $t|out|Smaller Sum of Like-Signed Ranks|^ +$row |$field|{${k}_wilcoxon_t}
Wilcoxon|p ($mode)|$p $t|out|Two-tail p-values of Wilcoxon|^ +$row |$field|{${k}_wilcoxon_p}
"
    done
    rows+="Friedman|cases counted ($mode)|$p $t|out||^Friedman Two-way ANOVA by Ranks|10|{${p}_friedman_n}
Friedman|statistic ($mode)|$p $t|out||^Friedman Test Statistic|L|{${p}_friedman}
Friedman|p ($mode)|$p $t|out||^P-value|L|{${p}_friedman_p}
"
  done
done
rows+='doCrosstabTwo|cases used|gap ct2|out||^ Number of cases used|L|{gap_ct2_used}
doRegression|cases used|gap reg|out||^ Number of cases used|L|{gap_reg_used}
doCorrelation|cases used|gap corr|out||^ Number of cases used|L|{gap_corr_used}
doNonparametric|cases used|gap np|out||^ Number of cases used|L|{gap_np_used}
doNonparametric|cases used (pairwise)|gap npp|out||^ Number of cases used|L|{gap_npp_used}
doAnovaOne|cases used|gap an1|out||^ Number of cases used|L|{gap_an1_used}
doMissingDiagnosis|cases used|gap mdiag|out||^ Number of cases used|L|{gap_mdiag_used}
doMissingEM|cases in the file|gap em|out||^ Number of cases in data file|L|{gap_cases}
doMissingEM|cases used|gap em|out||^ Number of cases used|L|{gap_em_used}
doMissingEM|cases deleted: those it leaves out|gap em|out||^ Number of cases deleted|L|{gap_em_deleted}
doMissingEM|cases deleted in the XML|gap em|xml||^<NumDeleted>|2|{gap_em_deleted}
doMissingEM|cases with missing data|gap em|out||^ Number of cases with missing data|L|{gap_em_missing}
doMissingDiagnosis|a variable never missing: its own correlation|three mdiag|out|Correlations of the Dichotomized|^ +h +[0-9N-]|3|{three_mdiag_h_h}
doMissingDiagnosis|a variable never missing: with another|three mdiag|out|Correlations of the Dichotomized|^ +h +[0-9N-]|2|{three_mdiag_h_y}
doMissingDiagnosis|a variable sometimes missing: its own correlation|three mdiag|out|Correlations of the Dichotomized|^ +y +[0-9N-]|2|{three_mdiag_y_y}
doCrosstabTwo|a column value of 8 digits|xlab ct2|out|r*c Crosstabulation|^ +[0-9.]+ +[0-9.]+ +TOTAL *$|1|{xlab_c1}
doCrosstabTwo|its neighbour|xlab ct2|out|r*c Crosstabulation|^ +[0-9.]+ +[0-9.]+ +TOTAL *$|2|{xlab_c2}
doRegression|a Beta that rounds to 0: no minus sign in the XML|zero reg|xml||^<Beta> *-?[0-9]|2|0.000
doRegression|a Beta that rounds to 0: no minus sign in the listing|zero reg|out|REGRESSION COEFFICIENTS|^ +x |5|0.000
doRegression|B of 1e-4: significant digits|zero reg|out|REGRESSION COEFFICIENTS|^ +x |2|{zero_b}
doRegression|B of 1e-6: significant digits|small reg|out|REGRESSION COEFFICIENTS|^ +x |2|{small_b}
doRegression|s.e. of 1e-6: significant digits|small reg|out|REGRESSION COEFFICIENTS|^ +x |3|{small_se}
doRegression|B of 1e-6 in the XML|small reg|xml|<name>x</name>|^<coeff>|2|{small_b}
doRegression|a predictor that fails the tolerance test: not headed entered|tol hreg|out||^VARIABLE NOT ENTERED [(]TOLERANCE[)]: x2$|0|
doRegression|a predictor that passes: headed entered|tol hreg|out||^VARIABLE ENTERED: x3$|0|
doRegression|the step of the failed predictor in the XML|tol hreg|xml||^<VarIO>Variable Not Entered [(]tolerance[)] : x2</VarIO>$|0|
doDescriptive|a case selection flag of 2: refused|full flag|log||^ The case selection flag of case 2 is 2: it must be 1 [(]include[)] or 0 [(]leave out[)][.]$|0|
'
printf '%s' "$rows" | awk -F'|' -v ref="$ref" '
  BEGIN { while ((getline line < ref) > 0) { split(line, kv, " "); value[kv[1]] = kv[2] } }
  NF == 8 {
    ++n
    split($3, ft, " ")
    file = "cases_" ft[1] "_" ft[2] "." $4
    want = $8
    if (want ~ /^\{.*\}$/) {
      key = substr(want, 2, length(want) - 2)
      if (!(key in value)) { printf "%s (%s): no figure %s\n", $1, $2, key; failed = 1; next }
      want = value[key]
    }
    heads = $5 == "" ? 0 : split($5, head, " >> "); h = 1; got = ""; found = 0
    while ((getline line < file) > 0) {
      sub(/\r$/, "", line)
      if ($4 == "out") gsub(/[|]/, " ", line)
      if (h <= heads) { if (index(line, head[h]) > 0) ++h; continue }
      if (line ~ $6) {
        found = 1
        if ($4 == "xml") gsub(/[<>]/, " ", line)
        m = split(line, f, " "); got = $7 == "L" ? f[m] : f[$7 + 0]
        break
      }
    }
    close(file)
    if (!found) { printf "%s (%s, %s): %s has no line /%s/\n", $1, $2, $3, file, $6; failed = 1; next }
    if ($7 == "0") next
    if (got == want) next
    printf "%s (%s, %s): %s, not %s\n", $1, $2, $3, got, want; failed = 1
  }
  END { if (n < 292) { printf "%d rows\n", n; failed = 1 }; exit failed }
' >cases_rows.txt || fail "cases table: $(cat cases_rows.txt)"

# The value texts of every frequency table (R: tests/data/statlib/
# cases_texts.txt, "fixture variable texts..."), in the listing's rows and
# the XML's CatVAL alike, in the order of the table.
while read -r fixture var texts; do
  want=" $texts"
  listed=$(tr -d '\r' <"cases_${fixture}_freq.out" | awk -v v="$var" '
    $0 ~ "^ \\*" && $2 == v { on = 1; next }
    on && /TOTAL COUNTS/ { exit }
    on && /^ +-?[0-9]/ { printf " %s", $1 }')
  [[ $listed == "$want" ]] || fail "$fixture $var: the listing reads$listed, not$want"
  xml=$(awk -v v="$var" '
    /<Name>/ { on = ($0 == "<Name>" v "</Name>") }
    on && /<CatVAL>/ { t = $0; sub(/^<CatVAL> */, "", t); sub(/<\/CatVAL>$/, "", t); printf " %s", t }' \
    "cases_${fixture}_freq.xml")
  [[ $xml == "$want" ]] || fail "$fixture $var: the XML reads$xml, not$want"
done <"$here/../data/statlib/cases_texts.txt"
[[ $(wc -l <"$here/../data/statlib/cases_texts.txt") == 24 ]] || fail "not 24 variables of texts"

# No figure is written as -0.000 (all digits 0 after a minus sign), in any
# listing or XML file of the table's calls.
if grep -nE '(^|[^0-9A-Za-z.])-0\.0*([^0-9]|$)' cases_*_*.out cases_*_*.xml >negzero.txt; then
  fail "a figure written as -0: $(cat negzero.txt)"
fi
# the refused call: its refusal's status line and no listing or result
has console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number"
same cases_full_flag.out ""
lacks cases_full_flag.xml "<RESULT "
