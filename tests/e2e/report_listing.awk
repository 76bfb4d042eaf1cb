# The outcome report's estimates against the listing's: every figure and
# every "-" of each group's first estimate table of the listing (item rows
# and their s.e. rows) against the report's intercept-form table of that
# group, column by column by name, each group's mean and SD, and the cells
# of the MULTILEVEL table.
#   awk -f report_listing.awk LISTING REPORT
# Prints "checked N" (N the cells compared) or the first differences, with
# status 1. The report shows the intercepts of dichotomous and graded items
# with the opposite sign (alpha theta - B); the listing's loadings (f_d) and
# partial credit Location are the listing's own.

function num(s) { return s + 0 }
function same(l, r, negate) {
  if (l == "-" || r == "-") return l == r
  if (r == "&#160;" || r == "&nbsp;") return 0
  return (negate ? -num(l) : num(l)) - num(r) < 0.0005 && num(r) - (negate ? -num(l) : num(l)) < 0.0005
}
function near4(l, r) { return r != "-" && l != "-" && num(l) - num(r) < 0.00055 && num(r) - num(l) < 0.00055 }
function differ(what) { if (++bad <= 20) print what; }
function report_name(h) {
  gsub(/^ *<th>|<\/th>$/, "", h)
  gsub(/&gamma;/, "\\&#947;", h); gsub(/&alpha;/, "\\&#945;", h)  # named or numbered
  if (h == "&#947;") return "c_1"
  if (h == "S<sub>S</sub>") return "S_1"
  if (h ~ /^B<sub>[0-9]+<\/sub>$/) { gsub(/<\/?sub>/, "", h); return "B_" substr(h, 2) }
  if (h ~ /^&#945;<sub>[0-9]+<\/sub>$/) { gsub(/<\/?sub>|&#945;/, "", h); return "a_" h }
  if (h ~ /^S<sub>[0-9]+<\/sub>$/) { gsub(/<\/?sub>/, "", h); return "S_" substr(h, 2) }
  gsub(/&lt;/, "<", h); gsub(/&gt;/, ">", h); gsub(/&quot;/, "\"", h); gsub(/&amp;/, "\\&", h)
  return h
}

# A row of the listing's multilevel table: its cells from field FROM on.
function mlrow(key, from,   k) {
  mlkeys[++nml] = key
  for (k = from; k <= NF; k++) lml[key, k - from + 1] = $k
  lmln[key] = NF - from + 1
}

FNR == 1 { file++ }

# The listing.
file == 1 && /LOGISTIC METRIC/ { lg = 1; general = 1; next }
file == 1 && /^   GROUP +[0-9]+: N=/ { lg = $2 + 0; general = 1; next }
file == 1 && /^    ITEM  NAMES +TYPE / {
  if (general) {
    intable = 1; general = 0; nl = 0; ln[lg] = 0
    for (k = 4; k <= NF; k++) lname[lg, k - 3] = $k
    lcols[lg] = NF - 3
  } else intable = 0
  next
}
file == 1 && intable && $1 ~ /^[0-9]+$/ && NF >= 4 {
  i = ++ln[lg]; ltype[lg, i] = $3
  for (k = 4; k <= NF; k++) lval[lg, i, k - 3] = $k
  lnv[lg, i] = NF - 3
  next
}
file == 1 && intable && $1 == "s.e." {
  for (k = 2; k <= NF; k++) lse[lg, i, k - 1] = $k
  lns[lg, i] = NF - 1
  next
}
file == 1 && intable && NF == 0 { next }
file == 1 && intable { intable = 0 }
file == 1 && /MULTILEVEL MODEL ESTIMATIONS/ { ml = 1 }
file == 1 && ml && /^    L1: THETA/ { mlrow("L1", 3) }
file == 1 && ml && /^    L2: +B[0-9]+/ && $2 ~ /^B[0-9]+$/ { mlrow($2, 3) }
file == 1 && ml && /^ +U[0-9]+ / && $1 ~ /^U[0-9]+$/ { mlrow($1, 2) }
file == 1 && /^   MEAN / { lmean[++nm] = $2 }
file == 1 && /^   STANDARD DEVIATION / { lsd[++nsd] = $3 }

# The report's Parameter Estimation tab.
file == 2 && /<div id="tab/ { tab2 = index($0, "\"tab2\"") > 0 }
file == 2 && tab2 && /<caption>PARAMETER(S FOR GROUP| Estimation)/ {
  rg = $2 == "Estimation:" ? 1 : $4 + 0; rtable = 1; rows = 0; rn[rg] = 0; rcols[rg] = 0; next
}
file == 2 && tab2 && /<table class="multilevel">/ { mtable = 1; next }
file == 2 && tab2 && mtable && /^ *<\/table>/ { mtable = 0; next }
file == 2 && tab2 && mtable && /^ *<tr/ { mcell = 0; mkey = ""; next }
file == 2 && tab2 && mtable && /^ *<td>/ {
  c = $0; gsub(/^ *<td>|<\/td>$/, "", c)
  ++mcell
  if (mcell == 1) mfirst = c
  else if (mcell == 2) mkey = mfirst == "L1: " ? "L1" : c
  else { rml[mkey, mcell - 2] = c; rmln[mkey] = mcell - 2 }
  next
}
file == 2 && tab2 && rtable && /^ *<\/table>/ { rtable = 0; next }
file == 2 && tab2 && rtable && head && /<th>/ {
  if ($0 !~ /&#160;|&nbsp;/) rname[rg, ++rcols[rg]] = report_name($0)
  next
}
file == 2 && tab2 && rtable && /^ *<tr/ { head = ++rows == 1; cell = 0; next }
file == 2 && tab2 && rtable && /^ *<td>/ {
  c = $0; gsub(/^ *<td> *|<\/td>$/, "", c)
  if (cell == 0) { errors = c == "s.e."; if (!errors) ++rn[rg] }
  else if (errors) rse[rg, rn[rg], cell] = c
  else rval[rg, rn[rg], cell] = c
  cell++
  next
}
file == 2 && tab2 && /<td>Group Mean<\/td>/ { want = "mean"; next }
file == 2 && tab2 && /<td>Group S.D.<\/td>/ { want = "sd"; next }
file == 2 && tab2 && want != "" && /<td>[-0-9.]+<\/td>/ {
  c = $0; gsub(/^ *<td>|<\/td>$/, "", c)
  if (want == "mean") rmean[++rm] = c; else rsd[++rs] = c
  want = ""
}

END {
  groups = 0
  for (g = 1; (g in ln); g++) groups = g
  if (groups == 0) { print "no estimate table in the listing"; exit 1 }
  for (g = 1; g <= groups; g++) {
    if (!(g in rn)) { print "no report table of group " g; exit 1 }
    if (ln[g] != rn[g]) { print "group " g ": " ln[g] " listing rows, " rn[g] " report rows"; exit 1 }
    # The report's column of each listing column; the s.e. row's names:
    # the value columns without the loadings and the Location, with a dash
    # before the covariates when there are loadings.
    ns = 0; loadings = 0
    for (k = 1; k <= lcols[g]; k++) {
      n = lname[g, k]
      rc[k] = 0
      for (m = 1; m <= rcols[g]; m++) if (rname[g, m] == n) rc[k] = m
      if (n ~ /^f_[0-9]+$/) { loadings++; continue }
      if (n == "Location") continue
      if (rc[k] == 0) { print "group " g ": listing column " n " not in the report"; exit 1 }
      if (n !~ /^(B|a|c|S)_[0-9]+$/ && loadings && !dashed) { sename[++ns] = ""; dashed = 1 }
      sename[++ns] = n; serc[ns] = rc[k]
    }
    for (i = 1; i <= ln[g]; i++) {
      t = ltype[g, i]
      negate = t == "1PL" || t == "2PL" || t == "3PL" || t == "RM" || t == "GRM"
      for (k = 1; k <= lcols[g]; k++) {
        if (!rc[k]) continue
        n = lname[g, k]; l = lval[g, i, k]; r = rval[g, i, rc[k]]
        checked++
        if (!same(l, r, negate && n ~ /^B_/))
          differ("group " g " item " i " " n ": listing " l ", report " r)
      }
      if (!((g, i, 1) in lse)) continue
      for (s = 1; s <= ns; s++) {
        if (sename[s] == "") continue
        l = (g, i, s) in lse ? lse[g, i, s] : "(none)"; r = rse[g, i, serc[s]]
        checked++
        if (!same(l, r, 0)) differ("group " g " item " i " s.e. of " sename[s] ": listing " l ", report " r)
      }
    }
  }
  for (g = 1; g <= groups; g++) {
    # A multilevel model's report has its MULTILEVEL table in their place.
    if (!(g in rmean) && nml) continue
    # The listing gives them to four decimals, the report to three.
    if (g in lmean) { checked++; if (!near4(lmean[g], rmean[g])) differ("group " g " mean: listing " lmean[g] ", report " rmean[g]) }
    if (g in lsd) { checked++; if (!near4(lsd[g], rsd[g])) differ("group " g " SD: listing " lsd[g] ", report " rsd[g]) }
  }
  for (q = 1; q <= nml; q++) {
    key = mlkeys[q]
    if (lmln[key] != rmln[key]) { differ("multilevel " key ": " lmln[key] " listing cells, " rmln[key] " report cells"); continue }
    for (k = 1; k <= lmln[key]; k++) {
      checked++
      if (!same(lml[key, k], rml[key, k], 0))
        differ("multilevel " key " cell " k ": listing " lml[key, k] ", report " rml[key, k])
    }
  }
  if (bad) exit 1
  print "checked " checked
}
