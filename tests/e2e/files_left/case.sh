# A run leaves no file that docs/outputs.md does not name, however it ends:
# every analysis of examples/ and a few more (ZUV data, a run stopped after
# the ZUV reader wrote its case file, generated data, the classical analysis
# with its R matrices and the HTML listing, a jackknife) runs with its model
# file in model/, its listing in list/, from cwd/, with TMPDIR set to tmp/.
# Afterwards every file that was there is there byte for byte, each new file
# is an output the page names in the folder it names, and tmp/ is empty:
# scratch files go with the run.
EXAMPLES=$CASE_DIR/../../../examples
export TMPDIR=$SCRATCH/tmp

# documented FOLDER NAME STEM MODEL: NAME, new in FOLDER after the run of
# model file MODEL (in model/) with the listing list/STEM.out, is a file
# that docs/outputs.md names there.
documented() {
  local folder=$1 name=$2 stem=$3 model=$4 mstem=${4%.txt} plot save
  plot=$(sed -n "s/.*PLOT='\([^']*\)'.*/\1/p" "model/$model")
  save=$(sed -n "s/.*FILE='\([^']*\)'.*/\1/p" "model/$model")
  case $folder/$name in
    list/"$stem".out | list/"$stem".html | list/"$stem".HTM | list/"$stem".par) return 0 ;;
    list/SUMMARY.DAT | list/SIMKOV.DAT | list/SCORE2KDF.TMP | list/LCCLASS2KDF.TMP) return 0 ;;
    list/X*.DAT | list/Y*.DAT) [[ -n $(grep -l "^/EQUATE" "model/$model") ]] && return 0 ;;
    model/"$mstem"_theta.dat | model/"$mstem"_theta.r) return 0 ;;
    model/"$mstem"RC*.ZUV | model/"$mstem"RC*.DAT | model/"$mstem"RC*.R) return 0 ;;
    cwd/FILE.HTM | cwd/fort.11) return 0 ;;
  esac
  [[ -n $save && $folder/$name == model/"$save" ]] && return 0
  [[ -n $plot && ($folder/$name == model/"$plot" || $folder/$name == model/"${plot%%.*}".dat ||
    $folder/$name == model/"${plot%%.*}".r) ]] && return 0
  return 1
}
# state: every file of the four folders with its checksum.
state() { find model list cwd tmp -type f -exec sha256sum {} + | sort; }

# Each run: its exit status, its model file (examples/ or this case's own)
# and the files of examples/ it reads.
runs=(
  "0 example.txt example.dat" "0 bootstrap.txt bootstrap.dat" "0 classes.txt classes.dat"
  "0 covariate.txt covariate.dat" "0 dif.txt dif.dat" "0 equate.txt formx.csv formy.csv"
  "0 factor.txt factor.dat" "0 graded.txt graded.dat" "0 groups.txt groups.dat"
  "0 mcem.txt mcem.dat" "0 mcmc.txt mcmc.dat" "0 mokken.txt mokken.dat"
  "0 multilevel.txt multilevel.dat" "0 scores.txt scores.dat" "0 zuv.txt survey.zuv"
  "1 zuvstop.txt survey.zuv" "0 generate.txt" "0 classical.txt example.dat"
  "0 jackknife.txt bootstrap.dat"
)
for run in "${runs[@]}"; do
  read -r status model inputs <<<"$run"
  rm -rf model list cwd tmp
  mkdir model list cwd tmp
  if [[ -f $model ]]; then cp "$model" model/; else cp "$EXAMPLES/$model" model/; fi
  for f in $inputs; do cp "$EXAMPLES/$f" model/; done
  stem=${model%.txt}
  before=$(state)
  cd cwd || fail "no folder cwd"
  run_pellam IN="../model/$model" OUT="../list/$stem.out" LEN=4000000
  cd ..
  expect_quiet_stderr
  [[ $STATUS -eq $status ]] || fail "$model: status $STATUS, expected $status"
  after=$(state)
  gone=$(comm -23 <(echo "$before") <(echo "$after"))
  [[ -z $gone ]] || fail "$model: files changed or removed: $gone"
  while read -r _ path; do
    [[ -n $path ]] || continue
    documented "${path%%/*}" "${path#*/}" "$stem" "$model" || fail "$model: $path is no documented output"
  done < <(comm -13 <(echo "$before") <(echo "$after"))
done
