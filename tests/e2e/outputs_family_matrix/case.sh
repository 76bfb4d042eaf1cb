# Every family (1PL, 2PL, 3PL, graded, GPCM, partial credit as GPCM items
# of one slope, rating scale, nominal) with one and two traits and one and
# two groups: each cell's outputs hold the listing's figures, or the run
# says why the cell is left out.
#   - the outcome report: every figure and "-" of each group's first table
#     and the groups' means and SDs (report_listing.awk); with two traits
#     the latent correlation and its standard error ("-" and none for the
#     uncorrelated traits of two groups); the item-fit DFS of
#     every item and group, which is 10 less the distinct free codes of the
#     item's row in the listing's PATTERN MATRIX of that group, and the
#     report's DFS column is the listing's;
#   - the MCEM results page (one group, 2PL and graded items, the models
#     MCEM fits): its locations and slopes are the listing's difficulty
#     table's, each location with a standard error; every other cell is
#     refused with the reason;
#   - EQUATE's forms (the SAVE file of a one-trait dichotomous fit, linked
#     to itself): the equated form X holds the listing's b and a (of group
#     1, the group the SAVE file holds); a form of other items or of two
#     traits is refused with the reason.
# Nominal items with two traits are refused by the model's reader, which
# says so. The data: tests/data/MCEM/twofactor.dat (eight four-category
# items, two traits), cases 1-500 group 1 and 501-1000 group 2; the binary
# families take its responses 2 and 3 as 1.
awk '{ print $0 (NR <= 500 ? 1 : 2) }' "$CASE_DIR/../../data/MCEM/twofactor.dat" >poly.dat
awk '{ s = ""; for (i = 1; i <= 8; i++) s = s (substr($0, i, 1) >= 2 ? 1 : 0); print s substr($0, 9, 1) }' \
  poly.dat >bin.dat

model() {  # model FAMILY TRAITS GROUPS ESTIMATE [SAVE]: the model file on stdout
  local fam=$1 T=$2 G=$3 est=$4 save=${5-} data=poly.dat stmt cons=""
  case $fam in
    1PL | 2PL | 3PL) data=bin.dat; stmt="PARAMETER=$fam; BI=ITEM1-ITEM8;" ;;
    graded) stmt="GR=ITEM1-ITEM8;" ;;
    gpcm) stmt="GP=ITEM1-ITEM8;" ;;
    pcm) stmt="GP=ITEM1-ITEM8;"
         if [[ $T == 1 ]]; then cons='$1-7A1=$2-8A1;'; else cons='$1-3A1=$2-4A1; $5-7A2=$6-8A2;'; fi ;;
    rsm) stmt="RS=ITEM1-ITEM8;" ;;
    nominal) stmt="NR=ITEM1-ITEM8;" ;;
  esac
  printf '/TITLE\n%s, %s trait(s), %s group(s)\n/SPECIFICATION\n' "$fam" "$T" "$G"
  printf "DATA='%s'; VARIABLES=9; CASES=1000; FORMAT='(9F1.0)';\n" "$data"
  if [[ $G == 2 ]]; then echo "USE=ITEM1-ITEM9; GROUP=ITEM9;"; else echo "USE=ITEM1-ITEM8;"; fi
  printf '/MODEL\nESTIMATE=%s; %s\n' "$est" "$stmt"
  if [[ $T == 2 ]]; then printf 'ITEM1-ITEM4 ON F1;\nITEM5-ITEM8 ON F2;\n'; fi
  if [[ $est == MML ]]; then echo "TRAIT=EAP;"; fi
  # Two groups take no VARIANCES section: their traits are uncorrelated.
  if [[ $T == 2 && $G == 1 ]]; then printf '/VARIANCES\nF1,F2=*;\n'; fi
  if [[ -n $cons || $G == 2 ]]; then
    echo "/CONSTRAINTS"
    if [[ -n $cons ]]; then echo "$cons"; fi
    if [[ $G == 2 ]]; then echo 'GX$XB1;'; fi
  fi
  printf '/TECHNICAL\nITER=500; SE=YES;\n'
  if [[ -n $save ]]; then printf "/SAVE\nFILE='%s'; CONTENT=PARA;\n" "$save"; fi
  echo "/END"
}

