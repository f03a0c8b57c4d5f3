#!/usr/bin/env bash
# Sets up, builds and runs every test: in a release build (then the clang-tidy and format gates),
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzzing run of every harness.
# The three run side by side, each logging into its own file; warnings are errors here.
#   [FUZZ_SECONDS=N] scripts/test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
logs=$root/build-logs
mkdir -p "$logs"

# Packages first, once: the builds below must not race for apt-get.
SETUP_SKIP_BUILD=1 "$root/scripts/setup.sh"

release() {
  "$root/scripts/setup.sh" "$root/build" -DWARNINGS_AS_ERRORS=ON
  (cd "$root/build" && ctest --output-on-failure -j "$jobs")
  # The gates: the small clang-tidy set over the programs and the toolkit, the format of every
  # C++ source, and shellcheck and pyflakes over the scripts.
  "$root/scripts/tidy.sh" -b "$root/build"
  "$root/scripts/check_format.sh"
  "$root/scripts/lint.sh"
}

sanitize() {
  "$root/scripts/setup.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
    -DBUILD_BENCHMARKS=OFF -DWARNINGS_AS_ERRORS=ON
  (cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs")
}

fuzz() {
  "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
}

start=$SECONDS
declare -A pids
for part in release sanitize fuzz; do
  "$part" >"$logs/$part.log" 2>&1 &
  pids[$part]=$!
done
status=0
for part in release sanitize fuzz; do
  if wait "${pids[$part]}"; then
    echo "test: $part passed ($(grep -E "tests passed|every harness passed" "$logs/$part.log" | tail -n 1))"
  else
    echo "test: $part FAILED; the end of its log ($logs/$part.log):"
    tail -n 60 "$logs/$part.log"
    status=1
  fi
done
echo "test: $((SECONDS - start)) s"
[ "$status" -eq 0 ] && echo "all tests passed"
exit "$status"
