# driver: TextRuleDriver
# One rule for a text variable in every entry: dropped (and logged) from a
# list of variables analysed alike, the others analysed; anywhere else the
# call is refused with its cause and writes no listing. Sourced by
# java_host.sh.
text=" Variable name is alphanumeric: its texts cannot be analysed."
while IFS='|' read -r tag kind last; do
  log=regression_$tag.log out=regression_$tag.out
  [[ "$(tail -n 1 "$log")" == "$last" ]] || fail "$log does not end with '$last': $(tail -n 1 "$log")"
  lacks "$out" "name"
  if [[ $kind == dropped ]]; then
    has "$log" " one Selected variable is alphanumeric."
    [[ -s $out ]] || fail "$out is empty"
  else
    same "$out" ""
    lacks "$log" "Done"
  fi
done <<'ROWS'
desc|dropped|Descript Analysis Done!
freq|dropped|Frquency Analysis Done!
one|refused| Variable name is alphanumeric: its texts cannot be analysed.
pair|refused| Variable name is alphanumeric: its texts cannot be analysed.
ind|refused| Variable name is alphanumeric: its texts cannot be analysed.
match|refused| Variable name is alphanumeric: its texts cannot be analysed.
ct2|refused| Variable name is alphanumeric: its texts cannot be analysed.
ct3|refused| Variable name is alphanumeric: its texts cannot be analysed.
an1|refused| Variable name is alphanumeric: its texts cannot be analysed.
an2|refused| Variable name is alphanumeric: its texts cannot be analysed.
glmf|refused| Variable name is alphanumeric: its texts cannot be analysed.
glmc|refused| Variable name is alphanumeric: its texts cannot be analysed.
fa|dropped|Factor Analysis Done!
corr|dropped|Correlation Analysis Done!
reg|refused| one Independent variable is alphanumeric.
regdep|refused| Dependent is alphanumeric variable.
step|refused| one Independent variable is alphanumeric.
np|dropped|Nonparametric Test Done!
diag|dropped|Missing Diagnosis Done!
mreg|refused| one Independent variable is alphanumeric.
em|dropped|EM Imputation Done!
mean|dropped|Mean Imputation Done!
ROWS
has console.txt "$text"
