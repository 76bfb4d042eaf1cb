# The first estimate table of a model that mixes families names every
# family's columns, and each value stands under the heading of what it is:
# read by its heading, every row's loadings f_d are those of its slopes a_d,
# (a_d/1.7)/sqrt(1 + sum (a/1.7)^2), a partial credit item's Location is the
# mean of its B_k, a rating scale item's location and a nominal item's
# category slopes stand under S_k (with their standard errors on the s.e.
# line), and every column a family has not shows the dash. The second
# table (b = -B/a) gives dichotomous and graded items b_k = -B_k/a and
# partial credit items their intersections B_1/a, (B_k - B_(k-1))/a, with
# the same loadings. One and two traits, a guessing column, each family
# first and later.
EX=$CASE_DIR/../../../examples
# 600 cases of 4 binary items (columns 1-4) and 8 items of 5 categories.
paste -d '' <(head -n 600 "$EX/example.dat" | cut -c1-4) <(head -n 600 "$EX/graded.dat") >bp.dat
paste -d '' <(head -n 600 "$EX/graded.dat") <(head -n 600 "$EX/example.dat" | cut -c1-4) >pb.dat
model() {
  cat >"$1.txt" <<EOF
/TITLE
$1
/SPECIFICATION
DATA='$2'; VARIABLES=12; CASES=600; FORMAT='(12F1.0)';
/MODEL
ESTIMATE=MML; $3
/TECHNICAL
ITER=500; SE=YES; D=6;
/END
EOF
  RUN_TIMEOUT=600 run_pellam IN=$1.txt LEN=20000000
  expect_status 0
}
# check NAME: reads the first table and the b table of NAME.out by their
# headings (a value per heading word after ITEM NAMES TYPE; an s.e. line's
# values from the first column after TYPE).
check() {
  awk -v name="$1" -v want="$2" '
    function num(x) { return x != "-" && x ~ /^-?[0-9]/ }
    function near(x, y, tol,   e) { e = x - y; if (e < 0) e = -e; return e <= tol }
    function bad(why) { print name ": " why ": " $0; errors++ }
    /ITEM  NAMES +TYPE/ { table++; nh = NF; delete h; for (i = 1; i <= NF; i++) h[i] = $i; lower = (h[4] == "b_1" || h[5] == "b_1"); next }
    table && /^ *$/ { inrow = 0 }
    table && $3 ~ /^(1PL|2PL|3PL|RM|GPCM|RSM|GRM|NRM)$/ && $1 ~ /^[0-9]+$/ {
      if (table > 2) next
      if (NF > nh) bad("more values than headings")
      type = $3; item = $2; ss = 0; delete v; delete col
      for (i = 4; i <= NF; i++) { v[h[i]] = $i; col[i] = h[i] }
      for (d = 1; ("a_" d) in v; d++) if (num(v["a_" d])) ss += (v["a_" d] / 1.7) ^ 2
      for (d = 1; ("f_" d) in v; d++) {
        if (num(v["a_" d]) && type != "RSM" && type != "NRM") {
          f = (v["a_" d] / 1.7) / sqrt(1 + ss)
          if (!near(v["f_" d], f, 2e-6)) bad("f_" d " is not the loading of a_" d " (" f ")")
        } else if (v["f_" d] != "-") bad("f_" d " of an item without that slope")
      }
      if ("c_1" in v && (type == "3PL") != num(v["c_1"])) bad("c_1 of another family")
      if (table == 1) {
        seen[item]++
        n = 0; sum = 0
        for (k = 1; ("B_" k) in v; k++) if (num(v["B_" k])) { n++; sum += v["B_" k]; B[item, k] = v["B_" k] }
        K[item] = n + 1; T[item] = type; A[item] = 0
        for (d = 1; ("a_" d) in v; d++) if (num(v["a_" d])) A[item] += v["a_" d] ^ 2
        A[item] = sqrt(A[item]); if (d == 2) A[item] = v["a_1"]
        if ("Location" in v) {
          if (type == "GPCM") { if (!near(v["Location"], sum / n, 2e-6)) bad("Location is not the mean of B_k") }
          else if (v["Location"] != "-") bad("a Location of another family")
        } else if (type == "GPCM") bad("no Location heading")
        for (k = 1; ("S_" k) in v; k++) {
          has = (type == "RSM" && k == 1) || (type == "NRM" && k <= n)
          if (has != num(v["S_" k])) bad("S_" k " of another family")
        }
        if (type == "RSM" && !("S_1" in v)) bad("no S_1 heading")
        if (type == "NRM" && !(("S_" n) in v)) bad("no S_" n " heading")
        rows++
        inrow = 1; last = type; lastn = n
        next
      }
      # The b table: places on the trait from the first tables values.
      brows++
      for (k = 1; k <= K[item] - 1; ++k) {
        if (!(("b_" k) in v)) { bad("no b_" k " heading"); continue }
        if (T[item] == "GPCM") b = (B[item, k] - (k == 1 ? 0 : B[item, k - 1])) / A[item]
        else b = -B[item, k] / A[item]
        # The general table gives B and a to 6 decimals.
        aa = A[item] < 0 ? -A[item] : A[item]; bb = b < 0 ? -b : b
        if (!near(v["b_" k], b, 1e-6 + 1e-6 * (2 + bb) / aa))
          bad("b_" k " is not the place of B_" k " (" b ")")
      }
      next
    }
    table == 1 && inrow && $1 == "s.e." {
      # Under the loadings and Location the dash; under S_k a value of the
      # families that have it.
      for (i = 2; i <= NF; i++) {
        c = h[i + 2]
        if (c ~ /^f_/ || c == "Location") { if ($i != "-") bad("a standard error under " c) }
        if (c ~ /^S_/) {
          k = substr(c, 3) + 0
          has = (last == "RSM" && k == 1) || (last == "NRM" && k <= lastn)
          if (has != num($i)) bad("s.e. under " c " of another family")
        }
      }
      if (last == "RSM" || last == "NRM") { if (!(c ~ /^S_/)) bad("no s.e. under S_k") }
      inrow = 0
    }
    END {
      if (rows != want) { print name ": " rows " rows in the first table, want " want; errors++ }
      for (i in seen) if (seen[i] != 1) { print name ": item " i " listed " seen[i] " times"; errors++ }
      exit errors > 0
    }' "$1.out" || fail "$1: a value under another heading"
}
model bg bp.dat "PARAMETER=2PL; BI=ITEM1-ITEM4; GP=ITEM5-ITEM12;"
check bg 12
grep -q "GPCM items: b_1 = B_1/a" bg.out || fail "bg: no note on the partial credit items' b"
model gb pb.dat "GP=ITEM1-ITEM8; PARAMETER=2PL; BI=ITEM9-ITEM12;"
check gb 12
model cg bp.dat "PARAMETER=3PL; BI=ITEM1-ITEM4; GP=ITEM5-ITEM8; GR=ITEM9-ITEM12;"
check cg 12
model br bp.dat "PARAMETER=2PL; BI=ITEM1-ITEM4; RS=ITEM5-ITEM12;"
check br 12
model gn pb.dat "GR=ITEM1-ITEM4; NR=ITEM5-ITEM8; PARAMETER=2PL; BI=ITEM9-ITEM12;"
check gn 12
model rn pb.dat "RS=ITEM1-ITEM4; NR=ITEM5-ITEM8; PARAMETER=2PL; BI=ITEM9-ITEM12;"
check rn 12
model bg2 bp.dat "PARAMETER=2PL; BI=ITEM1-ITEM4; GP=ITEM5-ITEM12; FACTORS=2;"
check bg2 12
