# The analysis-of-variance tables of GlmLargeDriver's fits against R's
# drop1 figures (tests/data/statlib/glm_large_ref.txt, written by
# tests/gen/statlib_glm_large.R); sourced by the scenarios glm_large and
# glm_million, which name the data file and the fits.
#   glm_large_matches <data stem> <cases> <fit tag>...
glm_large_matches() {
  local stem=$1 cases=$2 tag
  shift 2
  for tag in "$@"; do
    local out=${stem}_$tag.out
    has "$out" "$(printf ' Number of observations .................... %7d' "$cases")"
    has "$out" " Final status .............................. Convergence"
    [[ "$(tail -n 1 "${stem}_$tag.log")" == "General Linear Model Analysis Done!" ]] ||
      fail "${stem}_$tag.log does not close with the operation's line"
    well_formed "${stem}_$tag.xml"
    has "${stem}_$tag.xml" "<ANOVASTAT>"
    # The table's effect rows in order (main effects, covariates,
    # interactions: drop1's order for these models), then the error row:
    # each figure within half a unit of its printed last decimal of R's.
    awk -v cases="$cases" -v tag="$tag" '
      function near(got, want, what) {
        d = got - want; if (d < 0) d = -d
        if (d > 0.0005 + 1e-9 * (want < 0 ? -want : want)) {
          printf "%s %s: %s, R %s\n", row, what, got, want; bad = 1
        }
      }
      FNR == NR { if ($1 == cases && $2 == tag) { n++; df[n] = $4; ss[n] = $5; F[n] = $6; p[n] = $7 }; next }
      /ANALYSIS OF VARIANCE/ { table = 1; next }
      table && /^_+$/ && seen { table = 0 }
      table && /^_+$/ { seen = 1; next }
      !table || !seen || /^Intercept/ || NF < 4 { next }
      /^Error/ { row = "Error"; k++; near($2, ss[k], "SS"); if ($3 != df[k]) { print "error df " $3; bad = 1 }; next }
      { k++; row = $1
        near($(NF - 4), ss[k], "SS"); near($(NF - 1), F[k], "F"); near($NF, p[k], "p")
        if ($(NF - 3) != df[k]) { printf "%s df %s, R %s\n", row, $(NF - 3), df[k]; bad = 1 } }
      END { if (k != n || n == 0) { printf "%d rows, R %d\n", k, n; bad = 1 }; exit bad }
    ' "$here/../data/statlib/glm_large_ref.txt" "$out" >drop1.txt ||
      fail "$out differs from R's drop1: $(cat drop1.txt)"
  done
}
