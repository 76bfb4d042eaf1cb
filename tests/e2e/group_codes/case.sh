# The codes of the grouping variable become the ascending distinct group
# codes; default labels name the items of formatted data.
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_file_line run.out "<SAVE1> GROUP INDEX =     6 GROUPS=    3"
expect_file_line run.out "<SAVE1> GROUP CODES =     1    2    3"
# ITEMLB labels, 32 characters each, listed 120 characters a line.
label=" LABEL (ITEMLB)="
for i in 1 2 3; do label+=$(printf '%-32s' "ITEM$i"); done
grep -aqF -- "${label}ITEM4   " run.out || fail "no default labels"
grep -aq "^ LABEL (ITEMLB)=        ITEM5  *ITEM6 " run.out || fail "labels 5 and 6 missing"
# The listing is text: no NUL or other control byte (tab and line end aside).
! LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' run.out || fail "a control byte in the listing"
[[ $(tr -d '\000' <run.out | wc -c) == $(wc -c <run.out) ]] || fail "a NUL byte in the listing"
