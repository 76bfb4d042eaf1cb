#!/usr/bin/env bash
# The user pages say what the program does: every command they show runs and
# every excerpt they quote from a run is what the run writes.
#
# Each fenced block of the pages carries, on the line right before its
# opening fence, an HTML comment that says what it is (a reader of the
# rendered page does not see it). ```r blocks carry none: outputs_r.sh runs
# them; nor does the ```java block, the Java example that example_java.sh
# compares with examples/TabulonExample.java and runs.
#   <!-- commands, run from the checkout -->  (or: run from FOLDER)
#       a shell script, run as written by bash -e from that folder of a
#       scratch copy of the checkout: examples/, and build/ holding the
#       program (build/pellam) and the library's folder (build/src/statlib)
#       as the build makes them, javac and java on the PATH. It must end
#       with status 0.
#   <!-- excerpt of NAME, written by examples/EXAMPLE -->
#       lines of the file NAME that the example's run wrote (run_examples.sh
#       ran every example once): they must appear in that file, in order
#       and one after the other, compared after trimming blanks at both
#       ends; a line "..." stands for lines left out (excerpt.awk). A stale
#       line is named with the file's line, and each stale figure with the
#       run's figure.
#   <!-- excerpt of FILE -->
#       the same against a file of the checkout (a model file shown from an
#       example).
#   <!-- not run: REASON -->
#       not checked: a syntax template, the set-up, a message of other runs.
# A block without one of these marks fails the check. README.md's quick
# start must quote a run, so that each of its figures is the run's.
#
# Figures of the prose: an HTML comment on the line right after a paragraph
# (or after another such comment),
#   <!-- figures F... of FILE at "TEXT" -->
#   <!-- figures F... of NAME, written by examples/EXAMPLE at "TEXT" -->
# names figures that the paragraph states: each must stand in the paragraph
# as a number, and on the first line of FILE (a file of the checkout, such
# as a stored reference of R or mirt) or of the example's NAME that holds
# TEXT must stand a number that rounds to it (to the decimals the page
# gives). A figure the reference or the run no longer gives is named.
#
# README.md's Limitations lists what the program does not do, briefly: the
# section holds at most 40 lines, each item of its list at most two
# sentences.
#   check_pages.sh <pellam> <javac> <java> <library folder> <source folder>
#                  <runs folder> <scratch folder> <page>...
set -u
pellam=$1 javac=$2 java=$3 libdir=$4 source=$5 runs=$6 scratch=$7
shift 7
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch" && mkdir -p "$scratch/blocks" || exit 1
javabin=$(dirname "$(readlink -f "$javac")"):$(dirname "$(readlink -f "$java")")

