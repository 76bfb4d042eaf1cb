# A run killed from outside (SIGKILL: no handler, no exit code of its own)
# leaves the listing's name as it was: the listing is written to a new file
# that takes its name only when the run closes it complete, so an earlier
# run's listing stays whole and no unfinished file of the killed run is left
# (the outcome report of its first replication is complete). The window has
# shown its progress as it went. The outcome report is rewritten after every
# replication: a kill in the instant between a new report taking a hidden
# name beside run.html and its rename over run.html leaves that copy, and
# it is complete, and the next run that writes run.html removes it.
killed() {  # the run is killed in its second replication
  "$PELLAM" IN=model.txt OUT=run.out LEN=2000000 NOBEEP </dev/null >.stdout 2>.stderr &
  local pid=$! reached= n
  for _ in $(seq 1 600); do
    n=$(grep -c "^ Simulating Data" .stdout 2>/dev/null)
    if [[ ${n:-0} -ge 2 ]]; then reached=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  STATUS=$?
  OUT=$(cat .stdout)
  [[ -n $reached ]] || fail "the second replication never reached the window"
  # Killed, not ended on its own: the run was still going.
  expect_status 137
  expect_no_output "KOVIRT is done"
  expect_unchanged model.txt
  local copy
  for copy in .run.html.??????; do
    [[ -e $copy ]] || continue
    [[ $(tail -n 1 "$copy") == "</html>" ]] || fail "an unfinished report $copy is left"
    rm -- "$copy"
  done
}
snapshot model.txt
echo "the listing of an earlier run" >run.out
snapshot run.out
killed
expect_unchanged run.out
expect_only_files model.txt run.out run.html
rm run.out run.html
killed
expect_only_files model.txt run.html
# Such a copy is removed by the next run that writes run.html: no run holds
# it any more.
sed 's/RE=100000;/RE=1;/' model.txt >one.txt
cp run.html .run.html.Kil123
run_pellam IN=one.txt OUT=run.out LEN=2000000
expect_status 0
expect_quiet_stderr
expect_no_file .run.html.Kil123
expect_only_files model.txt one.txt run.out run.html
