#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format (clang-format 14); lists every file that
# does not and fails. Without arguments every tracked .cpp and .h file is checked.
#   scripts/check_format.sh [PATH...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- "${@:-.}" | grep -E '\.(cpp|h)$')
[ ${#files[@]} -gt 0 ] || exit 0
bad=()
for f in "${files[@]}"; do
  clang-format-14 --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${bad[@]}"
  echo "check_format: ${#bad[@]} of ${#files[@]} files differ (clang-format-14 -i FILE fixes one)"
  exit 1
fi
echo "check_format: ${#files[@]} files formatted"
