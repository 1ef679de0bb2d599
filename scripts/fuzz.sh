#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the
# corpus kept in fuzz/corpus. Fails when any target finds a crash; the input
# that did it is kept in build/fuzz/findings.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-30}}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S "$here" -B "$here/build/fuzz" -DTREP_FUZZ=ON -DTREP_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/fuzz" -j "$jobs" >/dev/null

findings="$here/build/fuzz/findings"
mkdir -p "$findings"

# One target for its time; what it says goes to findings/TARGET.out, and it
# fails when the target found a failure.
fuzz_one() {
  local target=$1 work found=0
  work=$(mktemp -d)
  # a target whose inputs are simple enough to be found unseeded has no corpus
  if [ -d "$here/fuzz/corpus/$target" ]; then cp "$here/fuzz/corpus/$target/"* "$work/"; fi
  echo "== fuzz_$target for ${seconds} s" >"$findings/$target.out"
  if ! (cd "$findings" && "$here/build/fuzz/fuzz_$target" -max_total_time="$seconds" \
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$work" 2>"$findings/$target.log"); then
    echo "fuzz_$target FOUND A FAILURE: see $findings/$target.log and the crash file there" \
      >>"$findings/$target.out"
    found=1
  else
    tail -n 1 "$findings/$target.log" >>"$findings/$target.out"
  fi
  rm -rf "$work"
  return "$found"
}

# As many targets at once as there are processors, each with one of them
# for its whole time; their lines are printed in order as each group ends.
targets=(analysis command_line settings join recovery md5_lanes)
status=0
for ((i = 0; i < ${#targets[@]}; i += jobs)); do
  pids=()
  for target in "${targets[@]:i:jobs}"; do
    fuzz_one "$target" &
    pids+=("$!")
  done
  for k in "${!pids[@]}"; do
    wait "${pids[k]}" || status=1
    cat "$findings/${targets[i + k]}.out"
  done
done
exit $status
