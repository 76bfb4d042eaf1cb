# No file the run reads is ever opened for writing: a listing that would be
# the model file stops at once; an echo file (the listing's name with the
# extension KHF) that would be the model file or the listing is left out
# with a note in the listing.
cp model.txt run.out
cp model.txt run.KHF
ln -s model.txt link.txt
snapshot model.txt run.out run.KHF items.dat
stopped() {  # LISTING NAME
  expect_status 1
  expect_quiet_stderr
  expect_line " Fatal error: output file $1 is the model file"
  expect_no_output "KOVIRT is done"
  expect_unchanged model.txt run.out run.KHF items.dat
  expect_only_files model.txt run.out run.KHF items.dat link.txt
}
run_pellam IN=model.txt OUT=model.txt LEN=1000000
stopped model.txt
# The same file by another name.
run_pellam IN=model.txt OUT=./model.txt LEN=1000000
stopped ./model.txt
run_pellam IN=link.txt OUT=model.txt LEN=1000000
stopped model.txt
# The default listing name of a model file called run.out is run.out.
run_pellam IN=run.out LEN=1000000
stopped run.out

# The echo file of listing run.out is run.KHF, here the model file.
run_pellam IN=run.KHF OUT=run.out LEN=1000000
expect_status 0
expect_quiet_stderr
expect_unchanged model.txt run.KHF items.dat
expect_file_line run.out " *** NOTE *** NO ECHO FILE: run.KHF"
expect_file_line run.out "              IS THE MODEL FILE OR THE LISTING."
expect_complete_listing run.out
# Listing x.KHF: the echo file would be the listing itself.
run_pellam IN=model.txt OUT=x.KHF LEN=1000000
expect_status 0
expect_quiet_stderr
expect_unchanged model.txt
expect_file_line x.KHF " *** NOTE *** NO ECHO FILE: x.KHF"
expect_complete_listing x.KHF
# The same with an existing listing y.KHF, which the run holds in memory
# until the first pass ends: the echo file must not take its file first.
echo "an earlier listing" >y.KHF
run_pellam IN=model.txt OUT=y.KHF LEN=1000000
expect_status 0
expect_quiet_stderr
expect_no_output "Fatal error"
expect_unchanged model.txt items.dat
expect_file_line y.KHF " *** NOTE *** NO ECHO FILE: y.KHF"
expect_file_line y.KHF "              IS THE MODEL FILE OR THE LISTING."
expect_complete_listing y.KHF
# An existing run.KHF that is no echo file (here the data file, which the
# run names only later) is left alone; an echo file of an earlier run is
# replaced and removed as usual.
sed "s/'items.dat'/'run.KHF'/" model.txt >khfdata.txt
cp items.dat run.KHF
snapshot run.KHF khfdata.txt
run_pellam IN=khfdata.txt OUT=run.out LEN=1000000
expect_status 0
expect_quiet_stderr
expect_unchanged run.KHF khfdata.txt model.txt
expect_file_line run.out " *** NOTE *** NO ECHO FILE: run.KHF"
expect_file_line run.out "              A FILE OF THAT NAME EXISTS AND IS NO ECHO FILE."
expect_complete_listing run.out
# An empty file of the echo file's name is taken only at the end of a run
# that keeps its echo file (PRINT EI), and only when it is no file that the
# model file names: named as the data file or as the parameter file, it
# stays, and the run reports it as what it is (a run without cases, a
# parameter file without items), not as a missing file; a run that keeps
# its echo file says that it has none.
: >run.KHF
sed "s/TRAIT=EAP;/TRAIT=EAP; PF='run.KHF';/" model.txt >khfpf.txt
for m in khfdata.txt khfpf.txt; do
  for ei in no yes; do
    if [[ $ei == yes ]]; then sed 's#^/END#/PRINT\nEI;\n/END#' $m >ei.txt; else cp $m ei.txt; fi
    run_pellam IN=ei.txt OUT=run.out LEN=1000000
    [[ $STATUS -ne 0 ]] || fail "$m $ei: an empty input analysed with status 0"
    expect_quiet_stderr
    [[ -f run.KHF && ! -s run.KHF ]] || fail "$m $ei: the empty run.KHF was taken"
    if [[ $ei == yes ]]; then
      expect_file_line run.out " *** NOTE *** NO ECHO FILE: run.KHF"
    else
      ! grep -qF "NO ECHO FILE" run.out || fail "$m: a note on an echo file that is not kept"
    fi
    ! grep -q "CANNOT BE OPENED\|OPEN ERROR" run.out || fail "$m: the empty file is reported missing"
  done
done
rm ei.txt
# A fifo of the echo file's name is no echo file either: it is neither
# read (which would wait for a writer) nor written, and the run goes on.
rm run.KHF
mkfifo run.KHF
RUN_TIMEOUT=120 run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
[[ -p run.KHF ]] || fail "the fifo run.KHF was replaced"
expect_file_line run.out " *** NOTE *** NO ECHO FILE: run.KHF"
expect_complete_listing run.out
rm run.KHF
# An echo file of an earlier run: a run that does not keep its own leaves
# it as it is; one that does (PRINT EI) replaces it at its end, and so it
# does an empty file of that name, which a run of an older version that was
# killed left (it made the file empty at its start).
printf '>KHF START\n' >run.KHF
snapshot run.KHF
run_pellam IN=model.txt OUT=run.out LEN=1000000
expect_status 0
expect_unchanged run.KHF
expect_complete_listing run.out
! grep -qF "NO ECHO FILE" run.out || fail "an old echo file was taken for another file"
sed 's#^/END#/PRINT\nEI;\n/END#' model.txt >ei.txt
for old in '>KHF START\n' ''; do
  printf "$old" >run.KHF
  run_pellam IN=ei.txt OUT=run.out LEN=1000000
  expect_status 0
  expect_complete_listing run.out
  ! grep -qF "NO ECHO FILE" run.out || fail "an old echo file '$old' was not replaced"
  grep -q "^/SPECIFICATION  *$" run.KHF || fail "run.KHF holds no echo of the model file"
