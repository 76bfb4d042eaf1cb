#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
# r-base-core lets the tests check the R files the program writes (pdfinfo of
# poppler-utils counts the pages they draw); xmllint (libxml2-utils) and
# xsltproc check the XML result files and their stylesheet.
# python3 draws the example data sets again (examples/simulate.py), which the
# checks of the examples compare with the committed ones.
# Ninja runs the builds (make still serves a build folder made with it).
# ccache lets a second build of the same sources (the three configurations
# share many files, and a rerun shares all) take the compiled objects again.
# clang and its run-time libraries build the fuzz targets (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer). chromium, Node.js and npm run
# the browser checks of the HTML pages (tests/html/, label browser).
pkgs=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev libblas-dev
      openjdk-17-jdk-headless clang libclang-rt-14-dev r-base-core
      libxml2-utils poppler-utils xsltproc ccache chromium python3)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# Node.js and npm come from Debian unless the machine has them already (a
# Node.js of another origin carries its own npm and conflicts with Debian's).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
