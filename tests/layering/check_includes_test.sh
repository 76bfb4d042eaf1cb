#!/usr/bin/env bash
# The include-order check finds a wrong include: a small tree with the order
# `low` < `high`, first as it should be, then with low including high, then
# with the statistics library including a program folder, then with a
# subfolder including its folder's other headers.
#   check_includes_test.sh <check_includes.sh> <scratch>
set -u
check=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch/src/low" "$scratch/src/high" "$scratch/src/statlib" \
  "$scratch/docs" || exit 1
cd "$scratch" || exit 1
echo 'Layering: `low` < `high`' >docs/development.md
printf '#include "low/a.h"\n' >src/high/b.cpp
printf '#include "low/a.h"\n#include <vector>\n' >src/low/a.cpp
mkdir src/statlib/high
printf '#include "moments.h"\n#include "high/own.h"\n' >src/statlib/s.cpp
fail() { echo "FAIL: $*"; exit 1; }

"$check" "$scratch" >out.txt || fail "a sound tree was refused: $(cat out.txt)"
printf '#include "high/b.h"\n' >>src/low/a.cpp
"$check" "$scratch" >out.txt && fail "an upward include passed"
grep -qF 'src/low/a.cpp:3 includes high/' out.txt || fail "not reported: $(cat out.txt)"
printf '#include "low/a.h"\n' >src/low/a.cpp
printf '#include "low/a.h"\n' >>src/statlib/s.cpp
"$check" "$scratch" >out.txt && fail "the statistics library may include a program folder"
printf '#include "moments.h"\n' >src/statlib/s.cpp
mkdir src/low/sub
printf '#include "low/sub/c.h"\n#include "runtime/x.h"\n' >src/low/sub/c.cpp
printf '#include "low/a.h"\n' >src/low/sub/c_test.cpp
"$check" "$scratch" >out.txt || fail "a subfolder's own includes were refused: $(cat out.txt)"
printf '#include "low/a.h"\n' >>src/low/sub/c.cpp
"$check" "$scratch" >out.txt && fail "a subfolder's include of its folder passed"
grep -qF 'src/low/sub/c.cpp:3 includes low/a.h, which lies above its subfolder' out.txt ||
  fail "not reported: $(cat out.txt)"
mkdir src/stray
"$check" "$scratch" >out.txt
grep -qF 'src/stray is not in the Layering: line' out.txt || fail "a folder outside the order passed"
echo PASS
