# Names near the file system's limit of a name (255 bytes): a listing
# (OUT=) and its outcome report (the listing's stem + .html, one byte
# longer) are written under their whole names, and replace the files of an
# earlier run, whatever their length; the new file's hidden name beside
# the old one is cut to the limit. Past the limit a name is refused with
# its cause before the estimation: the report of a 255-byte listing (256
# bytes) with status 2, the listing itself (256 bytes) at once with
# status 1. A bootstrap writes its report after every replication, over
# the one it wrote before. No hidden file is left.
cp "$CASE_DIR/../../../examples/example.dat" d.dat
model() {  # FILE TITLE [SIMULATION LINE]
  printf '%s\n' "/TITLE" "$2" "/SPECIFICATION" \
    "DATA='d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5;" ${3:+"/SIMULATION" "$3"} "/END" >"$1"
}
model first.txt "an earlier run"
model m.txt "this run"
model boot.txt "this run" "TYPE=BOOTSTRAP; REPLICATIONS=2; SEED=7;"
stem() { printf "%$(($1 - 4))s" "" | tr ' ' L; }  # the stem of a listing of N bytes
ran() {  # LISTING REPORT: both complete, of this run
  expect_complete_listing "$1"
  grep -q "this run" "$1" && grep -q "this run" "$2" || fail "${#1}-byte listing: not this run's files"
}
no_hidden() {
  [[ -z $(find . -mindepth 1 -name '.*' ! -name .stdout ! -name .stderr) ]] ||
    fail "left: $(find . -mindepth 1 -name '.*' ! -name .stdout ! -name .stderr)"
}

# Listing bytes | an earlier run's listing and report there | status
while read -r n earlier status; do
  [[ -z $n || $n == \#* ]] && continue
  s=$(stem "$n")
  if [[ $earlier == yes ]]; then
    run_pellam IN=first.txt "OUT=$s.out" LEN=8000000
    expect_status "$status"
  fi
  run_pellam IN=m.txt "OUT=$s.out" LEN=8000000
  expect_status "$status"
  case $status in
    0) ran "$s.out" "$s.html" ;;
    2)
      expect_complete_listing "$s.out"
      expect_line " *** ERROR *** THE FILE $s.html COULD NOT BE WRITTEN: FILE NAME TOO LONG."
      expect_file_line "$s.out" "               FILE NAME TOO LONG."
      ! grep -q "ESTIMATION CONVERGED" "$s.out" || fail "$n bytes: estimated"
      ;;
    1)
      expect_line " Fatal error: cannot open output file $s.out: FILE NAME TOO LONG."
      expect_no_output "KOVIRT is done"
      ;;
  esac
  no_hidden
  find . -maxdepth 1 -name 'LLL*' -delete
done <<'ROWS'
247 no  0
248 yes 0
252 yes 0
253 no  0
253 yes 0
254 yes 0
255 yes 2
256 no  1
ROWS
expect_only_files d.dat first.txt m.txt boot.txt

# In a folder: the bootstrap's report (248 bytes) replaced within the run.
mkdir sub
s=sub/$(stem 247)
printf 'an earlier listing\n' >"$s.out"
run_pellam IN=boot.txt "OUT=$s.out" LEN=8000000
expect_status 0
ran "$s.out" "$s.html"
[[ $(grep -c "REPLICATION" "$s.out") -ge 2 ]] || fail "the bootstrap ran no two replications"
no_hidden
