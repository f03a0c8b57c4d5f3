#!/usr/bin/env bash
# Runs clang-tidy 14 with .clang-tidy over the sources of the given folders (default: toolkit,
# genotyper, demultiplexer, simulator), using the compile_commands.json of BUILD_DIR (default
# build/, as scripts/setup.sh makes it). Prints the findings and their number per folder; fails
# when there is any.
#   [TIDY_JOBS=N] scripts/tidy.sh [-b BUILD_DIR] [FOLDER...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if [ "${1:-}" = "-b" ]; then
  build=$2
  shift 2
fi
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(toolkit genotyper demultiplexer simulator)
[ -f "$build/compile_commands.json" ] || "$root/scripts/setup.sh" "$build"

cd "$root"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
total=0
for folder in "${folders[@]}"; do
  mapfile -t files < <(git ls-files -- "$folder" | grep -E '\.cpp$')
  [ ${#files[@]} -gt 0 ] || continue
  # GCC-only warning options in the compile commands are not errors for clang-tidy.
  printf '%s\n' "${files[@]}" |
    xargs -P "${TIDY_JOBS:-$(nproc)}" -n 4 clang-tidy-14 -p "$build" --quiet \
      --extra-arg=-Wno-unknown-warning-option 2>/dev/null >"$log" || true
  # A finding in a header is reported once per file that includes it. A file clang-tidy cannot
  # compile is reported as an error and counts as a finding.
  mapfile -t findings < <(grep -E '^/.*: (warning|error): ' "$log" | sort -u)
  n=0
  for line in "${findings[@]}"; do
    case "$line" in "$root/$folder/"*) echo "${line#"$root/"}"; n=$((n + 1)) ;; esac
  done
  echo "tidy: $folder: $n findings"
  total=$((total + n))
done
echo "tidy: $total findings"
[ "$total" -eq 0 ]
