#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a release build (then the clang-tidy and format
# gates), once under AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes every harness
# briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")
# The gates: the small clang-tidy set over the programs and the toolkit, and the format of
# every C++ source.
"$root/scripts/tidy.sh" -b "$root/build"
"$root/scripts/check_format.sh"

"$root/scripts/setup.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
# A short fuzzing run of every harness (FUZZ_SECONDS each, default 30).
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
echo "all tests passed"
