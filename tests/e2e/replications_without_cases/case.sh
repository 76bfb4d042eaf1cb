# A replication of a resampling study whose cases all weigh 0 (a jackknife
# block that leaves out every row of weight above 0, a bootstrap draw of
# rows of weight 0 only) has no data: it is skipped with a line saying so,
# never estimated, and SUMMARY.DAT (and the MCEM results page) hold only the
# replications estimated; the run says how many and ends with status 2.
# The rows: the first 300 cases of examples/example.dat, ten items, weights
# 1 on the rows FIRST..LAST and 0 elsewhere.
weights() {  # FIRST LAST
  awk -v a="$1" -v b="$2" '{ printf "%s%3d\n", $0, (NR >= a && NR <= b) }' items.dat >weighted.dat
}
study() {  # NAME ESTIMATE TYPE
  sed -e "s/ESTIMATE=MML;/ESTIMATE=$2;/" -e "s/TYPE=JACKKNIFE;/TYPE=$3;/" model.txt >"$1.txt"
}
# Each row: weighted rows, estimator, type, the replication skipped, the
# replications SUMMARY.DAT holds.
rows=(
  "1 100|MML|JACKKNIFE|1|2 3"
  "201 300|MCEM|JACKKNIFE|3|1 2"
  "1 1|MML|BOOTSTRAP; SEED=5|2|1 3"
)
for row in "${rows[@]}"; do
  IFS='|' read -r span method type skipped kept <<<"$row"
  # shellcheck disable=SC2086
  weights $span
  study run "$method" "$type"
  rm -f SUMMARY.DAT run.html
  snapshot weighted.dat run.txt
  run_pellam IN=run.txt LEN=4000000
  expect_status 2
  expect_quiet_stderr
  expect_unchanged weighted.dat run.txt
  note=$(printf ' *** NOTE *** REPLICATION%6d IS SKIPPED: THE CASES IT KEEPS WEIGH NOTHING.' "$skipped")
  expect_line "$note"
  expect_file_line run.out "$note"
  expect_file_line run.out " *** NOTE ***     2 OF     3 REPLICATIONS WERE ESTIMATED,     1 SKIPPED."
  expect_complete_listing run.out
  [[ $(grep -c "^    NUMBER OF PATTERNS :" run.out) -eq 2 ]] || fail "$row: not two replications estimated"
  ! grep -q "VALID SAMPLE SIZE            0" run.out || fail "$row: a replication of no cases"
  # The summary: its two head lines and the replications estimated.
  got=$(awk 'NR > 2 { printf "%s%d", (NR > 3 ? " " : ""), $1 }' SUMMARY.DAT)
  [[ $got == "$kept" ]] || fail "$row: SUMMARY.DAT holds replications '$got', expected '$kept'"
  if [[ $method == MCEM ]]; then
    # The results page is complete and holds the two replications.
    expect_file run.html
    expect_no_file run.html.part
    grep -qx '  NREP=    2;' run.html || fail "the results page does not say it holds 2 replications"
    grep -q '</html>' run.html || fail "the results page is not complete"
  fi
done