failures=0
report() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The blocks of every page: one file each, and a line of the manifest with
# the file, the page, the line of the opening fence, the language and the
# line before the fence.
: >"$scratch/manifest"
p=0
for page in "$@"; do
  p=$((p + 1))
  name=${page#"$source"/}
  awk -v dir="$scratch/blocks" -v p="$p" -v page="$name" -v manifest="$scratch/manifest" '
    !on && /^```/ {
      on = 1; n++; f = sprintf("%s/%02d-%03d", dir, p, n); start = FNR
      lang = substr($0, 4); mark = prev; printf "" >f; next
    }
    on && /^```[ \t]*$/ {
      on = 0; close(f)
      printf "%s\037%s\037%d\037%s\037%s\n", f, page, start, lang, mark >>manifest
      prev = ""; next
    }
    on { print >f; next }
    { prev = $0 }
    END { if (on) printf "%s\037%s\037%d\037UNCLOSED\037\n", f, page, start >>manifest }
  ' "$page"
  if [[ $name == README.md ]] &&
    ! awk '/^## / { q = ($0 == "## Quick start") } q && /^<!-- excerpt of .*, written by / { found = 1 }
           END { exit !found }' "$page"; then
    report "$name: the quick start quotes no run (an excerpt of a file written by an example)"
  fi
done

commands_re='^<!-- commands, run from (the checkout|[A-Za-z0-9_./-]+) -->$'
run_excerpt_re='^<!-- excerpt of ([^ ,]+), written by examples/([A-Za-z0-9_]+\.(txt|java)) -->$'
file_excerpt_re='^<!-- excerpt of ([^ ,]+) -->$'
not_run_re='^<!-- not run: .+ -->$'
ran=0 quoted=0
while IFS=$'\037' read -r block page line lang mark; do
  where="$page:$line"
  [[ $lang == r || $lang == java ]] && continue
  [[ $lang == UNCLOSED ]] && { report "$where: a fenced block that is never closed"; continue; }
  if [[ $mark =~ $commands_re ]]; then
    folder=${BASH_REMATCH[1]}
    [[ $folder == "the checkout" ]] && folder=.
    dir=$scratch/run-$(basename "$block")
    mkdir -p "$dir/build/src" && cp -r "$source/examples" "$dir/" || exit 1
    ln -s "$(readlink -f "$pellam")" "$dir/build/pellam"
    ln -s "$(readlink -f "$libdir")" "$dir/build/src/statlib"
    [[ -d $dir/$folder ]] || { report "$where: no folder $folder in the checkout"; continue; }
    (cd "$dir/$folder" && PATH="$javabin:$PATH" bash -e "$block") </dev/null >"$dir.log" 2>&1
    status=$?
    if ((status != 0)); then
      report "$where: the commands ended with status $status (run from $folder):"
      sed 's/^/    /' "$block"
      echo "  --- their output, last lines:"
      tail -n 15 "$dir.log" | sed 's/^/    /'
    fi
    ran=$((ran + 1))
  elif [[ $mark =~ $run_excerpt_re || $mark =~ $file_excerpt_re ]]; then
    target=${BASH_REMATCH[1]}
    if [[ $mark =~ $run_excerpt_re ]]; then
      what="$target of examples/${BASH_REMATCH[2]}"
      target=$runs/$target
    else
      what=$target
      target=$source/$target
    fi
    [[ -f $target ]] || { report "$where: no file $what"; continue; }
    awk -v where="$page" -v first="$line" -v file="$what" -f "$here/excerpt.awk" "$block" "$target" \
      >"$block.found" || { report "$where: the excerpt is not what $what holds:"; cat "$block.found"; }
    quoted=$((quoted + 1))
  elif [[ ! $mark =~ $not_run_re ]]; then
    report "$where: the block has no mark (commands, excerpt of, not run) on the line before it"
  fi
done <"$scratch/manifest"

# The figures of the prose.
figures=0
for page in "$@"; do
  name=${page#"$source"/}
  while IFS=$'\037' read -r line list target model text para; do
    if [[ $list == BAD ]]; then
      report "$name:$line: a figures mark not of the form <!-- figures F... of FILE at \"TEXT\" -->"
      continue
    fi
    if [[ -n $model ]]; then
      file=$runs/$target
      what="$target of examples/$model"
    else
      file=$source/$target
      what=$target
    fi
    [[ -f $file ]] || { report "$name:$line: no file $what"; continue; }
    found=$(grep -m 1 -F -- "$text" "$file")
    [[ -n $found ]] || { report "$name:$line: no line of $what holds \"$text\""; continue; }
    for fig in $list; do
      figures=$((figures + 1))
      awk -v f="$fig" -v p=" $para " 'BEGIN {
            n = split(p, w, /[^-+0-9.]+/)
            for (i = 1; i <= n; i++) { sub(/[.]$/, "", w[i]); if (w[i] == f) exit 0 }
            exit 1 }' || report "$name:$line: the figure $fig is not in the paragraph above the mark"
      awk -v f="$fig" -v l="$found" 'BEGIN {
            d = index(f, ".") ? length(f) - index(f, ".") : 0
            n = split(l, w, /[^-+0-9.eE]+/)
            for (i = 1; i <= n; i++)
              if (w[i] ~ /[0-9]/ && sprintf("%." d "f", w[i] + 0) == sprintf("%." d "f", f + 0)) exit 0
            exit 1 }' ||
        report "$name:$line: stale figure $fig: $what gives '$found'"
    done
  done < <(awk '
      function flush() { para = ""; n = 0 }
      /^<!-- figures / {
        if (!match($0, /^<!-- figures [-+0-9. ]+ of [^ ,]+(, written by examples\/[A-Za-z0-9_]+\.txt)? at "[^"]*" -->$/)) {
          printf "%d\037BAD\037\037\037\037\n", FNR; next }
        s = $0; sub(/^<!-- figures /, "", s); sub(/ -->$/, "", s)
        text = s; sub(/^[^"]*"/, "", text); sub(/"$/, "", text)
        head = s; sub(/ at "[^"]*"$/, "", head)
        list = head; sub(/ of .*/, "", list)
        target = head; sub(/^[-+0-9. ]+ of /, "", target)
        model = ""
        if (target ~ /, written by examples\//) { model = target; sub(/.*examples\//, "", model); sub(/, written by .*/, "", target) }
        printf "%d\037%s\037%s\037%s\037%s\037%s\n", FNR, list, target, model, text, para
        next
      }
      /^[ \t]*$/ { flush(); next }
      /^```/ { flush(); next }
      { para = para " " $0 }
    ' "$page")
done
# README.md's Limitations: at most 40 lines, no item of more than two sentences.
for page in "$@"; do
  [[ $(basename "$page") == README.md ]] || continue
  awk '/^## / { on = ($0 == "## Limitations"); next }
       on { lines++ }
       on && /^- / { if (item != "") check(item); item = $0; next }
       on && /^  / && item != "" { item = item " " $0; next }
       on && /^$/ { if (item != "") check(item); item = "" }
       function check(t,   n) {
         # Sentences end with ". " or a final "."; abbreviations such as
         # "e.g." are not used in the list.
         n = gsub(/[.][)]? +[A-Z`(]/, "&", t) + (t ~ /[.]$/)
         if (n > 2) printf "README.md: a Limitations item of %d sentences: %s\n", n, substr(t, 1, 70)
       }
       END { if (item != "") check(item)
             if (lines > 40) printf "README.md: the Limitations section holds %d lines, more than 40\n", lines }
      ' "$page" >"$scratch/limitations"
  while IFS= read -r finding; do report "$finding"; done <"$scratch/limitations"
done

((failures == 0)) || { echo "$failures findings"; exit 1; }
echo "PASS: $ran command blocks run, $quoted excerpts found, $figures figures of the prose checked"
