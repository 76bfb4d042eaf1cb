# A 2PL run with a plot file (MODEL PL): the plot file, its comma-text copy
# and the R script beside the model file, named on the listing; the script
# runs in R from another folder and draws a page per item.
cp "$CASE_DIR/../mml_2pl/files/items.dat" .
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_file plot.zuv
expect_file plot.dat
expect_file plot.r
expect_file_line model.out " THERE ARE  10 ITEMS PLOT FILE WRITTEN IN plot.zuv"
expect_file_line model.out " THERE ARE  10 ITEMS PLOT FILE WRITTEN IN plot.dat"
expect_file_line model.out " A R SCRIPT TO DISPLAY THE PLOTS ARE IN plot.r"
[[ $(wc -l <plot.dat) -eq 11 ]] || fail "plot.dat has $(wc -l <plot.dat) lines"
expect_complete_listing model.out
command -v Rscript >/dev/null || { echo "Rscript not found: the script is not run"; return 0; }
mkdir elsewhere
(cd elsewhere && Rscript --vanilla -e "source('$SCRATCH/plot.r'); source('$CASE_DIR/../../output/plot_curves.R')" >r.log 2>&1) ||
  fail "plot.r failed in R: $(cat elsewhere/r.log)"
expect_file Rplots.pdf
[[ $(wc -l <curves.csv) -gt 10 ]] || fail "no curves drawn"
