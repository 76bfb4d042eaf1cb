# The echo file (the listing's name with the extension KHF, kept by PRINT
# EI) is written whole or not at all: it takes its name only at the end of
# the run, complete. A run killed from outside leaves none, and the next
# run keeps its own; an empty file of that name, which a killed run of an
# older version left (it made the file empty at its start), is replaced by
# a run that keeps its echo file and left as it is by one that does not;
# two runs of one model file at the same time both keep a complete echo
# file and neither takes the other's for a file of the user's.
# complete_echo FILE: FILE is an echo of model file MODEL, whole.
complete_echo() {
  [[ $(head -n 1 "$1") == ">KHF START" ]] || fail "$1 does not start as an echo file"
  grep -q '^/SIMULATION  *$' "$1" || fail "$1 holds no echo of the model file"
  grep -q '^/END  *$' "$1" || fail "$1 ends before the end of the model file"
}
no_note() {  # LISTING
  ! grep -qF "NO ECHO FILE" "$1" || fail "$1: $(grep -A1 -F 'NO ECHO FILE' "$1")"
}
# The run is killed in its second replication.
"$PELLAM" IN=model.txt OUT=run.out LEN=2000000 NOBEEP </dev/null >.stdout 2>.stderr &
pid=$! reached=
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
expect_status 137
expect_no_file run.KHF
rm -f .run.html.?????? run.html

# Two replications: the run keeps its echo file.
sed -i 's/RE=100000;/RE=2;/' model.txt
run_pellam IN=model.txt OUT=run.out LEN=2000000
expect_status 0
expect_quiet_stderr
expect_complete_listing run.out
no_note run.out
complete_echo run.KHF

# An empty run.KHF: replaced at the end of a run that keeps its echo file,
# left as it is by one that does not.
: >run.KHF
run_pellam IN=model.txt OUT=run.out LEN=2000000
expect_status 0
no_note run.out
complete_echo run.KHF
: >run.KHF
sed '/^\/PRINT/,/^EI;/d' model.txt >noei.txt
run_pellam IN=noei.txt OUT=run.out LEN=2000000
expect_status 0
no_note run.out
[[ -f run.KHF && ! -s run.KHF ]] || fail "the empty run.KHF was changed by a run without EI"
rm run.KHF noei.txt

# Two runs of one model file at the same time.
"$PELLAM" IN=model.txt OUT=run.out LEN=2000000 NOBEEP </dev/null >.stdout1 2>.stderr1 &
one=$!
"$PELLAM" IN=model.txt OUT=run.out LEN=2000000 NOBEEP </dev/null >.stdout2 2>.stderr2 &
two=$!
wait "$one"
s1=$?
wait "$two"
s2=$?
[[ $s1 -eq 0 && $s2 -eq 0 ]] || fail "runs at the same time: status $s1 and $s2"
grep -q "KOVIRT is done" .stdout1 && grep -q "KOVIRT is done" .stdout2 || fail "a run did not end"
expect_complete_listing run.out
no_note run.out
complete_echo run.KHF
rm -f .stdout1 .stderr1 .stdout2 .stderr2
expect_only_files model.txt run.out run.html run.KHF
