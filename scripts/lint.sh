#!/usr/bin/env bash
# The scripts' gate: shellcheck (warnings and errors) over every shell script of the repository
# and, through flake8 over every Python file, pyflakes' checks (F: undefined names, unused
# imports and variables, redefinitions) and those of pycodestyle's that the code keeps: E9
# (syntax errors), E2 (whitespace), E70-E73 (statements: several on a line, comparisons with
# None, True and types), W1-W3 (tabs, trailing blanks, blank lines) and W6 (deprecated forms).
# ruff and flake8-bugbear are not Debian bookworm packages. Prints the findings; fails when
# there is any.
#   scripts/lint.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
mapfile -t shell_files < <(git ls-files -- '*.sh' .ci/run)
shellcheck -S warning "${shell_files[@]}" || status=1
mapfile -t python_files < <(git ls-files -- '*.py')
flake8 --select=F,E9,E2,E70,E71,E72,E73,W1,W2,W3,W6 --max-line-length=120 "${python_files[@]}" || status=1
[ "$status" -eq 0 ] && echo "lint: ${#shell_files[@]} shell scripts and ${#python_files[@]} Python files clean"
exit "$status"
