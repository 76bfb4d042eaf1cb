# A model file in an encoding the reader cannot read ends the run at once
# (status 1): the listing and the window name what was found, and no echo
# file stays behind. One UTF-8 byte-order mark, and the letters of a
# Latin-1 file (in its title and a comment here), are read as they always
# were: those runs give the fit of the plain UTF-8 file, and the listing
# shows a byte that is no UTF-8 by its value. A mark cut to its
# first byte, and a UTF-16 mark behind a UTF-8 one, are named too.
cp "$CASE_DIR/../../../examples/example.dat" .
printf '%s\n' "/TITLE" "résumé d'été" "/SPECIFICATION" \
  "DATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" \
  "USE=ITEM1-ITEM15;" "! données: quinze items" "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" \
  "BI=ITEM1-ITEM15;" "/END" >plain.txt
run_pellam IN=plain.txt LEN=8000000
expect_status 0
PLAIN=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
[[ -n $PLAIN ]] || fail "no -2 log L of the plain model file"

# name | bytes before the text (printf %b) | the text's encoding | what the
# stop names (empty: the run is the plain one)
while IFS='|' read -r name mark encoding found; do
  { printf '%b' "$mark"; iconv -f UTF-8 -t "$encoding" plain.txt; } >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_no_file "$name.KHF"
  if [[ -z $found ]]; then
    expect_status 0
    got=$(grep '^Iteration:' .stdout | tail -n 1 | sed 's/.*Loglikelihood://')
    [[ $got == "$PLAIN" ]] || fail "$name: -2 log L '$got', the plain file's '$PLAIN'"
    continue
  fi
  expect_status 1
  line=" *** ERROR *** THE MODEL FILE IS NOT UTF-8 OR ASCII: $found"
  expect_line "$line"
  expect_file_line "$name.out" "$line"
  expect_file_line "$name.out" "               SAVE IT AS UTF-8 OR ASCII TEXT.  PROGRAM STOPPED."
  expect_no_output "RAW DATA FILE OPEN ERROR"
done <<'TABLE'
mark|\xEF\xBB\xBF|UTF-8|
latin1||LATIN1|
twice|\xEF\xBB\xBF\xEF\xBB\xBF|UTF-8|A SECOND BYTE-ORDER MARK
partial|\xEF\xBB|UTF-8|AN INCOMPLETE BYTE-ORDER MARK
partial_one|\xEF|UTF-8|AN INCOMPLETE BYTE-ORDER MARK
mark_then_utf16|\xEF\xBB\xBF\xFF\xFE|UTF-8|A UTF-16 BYTE-ORDER MARK
utf16le|\xFF\xFE|UTF-16LE|A UTF-16 BYTE-ORDER MARK
utf16be|\xFE\xFF|UTF-16BE|A UTF-16 BYTE-ORDER MARK
unmarked||UTF-16LE|A NUL BYTE (X'00') IN LINE 1
TABLE
# Every other text file the run reads is read by the same rule. A data
# file in UTF-16 or UTF-32 (with or without its mark) is refused by what it
# shows, on the listing and the window, and the run stops after the pass
# (status 1) with no case read; an EQUATE form so too, by the parameter-file
# reader, before any file is written.
while IFS='|' read -r name mark encoding found; do
  { printf '%b' "$mark"; iconv -f UTF-8 -t "$encoding" example.dat; } >"$name.dat"
  sed "s/example\.dat/$name.dat/" plain.txt >"$name.txt"
  run_pellam IN="$name.txt" LEN=8000000
  expect_status 1
  line=" *** ERROR *** THE DATA FILE $name.dat IS NOT UTF-8 OR ASCII: $found"
  expect_line "$line"
  expect_file_line "$name.out" "$line"
  expect_file_line "$name.out" "               SAVE IT AS UTF-8 OR ASCII TEXT."
  ! grep -q "A FIELD CANNOT BE READ" "$name.out" || fail "$name: cases of the file were read"
done <<'TABLE'
data16le|\xFF\xFE|UTF-16LE|A UTF-16 BYTE-ORDER MARK
data16be|\xFE\xFF|UTF-16BE|A UTF-16 BYTE-ORDER MARK
data16le_unmarked||UTF-16LE|A NUL BYTE (X'00') IN LINE 1
data16be_unmarked||UTF-16BE|A NUL BYTE (X'00') IN LINE 1
data32||UTF-32|A UTF-32 BYTE-ORDER MARK
data_mark_then_16|\xEF\xBB\xBF\xFF\xFE|UTF-16LE|A UTF-16 BYTE-ORDER MARK
TABLE
forms=$CASE_DIR/../equate_forms/files
cp "$forms/FORMY.CSV" .
while IFS='|' read -r name mark encoding found; do
  { printf '%b' "$mark"; iconv -f UTF-8 -t "$encoding" "$forms/FORMX.CSV"; } >"$name.CSV"
  printf "/TITLE\nforms\n/EQUATE\nXF='%s'; YF='FORMY.CSV';\nXA=AX2-AX5; YA=AY8-AY10,AY12;\nME=MS;\n/END\n" \
    "$name.CSV" >"$name.txt"
  run_pellam IN="$name.txt" LEN=1000000
  expect_status 1
  line=" *** ERROR *** PARAMETER FILE $name.CSV: THE FILE IS NOT UTF-8 OR ASCII TEXT: $found; SAVE IT AS UTF-8 OR ASCII TEXT"
  expect_file_line "$name.out" "$line"
  expect_output "$line"
  expect_no_file "X$name.DAT"
done <<'TABLE'
form16le|\xFF\xFE|UTF-16LE|A UTF-16 BYTE-ORDER MARK
form16be_unmarked||UTF-16BE|A NUL BYTE (X'00') IN LINE 1
TABLE
# A file of a byte-order mark alone (or with blank records) holds no
# program input: the run ends as on an empty file (status 2).
for text in '\xEF\xBB\xBF' '\xEF\xBB\xBF\n\n' ''; do
  printf '%b' "$text" >bare.txt
  run_pellam IN=bare.txt LEN=8000000
  expect_status 2
  expect_file_line bare.out " *** NOTE *** NO PROGRAM INPUT WAS FOUND, SO THE PROGRAM STOPPED."
  expect_no_output "RAW DATA FILE OPEN ERROR"
done
# The Latin-1 letters stand in the listing by their values, <E9>: the
# listing stays UTF-8 text (the raw bytes made it read as binary).
grep -q "r<E9>sum<E9> d'<E9>t<E9>" latin1.out || fail "the Latin-1 title is not on the listing"
iconv -f UTF-8 -t UTF-8 latin1.out >/dev/null || fail "the listing of the Latin-1 file is no UTF-8 text"
true
