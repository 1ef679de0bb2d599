#!/usr/bin/env bash
# The first commands a newcomer runs print one line a step and keep the
# package manager's, cmake's and the compiler's output in build/logs:
#
# - scripts/install-deps.sh with everything installed: one line, exit code 0;
# - scripts/build.sh, in a scratch copy of the scripts with a tiny project of
#   the same target names (so nothing of the real one is built again): the
#   programs alone, then everything without building them twice, VERBOSE=1,
#   and a failed compile and a failed configure (which step, which log, the
#   log's last lines, a non-zero exit code);
# - scripts/demo.sh itself, after the test command's build: it installs and
#   builds nothing then, and runs both programs under its one-line steps.
#
#   tests/first_run_test.sh           run every check
#   KEEP=1 tests/first_run_test.sh    keep the work folder to look at after a failure
set -u
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tests/lib/checks.sh
source "$ROOT/tests/lib/checks.sh"
# shellcheck source=scripts/windows-build.sh
source "$ROOT/scripts/windows-build.sh" || exit 2  # TREP_WIN: the build the demo runs

for f in "$ROOT/build/native/trep" "$TREP_WIN_DIR/Trep.exe"; do
  if [ ! -f "$f" ]; then
    echo "first_run_test: $f is missing; build with scripts/build.sh" >&2
    exit 2
  fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trep-first-run.XXXXXX")
# shellcheck disable=SC2317  # run by the trap
cleanup() { if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi; }
trap cleanup EXIT

