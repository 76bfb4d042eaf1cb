# excerpt.awk: whether the lines of an excerpt appear in a file, in order and
# one after the other, compared after trimming blanks at both ends; a line
# "..." in the excerpt stands for any number of lines left out. Each part
# between such lines must follow the part before it.
#   awk -v where=PAGE -v first=N -v file=NAME -f excerpt.awk EXCERPT FILE
# N is the page's line number of the excerpt's first line less one. A part
# that does not appear is named line by line against the file's lines it
# comes closest to; where a line differs from the file's only in its numbers,
# each stale figure is named with the file's figure. Status 1 when a part
# does not appear.
function trim(s) {
  sub(/^[ \t]+/, "", s)
  sub(/[ \t\r]+$/, "", s)
  return s
}
# The line with every number replaced by "#" and blanks squeezed: two lines
# of one shape differ in their figures only.
function shape(s) {
  gsub(NUMBER, "#", s)
  gsub(/[ \t]+/, " ", s)
  return s
}
function figures(s, out,   n) {
  n = 0
  while (match(s, NUMBER)) {
    out[++n] = substr(s, RSTART, RLENGTH)
    s = substr(s, RSTART + RLENGTH)
  }
  return n
}
BEGIN { NUMBER = "[-+]?[0-9]+([.][0-9]*)?([EeDd][-+]?[0-9]+)?" }
NR == FNR { ex[++ne] = trim($0); next }
{ tg[++nt] = trim($0); tshape[nt] = shape(tg[nt]) }
END {
  ns = 0
  for (i = 1; i <= ne; i++) {
    if (ex[i] == "...") continue
    if (i == 1 || ex[i - 1] == "...") from[++ns] = i
    to[ns] = i
  }
  pos = 1
  bad = 0
  for (s = 1; s <= ns; s++) {
    len = to[s] - from[s] + 1
    found = 0
    for (k = pos; k + len - 1 <= nt && !found; k++) {
      ok = 1
      for (i = 0; i < len && ok; i++) if (ex[from[s] + i] != tg[k + i]) ok = 0
      if (ok) { found = 1; pos = k + len }
    }
    if (found) continue
    bad = 1
    # The closest place: lines equal count 2, lines of the same shape 1;
    # blank lines count nothing.
    best = 0
    bk = 0
    for (k = pos; k + len - 1 <= nt; k++) {
      sc = 0
      for (i = 0; i < len; i++) {
        e = ex[from[s] + i]
        if (e == "") continue
        if (e == tg[k + i]) sc += 2
        else if (shape(e) == tshape[k + i]) sc += 1
      }
      if (sc > best) { best = sc; bk = k }
    }
    if (best == 0) {
      printf "%s:%d: not in %s: '%s'\n", where, first + from[s], file, ex[from[s]]
      continue
    }
    for (i = 0; i < len; i++) {
      e = ex[from[s] + i]
      t = tg[bk + i]
      if (e == t) continue
      printf "%s:%d: stale line: '%s'\n", where, first + from[s] + i, e
      printf "    %s line %d is: '%s'\n", file, bk + i, t
      if (shape(e) == tshape[bk + i]) {
        n = figures(e, fe)
        figures(t, ft)
        for (j = 1; j <= n; j++)
          if (fe[j] != ft[j]) printf "    stale figure %s: the run gives %s\n", fe[j], ft[j]
      }
    }
    pos = bk + len
  }
  exit bad
}
