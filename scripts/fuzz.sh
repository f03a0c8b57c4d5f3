#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang++ under AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/, then runs each one for SECONDS (default 30: the harnesses reach their full
# coverage within about 20 s) on a copy of its seed corpus in fuzz/corpus/<harness>/. Fails on
# the first crash, leak, timeout or sanitizer report; the failing input is kept in
# build-fuzz/artifacts/. The harnesses run side by side. FUZZ_JOBS bounds the build's parallel jobs (default: every core).
#   [FUZZ_JOBS=N] scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=$root/build-fuzz

SETUP_SKIP_BUILD=1 "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "${FUZZ_JOBS:-$(nproc)}"

mkdir -p "$build/artifacts"
# The harnesses run side by side, each on a scratch copy of its corpus, so the seed corpus in
# the tree stays as it is.
run_harness() {
  local harness=$1 name work result=0
  local -a seeds=()
  name=$(basename "$harness" _fuzzer)
  work=$(mktemp -d)
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$work" "${seeds[@]}" >"$build/$name.log" 2>&1 || result=$?
  rm -rf "$work"
  return "$result"
}

declare -A pids
for harness in "$build"/fuzz/*_fuzzer; do
  name=$(basename "$harness" _fuzzer)
  echo "fuzz: $name for ${seconds}s"
  run_harness "$harness" &
  pids[$name]=$!
done
status=0
for name in "${!pids[@]}"; do
  if wait "${pids[$name]}"; then
    grep -E "^stat::number_of_executed_units" "$build/$name.log" | sed "s/^/fuzz: $name /" || true
  else
    echo "fuzz: $name failed; its log is $build/$name.log"
    tail -n 40 "$build/$name.log"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "fuzz: every harness passed"
exit "$status"
