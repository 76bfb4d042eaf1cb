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
# top/A/d.dat, the data: the run ends before the estimation, naming the
# file, the data stay, and nothing is written anywhere but the listing.
model m "PLOT='../d.zuv';" "par.txt"
snapshot d.dat ../d.dat
before=$(find .. -type f | sort)
run_pellam IN=dir/m.txt LEN=8000000
expect_status 2
expect_unchanged d.dat ../d.dat
expect_file_line dir/m.out " *** ERROR *** THE FILE dir/../d.dat COULD NOT BE WRITTEN"
expect_file_line dir/m.out "               IT IS A DATA FILE OF THIS RUN: IT STAYS AS IT IS."
[[ $(find .. -type f | sort) == "$(printf '%s\n' $before ../A/dir/m.out | sort)" ]] ||
  fail "files written: $(comm -13 <(echo "$before") <(find .. -type f | sort))"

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

# With the listing in another folder (OUT=), a relative SAVE or PLOT name,
# with a folder part or without, is still taken from the model file's
# folder, and the listing names each file by the path it was written to.
model m3 "PLOT='sub/k.zuv';" "sub/par3.txt"
sed "s|FILE='sub/par3.txt'|FILE='par4.txt'|" dir/m3.txt >dir/m4.txt
mkdir -p lst lst/sub
for m in m3 m4; do
  run_pellam IN=dir/$m.txt OUT=lst/$m.out LEN=8000000
  expect_status 0
done
expect_file dir/sub/par3.txt
expect_file dir/par4.txt
expect_file dir/sub/k.zuv
expect_file_line lst/m3.out " ITEM PARAMETER FILE WRITTEN IN dir/sub/par3.txt"
expect_file_line lst/m4.out " ITEM PARAMETER FILE WRITTEN IN dir/par4.txt"
expect_file_line lst/m3.out " THERE ARE   5 ITEMS PLOT FILE WRITTEN IN dir/sub/k.zuv"
[[ -z $(find lst -name 'par*' -o -name 'k.*') ]] || fail "outputs beside the listing: $(ls -R lst)"
