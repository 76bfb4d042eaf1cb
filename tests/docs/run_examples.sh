#!/usr/bin/env bash
# Runs every example of examples/ once, in a fresh copy of the folder, for
# the tests of the user pages that read what the runs write: each model file
# by the program as README.md says (window in NAME.window), and the Java
# example against the library with its host class, both as the library's
# build makes them (console in TabulonExample.console). Every run must end
# with status 0.
#   run_examples.sh <pellam> <javac> <java> <library folder> <source folder> <runs folder>
set -u
pellam=$1 javac=$2 java=$3 libdir=$4 source=$5 runs=$6
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$runs" && mkdir -p "$runs" && cp -r "$source/examples/." "$runs/" && cd "$runs" || exit 1
for model in *.txt; do
  "$pellam" IN="$model" LEN=8000000 </dev/null >"${model%.txt}.window" 2>&1 ||
    fail "pellam IN=$model ended with status $?: $(tail -n 5 "${model%.txt}.window")"
done
host=$libdir/jni/classes
[[ -f $host/com/pelkor/statistics/StatisticsNative.class ]] || fail "no host class in $host"
"$javac" -cp "$host" -d classes TabulonExample.java >TabulonExample.console 2>&1 ||
  fail "javac TabulonExample.java: $(cat TabulonExample.console)"
"$java" -Djava.library.path="$libdir" -cp "classes:$host" TabulonExample \
  >TabulonExample.console 2>&1 || fail "TabulonExample ended with status $?: $(cat TabulonExample.console)"
echo "PASS: $(ls ./*.window | wc -l) model files and the Java example"
