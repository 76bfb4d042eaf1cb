#!/usr/bin/env bash
# Runs one browser check of an HTML page the program writes.
#   run_browser_test.sh <work folder> <check.js> <page> <page writer> <args...>
# The page writer (a program of the build, run with ARGS) writes PAGE in the
# work folder; the check then opens it in headless chromium through
# playwright-core. The node modules come from this folder's lockfile, installed
# once with "npm ci" into the work folder's parent. Without chromium, node or
# npm the check is skipped (status 77) with a message.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1 check=$2 page=$3 writer=$4
shift 4

chromium=${PELLAM_CHROMIUM:-}
if [[ -z $chromium ]]; then
  for c in chromium chromium-browser; do
    if command -v "$c" >/dev/null 2>&1; then chromium=$(command -v "$c"); break; fi
  done
fi
[[ -n $chromium ]] || { echo "SKIP: chromium is not installed"; exit 77; }
command -v node >/dev/null 2>&1 || { echo "SKIP: node is not installed"; exit 77; }
command -v npm >/dev/null 2>&1 || { echo "SKIP: npm is not installed"; exit 77; }

# The modules, installed again only when the lockfile changed.
modules_dir=$(dirname "$work")/node
mkdir -p "$modules_dir"
if ! cmp -s "$here/package-lock.json" "$modules_dir/package-lock.json" ||
   [[ ! -d $modules_dir/node_modules/playwright-core ]]; then
  cp "$here/package.json" "$here/package-lock.json" "$modules_dir/"
  if ! (cd "$modules_dir" && npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
    echo "SKIP: npm ci failed (is the npm registry reachable?):"
    tail -n 5 "$modules_dir/npm.log"
    rm -f "$modules_dir/package-lock.json"
    exit 77
  fi
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
"$writer" "$@" || { echo "FAIL: the page writer ended with status $?"; exit 1; }
[[ -f $page ]] || { echo "FAIL: no page $page"; exit 1; }
timeout 120 node "$here/$check" "$work/$page" "$modules_dir/node_modules" "$chromium"
