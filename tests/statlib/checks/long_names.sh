# driver: LongNamesDriver
# Every entry on names of 32 characters and value labels as wide
# (longnames.kdf), each table read by its columns. Sourced by java_host.sh.
listings=(longnames_*.out longnames-*_*.out)
((${#listings[@]} == 22)) || fail "${#listings[@]} listings, not 22"
for f in "${listings[@]}"; do has "${f%.out}.log" "Done"; done

# Rows: in each paragraph of a listing (lines between blank lines and
# rules), every figure of a row of two or more figures ends in a column
# where a figure of the paragraph's fullest row ends; a heading line of as
# many words as that row has figures ends each word where a figure ends (a
# matrix's names over their columns). EM's means table sets its counts one
# column left of its means, as short names have them.
awk '
  function isfig(w) { return w ~ /^-?[0-9]+([.][0-9]+)?(e[-+][0-9]+)?$/ || w == "NA" || w == "*" }
  function words(s, list,   n, pos, w) {
    n = 0; pos = 0
    while (match(s, /[^ ]+/)) {
      w = substr(s, RSTART, RLENGTH); pos += RSTART + RLENGTH - 1
      if (list == "all" || isfig(w)) { ++n; found[n] = pos }
      s = substr(s, RSTART + RLENGTH)
    }
    return n
  }
  function flush(   r, k, e, n, h) {
    for (r = 1; r <= rows; ++r) {
      n = split(ends[r], e, " ")
      for (k = 1; k <= n; ++k) if (index(" " ends[full] " ", " " e[k] " ") == 0) {
        printf "%s:%d: a figure ends at %d, outside the columns of line %d\n", file, at[r], e[k], at[full]
        bad = 1; break
      }
    }
    if (rows && heading != "") {
      n = words(heading, "all")
      if (n == most) {
        split(ends[full], e, " ")
        for (k = 1; k <= n; ++k) if (found[k] != e[k]) {
          printf "%s: heading word %d of \"%s\" ends at %d, its column at %d\n", file, k, heading, found[k], e[k]
          bad = 1; break
        }
      }
    }
    rows = 0; full = 0; most = 0; heading = ""; first = 1
  }
  FNR == 1 { flush(); file = FILENAME }
  /^ *$/ || /^[-_=* ]+$/ { flush(); next }
  /^No[.] Cases / { next }
  {
    n = words($0, "figures")
    if (first && n == 0) heading = $0
    first = 0
    if (n < 2) next
    list = ""
    for (k = 1; k <= n; ++k) list = list " " found[k]
    ++rows; ends[rows] = substr(list, 2); at[rows] = FNR
    if (n > most) { most = n; full = rows }
  }
  END { flush(); exit bad }
' "${listings[@]}" >columns.txt || fail "columns: $(cat columns.txt)"

# Frames and boxes: within a cross-tabulation's frame every line is as long
# as its rules and every bar of a row stands on a bar of the rule above it;
# the star lines of a box are as long as the name line between them.
awk '
  FNR == 1 { rule = "" }
  /^[|]_*([|]_+)+[|]$/ { rule = $0 }
  /^[|]/ && rule != "" {
    if (length($0) != length(rule)) { printf "%s:%d: %d characters, its rule %d\n", FILENAME, FNR, length($0), length(rule); bad = 1 }
    for (k = 1; k <= length($0); ++k)
      if (substr($0, k, 1) == "|" && substr(rule, k, 1) != "|" && $0 !~ /^[|] +[|]/) {
        printf "%s:%d: a bar at %d off the rule\n", FILENAME, FNR, k; bad = 1; break
      }
  }
  /^ [*]+( +[*]+)*$/ { if (stars != "" && length(stars) != length(name)) { printf "%s:%d: box of %d for %d\n", FILENAME, FNR, length(stars), length(name); bad = 1 }
                        stars = $0; next }
  /^ [*] / && stars != "" { name = $0; next }
  { stars = "" }
  END { exit bad }
' longnames_ct2.out longnames_ct3.out longnames_freq.out longnames_an1.out longnames_an2.out \
  >frames.txt || fail "frames: $(cat frames.txt)"

# The F-to-enter table: the heading's end over every figure's end, and the
# rule as long as the heading.
awk '
  /^VARIABLE +F-TO-ENTER$/ { head = length($0); on = 1; next }
  on && /^_+$/ { if (length($0) != head) { printf "rule of %d for %d\n", length($0), head; bad = 1 }; next }
  on && NF == 2 && $2 ~ /^[0-9.]+$/ { ++rows; if (length($0) != head) { printf "row \"%s\" ends at %d, not %d\n", $0, length($0), head; bad = 1 } }
  on && /^$/ { on = 0 }
  END { if (!rows) { print "no F-to-enter row"; bad = 1 }; exit bad }
' longnames_step.out >fenter.txt || fail "F-to-enter table: $(cat fenter.txt)"

# The log's list of the file's variables: every name a word of its own.
for name in satisfaction_with_the_supervisor complaints_handled_personally_01 \
  privileges_granted_to_employees passengerClassOfTheTraveller departmentOfTheEmployeeAtSurvey \
  responseToTheFirstQuestion responseToTheSecondQuestion; do
  sed -n '2,3p' longnames_desc.log | tr ' ' '\n' | grep -qx "$name" ||
    fail "the log's variable list does not hold $name as a word: $(sed -n '2,3p' longnames_desc.log)"
done

# The XML names carry no padding (a blank name is a blank cell).
grep -E "<Name> +[^ <]|[^ >] +</Name>" longnames*.xml >padded.txt && fail "padded XML names: $(cat padded.txt)"
has longnames_reg.xml "<Name>Adjusted R-square</Name>"
has longnames_step.xml "<Name>privileges_granted_to_employees</Name>"
true