done
rm ei.txt
cp model.txt run.KHF

# A listing that would be a data file the model file names stops as well,
# before the data file is touched: given by OUT= (by any name), or the
# default listing name of a model file whose data file is data.out.
sed "s/'items.dat'/'data.out'/" model.txt >data.txt
cp items.dat data.out
snapshot data.txt data.out
data_stopped() {  # LISTING NAME
  expect_status 1
  expect_quiet_stderr
  expect_line " Fatal error: output file $1 is a data file"
  expect_no_output "KOVIRT is done"
  expect_unchanged model.txt items.dat data.txt data.out
}
run_pellam IN=model.txt OUT=items.dat LEN=1000000
data_stopped items.dat
run_pellam IN=model.txt OUT=./items.dat LEN=1000000
data_stopped ./items.dat
run_pellam IN=data.txt LEN=1000000
data_stopped data.out
# An existing listing that is no file the run reads is replaced as before.
cp model.txt old.out
run_pellam IN=model.txt OUT=old.out LEN=1000000
expect_status 0
expect_unchanged model.txt items.dat
expect_complete_listing old.out

# The HTML listing (OUTPUT=HTML) never writes over a file that the model file
# names, though its head file FILE.HTM is started before the parameter file
# is named and its copy (the listing's name with the extension HTM) is
# written last: a note names the file, the HTML listing is left out, the run
# goes on and the file stays as it was. Data file, parameter file (PF, read
# only after the estimation) and SAVE file, by the head file's name and by
# the copy's.
html=$(mktemp -d ./html.XXXX)
cd "$html" || fail "no folder"
cp ../items.dat .
printf 'ITEMNAME,BETA(B),ALPHA\n' >given.csv
for j in 1 2 3 4 5; do printf 'ITEM%d,%5.2f,%5.2f\n' "$j" "$(( j - 3 )).5" "1.$j" >>given.csv; done
html_model() {  # NAME DATA PF SAVE: the model file NAME with these file names
  sed -e "s/'items.dat'/'$2'/; s/USE=ITEM1-ITEM5;/USE=ITEM1-ITEM5; OUTPUT=HTML;/" \
      -e "s/BI=ITEM1-ITEM5;/BI=ITEM1-ITEM5;${3:+ PF='$3';}/" ../model.txt >"$1"
  [[ -z ${4-} ]] || printf "/SAVE\nFILE='%s'; CONTENT=PARA; TYPE=TEXT;\n/END\n" "$4" >>"$1"
  [[ -z ${4-} ]] || sed -i '0,/^\/END$/{/^\/END$/d}' "$1"
}
left_out() {  # LISTING NAME
  expect_status 0
  expect_quiet_stderr
  expect_file_line "$1" " *** NOTE *** THE HTML LISTING IS LEFT OUT: $2"
  expect_file_line "$1" "               IS A FILE THAT THE MODEL FILE NAMES."
  ! grep -q '</PRE>' "$1" || fail "$1: HTML lines in the listing"
  expect_complete_listing "$1"
}
cp items.dat FILE.HTM
snapshot FILE.HTM
html_model data.txt FILE.HTM
run_pellam IN=data.txt LEN=1000000
left_out data.out FILE.HTM
expect_unchanged FILE.HTM
expect_file_line data.out "    VALID SAMPLE SIZE           20"
expect_no_file data.HTM

cp given.csv FILE.HTM
snapshot FILE.HTM
html_model pf.txt items.dat FILE.HTM
run_pellam IN=pf.txt LEN=1000000
left_out pf.out FILE.HTM
expect_unchanged FILE.HTM
expect_file_line pf.out "INTERCEPTED ITEM PARAMETERS"
expect_file_line pf.out "       ITEM5     2.50000     1.50000"
expect_no_file pf.HTM

rm FILE.HTM
html_model save.txt items.dat "" FILE.HTM
run_pellam IN=save.txt LEN=1000000
left_out save.out FILE.HTM
[[ -s FILE.HTM ]] || fail "the SAVE file FILE.HTM was not written"
! grep -q "<HTML>" FILE.HTM || fail "the head file took the SAVE file's place"

# The copy's name: listing run.out, data file run.HTM.
rm FILE.HTM
cp items.dat run.HTM
snapshot run.HTM
html_model copy.txt run.HTM
run_pellam IN=copy.txt OUT=run.out LEN=1000000
left_out run.out run.HTM
expect_unchanged run.HTM
expect_no_file FILE.HTM

# A listing that would be the parameter file, which the second pass names.
html_model pflist.txt items.dat given.csv
snapshot given.csv
run_pellam IN=pflist.txt OUT=given.csv LEN=1000000
expect_status 1
expect_quiet_stderr
expect_line " Fatal error: output file given.csv is a parameter file"
expect_unchanged given.csv
cd ..
