# driver: NonparametricDriver
# The Kruskal-Wallis listings of the survey fixture against R's figures
# (tests/gen/statlib_kruskal_ref.R): H, U and Dunn's z to their printed
# decimals, p within the chi-square tail's accuracy, the critical values; the
# XML results well-formed; the refusals' statuses.
kruskal_ref=$here/../data/statlib/survey_kruskal_ref.txt

# Prints "tag block key row value" for every figure of a listing.
kruskal_figures() {
  awk -v tag="$2" '
    { gsub(/\r/, "") }
    /^ Kruskal-Wallis One-way ANOVA for/ { ++block; row = 0; crit = 0; rows = 0; next }
    /^Kruskal-Wallis Test Statistic =/ { print tag, block, "H", 0, $NF; next }
    /^Mann-Whitney Test Statistic   =/ { print tag, block, "U", 0, $NF; next }
    /^P-value/ { print tag, block, "p", 0, $NF; next }
    / for an overall alpha of / { print tag, block, "crit", ++crit, $1; next }
    /Difference   Error     z-statistic/ { rows = 1; next }
    rows && NF == 0 { rows = 0; next }
    rows {
      line = $0
      sub(/ -$/, "", line); sub(/\*+$/, "", line)
      n = split(line, f, " ")
      if (n >= 5 && f[n] ~ /^-?[0-9]+\.[0-9][0-9][0-9]$/ && f[n - 2] ~ /^-?[0-9]+\.[0-9][0-9][0-9]$/)
        print tag, block, "z", ++row, f[n]
    }
  ' "$1"
}

kruskal_matches() {
  kruskal_figures "$1" "$2" >figures.txt
  awk -v tag="$2" '
    FNR == NR {
      if ($1 != tag) next
      if ($3 == "crit") key = $1 " " $2 " crit " (++c[$2])
      else if ($3 == "z") key = $1 " " $2 " z " $4
      else key = $1 " " $2 " " $3 " 0"
      want[key] = $NF; wanted++
      next
    }
    {
      key = $1 " " $2 " " $3 " " $4
      if (!(key in want)) { print "not in the reference: " $0; bad = 1; next }
      d = $5 - want[key]; if (d < 0) d = -d
      tol = $3 == "H" || $3 == "p" ? 0.00005 : 0.0005
      if ($3 == "U") tol = 0.05
      if ($3 == "p") tol += 1e-3 * want[key]
      if (d > tol + 1e-12) { print key ": " $5 ", R " want[key]; bad = 1 }
      seen++
    }
    END { if (seen != wanted) { print seen " figures for " wanted " in the reference"; bad = 1 }
          exit bad }
  ' "$kruskal_ref" figures.txt || fail "$1 differs from R for $2"
}

for layout in 7 6; do
  for tag in grp_pair grp_list grp_sel sex_pair; do
    stem=survey${layout}_$tag
    kruskal_matches "$stem.out" $tag
    well_formed "$stem.xml"
    has "$stem.log" "NONPAR IS DONE !"
    has "$stem.log" "Nonparametric Test Done!"
    has "$stem.xml" "<Analysis>Kruskal</Analysis>"
  done
  has survey${layout}_sex_pair.out "Mann-Whitney Test Statistic   ="
  has survey${layout}_grp_pair.out "5  Variables are selected from file   survey${layout}.kdf"
done
# label texts are as wide as the names: cut to eight characters in layout 6
has survey7_grp_pair.xml "<GroupId>high &amp; top</GroupId>"
has survey7_grp_pair.out "high & top      12"
has survey6_grp_pair.xml "<GroupId>high &amp; to</GroupId>"
has survey7_grp_pair.out " Kruskal-Wallis One-way ANOVA for score_total_points"
has survey6_grp_pair.out " Kruskal-Wallis One-way ANOVA for  score_to"
same survey7_nogroup.out ""
has survey7_nogroup.log " Kruskal-Wallis test requires a grouping variable."
has survey7_manygroups.log " Grouping variable has more than 15 categories."
same survey7_manygroups.out ""
lacks survey7_manygroups.xml "<RESULT RTYPE"
has survey7_textgroup.log " Group is alphanumeric variable."
# refusals are reported as refusals, not as failures of memory
count console.txt "Memory allocation error when doing Descriptive Operation" 0
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 3
count console.txt "Descriptive Operation Done" 12

# Every test of pairs on the pairs fixture: each row of each table as R's
# figures print (tests/gen/statlib_pairs_ref.R); the Friedman figures.
pairs_ref=$here/../data/statlib/pairs_ref.txt
awk '
  BEGIN {
    split("a b c e f", name, " ")
    split("signp wp T tau taup rho rhop D ksp", keys, " ")
    split("1 1 0 1 1 1 1 0 1", diagonal, " ")
  }
  $1 != "friedman" { ref[$1, $2, $3] = $4 }
  $1 == "friedman" { fr[$3] = $4 }
  END {
    for (k = 1; k <= 9; ++k)
      for (i = 1; i <= 4; ++i) {
        line = sprintf("  %9s", name[i + 1])
        for (j = 0; j <= i; ++j) {
          v = j == i ? diagonal[k] : ref[i, j, keys[k]]
          line = line sprintf(keys[k] == "T" ? "%10.1f" : "%10.4f", v)
        }
        print line
      }
    printf " Kendall'"'"'s Coefficient of Concordance =%18.4f\n", fr["W"]
    printf "Friedman Test Statistic              =%18.4f\n", fr["Fr"]
    printf "P-value                              =%18.4f\n", fr["p"]
  }
' "$pairs_ref" >pairs_lines.txt
while IFS= read -r line; do
  case $line in
  *Kendall*|Friedman*|P-value*) has pairs_friedman.out "$line" ;;
  *) has pairs_all.out "$line" ;;
  esac
