# A name that the model file gives for reading is upper-cased outside quotes
# (DATA=items.dat names ITEMS.DAT) and found by its case-insensitive match
# (items.dat). No output may be created under a name that differs from a
# file the run reads in letter case only: once it existed, the reader would
# find it in place of the input. Each output is checked with an input whose
# name is a case variant of the output's name: the listing (OUT=) stops the
# run at once; an output the run must write (the SAVE file, the score plot
# file, the outcome report, the plot file's copy) ends it before the
# estimation with status 2, naming the file; an optional one (the echo file,
# the HTML listing) is left out with its note and the run analyses the
# input, all 20 cases. The inputs stay byte for byte, and the
# run leaves no file beside them but its listing and the outputs that clash
# with nothing.
printf 'ITEMNAME,BETA(B),ALPHA\n' >given.csv
for j in 1 2 3 4 5; do printf 'ITEM%d,%5.2f,%5.2f\n' "$j" "$((j - 3)).5" "1.$j" >>given.csv; done
model() {  # NAME DATA MODEL-KEYWORDS SPECIFICATION-KEYWORDS [SECTION]
  printf '%s\n' "/TITLE" "case variants" "/SPECIFICATION" \
    "DATA=$2; VARIABLES=5; CASES=20; FORMAT='(5F1.0)';" "USE=ITEM1-ITEM5;$4" "/MODEL" \
    "ESTIMATE=MML; PARAMETER=2PL;" "BI=ITEM1-ITEM5;$3" >"$1"
  [[ -z ${5-} ]] || printf '%s\n' "$5" >>"$1"
  printf '/END\n' >>"$1"
}
# Each row: input file on disk | DATA= | MODEL keywords | SPECIFICATION
# keywords | extra section | OUT= (- for the default) | status | line the
# window (W:) or the listing (L:) shows | files the run leaves besides the
# model file, the inputs and the listing.
rows=(
  "items.dat|items.dat||||ITEMS.DAT|1|W: Fatal error: output file ITEMS.DAT is a data file|"
  "items.dat|items.dat||||Items.Dat|1|W: Fatal error: output file Items.Dat is a data file|"
  "given.csv|'items.dat'| TRAIT=EAP; PF=given.csv;|||GIVEN.CSV|1|W: Fatal error: output file GIVEN.CSV is a parameter file|"
  "items.dat|items.dat|||/SAVE
FILE='Items.dat'; CONTENT=PARA; TYPE=TEXT;|-|2|L: *** ERROR *** THE FILE Items.dat COULD NOT BE WRITTEN|"
  "RUN_THETA.DAT|run_theta.dat| TRAIT=EAP;|||-|2|L: *** ERROR *** THE FILE run_theta.dat COULD NOT BE WRITTEN|"
  "run.khf|'run.khf'||||-|0|L: *** NOTE *** NO ECHO FILE: run.khf|run.html"
  "run.htm|run.htm|| OUTPUT=HTML;||-|0|L: *** NOTE *** THE HTML LISTING IS LEFT OUT: run.HTM|run.html"
  "file.htm|file.htm|| OUTPUT=HTML;||-|0|L: *** NOTE *** THE HTML LISTING IS LEFT OUT: FILE.HTM|run.html"
  "RUN.HTML|run.html||||-|2|L: *** ERROR *** THE FILE run.html COULD NOT BE WRITTEN|"
  "CURVES.DAT|curves.dat| PLOT='curves.zuv';|||-|2|L: *** ERROR *** THE FILE curves.dat COULD NOT BE WRITTEN|"
)
for row in "${rows[@]}"; do
  IFS='|' read -r -d '' input data mkw skw section out want line left <<<"$row"
  left=${left%$'\n'}
  case=$(mktemp -d ./case.XXXX)
  cd "$case" || fail "no folder"
  if [[ $input == given.csv ]]; then cp ../given.csv ../items.dat .; else cp ../items.dat "$input"; fi
  model run.txt "$data" "$mkw" "$skw" "$section"
  before=$(ls | sort)
  # shellcheck disable=SC2086
  snapshot $before
  if [[ $out == - ]]; then run_pellam IN=run.txt LEN=1000000; listing=run.out
  else run_pellam IN=run.txt OUT="$out" LEN=1000000; listing=; fi
  expect_status "$want"
  expect_quiet_stderr
  # shellcheck disable=SC2086
  expect_unchanged $before
  if [[ $line == W:* ]]; then
    expect_line "${line#W:}"
  else
    expect_file_line "$listing" "${line#L:}"
    expect_complete_listing "$listing"
    # An optional output left out leaves the analysis; an output the run
    # must write ends it before the estimation, saying why.
    if [[ $want == 0 ]]; then
      expect_file_line "$listing" "    VALID SAMPLE SIZE           20"
    else
      expect_file_line "$listing" "               IT IS A DATA FILE OF THIS RUN: IT STAYS AS IT IS."
    fi
  fi
  after=$(ls | sort)
  want_files=$(printf '%s\n' $before $listing $left | sort -u)
  [[ $after == "$want_files" ]] || fail "$input/$out: files '$(echo $after)', expected '$(echo $want_files)'"
  cd ..
done

# A listing created under a name that no file had is the data file of a
# model file whose data file is missing: the data reader would read the
# listing. The run stops once the second pass has named the data file, and
# the listing it created is gone.
mkdir missing && cd missing || fail "no folder"
model run.txt "'new.dat'" "" ""
run_pellam IN=run.txt OUT=new.dat LEN=1000000
expect_status 1
expect_line " Fatal error: output file new.dat is a data file"
[[ $(ls) == run.txt ]] || fail "files left: $(ls)"
cd ..
