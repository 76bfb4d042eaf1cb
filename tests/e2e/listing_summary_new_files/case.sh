# The listing (OUT=) and the replication summary SUMMARY.DAT are written as
# every other output: to a new file that takes the name when complete. A
# name that is a symbolic link (to a user's file, or dangling) or a fifo is
# refused before anything is written (status 2, a window line naming it):
# nothing is written through the link or into the fifo, no run waits on a
# fifo (each run has a time limit), and every file stays byte for byte. A
# regular file under the name is replaced, not written over: a hard link
# to the earlier file keeps the earlier bytes.
cp "$CASE_DIR/../../../examples/example.dat" d.dat
# model FILE TAIL: a 2PL of five items of d.dat, with person scores listed
# (a listing above 64 KB, a pipe's buffer), TAIL before /END.
model() {
  printf '%s\n' "/TITLE" "new files" "/SPECIFICATION" \
    "DATA='d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" \
    "/MODEL" "ESTIMATE=MML; PARAMETER=2PL; BI=ITEM1-ITEM5;" "TRAIT=EAP; TO=YES;" "$2" "/END" >"$1"
}
model listing.txt ""
model summary.txt "/SIMULATION
TYPE=BOOTSTRAP; REPLICATIONS=2; SEED=7; SAVE=COMBINED;"
mkdir other
echo "precious user content" >other/victim.txt
# The folder's files (links as links, a fifo as a fifo) with their bytes,
# but the listings of the runs below (summary.out).
state() {
  find . -mindepth 1 ! -name '.stdout' ! -name '.stderr' ! -name summary.out -printf '%p %y %l\n' \
    -exec sh -c '[ -f "$1" ] && [ ! -L "$1" ] && sha256sum <"$1" || echo -' _ {} \; | sort
}
odd="IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."
# refused NAME MODEL ARGS...: a run refused for NAME, nothing changed.
refused() {
  local name=$1 model=$2 before
  shift 2
  before=$(state)
  RUN_TIMEOUT=60 run_pellam IN="$model" "$@" LEN=8000000
  [[ $STATUS -ne 124 ]] || fail "$name: the run waited until its time limit"
  expect_status 2
  expect_line " *** ERROR *** THE FILE $name COULD NOT BE WRITTEN: $odd"
  [[ $(state) == "$before" ]] || fail "$name: files changed: $(diff <(echo "$before") <(state))"
}
ln -s other/victim.txt l.out
refused l.out listing.txt OUT=l.out
expect_no_output "KOVIRT is done"
rm l.out
ln -s other/notyet.txt l.out
refused l.out listing.txt OUT=l.out
rm l.out
mkfifo l.out
refused l.out listing.txt OUT=l.out
rm l.out
ln -s other/victim.txt SUMMARY.DAT
refused SUMMARY.DAT summary.txt
! grep -q "PARAMETER ESTIMATES" summary.out || fail "estimated before the summary was refused"
rm SUMMARY.DAT
mkfifo SUMMARY.DAT
refused SUMMARY.DAT summary.txt
rm SUMMARY.DAT summary.out

# Regular files under both names are replaced by new files.
echo "an earlier listing" >l.out
echo "an earlier summary" >SUMMARY.DAT
ln l.out l.keep
ln SUMMARY.DAT s.keep
snapshot l.keep s.keep other/victim.txt
RUN_TIMEOUT=120 run_pellam IN=summary.txt OUT=l.out LEN=8000000
expect_status 0
expect_complete_listing l.out
expect_file_line SUMMARY.DAT "$(head -n 1 SUMMARY.DAT)"
[[ $(head -c 7 SUMMARY.DAT) == "REPLCTN" ]] || fail "SUMMARY.DAT holds no summary"
expect_unchanged l.keep s.keep other/victim.txt
[[ $(stat -c %h l.out) -eq 1 && $(stat -c %h SUMMARY.DAT) -eq 1 ]] || fail "written over, not replaced"
