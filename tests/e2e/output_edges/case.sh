# Edges of the check of a run's outputs, each refused before the
# estimation (status 2) with the file named, every file as it was:
#  - the SAVE file is the model file by another letter case, by a hard link
#    or through a linked folder;
#  - the replication summary SUMMARY.DAT is the data file (DATA='summary.dat'
#    finds it by its letter case);
#  - a name the run makes holds a user's file that merely begins like the
#    run's own: a plot copy whose first line starts "ALPHA1," but is no
#    heading of the program's, an MCMC sample file with the program's
#    heading on its second line.
cp "$CASE_DIR/../../../examples/example.dat" d.dat
# model FILE DATA MODEL-LINES TAIL
model() {
  printf '%s\n' "/TITLE" "edges" "/SPECIFICATION" \
    "DATA='$2'; VARIABLES=15; CASES=1000; FORMAT='(15F1.0)';" "USE=ITEM1-ITEM5;" \
    "/MODEL" "$3" "BI=ITEM1-ITEM5;" "$4" "/END" >"$1"
}
save="/SAVE
FILE='%s'; CONTENT=PARA; TYPE=TEXT;"
state() {
  find . -mindepth 1 ! -name '.stdout' ! -name '.stderr' ! -name '*.out' -printf '%p %y %l\n' \
    -exec sh -c '[ -f "$1" ] && [ ! -L "$1" ] && sha256sum <"$1" || echo -' _ {} \; | sort
}
# refused MODEL WINDOW-LINE [ARGS...]
refused() {
  local model=$1 line=$2 before
  shift 2
  before=$(state)
  RUN_TIMEOUT=120 run_pellam IN="$model" "$@" LEN=8000000
  expect_status 2
  expect_quiet_stderr
  expect_line " *** ERROR *** THE FILE $line"
  ! grep -q "PARAMETER ESTIMATES\|SIMULATION PROCEED" "${model%.txt}.out" ||
    fail "$model: the analysis ran before the refusal"
  [[ $(state) == "$before" ]] || fail "$model: files changed: $(diff <(echo "$before") <(state))"
}
mml="ESTIMATE=MML; PARAMETER=2PL;"
model m.txt d.dat "$mml" "$(printf "$save" M.TXT)"
refused m.txt "M.TXT COULD NOT BE WRITTEN: IT IS A MODEL FILE OF THIS RUN: IT STAYS AS IT IS."
model h.txt d.dat "$mml" "$(printf "$save" p.txt)"
ln h.txt p.txt
refused h.txt "p.txt COULD NOT BE WRITTEN: IT IS A MODEL FILE OF THIS RUN: IT STAYS AS IT IS."
mkdir real
model real/m.txt ../d.dat "$mml" "$(printf "$save" m.txt)"
ln -s real lnk
refused lnk/m.txt "lnk/m.txt COULD NOT BE WRITTEN: IT IS A MODEL FILE OF THIS RUN: IT STAYS AS IT IS."

cp d.dat summary.dat
model boot.txt summary.dat "$mml" "/SIMULATION
TYPE=BOOTSTRAP; REPLICATIONS=2; SEED=7; SAVE=COMBINED;"
refused boot.txt "SUMMARY.DAT COULD NOT BE WRITTEN: IT IS A DATA FILE OF THIS RUN: IT STAYS AS IT IS."

foreign="A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS."
printf 'ALPHA1,my own table,kept\n1,2,3\n' >c.dat
model plot.txt d.dat "$mml PLOT='c.zuv';" ""
refused plot.txt "c.dat COULD NOT BE WRITTEN: $foreign"
printf 'my notes on the draws\nBeta1\tAlpha1\t\n' >mcmc.par
model mcmc.txt d.dat "ESTIMATE=MCMC; PARAMETER=2PL; BURN=10;" ""
refused mcmc.txt "mcmc.par COULD NOT BE WRITTEN: $foreign"
