# EQUATE does the link its ME= word names or says why not, and refuses a
# form it cannot read whole, before any file is written; what it writes,
# every reader takes back. The forms of equate_forms (12 items each, four
# anchors).
#   - ME= takes MM, MS and LI (the listing names the method); any other
#     word (Haebara, Stocking-Lord and the like, which it does not have) is
#     a model-file error naming the word and the three (status 2);
#   - a form of more item lines than a parameter file holds (9999), a form
#     naming an item twice, an anchor named twice in its list: status 1,
#     the cause on the listing and the window;
#   - a lower asymptote just below 1 stays below 1 in the equated form,
#     which EQUATE then reads as a form of its own.
src=$CASE_DIR/../equate_forms/files
cp "$src/FORMX.CSV" "$src/FORMY.CSV" .
# equate NAME ME XA [XF]
equate() {
  printf "/TITLE\n%s\n/EQUATE\nXF='%s'; YF='FORMY.CSV';\nXA=%s; YA=AY8-AY10,AY12;\nME=%s;\n/END\n" \
    "$1" "${4:-FORMX.CSV}" "$3" "$2" >"$1.txt"
  rm -f XFORMX.DAT YFORMY.DAT
  run_pellam IN=$1.txt LEN=1000000
}
while IFS='|' read -r word method; do
  equate words "$word" "AX2-AX5"
  expect_status 0
  expect_file_line words.out "     TRANSFORMATION EQUATION ($method)"
  expect_file XFORMX.DAT
done <<'TAKEN'
MM|MEAN/MEAN 
MS|MEAN/SIGMA
LI|LINEAR    
'mm'|MEAN/MEAN 
TAKEN
for word in HA SL HAEBARA MEANMEAN XYZ MSX; do
  equate words "$word" "AX2-AX5"
  expect_status 2
  # One message naming the statement and its record, on the listing and
  # the window.
  for want in " *** ERROR *** EQUATE SECTION, RECORD    6: ME=$word;" \
    "               ME=$word NAMES NO LINKING METHOD OF THE EQUATING: ME= TAKES MM"; do
    expect_file_line words.out "$want"
    expect_line "$want"
  done
  [[ $(grep -c "ERROR \*\*\*" words.out) -eq 1 ]] || fail "ME=$word: not one message"
  expect_no_file XFORMX.DAT
  expect_no_file YFORMY.DAT
done

# refused NAME XA XF LINE: status 1, LINE on the listing and the window,
# no file written.
refused() {
  equate "$1" MS "$2" "$3"
  expect_status 1
  expect_file_line $1.out "$4"
  expect_output "$4"
  expect_no_file XFORMX.DAT
  expect_no_file YFORMY.DAT
}
{
  cat FORMX.CSV
  for j in $(seq 13 10000); do echo "X$j, 0.5, 1.0"; done
} >LONG.CSV
refused long "AX2-AX5" LONG.CSV \
  " *** ERROR *** PARAMETER FILE LONG.CSV LINE10001: AN ITEM LINE BEYOND THE 9999 THAT A PARAMETER FILE HOLDS"
sed '4s/^AX3,/ax2 ,/' FORMX.CSV >TWICE.CSV
refused twice "AX2,AX4,AX5,X1" TWICE.CSV \
  " FORM FILE TWICE.CSV LINE    4: ITEM AX2 STANDS ON LINE    3 ALREADY.  PROGRAM STOPPED."
refused anchor "AX2-AX4,AX3" FORMX.CSV \
  " *** ERROR *** THE ANCHOR ITEM AX3 OF THE FORM FORMX.CSV IS NAMED TWICE IN ITS ANCHOR LIST.  PROGRAM STOPPED."

# An asymptote of 0.9999999999 (F12.8 would show 1.00000000, which no
# reader takes) is written so that it stays below 1.
awk -F, 'NR == 1 { print $0 ",GUESSING"; next } { print $0 "," (NR == 4 ? "0.9999999999" : "0.2") }' \
  FORMX.CSV >GUESS.CSV
equate guess MS "AX2-AX5" GUESS.CSV
expect_status 0
c=$(awk -F, '$1 == "AX3" { print $4 }' XGUESS.DAT)
awk -v c="$c" 'BEGIN { exit !(c + 0 < 1 && c + 0 > 0.99999) }' || fail "the equated asymptote is written '$c'"
mv XGUESS.DAT XAGAIN.CSV
equate again MS "AX2-AX5" XAGAIN.CSV
expect_status 0
expect_file XXAGAIN.DAT
