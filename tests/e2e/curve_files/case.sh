# An EM run with a Ramsay-curve latent density (cubic, 12 coefficients):
# the three curve files that the listing names, next to the model file; the
# R script runs from another folder and draws two pages.
mkdir study
cp "$CASE_DIR/../mml_2pl/files/items.dat" study/
mv model.txt study/
run_pellam IN=study/model.txt LEN=4000000
expect_status 0
expect_file study/modelRC312.ZUV
expect_file study/modelRC312.DAT
expect_file study/modelRC312.R
expect_file_line study/model.out " B-SPLINE curve data is written in    study/modelRC312.ZUV"
expect_file_line study/model.out " The R script to plot BSP curve is in study/modelRC312.R"
[[ $(wc -l <study/modelRC312.DAT) -eq 1001 ]] || fail "modelRC312.DAT is not 1001 lines"
expect_complete_listing study/model.out
command -v Rscript >/dev/null || { echo "Rscript not found: the script is not run"; return 0; }
mkdir elsewhere
(cd elsewhere && Rscript --vanilla "$SCRATCH/study/modelRC312.R" >r.log 2>&1) ||
  fail "modelRC312.R failed in R: $(cat elsewhere/r.log)"
expect_file study/Rplots.pdf
if command -v pdfinfo >/dev/null; then
  pages=$(pdfinfo study/Rplots.pdf | awk '/^Pages:/ { print $2 }')
  [[ $pages -eq 2 ]] || fail "Rplots.pdf has $pages pages"
fi
