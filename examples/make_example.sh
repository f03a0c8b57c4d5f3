#!/usr/bin/env bash
# Remakes the bundled example run, examples/run, with ampsim (the command is also kept in
# examples/run/command.txt):
#   examples/make_example.sh [BUILD_DIR]     (BUILD_DIR defaults to build/)
# 48 samples (6 forward x 8 reverse indexes), 8 loci, 20,000 pairs of 250-base reads, gzip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cd "$root"
rm -rf examples/run
"$build/simulator/ampsim" -o examples/run -s 7 -n 20000 -L 250 -f 6 -r 8 -l 8 -z -Z 9
