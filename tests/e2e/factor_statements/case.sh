# The FACTOR section runs the analysis its statements ask for, or says why
# not. A table of runs: "data|cases|statements|status|factors run|line the
# listing holds" (factors run: the count of the communalities line, - for
# none). FACTORS above the leading eigenvalues that exceed EIGEN (0, or the
# value given) extracts fewer factors with a note naming the count and the
# reason; a correlation stage that leaves fewer than two variables (one
# case) has no correlation to analyse and ends the run before any loading.
# FACTORS takes at most 27 - 2K slots beside items of K categories (five
# here: 17), as the docs give it.
while IFS='|' read -r data cases statements status factors text; do
  sed -e "s/factor.dat/$data/; s/CASES=800/CASES=$cases/; s/STATEMENTS/$statements/" base.txt >run.txt
  run_pellam IN=run.txt LEN=8000000
  expect_status "$status"
  expect_complete_listing run.out
  got=$(grep -o 'OBTAINED FROM *[0-9]* FACTORS' run.out | grep -o '[0-9]*')
  [[ ${got:--} == "$factors" ]] || fail "$statements on $data: factors run '${got:--}', expected $factors"
  grep -qF -- "$text" run.out || fail "$statements on $data: no line '$text'"
  if [[ $factors == - ]]; then
    ! grep -q "FACTOR LOADINGS" run.out || fail "$statements on $data: loadings without correlations"
  fi
done <<'ROWS'
factor.dat|800|FA=3; ME=PC;|0|3|UNROTATED FACTOR LOADINGS
factor.dat|800|FA=3; ME=LS;|0|2| *** NOTE *** FACTORS=3 IS ASKED FOR, BUT ONLY   2 LEADING EIGENVALUES OF THE
factor.dat|800|FA=3; ME=LS;|0|2|              CORRELATION MATRIX WITH SQUARED MULTIPLE CORRELATIONS ON ITS DIAGONAL
factor.dat|800|FA=3; EI=1.5; ME=PC;|0|2|              EXCEED EIGEN =   1.500:   2 FACTORS ARE EXTRACTED.
factor.dat|800|FA=9; ME=PC;|0|8| *** NOTE *** FACTORS=9 ASKS FOR MORE FACTORS THAN THE   8 VARIABLES:   8 FACTORS ARE EXTRACTED.
factor.dat|800|FA=17; ME=PC;|0|8| *** NOTE *** FACTORS=17 ASKS FOR MORE FACTORS THAN THE   8 VARIABLES:   8 FACTORS ARE EXTRACTED.
factor.dat|800|FA=18; ME=PC;|2|-| *** ERROR *** PARAMETER SLOTS OF AN ITEM    31 EXCEEDS THE LIMIT OF   30
one.dat|1|FA=1; ME=PC;|2|-| *** ERROR *** 0 OF THE   8 VARIABLES HAVE TWO OR MORE OBSERVED CATEGORIES:
one.dat|1|FA=1; ME=ML;|2|-|               THERE IS NO CORRELATION TO ANALYSE. THE FACTOR ANALYSIS IS NOT RUN.
one.dat|1|FA=1; ME=ML;|2|-|       IT IS LEFT OUT OF THE POLYCHORIC CORRELATIONS.
ROWS

# A loading above 1 in magnitude draws a note saying what it is: direct
# oblimin (gamma 1) on mokken's cavalini items 1-10 gives pattern loadings
# up to 1.365; quartimin and varimax on the same solution none.
for row in "DO|4 LOADING(S) ABOVE 1 IN MAGNITUDE, THE LARGEST  1.365 OF ITEM2." "DQ|" "VA|"; do
  IFS='|' read -r rot text <<<"$row"
  sed -e "s/factor.dat/cav.dat/; s/VARIABLES=8; CASES=800; FORMAT='(8F1.0)'/VARIABLES=10; CASES=828; FORMAT='(10F1.0)'/" \
    -e "s/STATEMENTS/FA=2; ME=ML; RO=$rot;/" base.txt >cav.txt
  run_pellam IN=cav.txt LEN=8000000
  expect_status 0
  if [[ -n $text ]]; then
    expect_file_line cav.out " *** NOTE *** $text"
    grep -A4 -F " *** NOTE *** $text" cav.out | grep -qF "DIRECT OBLIMIN RUNS WITH GAMMA = 1" ||
      fail "RO=$rot: the note does not give gamma"
  else
    ! grep -q "ABOVE 1 IN MAGNITUDE" cav.out || fail "RO=$rot: a note without a loading above 1"
  fi
done

# Binary items read as categories (no BINARY=YES) get the ML tetrachoric
# correlation of each pair's table, a rare pair (items 6 and 7: 7465 / 41 /
# 532 / 407) included, and the ML factor analysis runs. Reference: the exact
# ML of each table (tests/gen/e2e_factor_rare_pair.R, = polycor's joint ML);
# every pair within 0.0007: its three printed decimals (0.0005) and the
# cell probabilities of the model (0.0002).
for fa in 1 2; do
  sed -e "s/factor.dat/mob.dat/; s/CASES=800/CASES=8445/; s/STATEMENTS/FA=$fa; ME=ML;/" base.txt >mob.txt
  run_pellam IN=mob.txt LEN=8000000
  expect_status 0
  expect_complete_listing mob.out
  ! grep -q "FAILED\|TOO MANY FACTORS" mob.out || fail "FA=$fa: $(grep -m1 'FAILED\|TOO MANY' mob.out)"
  grep -q "OBTAINED FROM  $fa FACTORS" mob.out || fail "FA=$fa: no ML solution"
done
awk 'FNR == NR { if ($0 !~ /^#/) want[$1 " " $2] = $3; next }
     /POLYCHORIC CORRELATION MATRIX/ { on = 1; next }
     on && $1 ~ /^ITEM/ && $2 ~ /^ITEM/ { base = substr($1, 5) - 1; next }
     on && $1 ~ /^ITEM/ && $2 ~ /^-?[01]\./ {
       i = substr($1, 5) + 0
       for (k = 2; k <= NF; k++) { j = base + k - 1; if (j < i) got[i " " j] = $k }
     }
     on && /SQUARED MULTIPLE/ { on = 0 }
     END {
       for (p in want) {
         if (!(p in got)) { print "pair " p " not listed"; bad = 1; continue }
         d = got[p] - want[p]; if (d < 0) d = -d
         tol = 0.0007
         if (d > tol) { print "pair " p ": " got[p] ", ML " want[p]; bad = 1 }
       }
       exit bad
     }' mob_ml.txt mob.out || fail "tetrachoric correlations disagree with their ML"
