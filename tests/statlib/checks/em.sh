# driver: MissingDataDriver
# EM estimates from the Java host on data/em.kdf: the report, the file of
# imputed values and the matrix file beside the data file, and a regression
# on that matrix file; sourced by java_host.sh.
has data/em_em.out "EM IMPUTATION OF MISSING DATA"
has data/em_em.out "Maximum Likelihood Estimate of Means and Covariances"
has data/em_em.out "EM missing data imputation is done."
has data/em_em.log " one Selected variable is alphanumeric."
has data/em_em.log "EM Imputation Done!"
well_formed data/em_em.xml
has console.txt "Pattern count lpPatternCount[1]="
has console.txt "File succefully written at
data/Matrix.kdf"
# Per variable its number, then one "case,value" line per imputed cell,
# every line ending in CR LF: 4 numbers and 18 cells.
[[ $(wc -l <data/MissingEM.dat) == 22 ]] || fail "MissingEM.dat holds $(wc -l <data/MissingEM.dat) lines"
[[ $(grep -c $'\r$' data/MissingEM.dat) == 22 ]] || fail "MissingEM.dat lines do not end in CR LF"
[[ $(head -n 1 data/MissingEM.dat) == $'1\r' ]] || fail "MissingEM.dat does not start with variable 1"
has data/Matrix_reg.out " Number of cases used in this analysis are ..     39"
[[ -z "$(find . -name '*.XXXXXX' -o -name 'MissingEM.dat.*')" ]] || fail "a scratch file was left"