# The DFS of the listing's ITEM FITS table against its PATTERN MATRIX, and
# the report's DFS column against the listing's.
dfs_check() {  # dfs_check LISTING REPORT
  awk '
    FNR == 1 { file++ }
    file == 1 && /^ PATTERN MATRIX FOR GROUP/ { pg = $NF + 0; next }
    file == 1 && /^ PATTERN MATRIX( WITH CONSTRAINTS)?$/ { pg = 1; next }
    file == 1 && pg && /^  ITEM[0-9]+ / {
      item = substr($1, 5) + 0; n = 0; delete seen
      for (k = 2; k <= NF; k++) if ($k + 0 >= 1 && !($k in seen)) { seen[$k] = 1; n++ }
      free[pg, item] = n; next }
    file == 1 && /^  (GROUP )?S\.D\. =/ { pg = 0 }
    file == 1 && /ITEM FITS/ { fits = 1; fg = 1; next }
    file == 1 && fits && /^  GROUP +[0-9]+:$/ { fg = $2 + 0; next }
    file == 1 && fits && $1 ~ /^[0-9]+$/ && NF >= 10 { dfs[fg, $1 + 0] = $3; nd++; next }
    file == 1 && fits && NF == 0 && nd { fits = 0 }
    file == 2 && /<caption>Item Fit Statistics for Group/ {
      match($0, /Group +[0-9]+/); rg = substr($0, RSTART + 6, RLENGTH - 6) + 0; t = 1; next }
    file == 2 && t && /<\/table>/ { t = 0 }
    file == 2 && t && /<tr>/ { nc = 0; next }
    file == 2 && t && /<td>/ { v = $0; gsub(/ *<\/?td>/, "", v); c[++nc] = v; next }
    file == 2 && t && /<\/tr>/ && nc == 11 { rdfs[rg, c[1] + 0] = c[3]; nr++ }
    END {
      if (!nd) { print "no ITEM FITS rows"; exit 1 }
      for (key in dfs) {
        split(key, gi, SUBSEP); g = gi[1]; i = gi[2]
        pgk = ((g, i) in free) ? g : 1   # one PATTERN MATRIX stands for every group
        if (!((pgk, i) in free)) { print "item " i ": no PATTERN MATRIX row"; bad = 1; continue }
        if (dfs[key] != 10 - free[pgk, i]) { print "group " g " item " i ": DFS " dfs[key] ", free " free[pgk, i]; bad = 1 }
        if (rdfs[key] != dfs[key]) { print "group " g " item " i ": report DFS " rdfs[key] ", listing " dfs[key]; bad = 1 }
      }
      if (nr != nd) { print nr " report rows, " nd " listing rows"; bad = 1 }
      exit bad }' "$1" "$2"
}

# The latent correlation of a two-trait fit ("-" where the traits are
# uncorrelated) and its standard error (none where it is not estimated).
correlation_check() {  # correlation_check LISTING REPORT
  local l r
  l=$(awk '/FACTOR VARIANCE\/COVARIANCE/ { f = 1 } f && $1 == "F2" { v = $2; getline
    print v, ($1 == "s.e." ? $2 : "none"); exit }' "$1")
  r=$(awk '/FACTOR VARIANCE\/COVARIANCE/ { f = 1 } f && /<td>F2<\/td>/ { getline; v = $0
    gsub(/ *<\/?td>/, "", v); getline; getline; getline; getline; e = "none"
    if ($0 ~ /s\.e\./) { getline; e = $0; gsub(/ *<\/?td>/, "", e) }
    print v, e; exit }' "$2")
  [[ -n $l && $l == "$r" ]] || fail "$1: correlation and error: listing '$l', report '$r'"
}

# The MCEM page's locations and slopes against the listing's difficulty
# table; each location has a standard error.
page_check() {  # page_check LISTING PAGE
  awk '
    FNR == 1 { file++ }
    file == 1 && /^    ITEM  NAMES +TYPE +b_1/ { t = 1; nb = 0; for (k = 4; k <= NF; k++) if ($k ~ /^b_/) nb++; next }
    file == 1 && t && $1 ~ /^[0-9]+$/ { for (k = 1; k <= nb; k++) b[$1 - 1, k - 1] = $(3 + k); a[$1 - 1] = $(4 + nb); next }
    file == 1 && t { t = 0 }
    file == 2 && /^  (B|BSE|Alpha)\[    0\]\[ +[0-9]+\]\[ +[0-9]+\]="/ {
      s = $0; sub(/^  /, "", s); name = substr(s, 1, index(s, "[") - 1)
      split(s, p, /\]\[|\[|\]=/); i = p[3] + 0; k = p[4] + 0; v = substr(s, index(s, "=\"") + 2); sub(/"$/, "", v)
      if (name == "B") { n++; if (!((i, k) in b) || v != b[i, k]) { print "B " i " " k ": " v ", listing " b[i, k]; bad = 1 } }
      if (name == "BSE" && v !~ /^[0-9]+\.[0-9][0-9][0-9]$/) { print "BSE " i " " k ": " v; bad = 1 }
      if (name == "Alpha" && k == 0 && v != a[i]) { print "Alpha " i ": " v ", listing " a[i]; bad = 1 } }
    END { if (!n) { print "no locations"; bad = 1 }; exit bad }' "$1" "$2"
}

