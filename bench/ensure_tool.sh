# shellcheck shell=bash
# Sourced by the benchmark scripts: `ensure PROGRAM PACKAGE` installs a Debian package unless its
# program is there (apt-get update once per script); returns non-zero if that fails.
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
updated=0
ensure() {
  local program=$1 package=$2
  command -v "$program" >/dev/null 2>&1 && return 0
  [ -x "$program" ] && return 0
  echo "bench: installing $package"
  if [ $updated = 0 ]; then $sudo apt-get update -qq >/dev/null 2>&1 || true; updated=1; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$package" >/dev/null 2>&1 || {
    echo "bench: could not install $package; it is left out" >&2
    return 1
  }
}
