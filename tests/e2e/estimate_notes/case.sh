# Every family's closing note states the formula in which the printed
# estimates enter the model: -2 log L computed from the general table (six
# decimals, TECHNICAL D=6) by that formula (recompute.awk) equals the
# listed one within 0.01, for the 2PL, 3PL and Rasch models of six
# dichotomous items and the partial credit, rating scale, graded and nominal
# models of five items of three categories (data: tests/gen/estimate_notes_data.R).
t=$'\xce\xb8'
declare -A note=(
  [2pl]=" P(1) = 1/(1 + exp(-(a$t + B)))"
  [3pl]=" P(1) = c_1 + (1 - c_1)/(1 + exp(-(a$t + B)))"
  [rasch]=" P(1) = 1/(1 + exp(-(a$t + B)))"
  [gp]=" P(k) = exp(k*a$t - B(k))/sum over m = 0..K-1 of exp(m*a$t - B(m)), B(0) = 0"
  [rs]=" P(k) = exp(k*($t - S_1) - B(k))/sum over m = 0..K-1 of exp(m*($t - S_1) - B(m)), B(0) = 0, B(K-1) = 0"
  [gr]=" P(X >= k) = 1/(1 + exp(-(a$t + B(k)))), k = 1..K-1"
  [nr]=" P(k) = exp(S(k)$t + B(k))/sum over m = 0..K-1 of exp(S(m)$t + B(m)), S(0) = B(0) = 0"
)
declare -A family=([2pl]=binary [3pl]=binary [rasch]=binary [gp]=gpcm [rs]=rating [gr]=graded
  [nr]=nominal)
for m in 2pl 3pl rasch gp rs gr nr; do
  run_pellam IN=$m.txt LEN=4000000
  expect_status 0
  expect_file_line $m.out "${note[$m]}"
  data=bin.dat
  [[ $m == 2pl || $m == 3pl || $m == rasch ]] || data=poly.dat
  listed=$(awk '/-2 LOG LIKELIHOOD FUNCTION/ { print $5 }' $m.out)
  got=$(awk -v family="${family[$m]}" -f "$CASE_DIR/recompute.awk" $m.out $data)
  awk -v a="$got" -v b="$listed" 'BEGIN { d = a - b; exit !(d <= 0.01 && d >= -0.01) }' ||
    fail "$m: -2 log L by the note's formula $got, listed $listed"
done
