# Failures are never reported as success. A listing that is a device (or
# a link or a fifo) is refused before anything is written (status 2); one
# that cannot be written completely ends with status 1 and a message on
# standard error, and the listing of an earlier run under its name stays
# whole; a data file the SIMULATION section asks to keep that cannot be
# written ends the run before the estimation (status 2), naming the file.
snapshot model.txt sim.txt items.dat
if [[ -w /dev/full ]]; then
  run_pellam IN=model.txt OUT=/dev/full LEN=1000000
  expect_status 2
  expect_line " *** ERROR *** THE FILE /dev/full COULD NOT BE WRITTEN: IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."
  expect_no_output "KOVIRT is done"
fi
# The file size limit (2 KiB) stops the listing's writes: SIGXFSZ is
# ignored, so that a write fails as on a full disk.
echo "an earlier listing" >full.out
snapshot full.out
OUT=$( (trap '' XFSZ; ulimit -f 2; timeout 600 "$PELLAM" IN=model.txt OUT=full.out LEN=1000000) 2>.stderr)
STATUS=$?
printf '%s\n' "$OUT" >.stdout
expect_status 1
expect_no_output "KOVIRT is done"
grep -qxF "pellam: the listing full.out cannot be written: File too large" .stderr ||
  fail "no message on standard error: $(cat .stderr)"
expect_unchanged full.out
rm full.out
# A listing in a folder that vanished is no listing.
run_pellam IN=model.txt OUT=gone/run.out LEN=1000000
expect_status 1
expect_line " Fatal error: cannot open output file gone/run.out: ITS FOLDER DOES NOT EXIST."

run_pellam IN=sim.txt OUT=sim.out LEN=1000000
expect_status 2
expect_quiet_stderr
expect_line " ... KOVIRT is done ..."
expect_line " *** ERROR *** THE FILE missing/sim.dat COULD NOT BE WRITTEN: ITS FOLDER DOES NOT EXIST."
expect_file_line sim.out " *** ERROR *** THE FILE missing/sim.dat COULD NOT BE WRITTEN"
expect_file_line sim.out "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
! grep -q "SIMULATION IN REPLICATION" sim.out || fail "data were generated"
expect_complete_listing sim.out
expect_no_file missing
expect_unchanged model.txt sim.txt items.dat