# The equated form X of a form linked to itself against the listing's
# difficulty table of group 1.
form_check() {  # form_check LISTING FORM
  awk -F, '
    FNR == 1 { file++ }
    file == 1 && !done && /^    ITEM  NAMES +TYPE +(c_1 +)?b_1/ { t = 1; o = index($0, "c_1") ? 1 : 0; next }
    file == 1 && t && $0 ~ /^ +[0-9]+  ITEM/ { split($0, f, " "); b[f[2]] = f[4 + o]; a[f[2]] = f[5 + o]; next }
    file == 1 && t { t = 0; done = 1 }
    file == 2 && FNR > 1 { n++; gsub(/ /, "", $1)
      if ((b[$1] - $2)^2 > 0.0006^2 || (a[$1] - $3)^2 > 0.0006^2) { print $1 ": " $2 " " $3 ", listing " b[$1] " " a[$1]; bad = 1 } }
    END { if (n != 8) { print n " items"; bad = 1 }; exit bad }' FS=' ' "$1" FS=, "$2"
}

for fam in 1PL 2PL 3PL graded gpcm pcm rsm nominal; do
  for T in 1 2; do
    for G in 1 2; do
      cell=${fam}_${T}_${G}
      model "$fam" "$T" "$G" MML "$cell.zuv" >"$cell.txt"
      run_pellam IN="$cell.txt" LEN=20000000
      if [[ $fam == nominal && $T == 2 ]]; then
        expect_status 1
        expect_file_line "$cell.out" " NRM CAN ONLY BE  APPLIED TO UNIDIMENSIONAL MODEL"
        continue
      fi
      expect_status 0
      awk -f "$CASE_DIR/../report_listing.awk" "$cell.out" "$cell.html" >".$cell.cmp" ||
        fail "$cell: report and listing differ: $(head -5 ".$cell.cmp")"
      dfs_check "$cell.out" "$cell.html" >".$cell.dfs" || fail "$cell: DFS: $(head -5 ".$cell.dfs")"
      if [[ $T == 2 ]]; then correlation_check "$cell.out" "$cell.html"; fi

      # The MCEM page.
      model "$fam" "$T" "$G" MCEM >"mcem_$cell.txt"
      run_pellam IN="mcem_$cell.txt" LEN=20000000
      if [[ $G == 1 && ($fam == 2PL || $fam == graded) ]]; then
        expect_status 0
        page_check "mcem_$cell.out" "mcem_$cell.html" >".$cell.page" ||
          fail "$cell: MCEM page: $(head -5 ".$cell.page")"
      else
        expect_status 2
        expect_output " *** ERROR *** MCEM CANNOT ESTIMATE THIS MODEL: "
        expect_no_file "mcem_$cell.html"
      fi

      # EQUATE's forms from the SAVE file.
      printf "/TITLE\nequate %s\n/EQUATE\nXF='%s'; YF='%s';\nXA=ITEM1-ITEM8; YA=ITEM1-ITEM8;\nME=MM;\n/END\n" \
        "$cell" "$cell.zuv" "$cell.zuv" >"eq_$cell.txt"
      run_pellam IN="eq_$cell.txt" LEN=4000000
      if [[ $T == 1 && ($fam == 1PL || $fam == 2PL || $fam == 3PL) ]]; then
        expect_status 0
        form_check "$cell.out" "X$cell.DAT" >".$cell.form" || fail "$cell: equated form: $(head -5 ".$cell.form")"
      else
        expect_status 1
        grep -qE "HAS MORE THAN TWO CATEGORIES|HOLDS THE SLOPES OF +2 DIMENSIONS" "eq_$cell.out" ||
          fail "$cell: the form is not refused with its reason"
        expect_no_file "X$cell.DAT"
      fi
    done
  done
done
