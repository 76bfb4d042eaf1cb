# Models MCEM cannot fit are refused before the core: the error line with the
# reason on the window and the listing, no estimate table, status 2.
cp "$CASE_DIR/../../data/MCEM/onefactor.dat" items.dat
cp "$CASE_DIR/../../data/MCEM/twofactor.dat" graded.dat
while IFS='|' read -r model why; do
  line=" *** ERROR *** MCEM CANNOT ESTIMATE THIS MODEL: $why"
  run_pellam IN="$model.txt" LEN=4000000
  expect_status 2
  expect_line "$line"
  expect_file_line "$model.out" "$line"
  expect_file_line "$model.out" "PROGRAM EXIT DUE TO ENCOUNTERING ERROR MESSAGE(S)"
  expect_no_output "largest parameter change:"
  ! grep -q "PARAMETER ESTIMATES\|^kappa" "$model.out" || fail "$model: estimates listed"
  expect_complete_listing "$model.out"
done <<'CASES'
onepl|FREE PARAMETER 11 IS SHARED BY ITEM 1'S SLOPE A_1 AND ITEM 2'S SLOPE A_1 (AN EQUALITY OR A COMMON SLOPE): MCEM ESTIMATES EACH PARAMETER IN ONE PLACE
threepl|ITEM 1 HAS A GUESSING PARAMETER
pcm|ITEM 1 IS NEITHER DICHOTOMOUS NOR GRADED
groups|SEVERAL GROUPS
itemcov|COVARIATES
eightfactors|QUADRATURE GRID OF 15^8 POINTS IS TOO LARGE FOR THE MARGINAL LIKELIHOOD
CASES