done <pairs_lines.txt
[[ $(wc -l <pairs_lines.txt) == 39 ]] || fail "pairs_lines.txt has $(wc -l <pairs_lines.txt) lines"
well_formed pairs_all.xml
well_formed pairs_friedman.xml
[[ "$(grep -o '<Analysis>[A-Za-z]*' pairs_all.xml | tr '\n' ' ')" == \
  "<Analysis>SignTest <Analysis>Wilcoxon <Analysis>Kendall <Analysis>Spearman <Analysis>Kolmogorov <Analysis>Friedman " ]] ||
  fail "pairs_all.xml holds its results in another order"
has pairs_friedman.out "Friedman Two-way ANOVA by Ranks, Using   4 Variables and    110 Cases"
has pairs_all.log "NONPAR IS DONE !"

# Kendall's tau-b and its p-values on light to heavy ties, both tables as
# R's figures print: p the normal tail of S over its tie-corrected standard
# deviation, as cor.test(method = "kendall", exact = FALSE) gives it
# (tests/gen/statlib_kendall_ties_ref.R).
kendall_ref=$here/../data/statlib/kendall_ties_ref.txt
awk '
  BEGIN { split("x1 y1 x2 y2", name, " ") }
  { ref[$1, $2, $3] = $4 }
  END {
    for (t = 1; t <= 2; ++t) {
      key = t == 1 ? "tau" : "p"
      print key
      for (i = 0; i <= 3; ++i) {
        line = sprintf("  %9s", name[i + 1])
        for (j = 0; j <= i; ++j) line = line sprintf("%10.4f", j == i ? 1 : ref[i, j, key])
        print line
      }
    }
  }
' "$kendall_ref" >kendall_want.txt
awk '
  /^Kendall Rank Correlation Coefficients/ { print "tau"; on = 1; next }
  /^Two-tail p-values of Kendall Correlations/ { print "p"; on = 1; next }
  /^Spearman|^$/ && on == 2 { on = 0 }
  on && /^  +[^ ]+ +-?[0-9]/ { print; on = 2 }
' kendall_ties_kendall.out >kendall_got.txt
cmp -s kendall_want.txt kendall_got.txt ||
  fail "Kendall's figures on tied data differ from R: $(diff kendall_got.txt kendall_want.txt)"
well_formed kendall_ties_kendall.xml

# The Friedman figures and the comparisons of mean ranks, in the listing and
# in the XML result, against the permutation variance of R
# (tests/gen/statlib_friedman_comparisons_ref.R): the ratings tied within
# cases take the tie factor; the pairs fixture has no ties and keeps
# sqrt(k(k + 1)/(6N)).
comparisons_ref=$here/../data/statlib/friedman_comparisons_ref.txt
# Prints "Fr|W|p value" and "pair difference se z stars" from a listing
# (format out) or an XML result (format xml).
friedman_figures() {
  awk -v format="$2" '
    { gsub(/\r/, "") }
    format == "out" && /^ Kendall.s Coefficient of Concordance =/ { print "W", $NF }
    format == "out" && /^Friedman Test Statistic/ { print "Fr", $NF }
    format == "out" && /^P-value/ { print "p", $NF }
    format == "out" && /^Variable - Variable/ { rows = 1; next }
    format == "out" && rows && NF >= 5 {
      stars = $5; sub(/^-?[0-9.]+/, "", stars)
      print "pair", $3, $4, $5 + 0, stars
    }
    format == "xml" && /Concordance/ { key = "W" }
    format == "xml" && /Friedman Test Statistic/ { key = "Fr" }
    format == "xml" && /<Name>P value/ { key = "p" }
    format == "xml" && key != "" && /<Value>/ { v = $0; gsub(/<[^>]*>| /, "", v); print key, v; key = "" }
    format == "xml" && /<MeanRankDiff>/ {
      v = $0; gsub(/<\/[A-Za-z]*>/, " ", v); gsub(/<[A-Za-z]*>/, "", v)
      n = split(v, f, " ")
      print "pair", f[1], f[2], f[3], (n > 3 ? f[4] : "")
    }
  ' "$1"
}
friedman_matches() {
  local format
  for format in out xml; do
    friedman_figures "$1.$format" $format >figures.txt
    awk -v set="$2" '
      FNR == NR {
        if ($1 != set) next
        if ($2 == "pair") want[++wanted] = $5 " " $6 " " $7 " " substr("***", 1, $8)
        else want[$2] = $3
        next
      }
      $1 != "pair" {
        d = $2 - want[$1]; if (d < 0) d = -d
        if (!($1 in want) || d > 0.00005 + 1e-12) { print $1 ": " $2 ", R " want[$1]; bad = 1 }
        next
      }
      {
        split(want[++row], w, " ")
        for (i = 1; i <= 3; ++i) {
          d = $(i + 1) - w[i]; if (d < 0) d = -d
          if (d > 0.0005 + 1e-12) { print "row " row ": " $0 ", R " want[row]; bad = 1 }
        }
        if ($5 != w[4]) { print "row " row " stars: " $0 ", R " want[row]; bad = 1 }
      }
      END { if (row != wanted) { print row " rows for " wanted " in the reference"; bad = 1 }
            exit bad }
    ' "$comparisons_ref" figures.txt || fail "$1.$format differs from R for $2"
  done
}
friedman_matches friedman_ties_friedman tied
friedman_matches pairs_friedman pairs
has friedman_ties_friedman.out "Friedman Two-way ANOVA by Ranks, Using   4 Variables and     12 Cases"
well_formed friedman_ties_friedman.xml
