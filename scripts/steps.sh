# Sourced by the install, build and demo scripts: each of their steps prints
# one line, what it does and, when it ends, how long it took,
#
#   build: build/native/trep ... 41 s
#
# while what the step's commands print (the package manager, cmake, the
# compiler, Wine) goes to a log file of its own in build/logs. VERBOSE=1
# shows that output as well (the log still gets it). When a step fails its
# line ends in FAILED, stderr says which step failed, names its log and
# shows the log's last lines, and the step returns the command's exit code
# (under set -e the script ends there with it).
#
# TREP_LOGS names another folder for the logs.
# shellcheck shell=bash

TREP_LOGS=${TREP_LOGS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/logs}
STEP_TAIL_LINES=20

# step LOG WHAT COMMAND...: runs COMMAND (a program or a shell function) with
# stdin from /dev/null and its output in $TREP_LOGS/LOG. WHAT begins with the
# step's name and a colon ("install: 14 packages (...)"). A function given
# as COMMAND runs without set -e: it has to pass its failures on itself.
step() {
  local log=$TREP_LOGS/$1 what=$2 started=$SECONDS rc=0
  shift 2
  mkdir -p "$TREP_LOGS"
  if [ "${VERBOSE:-0}" = 1 ]; then
    echo "$what ..."
    "$@" </dev/null 2>&1 | tee "$log" || rc=${PIPESTATUS[0]}
    printf '%s ... ' "$what"
  else
    printf '%s ... ' "$what"
    "$@" </dev/null >"$log" 2>&1 || rc=$?
  fi
  if [ "$rc" -eq 0 ]; then
    echo "$((SECONDS - started)) s"
    return 0
  fi
  echo "FAILED after $((SECONDS - started)) s"
  step_failed "$what" "$log" "$rc"
  return "$rc"
}

# step_failed WHAT LOG CODE: on stderr, which step failed and the end of its log.
step_failed() {
  local shown=$2
  case "$shown" in "$PWD"/*) shown=${shown#"$PWD"/} ;; esac
  {
    echo "the step \"$1\" failed (exit code $3); its whole output is in $shown, the last $STEP_TAIL_LINES lines:"
    tail -n "$STEP_TAIL_LINES" "$2" | sed 's/^/  | /'
  } >&2
}
