#!/usr/bin/env bash
# The scripts' gate: shellcheck (warnings and errors) over every shell script of the repository
# and pyflakes' checks (flake8 --select=F: undefined names, unused imports and variables,
# redefinitions) over every Python file. Prints the findings; fails when there is any.
#   scripts/lint.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
mapfile -t shell_files < <(git ls-files -- '*.sh' .ci/run)
shellcheck -S warning "${shell_files[@]}" || status=1
mapfile -t python_files < <(git ls-files -- '*.py')
flake8 --select=F --max-line-length=120 "${python_files[@]}" || status=1
[ "$status" -eq 0 ] && echo "lint: ${#shell_files[@]} shell scripts and ${#python_files[@]} Python files clean"
exit "$status"
