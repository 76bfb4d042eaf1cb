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
count console.txt "Memory allocation error when doing Descriptive Operation" 2
count console.txt "The Return Value ( 2 ) from Descriptive Operation is undeclared error number" 1
count console.txt "Descriptive Operation Done" 8