# run COMMAND...: RC, OUT (stdout), ERR (stderr), LINES (stdout's line count).
run() {
  "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  RC=$?
  OUT=$(cat "$WORK/out")
  ERR=$(cat "$WORK/err")
  LINES=$(wc -l <"$WORK/out")
}
# What the package manager and cmake print, which only the logs may hold.
expect_no_tool_output() {  # WHAT TEXT
  local needle
  for needle in "Reading package lists" "Setting up " "Unpacking " "Get:" \
    "-- Configuring done" "Build files have been written" "Building C" "Linking C" "%] "; do
    expect_no "$1" "$2" "$needle"
  done
}
# expect_lines WHAT TEXT REGEX...: TEXT is exactly these lines, in this order.
expect_lines() {
  local what=$1 text=$2 i=0 line
  shift 2
  local -a lines=()
  [ -z "$text" ] || mapfile -t lines <<<"$text"
  expect_eq "$what: line count" "$#" "${#lines[@]}"
  for line in "${lines[@]}"; do
    i=$((i + 1))
    [ $# -gt 0 ] || break
    [[ $line =~ ^$1$ ]] || fail_because "$what: line $i, '$(short "$line")', is not /^$1\$/"
    shift
  done
}
TIME=' \.\.\. [0-9]+ s'  # the end of a finished step's line
# shellcheck disable=SC2016,SC2001  # a sed expression, not the shell's
regex_quote() { sed 's/[][\\.*^$(){}+?|]/\\&/g' <<<"$1"; }  # TEXT: as an extended regex of itself

echo "# scripts/install-deps.sh with everything installed (the test command installed it)"
for set in all programs; do
  run "$ROOT/scripts/install-deps.sh" "$set"
  expect_eq "exit code" 0 "$RC"
  expect_lines "stdout" "$OUT" "install: nothing to install \(all [0-9]+ packages are there\)"
  expect_empty "stderr" "$ERR"
  report "install-deps.sh $set: one line, nothing to do"
done
run "$ROOT/scripts/install-deps.sh" everything
expect_eq "exit code" 2 "$RC"
expect_has "stderr" "$ERR" "usage: scripts/install-deps.sh [programs|all]"
expect_empty "stdout" "$OUT"
report "install-deps.sh with a set it does not know: the usage, exit code 2"

echo "# scripts/build.sh on a tiny project with the same targets"
# A copy of the scripts and toolchain files with a project of the target
# names the build script asks for: trep natively, Trep on Windows, and
# trep_tests standing for what only the test command needs.
TINY=$WORK/tiny
mkdir -p "$TINY/scripts" "$TINY/cmake"
cp "$ROOT"/scripts/*.sh "$TINY/scripts/"
cp "$ROOT"/cmake/mingw*.cmake "$TINY/cmake/"
cat >"$TINY/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(Tiny C)
if(WIN32)
  add_executable(Trep tiny.c)
else()
  add_executable(trep tiny.c)
endif()
add_executable(trep_tests tiny.c)
EOF
echo 'int main(void) { return 0; }' >"$TINY/tiny.c"
other_win=win64
[ "$TREP_WIN" = win32 ] || other_win=win32
bits() { if [ "$1" = win32 ]; then echo 32-bit; else echo 64-bit; fi; }
exists() { if [ -e "$1" ]; then echo yes; else echo no; fi; }

run "$TINY/scripts/build.sh" programs
expect_eq "exit code" 0 "$RC"
expect_lines "stdout" "$OUT" \
  "build: build/native/trep$TIME" \
  "build: build/$TREP_WIN/Trep\.exe \($(bits "$TREP_WIN")\)$TIME"
expect_empty "stderr" "$ERR"
expect_no_tool_output "stdout" "$OUT"
expect_eq "build/native/trep" yes "$(exists "$TINY/build/native/trep")"
expect_eq "build/$TREP_WIN/Trep.exe" yes "$(exists "$TINY/build/$TREP_WIN/Trep.exe")"
expect_eq "build/native/trep_tests (the test command's)" no "$(exists "$TINY/build/native/trep_tests")"
expect_eq "build/$TREP_WIN/trep_tests.exe (the test command's)" no "$(exists "$TINY/build/$TREP_WIN/trep_tests.exe")"
expect_eq "build/$other_win (the other Windows build)" no "$(exists "$TINY/build/$other_win")"
log=$(cat "$TINY/build/logs/build-native.log" 2>/dev/null)
expect_has "build-native.log" "$log" "Build files have been written"
expect_has "build-native.log" "$log" "Linking C executable trep"
report "build.sh programs: trep and the Trep.exe this machine runs, one line each, the rest in build/logs"

trep_before=$(stat -c %Y.%s "$TINY/build/native/trep")
run "$TINY/scripts/build.sh"
expect_eq "exit code" 0 "$RC"
expect_lines "stdout" "$OUT" \
  "build: build/native, everything \(trep, unit tests, test tools\)$TIME" \
  "build: build/win32, everything \(32-bit Trep\.exe, unit tests, test tools\)$TIME" \
  "build: build/win64, everything \(64-bit Trep\.exe, unit tests, test tools\)$TIME"
expect_empty "stderr" "$ERR"
expect_no_tool_output "stdout" "$OUT"
for f in native/trep_tests win32/Trep.exe win32/trep_tests.exe win64/Trep.exe win64/trep_tests.exe; do
  expect_eq "build/$f" yes "$(exists "$TINY/build/$f")"
done
log=$(cat "$TINY/build/logs/build-native.log" 2>/dev/null)
expect_has "build-native.log" "$log" "Linking C executable trep_tests"
expect_no "build-native.log (trep was built already)" "$log" "Linking C executable trep"$'\n'
expect_eq "build/native/trep, time and size" "$trep_before" "$(stat -c %Y.%s "$TINY/build/native/trep")"
report "build.sh after build.sh programs: the rest of everything, in the same folders, trep not again"

VERBOSE=1 run "$TINY/scripts/build.sh" programs
expect_eq "exit code" 0 "$RC"
expect_has "stdout" "$OUT" "Build files have been written to: $TINY/build/native"
expect_has "stdout" "$OUT" "Build files have been written to: $TINY/build/$TREP_WIN"
expect_has "stdout" "$OUT" "build: build/native/trep ..."
[[ $OUT =~ build:\ build/$TREP_WIN/Trep\.exe\ \([0-9]+-bit\)$TIME ]] ||
  fail_because "stdout: no finished line of the Windows build in '$(short "$OUT")'"
report "VERBOSE=1 build.sh programs: cmake's output shown as well"

# what breaks | exit code (make's, cmake's) | the line of the log that stderr shows
FAIL_CASES=(
  "compile   | 2 | error: expected"
  "configure | 1 | no tiny toolchain here"
)
for row in "${FAIL_CASES[@]}"; do
  IFS='|' read -r breaks code shown <<<"$row"
  breaks=$(trim "$breaks") code=$(trim "$code") shown=$(trim "$shown")
  cp "$TINY/CMakeLists.txt" "$WORK/CMakeLists.txt.good"
  case "$breaks" in
    compile) echo 'int main(void) { return 0 }' >"$TINY/tiny.c" ;;
    configure) echo "message(FATAL_ERROR \"$shown\")" >>"$TINY/CMakeLists.txt" ;;
  esac
  run "$TINY/scripts/build.sh" programs
  expect_eq "exit code" "$code" "$RC"
  expect_lines "stdout" "$OUT" "build: build/native/trep \.\.\. FAILED after [0-9]+ s"
  expect_has "stderr" "$ERR" "the step \"build: build/native/trep\" failed (exit code $code)"
  expect_has "stderr" "$ERR" "its whole output is in $TINY/build/logs/build-native.log, the last 20 lines:"
  expect_has "stderr" "$ERR" "$shown"
  expect_eq "stderr: the log's end" "$(tail -n 20 "$TINY/build/logs/build-native.log")" \
    "$(sed -n 's/^  | //p' <<<"$ERR")"
  report "build.sh programs with a failing $breaks: which step, its log and the log's end; exit code $code"
  cp "$WORK/CMakeLists.txt.good" "$TINY/CMakeLists.txt"
  echo 'int main(void) { return 0; }' >"$TINY/tiny.c"
done

echo "# scripts/demo.sh after the test command's build"
run "$ROOT/scripts/demo.sh"
expect_eq "exit code" 0 "$RC"
expect_empty "stderr" "$ERR"
expect_no_tool_output "stdout" "$OUT"
expect_lines "stdout" "$OUT" \
  "install: nothing to install \(all [0-9]+ packages are there\)" \
  "$(regex_quote "$TREP_WIN_WHY")" \
  "build: build/native/trep$TIME" \
  "build: build/$TREP_WIN/Trep\.exe \($(bits "$TREP_WIN")\)$TIME" \
  "demo: build/demo/sample\.bin, 5255225 random bytes, split into segments of 1024 KiB by each program" \
  "run: trep /q /i=sample\.bin /o=native /s=1024$TIME" \
  "run: Trep\.exe /q /i=sample\.bin /o=$TREP_WIN /s=1024 \(build/$TREP_WIN, under Wine\)$TIME" \
  "native: 6 segment files; the header: magic TREP1600, 6 segments, name \"sample\.bin\", size 5255225 bytes" \
  "$TREP_WIN: +6 segment files; the header: magic TREP1600, 6 segments, name \"sample\.bin\", size 5255225 bytes" \
  "the same bytes from both programs: (samp0001\.trp )?samp0002\.trp samp0003\.trp samp0004\.trp samp0005\.trp samp0006\.trp" \
  "run: trep /q /i=$TREP_WIN/samp0003\.trp /o=rebuilt-by-trep \(the series Trep\.exe made\)$TIME" \
  "run: Trep\.exe /q /i=native\\\\samp0001\.trp /o=rebuilt-by-Trep\.exe \(the series trep made\)$TIME" \
  "rebuilt-by-trep/sample\.bin is identical to sample\.bin" \
  "rebuilt-by-Trep\.exe/sample\.bin is identical to sample\.bin"
expect_eq "build/demo/rebuilt-by-Trep.exe/sample.bin" \
  "$(cksum <"$ROOT/build/demo/sample.bin")" "$(cksum <"$ROOT/build/demo/rebuilt-by-Trep.exe/sample.bin" 2>&1)"
report "demo.sh: one line a step, the programs' series and the rebuilt files"

finish_checks
