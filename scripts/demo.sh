#!/usr/bin/env bash
# The main job on a sample file: installs what is missing of what builds and
# runs the two programs, builds trep and the Trep.exe this machine runs (no
# unit tests, no test tools, not the other Windows build: scripts/test.sh
# builds those), splits one sample file with each from the command line,
# rebuilds each series with the other program and compares the rebuilt
# files with the original.
#
# One line a step (scripts/steps.sh): what the package manager, cmake, the
# compiler, Wine and the two programs print goes to build/logs (VERBOSE=1
# shows it as well). The series and the rebuilt files stay in build/demo.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/steps.sh
source "$here/scripts/steps.sh"

"$here/scripts/install-deps.sh" programs
# shellcheck source=scripts/windows-build.sh
source "$here/scripts/windows-build.sh"  # TREP_WIN: the Windows build this machine runs
win=$TREP_WIN
echo "$TREP_WIN_WHY"
"$here/scripts/build.sh" programs

# Wine makes its prefix (a Windows folder tree and registry) on its first
# start, which takes a while; a step of its own, so the program's first run
# is not mistaken for slow.
if [ ! -f "$TREP_WINE_PREFIX/system.reg" ]; then
  new_prefix() {
    "$here/scripts/wine-run.sh" wineboot --init &&
      WINEPREFIX=$TREP_WINE_PREFIX wineserver -w
  }
  step wine-prefix.log "wine: a new prefix, ${TREP_WINE_PREFIX#"$here"/} (on the first run only)" new_prefix
fi

demo="$here/build/demo"
rm -rf "$demo"  # a fresh series each time: no overwrite questions
mkdir -p "$demo/native" "$demo/$win" "$demo/rebuilt-by-trep" "$demo/rebuilt-by-Trep.exe"
export XDG_RUNTIME_DIR="$demo"  # the single-instance lock of trep
unset DISPLAY
cd "$demo"

trep() { "$here/build/native/trep" "$@"; }
trep_exe() { "$here/scripts/wine-run.sh" "$TREP_WIN_DIR/Trep.exe" "$@"; }

size=$((5 * 1024 * 1024 + 12345))
head -c "$size" /dev/urandom > sample.bin
echo "demo: build/demo/sample.bin, $size random bytes, split into segments of 1024 KiB by each program"
step demo-trep.log "run: trep /q /i=sample.bin /o=native /s=1024" \
  trep /q /i=sample.bin /o=native /s=1024
step demo-Trep.exe.log "run: Trep.exe /q /i=sample.bin /o=$win /s=1024 (build/$win, under Wine)" \
  trep_exe /q /i=sample.bin "/o=$win" /s=1024

for side in native "$win"; do
  first=$side/samp0001.trp
  printf '%-7s %s segment files; the header: magic %s, %s segments, name "%s", size %s bytes\n' \
    "$side:" "$(find "$side" -name 'samp*.trp' | wc -l)" \
    "$(head -c 8 "$first")" \
    "$(od -An -tu4 -j8 -N4 "$first" | tr -d ' ')" \
    "$(dd if="$first" bs=1 skip=314 count=300 status=none | tr -d '\0')" \
    "$(od -An -tu4 -j614 -N4 "$first" | tr -d ' ')"
done
same=()
for f in native/samp*.trp; do
  if cmp -s "$f" "$win/${f#native/}"; then same+=("${f#native/}"); fi
done
echo "the same bytes from both programs: ${same[*]:-none}"

step demo-rebuild-trep.log "run: trep /q /i=$win/samp0003.trp /o=rebuilt-by-trep (the series Trep.exe made)" \
  trep /q "/i=$win/samp0003.trp" /o=rebuilt-by-trep
step demo-rebuild-Trep.exe.log "run: Trep.exe /q /i=native\\samp0001.trp /o=rebuilt-by-Trep.exe (the series trep made)" \
  trep_exe /q /i=native\\samp0001.trp /o=rebuilt-by-Trep.exe
for side in rebuilt-by-trep rebuilt-by-Trep.exe; do
  if cmp "sample.bin" "$side/sample.bin"; then
    echo "$side/sample.bin is identical to sample.bin"
  else
    echo "$side/sample.bin DIFFERS from sample.bin" >&2
    exit 1
  fi
done
