# Output names with a folder part are taken from the model file's folder,
# as names without one are, wherever the run is started; and no output
# replaces a file the run reads.
#   top/d.dat        a file of the user's, outside the run's folders
#   top/A/d.dat      the data (DATA='../d.dat' from top/A/dir)
#   top/A/dir/*.txt  the model files
mkdir -p top/A/dir/sub top/A/sub
cp example.dat top/A/d.dat
printf 'keep me\n' >top/d.dat
model() {
  printf '%s\n' "/TITLE" "plot names" "/SPECIFICATION" \
    "DATA='../d.dat'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" \
    "/MODEL" "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5;" "$2" "/SAVE" \
    "FILE='$3'; CONTENT=PARA; TYPE=TEXT;" "/END" >"dir/$1.txt"
}
cd top/A || fail "no folder top/A"

# '../d.zuv' beside dir/m.txt is top/A/d.zuv, whose text copy would be
# top/A/d.dat, the data: the plot files are not written, the data stay,
# and nothing is written in top/.
model m "PLOT='../d.zuv';" "par.txt"
snapshot d.dat ../d.dat
run_pellam IN=dir/m.txt LEN=8000000
expect_unchanged d.dat ../d.dat
[[ ! -e ../d.zuv && ! -e ../d.r ]] || fail "plot files written outside the model's folder"
[[ ! -e d.zuv ]] || fail "the plot file was written though its text copy is the data"
grep -q 'COULD NOT BE WRITTEN\|IS A FILE OF THIS RUN' dir/m.out || fail "the listing does not say the plot files were not written"
expect_file dir/par.txt

# 'sub/c.zuv' and 'sub/par.txt' are dir/sub/..., not sub/ of the current
# folder.
model m2 "PLOT='sub/c.zuv';" "sub/par.txt"
run_pellam IN=dir/m2.txt LEN=8000000
expect_status 0
expect_file dir/sub/c.zuv
expect_file dir/sub/c.dat
expect_file dir/sub/c.r
expect_file dir/sub/par.txt
[[ -z $(ls sub) ]] || fail "outputs written beside the current folder: $(ls sub)"
