# driver: KeptDriver
# Every predictor R's lm keeps is kept, whatever its mean beside its spread;
# a case without its factor value is left out of the general linear model;
# a fit without residual degrees of freedom prints its coefficients with NA
# for their errors; a regression imputation whose arrays cannot take its
# results, and an EM estimation that fails, write no file. Figures of tests/gen/statlib_kept_ref.R
# (kept_ref.txt: blocks "== tag" whose lines appear in that order in
# kept_<tag>.out). Sourced by java_host.sh.
data=$here/../data/statlib
for tag in reg coll fwd sleep zdf zdfstep glm; do in_order "$data/kept_ref.txt" $tag kept_$tag.out; done
in_order "$data/kept_ref.txt" miss kdata/keptm_miss.out
for tag in reg fwd sleep; do
  lacks kept_$tag.out "tolerance test"
  lacks kept_$tag.out "FAILS TOLERANCE TEST"
done
has kept_coll.out "   1 variables were not entered because they failed the tolerance test"
lacks kept_coll.out "     comb "
has kept_reg.log "Standard Multiple Regression Done!"
has kept_sleep.log "Standard Multiple Regression Done!"
lacks kdata/keptm_miss.out "tolerance test"
# no residual degrees of freedom: the coefficients in the XML too, their
# errors, t and p NA
lacks kept_zdf.out "Zero degrees of freedom"
count kept_zdf.xml "<coeff>" 3
for element in OrdStd HetStd tStat pVal; do
  n=$(grep -cE "<$element> *NA</$element>" kept_zdf.xml)
  [[ $n == 3 ]] || fail "kept_zdf.xml holds $n $element elements of NA, not 3"
done
count kept_zdfstep.xml "<coeff>" 3
has kept_zdfstep.out "Stepping stops because of zero degrees of freedom."
# the factor's missing values: 35 cases, two degrees of freedom for type
has kept_glm.log "General Linear Model Analysis Done!"
# arrays too short or none: status 2, the notice last, no working copy
for tag in missshort missnull; do
  [[ "$(tail -n 1 kdata/keptm_$tag.log)" == \
     " The result arrays hold "*" values, not the 40 of the cases used; they were not filled." ]] ||
    fail "kdata/keptm_$tag.log does not end with the arrays' notice: $(tail -n 1 kdata/keptm_$tag.log)"
  lacks kdata/keptm_$tag.log "Done"
done
has console.txt "## copy after refusals false"
has console.txt "## copy after imputation true"
# a failed EM estimation writes nothing beside its listing: no working
# copy, MissingEM.dat and Matrix.kdf as an earlier call left them
has console.txt "## after the failed estimation: earlier earlier false"
has edata/kepte_emtwin.out "EM Imputation failed because of a singular matrix."
[[ "$(tail -n 1 edata/kepte_emtwin.log)" == \
   " The estimation failed; the working copy, MissingEM.dat and Matrix.kdf were not changed." ]] ||
  fail "edata/kepte_emtwin.log does not end with its cause: $(tail -n 1 edata/kepte_emtwin.log)"
lacks edata/kepte_emtwin.log "Done"
