#!/usr/bin/env bash
# Builds the programs, one line a build folder (scripts/steps.sh); cmake's
# and the compiler's output go to build/logs/build-FOLDER.log (VERBOSE=1
# shows them as well).
#
#   scripts/build.sh            everything: build/native (trep, the unit tests,
#                               the test tools) and the Windows program twice
#                               from the same sources, build/win32 (32-bit)
#                               and build/win64 (64-bit), each with its unit
#                               tests and test tools
#   scripts/build.sh programs   only the two programs this machine runs:
#                               build/native/trep and the Trep.exe of the
#                               Windows build scripts/windows-build.sh chooses
#
# Both configure the same build folders alike, so a build of everything after
# one of the programs builds only what that one left out.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/steps.sh
source "$here/scripts/steps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

# build_folder FOLDER TOOLCHAIN [TARGET...]: configures build/FOLDER (with
# cmake/mingw-TOOLCHAIN.cmake unless TOOLCHAIN is empty) and builds the
# targets named, or all of them.
build_folder() {
  local dir=$here/build/$1 toolchain=$2
  shift 2
  local -a configure=(-S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ -z "$toolchain" ] || configure+=("-DCMAKE_TOOLCHAIN_FILE=$here/cmake/mingw-$toolchain.cmake")
  local -a targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake "${configure[@]}" && cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

toolchain_of() {  # FOLDER: the mingw toolchain of a Windows build folder
  case "$1" in win32) echo i686 ;; win64) echo x86_64 ;; esac
}
bits_of() {  # FOLDER
  case "$1" in win32) echo 32-bit ;; win64) echo 64-bit ;; esac
}

case "${1:-all}" in
  programs)
    # shellcheck source=scripts/windows-build.sh
    source "$here/scripts/windows-build.sh"  # TREP_WIN: the Windows build this machine runs
    step build-native.log "build: build/native/trep" build_folder native "" trep
    step "build-$TREP_WIN.log" "build: build/$TREP_WIN/Trep.exe ($(bits_of "$TREP_WIN"))" \
      build_folder "$TREP_WIN" "$(toolchain_of "$TREP_WIN")" Trep
    ;;
  all)
    step build-native.log "build: build/native, everything (trep, unit tests, test tools)" \
      build_folder native ""
    for win in win32 win64; do
      step "build-$win.log" "build: build/$win, everything ($(bits_of "$win") Trep.exe, unit tests, test tools)" \
        build_folder "$win" "$(toolchain_of "$win")"
    done
    ;;
  *)
    echo "usage: scripts/build.sh [programs|all]" >&2
    exit 2
    ;;
esac
