#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then configures and builds the project.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
# BUILD_DIR defaults to build/. Set SETUP_SKIP_BUILD=1 to install only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift

packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev uthash-dev libedlib-dev
          libisal-dev zlib1g-dev gzip python3 python3-matplotlib python3-jinja2 python3-websocket multiqc
          snakemake python3-yaml clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 help2man
          time trf slurm-wlm munge nlohmann-json3-dev shellcheck flake8)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
# Chromium only renders the report in its browser test, which is skipped where it cannot be installed.
if ! command -v chromium >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  { $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends chromium; } ||
    echo "setup: chromium could not be installed; the report's browser test will be skipped" >&2
fi

[ "${SETUP_SKIP_BUILD:-0}" = 1 ] && exit 0
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
