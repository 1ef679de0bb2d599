#!/usr/bin/env bash
# Installs, from Debian's archive, whatever of the build and test tools is
# missing; does nothing when everything is there.
#
#   scripts/install-deps.sh            everything the build and the tests use
#   scripts/install-deps.sh programs   only what builds and runs the two
#                                      programs (scripts/demo.sh)
#
# It prints one line (scripts/steps.sh): what it installs and, at the end,
# how long that took, or that nothing is missing. The package manager's
# output (dpkg --add-architecture, apt-get update and install) goes to
# build/logs/install.log; VERBOSE=1 shows it as well.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/steps.sh
source "$here/scripts/steps.sh"

# Both cross compilers, since which Windows build runs is known only once
# Wine is here to be asked (scripts/windows-build.sh); the 32-bit Wine is
# what answers, also where it cannot run.
programs=(cmake make g++ googletest zlib1g-dev libssl-dev
          g++-mingw-w64-i686 mingw-w64-i686-dev
          g++-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
          wine wine32:i386 wine64)
# The tests' tools: the virtual display of the window tests, clang of the
# sanitized build and the fuzzers, what makes and checks the packages, par2
# of the recovery tests.
tests=(xvfb xauth
       clang libclang-rt-14-dev
       dpkg-dev file lintian nsis groff-base man-db unzip locales
       par2 strace bsdutils)

case "${1:-all}" in
  programs) packages=("${programs[@]}") ;;
  all) packages=("${programs[@]}" "${tests[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [programs|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install: nothing to install (all ${#packages[@]} packages are there)"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install: missing packages: ${missing[*]}; run as root to install them." >&2
  exit 1
fi

# apt waits this long (seconds) for another package manager to finish
# (unattended upgrades on a new machine, say) instead of failing at once.
apt_options=(-q -o DPkg::Lock::Timeout=600)
install_missing() {
  export DEBIAN_FRONTEND=noninteractive
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 || return
  fi
  apt-get "${apt_options[@]}" update || return
  apt-get "${apt_options[@]}" install -y --no-install-recommends "${missing[@]}"
}

# The line names the first few; the log has them all.
names=${missing[*]:0:4}
names=${names// /, }
[ ${#missing[@]} -le 4 ] || names+=", ..."
step install.log "install: ${#missing[@]} packages ($names)" install_missing
