# Failures are never reported as success. A listing that cannot be written
# completely ends with status 1 and a message on standard error; a data file
# the SIMULATION section asks to keep that cannot be opened is a counted
# error.
snapshot model.txt sim.txt items.dat
if [[ -w /dev/full ]]; then
  run_pellam IN=model.txt OUT=/dev/full LEN=1000000
  expect_status 1
  expect_no_output "KOVIRT is done"
  grep -qxF "pellam: the listing /dev/full cannot be written: No space left on device" .stderr ||
    fail "no message on standard error: $(cat .stderr)"
fi
# A listing in a folder that vanished is no listing.
run_pellam IN=model.txt OUT=gone/run.out LEN=1000000
expect_status 1
expect_line " Fatal error: cannot open output file gone/run.out"

run_pellam IN=sim.txt OUT=sim.out LEN=1000000
expect_status 2
expect_quiet_stderr
expect_line " ... KOVIRT is done ..."
expect_file_line sim.out " *** ERROR OPENING FILE: missing/sim.dat"
expect_file_line sim.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
expect_complete_listing sim.out
expect_no_file missing
expect_unchanged model.txt sim.txt items.dat
