# An output never writes through, replaces or removes what its name stands
# for when that is no regular file: a fifo, links (to a fifo, to a regular
# file, dangling) and, where the run may make one, a device node like the
# full device, made in this folder (never a system device). Named by MODEL
# PLOT or SAVE FILE, each ends the run before the estimation (status 2) with
# the file and the reason on the listing and the window; every node stays
# as it was and the run leaves nothing but its listing. A regular file that
# cannot be written completely (here the outcome report beyond a file size
# limit) leaves the earlier file whole, is named with the reason, and the
# run ends with status 2; no partial or temporary file is left.
cp "$CASE_DIR/../../../examples/example.dat" d.dat
model() {  # NAME MODEL-STATEMENT [SAVE-FILE]
  printf '%s\n' "/TITLE" "outputs that are no regular files" "/SPECIFICATION" \
    "DATA='d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5;" "$2" >"$1.txt"
  [[ -z ${3-} ]] || printf '%s\n' "/SAVE" "FILE='$3'; CONTENT=PARA; TYPE=TEXT;" >>"$1.txt"
  printf '/END\n' >>"$1.txt"
}
mkfifo fifo.zuv || fail "mkfifo"
ln -s fifo.zuv tofifo.zuv
printf 'mine\n' >plain.txt
ln -s plain.txt toplain.txt
ln -s nowhere dangling.txt
nodes=(fifo.zuv tofifo.zuv toplain.txt dangling.txt)
if mknod full.zuv c 1 7 2>/dev/null; then
  nodes+=(full.zuv)
else
  echo "NOTE: mknod is not permitted here: the device node is not checked"
fi
state() { find . -maxdepth 1 ! -name '.stdout' ! -name '.stderr' ! -name '*.txt' ! -name '*.out' \
  -printf '%f %y %l\n' | sort; sha256sum plain.txt d.dat; }
before=$(state)
snapshot plain.txt d.dat
for node in "${nodes[@]}"; do
  for how in plot save; do
    if [[ $how == plot ]]; then model run "PLOT='$node';"; else model run "" "$node"; fi
    run_pellam IN=run.txt LEN=8000000
    expect_status 2
    expect_quiet_stderr
    expect_file_line run.out " *** ERROR *** THE FILE $node COULD NOT BE WRITTEN"
    expect_file_line run.out "               IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."
    expect_output " *** ERROR *** THE FILE $node COULD NOT BE WRITTEN: IT IS NO REGULAR FILE"
    ! grep -q "LOG LIKELIHOOD" run.out || fail "$how $node: the run went on to the estimation"
    [[ $(state) == "$before" ]] || fail "$how $node: $(diff <(echo "$before") <(state))"
    expect_unchanged plain.txt d.dat
    rm run.out
  done
done

# A regular file that cannot be written completely: the report of an
# earlier run stays whole when the next one cannot write its own (the
# listing and the small files fit the limit, the report does not).
model ok "PLOT='curves.zuv';" "par.txt"
run_pellam IN=ok.txt LEN=8000000
expect_status 0
expect_file ok.html
expect_file_line ok.out " THE OUTCOME REPORT IS WRITTEN IN ok.html"
[[ $(stat -c %s ok.html) -gt 8192 && $(stat -c %s ok.out) -lt 8192 ]] ||
  fail "the sizes do not suit the limit: report $(stat -c %s ok.html), listing $(stat -c %s ok.out)"
snapshot ok.html
files=$(ls -A | sort)
STATUS=$( (trap '' XFSZ; ulimit -f 8; "$PELLAM" IN=ok.txt LEN=8000000 >"$SCRATCH/.stdout" 2>/dev/null; echo $?) )
OUT=$(cat "$SCRATCH/.stdout")
expect_status 2
expect_unchanged ok.html
expect_file_line ok.out " *** ERROR *** THE FILE ok.html COULD NOT BE WRITTEN"
expect_file_line ok.out "               FILE TOO LARGE."
expect_output " *** ERROR *** THE FILE ok.html COULD NOT BE WRITTEN: FILE TOO LARGE."
expect_file_line ok.out " ITEM PARAMETER FILE WRITTEN IN par.txt"
expect_complete_listing ok.out
[[ $(ls -A | sort) == "$files" ]] || fail "files left: $(comm -13 <(echo "$files") <(ls -A | sort))"
