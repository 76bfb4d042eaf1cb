# A 2PL run of two groups with EAP scores (TR=EAP; TO=YES): the outcome
# report's IRT Model tab echoes the model file and shows both groups'
# PATTERN MATRIX tables; its Item Fit tab has one row per distinct response
# pattern of each group, whose trait estimate, standard error and expected
# score are those of the listing's person table for a case of that pattern
# (within two roundings) and whose observed score is the summed score, and
# every column of the listing's item-fit table: DFS, the five fits, DF and
# the two p values.
run_pellam IN=model.txt LEN=4000000
expect_status 0
expect_file model.html
expect_file_line model.html '  ESTIMATE=MML; PARAMETER=2PL; TR=EAP; TO=YES;'
[[ $(grep -c '<caption>PATTERN MATRIX FOR GROUP  [12]: ' model.html) -eq 2 ]] ||
  fail "not two PATTERN MATRIX tables"
[[ $(grep -c '<caption>Latent Trait for Group [12]</caption>' model.html) -eq 2 ]] ||
  fail "not two latent-trait tables"

awk '
  FNR == 1 { file++ }
  # The data: each case of group g in turn, its responses.
  file == 1 { g = substr($0, 11, 1); n[g]++; resp[g, n[g]] = substr($0, 1, 10)
              if (!((g, resp[g, n[g]]) in seen)) { seen[g, resp[g, n[g]]] = 1; npat++ } }
  # The listing: the person table of each group, rows in case order.
  file == 2 && /^      GROUP: [0-9]+ +EAP$/ { pg = $2; k = 0; next }
  file == 2 && /SUBJECT   TRIED/ { next }
  file == 2 && pg && NF == 10 && $1 ~ /^[0-9]+$/ {
    k++; key = pg SUBSEP resp[pg, k]
    if (!(key in L_obs)) { L_obs[key] = $3; L_exp[key] = $5; L_th[key] = $6; L_se[key] = $7 }
    next }
  file == 2 && pg && NF != 10 { pg = 0 }
  file == 2 && /^  GROUP +[0-9]+:$/ { fg = $2 + 0; next }
  file == 2 && fg && $1 ~ /^[0-9]+$/ && NF == 11 {
    F[fg, $1] = $3; for (i = 4; i <= 11; i++) F[fg, $1] = F[fg, $1] " " $i; next }
  file == 2 && fg && NF == 0 { fg = 0 }
  # The report: the rows of both tables.
  file == 3 && /<caption>Latent Trait for Group/ { t = "L"; rg = $4 + 0; sub(/<.*/, "", rg)
    match($0, /Group [0-9]+/); rg = substr($0, RSTART + 6, RLENGTH - 6) + 0; next }
  file == 3 && /<caption>Item Fit Statistics for Group/ { t = "F"
    match($0, /Group [0-9]+/); rg = substr($0, RSTART + 6, RLENGTH - 6) + 0; next }
  file == 3 && /<\/table>/ { t = "" }
  file == 3 && t != "" && /<tr/ { nc = 0; next }
  file == 3 && t != "" && /<td>/ { v = $0; gsub(/ *<\/?td>/, "", v); c[++nc] = v; next }
  file == 3 && t == "L" && /<\/tr>/ && nc == 14 && c[1] ~ /^[0-9]+$/ {
    rows++; p = ""; for (i = 1; i <= 10; i++) p = p c[i]; key = rg SUBSEP p
    if (!(key in L_th)) { print "pattern " p " of group " rg " has no case"; bad = 1; next }
    if (done[key]++) { print "pattern " p " of group " rg " twice"; bad = 1 }
    if ((c[11] - L_th[key])^2 > 0.006^2 || (c[12] - L_se[key])^2 > 0.006^2 ||
        (c[14] - L_exp[key])^2 > 0.006^2 || c[13] + 0 != L_obs[key] + 0) {
      print "group " rg " pattern " p ": " c[11] " " c[12] " " c[13] " " c[14] " vs listing " \
            L_th[key] " " L_se[key] " " L_obs[key] " " L_exp[key]; bad = 1 }
    next }
  file == 3 && t == "F" && /<\/tr>/ && nc == 11 {
    fits++; got = c[3]; for (i = 4; i <= 11; i++) got = got " " c[i]
    if (got != F[rg, c[1]]) { print "fit of item " c[1] " group " rg ": " got " vs " F[rg, c[1]]; bad = 1 } }
  END {
    if (rows != npat) { print rows " pattern rows, " npat " patterns"; bad = 1 }
    if (fits != 20) { print fits " item-fit rows"; bad = 1 }
    exit bad }' all.dat model.out model.html >.compare || fail "report and listing differ: $(head -5 .compare)"
