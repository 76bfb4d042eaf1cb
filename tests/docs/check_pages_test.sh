#!/usr/bin/env bash
# The check of the pages finds what it is for: README.md with one figure of
# its quick-start excerpt made stale fails, naming that figure and the run's;
# a page whose command fails, and a page with a block that carries no mark,
# fail naming the block's line; a figure of the prose that its reference no
# longer gives, or that its paragraph does not state, and a README.md whose
# Limitations item runs to three sentences fail naming them.
#   check_pages_test.sh <scratch folder> <check_pages.sh> <its arguments up to the runs folder>
set -u
scratch=$1
shift
check=("$@")
source=${check[5]}
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
fail() { echo "FAIL: $*"; cat out.txt; exit 1; }

# The figure of the fit line of the quick start's excerpt, raised by 1.
old=$(awk '/^## Quick start/ { q = 1 } q && /-2 LOG LIKELIHOOD FUNCTION/ { print $NF; exit }' "$source/README.md")
[[ -n $old ]] || { echo "FAIL: no fit line in README.md's quick start"; exit 1; }
new=$(awk -v x="$old" 'BEGIN { printf "%.3f", x + 1 }')
mkdir stale
sed "s/-2 LOG LIKELIHOOD FUNCTION \( *\)$old/-2 LOG LIKELIHOOD FUNCTION \1$new/" "$source/README.md" >stale/README.md
cmp -s stale/README.md "$source/README.md" && { echo "FAIL: the figure $old was not changed"; exit 1; }
printf '%s\n' '<!-- commands, run from examples -->' '```' '../build/pellam IN=nosuch.txt LEN=8000000' \
  '```' >failing.md
printf '%s\n' 'A listing line:' '```' 'ESTIMATION CONVERGED' '```' >unmarked.md
printf '%s\n' 'The program gives 9677.677 and mirt 9691.205.' \
  '<!-- figures 9677.677 9691.205 of tests/data/estimation/free_variance_mirt.txt at "swmd " -->' \
  '' 'Another paragraph.' \
  '<!-- figures 2.459 of tests/data/estimation/free_variance_mirt.txt at "swmd " -->' >figures.md
mkdir long
awk '{ print } /^## Limitations/ { getline; print; print "- The program does one thing. It does not do another. Nor a third."; print "  Nor this." }' \
  "$source/README.md" >long/README.md

while IFS='|' read -r page want; do
  bash "${check[@]}" "$scratch/check" "$scratch/$page" >out.txt 2>&1
  status=$?
  [[ $status == 1 ]] || fail "$page: status $status"
  grep -qF -- "$want" out.txt || fail "$page: no line '$want'"
done <<CASES
stale/README.md|stale figure $new: the run gives $old
failing.md|failing.md:2: the commands ended with status 1
unmarked.md|unmarked.md:2: the block has no mark
figures.md|figures.md:2: stale figure 9691.205
figures.md|figures.md:5: the figure 2.459 is not in the paragraph above the mark
long/README.md|a Limitations item of 4 sentences
CASES
echo PASS
