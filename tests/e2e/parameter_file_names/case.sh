# What a parameter file names, PF= reads or says it does not:
#   - the ZUV item parameter file keeps a label's first 8 characters, so the
#     rows of items READING01 .. READING15 are named READING0 and READING1:
#     rows may stand in any order, and a name that fits several items
#     cannot tell them apart. PF= refuses the file (status 1) naming the
#     rows and the items, before the estimation, where it took the rows in
#     their order and scored swapped rows as each other's items;
#   - a value in a column the CSV header does not name (a fourth without
#     GUESSING) is not read, and a note on the listing and the window says
#     so.
EX=$CASE_DIR/../../../examples
cp "$EX/example.dat" .
labels=$(for j in $(seq 1 15); do printf 'V%d=READING%02d; ' "$j" "$j"; ((j % 5 == 0)) && echo; done)
# model NAME LABELS EXTRA: a 2PL of the 15 items, EXTRA in its MODEL section.
model() {
  printf "/TITLE\n%s\n/SPECIFICATION\nDATA='example.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';\n" "$1" >$1.txt
  [[ -n $2 ]] && printf '/LABELS\n%s\n' "$2" >>$1.txt
  printf '/MODEL\nESTIMATE=MML; PARAMETER=2PL; BI=ALL;\n%s\n/TECHNICAL\nITER=500;\n%s/END\n' "$3" "${4-}" >>$1.txt
}
model save "$labels" "" "/SAVE
FILE='par.zuv'; CONTENT=PARA;
"
run_pellam IN=save.txt LEN=8000000
expect_status 0
expect_file par.zuv
model score "$labels" "TRAIT=EAP; PF='par.zuv';"
run_pellam IN=score.txt LEN=8000000
expect_status 1
want=" *** ERROR *** PARAMETER FILE par.zuv ROWS 1,2,3,4,5,6,7,8,9: THE NAME READING0 FITS ITEMS"
want+=" READING01, READING02, READING03, READING04, READING05, READING06, READING07, READING08 AND"
want+=" READING09, WHOSE LABELS BEGIN ALIKE IN THE 8 CHARACTERS THE FILE KEEPS: ITS ROWS CANNOT TELL THEM APART"
expect_file_line score.out "$want"
expect_line "$want"
! grep -q "LOG LIKELIHOOD" score.out || fail "estimated before the refusal"

# The CSV form: a fourth value under a three-column header.
model fit "" "" ""
run_pellam IN=fit.txt LEN=8000000
expect_status 0
awk '/ITEM  NAMES +TYPE +b_1/ { on = 1; next } on && NF == 0 { exit }
  on { print $2 "," $4 "," $5 ",0.3" }' fit.out >rows.txt
[[ $(wc -l <rows.txt) -eq 15 ]] || fail "the fit's difficulty table: $(cat rows.txt)"
{ echo "ITEMNAME,BETA(B),ALPHA"; cat rows.txt; } >fourth.csv
model fourth "" "TRAIT=EAP; PF='fourth.csv';"
run_pellam IN=fourth.txt LEN=8000000
expect_status 0
want=" *** NOTE *** PARAMETER FILE fourth.csv LINE    2: THE VALUE 0.3 STANDS IN A COLUMN THE HEADER"
want+=" DOES NOT NAME AND IS NOT READ (A LOWER ASYMPTOTE NEEDS THE HEADER'S FOURTH FIELD GUESSING)"
expect_file_line fourth.out "$want"
expect_line "$want"
