#!/usr/bin/env bash
# Checks that the program's folders include each other only downwards.
#   check_includes.sh <checkout>
# The order is the "Layering:" line of the checkout's docs/development.md,
# lowest folder first, each name in backquotes. A file of src/<folder>/ (tests included)
# and of bench/<folder>/ may include headers of its own folder and of the
# folders before it; fuzz/ drives the whole program and may include any.
# A subfolder of a folder (src/<folder>/<sub>/) lies below the folder's other
# files: its sources include of the folder only the subfolder's headers.
# The statistics library (src/statlib) includes nothing of the program and
# is checked for that alone. Prints every wrong include; exits 1 if any.
set -u
root=${1:?usage: check_includes.sh <checkout>}
order=$(grep -m1 '^Layering:' "$root/docs/development.md" | grep -o '`[A-Za-z0-9_]*`' | tr -d '`')
[[ -n $order ]] || { echo "no Layering: line in $root/docs/development.md"; exit 1; }

declare -A rank
r=0
for folder in $order; do rank[$folder]=$r; r=$((r + 1)); done
for dir in "$root"/src/*/; do
  folder=$(basename "$dir")
  [[ $folder == statlib || -v rank[$folder] ]] || { echo "src/$folder is not in the Layering: line"; bad=1; }
done

bad=${bad:-0}
check_tree() {  # <tree> <its rank> [<own root: its subfolders are its own>]
  local tree=$1 own=$2 self=${3:-} hit file line target
  while IFS= read -r hit; do
    # hit: file:line:#include "target/
    file=${hit%%:*}; line=${hit#*:}; line=${line%%:*}
    target=${hit##*#include \"}; target=${target%/}
    [[ -v rank[$target] ]] || continue
    [[ -n $self && -d $self/$target ]] && continue
    if (( rank[$target] > own )); then
      echo "${file#"$root"/}:$line includes $target/, which lies above"
      bad=1
    fi
  done < <(grep -rnoE '^#include "[A-Za-z0-9_]+/' "$tree" --include='*.h' --include='*.cpp')
}
for folder in $order; do
  for tree in "$root/src/$folder" "$root/bench/$folder"; do
    [[ -d $tree ]] && check_tree "$tree" "${rank[$folder]}"
  done
done
# a subfolder lies below the other files of its folder: its sources (not
# its tests, which may drive the rest of the folder) include of the folder
# only the subfolder's own headers
for folder in $order; do
  for sub in "$root"/src/"$folder"/*/; do
    [[ -d $sub ]] || continue
    sub=${sub%/}
    own="$folder/$(basename "$sub")/"
    while IFS= read -r hit; do
      file=${hit%%:*}; line=${hit#*:}; line=${line%%:*}
      target=${hit##*#include \"}
      [[ $target == "$own"* ]] && continue
      echo "${file#"$root"/}:$line includes ${target%\"}, which lies above its subfolder"
      bad=1
    done < <(grep -rnE "^#include \"$folder/" "$sub" --include='*.h' --include='*.cpp' \
               --exclude='*_test.cpp')
  done
done
# the statistics library stands apart: no include of a program folder
if [[ -d $root/src/statlib ]]; then
  check_tree "$root/src/statlib" -1 "$root/src/statlib"
fi
exit $bad
