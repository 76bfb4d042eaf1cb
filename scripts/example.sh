#!/usr/bin/env bash
# Installs what is missing, builds pellam, runs the example model file of
# examples/ in a scratch folder and shows the listing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target pellam
run=build/example-run
rm -rf "$run"
mkdir -p "$run"
cp examples/example.txt examples/example.dat "$run/"
cd "$run"
status=0
../pellam IN=example.txt OUT=example.out LEN=4000000 || status=$?
echo
echo "===== listing $run/example.out (exit status $status) ====="
cat example.out
