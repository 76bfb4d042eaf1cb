# A run killed from outside (SIGKILL: no handler, no exit code of its own)
# leaves on disk the listing of every phase it finished: the listing is
# flushed at each phase boundary, not only at its close.
snapshot model.txt
"$PELLAM" IN=model.txt OUT=run.out LEN=2000000 NOBEEP </dev/null >.stdout 2>.stderr &
pid=$!
reached=
for _ in $(seq 1 600); do
  if grep -qF " SIMULATION IN REPLICATION    2" run.out 2>/dev/null; then reached=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
STATUS=$?
[[ -n $reached ]] || fail "the second replication never reached the listing on disk"
# Killed, not ended on its own: the run was still going.
expect_status 137
expect_no_output "KOVIRT is done"
# The first pass (the model options) and the first replication are on disk.
[[ $(grep -c "MODEL OPTIONS" run.out) -eq 1 ]] || fail "no model options in the listing"
expect_file_line run.out " SIMULATION IN REPLICATION    1"
expect_unchanged model.txt
