# A ZUV data file counts and names its variables: without a VARIABLES
# statement the file's own count stands for it, so that USE and the item
# lists find the file's names, and the fit equals that of the same
# responses read as text.
snapshot zuv.txt items.zuv
for m in zuv text; do
  run_pellam IN=$m.txt LEN=4000000
  expect_status 0
  expect_quiet_stderr
  expect_complete_listing $m.out
  grep -q 'ESTIMATION CONVERGED AT' $m.out || fail "$m.out: no converged estimation"
done
fit() { grep -- '-2 LOG LIKELIHOOD FUNCTION' "$1" | head -n 1; }
[[ -n $(fit zuv.out) && $(fit zuv.out) == "$(fit text.out)" ]] ||
  fail "ZUV fit '$(fit zuv.out)', text fit '$(fit text.out)'"
expect_unchanged zuv.txt items.zuv

# A data file without FORMAT that is no ZUV file names no variables: the
# listing says why before any list is refused for a name it cannot find.
# A ZUV file cut short before its format tag, one behind a UTF-8
# byte-order mark and UTF-16 text end the run after the first pass
# (status 2) with their cause; readable text gets a note.
head -c 60 items.zuv >cut.zuv
{ printf '\xef\xbb\xbf'; cat items.zuv; } >bom.zuv
iconv -f UTF-8 -t UTF-16 items.dat >u16.dat
while IFS='|' read -r file kind line; do
  sed "s/'items.zuv'/'$file'/" zuv.txt >bad.txt
  run_pellam IN=bad.txt LEN=4000000
  expect_status 2
  expect_quiet_stderr
  expect_complete_listing bad.out
  grep -qF -- " *** $kind *** THE DATA FILE $file $line" bad.out ||
    fail "$file: $(sed -n '/RECORDS OF INPUT/,/PROGRAM EXIT/p' bad.out)"
  if [[ $kind == ERROR ]]; then
    expect_output " *** ERROR *** THE DATA FILE $file"
    ! grep -q "A VARIABLE MUST BE" bad.out || fail "$file: refused as a name"
  fi
done <<'FILES'
cut.zuv|ERROR|ENDS AFTER 60 BYTES, BEFORE THE FORMAT TAG
bom.zuv|ERROR|STARTS WITH A BYTE-ORDER MARK BEFORE ITS ZUV HEADER:
u16.dat|ERROR|IS NOT UTF-8 OR ASCII: A UTF-16 BYTE-ORDER MARK
missing.dat|ERROR|CANNOT BE FOUND.
items.dat|NOTE|IS NO ZUV DATA FILE, AND NO FORMAT IS GIVEN:
FILES
rm cut.zuv bom.zuv u16.dat bad.txt bad.out
