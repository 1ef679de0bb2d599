#!/usr/bin/env bash
# Recovery files against par2 (par2cmdline), the independent judge, both
# ways, with the engine's recovery module driven by recoverytool (native) and
# recoverytool.exe (the Windows build, under Wine):
#   - par2 verifies the sets both builds write and repairs the damage table;
#   - their packets are byte for byte par2's for the same files and slice
#     size (the creator packet aside);
#   - both builds repair series from sets par2 made, with one slice per
#     segment and with several;
#   - both programs, trep and Trep.exe (under Wine): a split with /r=N
#     writes a set par2 verifies and repairs, and segments byte for byte
#     those of the split without it; their joins go through the damage
#     table, also with sets par2 made, and on a read-only series.
# The series are real ones, cut by jobtool (the engine's split) or by the
# programs, 2 MiB or less a segment (par2 0.8.1 checks large slices slowly).
#
#   tests/recovery_test.sh          KEEP=1 keeps the work folder
#   TREP_NATIVE=PATH                trep of another build (e.g. sanitized) in place of build/native's
#   TREP_TESTS_NATIVE_ONLY=1        only the checks that run trep: a pass for another build of
#                                   trep (the others, of recoverytool, recoverytool.exe and
#                                   Trep.exe alone, would repeat); trep's joins of Trep.exe's
#                                   sets are left out too, those sets being par2's packets and
#                                   trep's segments byte for byte (as the full run checks)
set -u
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/windows-build.sh
source "$ROOT/scripts/windows-build.sh" || exit 2  # TREP_WIN_DIR: the Windows build this machine runs
echo "$TREP_WIN_WHY"
# shellcheck source=lib/checks.sh
. "$ROOT/tests/lib/checks.sh"
WINE_RUN=$ROOT/scripts/wine-run.sh
TOOL=$ROOT/build/native/recoverytool
TOOL_EXE=$TREP_WIN_DIR/recoverytool.exe
JOBTOOL=$ROOT/build/native/jobtool
BUILT_TREP=${TREP_NATIVE:-$ROOT/build/native/trep}
BUILT_EXE=$TREP_WIN_DIR/Trep.exe
for f in "$TOOL" "$TOOL_EXE" "$JOBTOOL" "$BUILT_TREP" "$BUILT_EXE"; do
  [ -f "$f" ] || { echo "recovery_test: $f is missing; build with scripts/build.sh" >&2; exit 2; }
done
for tool in par2 wine cmp od python3 unshare strace; do
  command -v "$tool" >/dev/null || { echo "recovery_test: the tool '$tool' is missing" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trep-recovery.XXXXXX")
cleanup() { if [ "${KEEP:-0}" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi; }
trap cleanup EXIT
timeout 300 "$WINE_RUN" cmd /c exit 0 >/dev/null 2>&1

# tool NAME ARGS...: runs recoverytool or recoverytool.exe (paths given as
# Unix paths, turned into Z:\ paths for the Windows build); sets RC and OUT.
tool() {
  local name=$1 a args=()
  shift
  if [ "$name" = recoverytool.exe ]; then
    for a in "$@"; do
      if [[ $a == /* ]]; then a="Z:${a//\//\\}"; fi
      args+=("$a")
    done
    timeout 300 "$WINE_RUN" "$TOOL_EXE" "${args[@]}" >"$WORK/tool-out" 2>&1
    RC=$?
    OUT=$(tr -d '\r' <"$WORK/tool-out")
  else
    OUT=$(timeout 300 "$TOOL" "$@" 2>&1)
    RC=$?
  fi
}

# A real series: 700,001 bytes cut at 160 KiB, five segments of which the
# last is shorter, named data0001.trp ... data0005.trp.
head -c 700001 /dev/urandom >"$WORK/data.bin"
mkdir -p "$WORK/series"
"$JOBTOOL" split "$WORK/data.bin" "$WORK/series" 160 >/dev/null 2>&1
SEGMENTS=5
[ -f "$WORK/series/data0005.trp" ] && [ ! -f "$WORK/series/data0006.trp" ] ||
  { echo "recovery_test: jobtool did not cut the series" >&2; exit 2; }
SLICE=$(( ($(stat -c %s "$WORK/series/data0001.trp") + 3) / 4 * 4 ))

fresh() {  # DIR: a copy of the series alone
  rm -rf "$1"
  mkdir -p "$1"
  cp "$WORK/series/"*.trp "$1/"
}
# damage DIR LIST: "lost:N", "random:N" (other bytes, same size),
# "truncated:N", "swapped:N" (with N+1), separated by blanks.
damage() {
  local d f n
  for d in $2; do
    n=${d#*:}
    f=$(printf '%s/data%04d.trp' "$1" "$n")
    case ${d%%:*} in
      lost) rm -f "$f" ;;
      random) head -c "$(stat -c %s "$f")" /dev/urandom >"$f.new" && mv "$f.new" "$f" ;;
      truncated) truncate -s $(($(stat -c %s "$f") / 3)) "$f" ;;
      swapped)
        local g
        g=$(printf '%s/data%04d.trp' "$1" $((n + 1)))
        mv "$f" "$f.x" && mv "$g" "$f" && mv "$f.x" "$g" ;;
    esac
  done
}
expect_series_whole() {  # WHAT DIR: every segment as cut
  local n f
  for ((n = 1; n <= SEGMENTS; n++)); do
    f=$(printf 'data%04d.trp' "$n")
    cmp -s "$2/$f" "$WORK/series/$f" || fail_because "$1: $f differs from the segment as cut"
  done
}

# same_packets A B: "same" when two recovery files hold the same packets,
# in any order, the creator packet aside.
same_packets() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
def packets(path):
    data = open(path, 'rb').read()
    found, at = [], 0
    while at + 64 <= len(data):
        length = struct.unpack_from('<Q', data, at + 8)[0]
        if data[at + 48:at + 64] != b'PAR 2.0\0Creator\0':
            found.append(data[at:at + length])
        at += length
    return sorted(found)
print('same' if packets(sys.argv[1]) == packets(sys.argv[2]) else 'different')
PY
}

# The damage table: each row once per build writing the set, then
# `par2 repair` on it; N is the number of recovery files.
DAMAGE_ROWS=(
  # what                 | N | damage                                 | par2 repair
  "one lost              | 1 | lost:3                                 | repaired"
  "0001 lost             | 1 | lost:1                                 | repaired"
  "same size, random     | 1 | random:2                               | repaired"
  "truncated             | 1 | truncated:5                            | repaired"
  "two swapped           | 1 | swapped:2                              | repaired"
  "N damaged             | 3 | lost:1 random:2 truncated:4            | repaired"
  "N + 1 damaged         | 3 | lost:1 random:2 truncated:4 lost:5     | refused"
)

echo "# sets written by both builds, judged by par2"
for writer in recoverytool recoverytool.exe; do
  wanted "$writer" || continue
  dir=$WORK/w-$writer
  fresh "$dir"
  tool "$writer" create "$dir" data 3
  expect_eq "$writer create exit code" 0 "$RC"
  expect_eq "files written" "data.par2 data.vol0+1.par2 data.vol1+1.par2 data.vol2+1.par2" \
    "$(cd "$dir" && echo *.par2)"
  verify=$(cd "$dir" && par2 verify data.par2 2>&1)
  expect_eq "par2 verify exit code" 0 "$?"
  expect_has "par2 verify" "$verify" "All files are correct"
  report "$writer: par2 verifies the set of an intact series"

  # The same files and slice size through par2 itself: the same packets.
  ref=$WORK/par2-$writer
  fresh "$ref"
  (cd "$ref" && par2 create -q -q -s"$SLICE" -c3 -n3 -u data.par2 data0*.trp >/dev/null 2>&1)
  for f in data.par2 data.vol0+1.par2 data.vol1+1.par2 data.vol2+1.par2; do
    expect_eq "packets of $f beside par2's" same "$(same_packets "$dir/$f" "$ref/$f")"
  done
  report "$writer: packets byte for byte par2's (-s$SLICE -c3 -u), creator aside"

  for row in "${DAMAGE_ROWS[@]}"; do
    read_row "$row" what n damages outcome
    case_dir=$WORK/case
    fresh "$case_dir"
    tool "$writer" create "$case_dir" data "$n"
    damage "$case_dir" "$damages"
    repair_out=$(cd "$case_dir" && par2 repair data.par2 2>&1)
    rc=$?
    if [ "$outcome" = repaired ]; then
      expect_eq "par2 repair exit code" 0 "$rc"
      expect_series_whole "after par2 repair" "$case_dir"
    else
      [ "$rc" -ne 0 ] || fail_because "par2 repair said 0 for more damage than $n recovery files mend"
      expect_has "par2 repair" "$repair_out" "Repair is not possible"
    fi
    report "$writer writes, par2 repairs: $what"
  done
done

# Many recovery files and many damaged segments with few open files allowed:
# the writer and the repairer keep one file open at a time.
if wanted recoverytool; then
  many=$WORK/many
  rm -rf "$many" && mkdir -p "$many"
  head -c 60000 /dev/urandom >"$WORK/many.bin"
  "$JOBTOOL" split "$WORK/many.bin" "$many" 1 >/dev/null 2>&1
  cp -r "$many" "$WORK/many-as-cut"
  OUT=$(ulimit -n 24 && "$TOOL" create "$many" many 40 2>&1)
  expect_eq "create with 24 open files allowed" "0" "$?"
  expect_empty "create's messages" "$OUT"
  expect_eq "recovery files" 41 "$(ls "$many"/many.*par2 2>/dev/null | wc -l)"
  (cd "$many" && par2 verify -q -q many.par2 >/dev/null 2>&1)
  expect_eq "par2 verify exit code" 0 "$?"
  rm -f "$many"/many00[0-3]*.trp
  rm -rf "$WORK/rebuilt" && mkdir -p "$WORK/rebuilt"
  OUT=$(ulimit -n 24 && "$TOOL" repair "$many" many "$WORK/rebuilt" 2>&1)
  expect_eq "repair with 24 open files allowed" "0" "$?"
  expect_eq "report" "repaired" "$(tail -n 1 <<<"$OUT")"
  for f in "$WORK/many-as-cut"/many00[0-3]*.trp; do
    cmp -s "$f" "$WORK/rebuilt/${f##*/}.rebuilt" || fail_because "${f##*/} rebuilt differs"
  done
  report "40 recovery files written, and 39 lost segments rebuilt, with 24 open files allowed"
fi

echo "# sets written by par2, repaired by both builds"
# tool repair prints "missing ...; damaged ...; ..." and then one "NNNN PATH"
# line per segment to read from elsewhere.
REPAIR_ROWS=(
  # what                 | N | damage                             | exit | first line of the report
  "intact                | 2 |                                    | 0    | missing -; damaged -; slices needed 0, available 0"
  "0001 lost             | 1 | lost:1                             | 0    | missing 0001; damaged -; slices needed 1, available 1"
  "same size, random     | 1 | random:3                           | 0    | missing -; damaged 0003; slices needed 1, available 1"
  "truncated             | 1 | truncated:5                        | 0    | missing -; damaged 0005; slices needed 1, available 1"
  "two swapped           | 1 | swapped:2                          | 0    | missing -; damaged 0002,0003; slices needed 0, available 0"
  "N damaged             | 3 | lost:1 random:2 truncated:4        | 0    | missing 0001; damaged 0002,0004; slices needed 3, available 3"
  "N + 1 damaged         | 3 | lost:1 random:2 truncated:4 lost:5 | 1    | missing 0001,0005; damaged 0002,0004; slices needed 4, available 3"
)
for repairer in recoverytool recoverytool.exe; do
  wanted "$repairer" || continue
  for row in "${REPAIR_ROWS[@]}"; do
    read_row "$row" what n damages code first
    case_dir=$WORK/case
    fresh "$case_dir"
    (cd "$case_dir" && par2 create -q -q -s"$SLICE" -c"$n" -n1 data.par2 data0*.trp >/dev/null 2>&1)
    damage "$case_dir" "$damages"
    rm -rf "$WORK/rebuilt" && mkdir -p "$WORK/rebuilt"
    before=$(cd "$case_dir" && ls -l --time-style=+%s)
    tool "$repairer" repair "$case_dir" data "$WORK/rebuilt"
    expect_eq "exit code" "$code" "$RC"
    expect_eq "report" "$first" "$(head -n 1 <<<"$OUT")"
    expect_eq "the series' folder untouched" "$before" "$(cd "$case_dir" && ls -l --time-style=+%s)"
    if [ "$code" = 0 ]; then
      # Every segment, read from where the repair points, as cut.
      while read -r number path; do
        [[ $number =~ ^[0-9]{4}$ ]] || continue
        [ "$repairer" = recoverytool.exe ] && path=$(sed 's|^Z:||; s|\\|/|g' <<<"$path")
        [[ $path == /* ]] || path=$case_dir/$path
        cmp -s "$path" "$(printf '%s/data%s.trp' "$WORK/series" "$number")" ||
          fail_because "segment $number read from $path differs"
      done <<<"$OUT"
    fi
    report "par2 writes, $repairer repairs: $what"
  done

  # Several slices a segment (par2's own choice of a smaller slice): five
  # slices a segment, 0002's five lost and four of 0004's (cut to a third).
  case_dir=$WORK/case
  fresh "$case_dir"
  (cd "$case_dir" && par2 create -q -q -s40000 -c10 -n1 data.par2 data0*.trp >/dev/null 2>&1)
  damage "$case_dir" "lost:2 truncated:4"
  rm -rf "$WORK/rebuilt" && mkdir -p "$WORK/rebuilt"
  tool "$repairer" repair "$case_dir" data "$WORK/rebuilt"
  expect_eq "exit code" 0 "$RC"
  expect_eq "report" "missing 0002; damaged 0004; slices needed 9, available 9" "$(head -n 1 <<<"$OUT")"
  expect_eq "rebuilt" "0002 0004" "$(ls "$WORK/rebuilt" | sed 's/^data\(....\).*/\1/' | tr '\n' ' ' | sed 's/ $//')"
  cmp -s "$WORK/rebuilt/data0002.trp.rebuilt" "$WORK/series/data0002.trp" || fail_because "0002 differs"
  cmp -s "$WORK/rebuilt/data0004.trp.rebuilt" "$WORK/series/data0004.trp" || fail_because "0004 differs"
  report "par2 writes with 40000-byte slices, $repairer repairs a lost and a cut segment"
done

# ------------------------------------------------ the programs themselves ---

echo "# trep and Trep.exe: split /r=N, par2 judges; their joins mend the damage table"
# The programs run from copies in the work folder (no settings file: the
# defaults), with their own instance lock and home, no display: every
# notice of Trep.exe takes its safe answer, and trep's stdin is closed.
mkdir -p "$WORK/prog" "$WORK/runtime" "$WORK/home"
chmod 700 "$WORK/runtime"
cp "$BUILT_TREP" "$WORK/prog/trep"
cp "$BUILT_EXE" "$WORK/prog/Trep.exe"
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }
# prog NAME ARGS...: trep or Trep.exe with the arguments; "/i=PATH" and
# "/o=PATH" take Unix paths. Sets RC, ERR (stderr, without CRs).
prog() {
  local name=$1 a args=()
  shift
  for a in "$@"; do
    if [ "$name" = Trep.exe ] && [[ $a == /[io]=/* ]]; then a="${a:0:3}$(winpath "${a:3}")"; fi
    args+=("$a")
  done
  if [ "$name" = Trep.exe ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" \
      timeout 300 "$WINE_RUN" "$WORK/prog/Trep.exe" "${args[@]}" </dev/null >/dev/null 2>"$WORK/prog-err"
  else
    env XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" \
      timeout 300 "$WORK/prog/trep" "${args[@]}" </dev/null >/dev/null 2>"$WORK/prog-err"
  fi
  RC=$?
  ERR=$(tr -d '\r' <"$WORK/prog-err")
}
listing() { (cd "$1" && for f in *; do printf '%s %s\n' "$f" "$(cksum <"$f")"; done); }

# A series of both programs, with and without recovery files: the segments
# are the same bytes (segment 0001 but for its read times).
for name in trep Trep.exe; do
  wanted "$name" || continue
  rm -rf "$WORK/p-$name" "$WORK/p-$name-plain"
  prog "$name" "/i=$WORK/data.bin" "/o=$WORK/p-$name" /s=160 /r=2 /q
  expect_eq "exit code" 0 "$RC"
  expect_empty "stderr" "$ERR"
  expect_eq "files" "data.par2 data.vol0+1.par2 data.vol1+1.par2 data0001.trp data0002.trp data0003.trp data0004.trp data0005.trp" \
    "$(ls "$WORK/p-$name" | tr '\n' ' ' | sed 's/ $//')"
  prog "$name" "/i=$WORK/data.bin" "/o=$WORK/p-$name-plain" /s=160 /q
  for n in 2 3 4 5; do
    cmp -s "$WORK/p-$name/data000$n.trp" "$WORK/p-$name-plain/data000$n.trp" || fail_because "data000$n.trp differs with /r=2"
  done
  cmp -s <(head -c 626 "$WORK/p-$name/data0001.trp") <(head -c 626 "$WORK/p-$name-plain/data0001.trp") &&
    cmp -s <(tail -c +643 "$WORK/p-$name/data0001.trp") <(tail -c +643 "$WORK/p-$name-plain/data0001.trp") ||
    fail_because "data0001.trp differs with /r=2 (beyond its read times)"
  verify=$(cd "$WORK/p-$name" && par2 verify data.par2 2>&1)
  expect_eq "par2 verify exit code" 0 "$?"
  expect_has "par2 verify" "$verify" "All files are correct"
  ref=$WORK/par2-$name
  rm -rf "$ref" && mkdir -p "$ref" && cp "$WORK/p-$name/"*.trp "$ref/"
  (cd "$ref" && par2 create -q -q -s"$SLICE" -c2 -n2 -u data.par2 data0*.trp >/dev/null 2>&1)
  for f in data.par2 data.vol0+1.par2 data.vol1+1.par2; do
    expect_eq "packets of $f beside par2's" same "$(same_packets "$WORK/p-$name/$f" "$ref/$f")"
  done
  report "$name /r=2: the segments of the split without it, a set par2 verifies, packets par2's"

  # par2 repairs what the program wrote.
  fresh "$WORK/case"
  cp "$WORK/p-$name/"*.par2 "$WORK/case/"
  cp "$WORK/p-$name/"*.trp "$WORK/case/"
  damage "$WORK/case" "lost:1 random:4"
  (cd "$WORK/case" && par2 repair -q data.par2 >/dev/null 2>&1)
  expect_eq "par2 repair exit code" 0 "$?"
  for n in 1 4; do
    cmp -s "$WORK/case/data000$n.trp" "$WORK/p-$name/data000$n.trp" || fail_because "data000$n.trp not repaired"
  done
  report "$name /r=2: par2 repairs a lost 0001 and a damaged segment"

  # Refused counts: exit 2, nothing made.
  for r in /r=6 /r=x /r=; do
    rm -rf "$WORK/refused"
    prog "$name" "/i=$WORK/data.bin" "/o=$WORK/refused" /s=160 "$r" /q
    expect_eq "exit code of $r" 2 "$RC"
    [ ! -e "$WORK/refused" ] || [ -z "$(ls -A "$WORK/refused")" ] || fail_because "$r made $(ls "$WORK/refused")"
  done
  report "$name: /r=6 (5 segments), /r=x and /r= are refused with exit 2, nothing made"

  # /r=0: the index alone, par2's -c0; par2 verifies it, and the join
  # checks every byte by it and refuses what it cannot mend.
  index=$WORK/i-$name
  rm -rf "$index"
  prog "$name" "/i=$WORK/data.bin" "/o=$index" /s=160 /r=0 /q
  expect_eq "exit code" 0 "$RC"
  expect_eq "files" "data.par2 data0001.trp data0002.trp data0003.trp data0004.trp data0005.trp" \
    "$(ls "$index" | tr '\n' ' ' | sed 's/ $//')"
  verify=$(cd "$index" && par2 verify data.par2 2>&1)
  expect_eq "par2 verify exit code" 0 "$?"
  expect_has "par2 verify" "$verify" "All files are correct"
  ref=$WORK/par2-index-$name
  rm -rf "$ref" && mkdir -p "$ref" && cp "$index/"*.trp "$ref/"
  (cd "$ref" && par2 create -q -q -s"$SLICE" -c0 -u data.par2 data0*.trp >/dev/null 2>&1)
  expect_eq "packets of the index beside par2's" same "$(same_packets "$index/data.par2" "$ref/data.par2")"
  damage "$index" "random:3"
  (cd "$index" && par2 verify -q -q data.par2 >/dev/null 2>&1)
  expect_eq "par2 verify exit code after damage (repair not possible)" 2 "$?"
  prog "$name" "/i=$index/data0002.trp" "/o=$WORK/i-back-$name" /q
  expect_eq "join exit code" 6 "$RC"
  [ "$name" = trep ] && expect_eq "join stderr" "trep: The series cannot be rebuilt: data0003.trp is damaged: its bytes are not those the index records; recovery files could mend it; none are here." "$ERR"
  expect_eq "files made by the refused join" "" "$(ls "$WORK/i-back-$name" 2>/dev/null)"
  report "$name /r=0: the index alone, par2's packets; par2 and the join refuse a damaged segment"
done

# par2's own index (-c0) beside a series split without one: trep's join and
# check go by it, byte by byte, both ways round.
rm -rf "$WORK/par2-index" && mkdir -p "$WORK/par2-index" && cp "$WORK/series/"*.trp "$WORK/par2-index/"
(cd "$WORK/par2-index" && par2 create -q -q -s"$SLICE" -c0 data.par2 data0*.trp >/dev/null 2>&1)
expect_eq "par2 made an index alone" "data.par2" "$(cd "$WORK/par2-index" && ls *.par2)"
prog trep join "$WORK/par2-index/data0001.trp" -o "$WORK/par2-index-back"
expect_eq "join exit code, intact" 0 "$RC"
cmp -s "$WORK/data.bin" "$WORK/par2-index-back/data.bin" || fail_because "the join by par2's index differs"
# A change in a payload that keeps every CRC-32 over it (the slice's, in
# the index): the MD5 the index records for the segment finds it.
python3 - "$WORK/par2-index/data0004.trp" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
for i, b in enumerate((0x1DB710641).to_bytes(5, 'little')):
    data[50000 + i] ^= b
open(path, 'wb').write(data)
PY
prog trep check "$WORK/par2-index/data0002.trp"
expect_eq "check exit code" 6 "$RC"
rm -rf "$WORK/par2-index-back"
prog trep join "$WORK/par2-index/data0001.trp" -o "$WORK/par2-index-back"
expect_eq "join exit code, damaged" 6 "$RC"
expect_has "join stderr" "$ERR" "data0004.trp is damaged: its bytes are not those the index records"
expect_eq "files made by the refused join" "" "$(ls "$WORK/par2-index-back" 2>/dev/null)"
report "par2 create -c0 beside a plain series: trep join goes by it and refuses a changed byte the CRC-32 keeps"

# The damage table through both programs' joins, each on the other's set
# too. "stderr" is what trep says in quiet mode (Trep.exe says nothing).
JOIN_ROWS=(
  # what                  | damage                            | exit | stderr
  "intact                 |                                   | 0    |"
  "one lost               | lost:3                            | 0    | trep: 1 segment rebuilt from recovery files"
  "same size, random      | random:2                          | 0    | trep: 1 segment rebuilt from recovery files"
  "truncated              | truncated:5                       | 0    | trep: 1 segment rebuilt from recovery files"
  "two swapped            | swapped:2                         | 0    | trep: 2 segments rebuilt from recovery files"
  "0001 lost              | lost:1                            | 0    | trep: 1 segment rebuilt from recovery files"
  "N damaged              | lost:1 random:4                   | 0    | trep: 2 segments rebuilt from recovery files"
  "0001 lost, two swapped | lost:1 swapped:2                  | 0    | trep: 3 segments rebuilt from recovery files"
  "N + 1 damaged          | lost:1 random:2 truncated:4       | 6    | trep: The series cannot be rebuilt: segment 0001 is missing and segments 0002 and 0004 are damaged. The recovery files can rebuild only 2 of these 3."
  "N + 1 of their size    | random:2 random:3 random:5        | 6    | trep: The series cannot be rebuilt: segments 0002, 0003 and 0005 are damaged. The recovery files can rebuild only 2 of these 3."
)
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  for writer in trep Trep.exe; do
    wanted "$writer" || continue  # Trep.exe's set comes from its own checks above
    for row in "${JOIN_ROWS[@]}"; do
      read_row "$row" what damages code said
      case_dir=$WORK/case
      rm -rf "$case_dir" "$WORK/out"
      mkdir -p "$WORK/out"
      cp -r "$WORK/p-$writer" "$case_dir"
      damage "$case_dir" "$damages"
      before=$(listing "$case_dir")
      chosen=$case_dir/data0002.trp
      [[ $damages == *:2* ]] && chosen=$case_dir/data0003.trp
      prog "$joiner" "/i=$chosen" "/o=$WORK/out" /q
      expect_eq "exit code" "$code" "$RC"
      if [ "$joiner" = trep ]; then expect_eq "stderr" "$said" "$ERR"; fi
      expect_eq "the series' folder untouched" "$before" "$(listing "$case_dir")"
      if [ "$code" = 0 ]; then
        cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the rebuilt file differs"
        expect_eq "output folder" "data.bin" "$(ls -A "$WORK/out")"
      else
        expect_empty "output folder" "$(ls -A "$WORK/out")"
      fi
      report "$joiner joins $writer's set: $what -> exit $code"
    done
  done
done

# Sets par2 made for a series, one slice a segment (-s = the largest
# segment rounded up to 4), mended by both programs' joins.
PAR2_ROWS=(
  # what                  | N | damage                        | exit
  "0001 lost              | 1 | lost:1                        | 0"
  "same size, random      | 2 | random:3 truncated:5          | 0"
  "N + 1 damaged          | 1 | lost:2 random:4               | 6"
)
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  for row in "${PAR2_ROWS[@]}"; do
    read_row "$row" what n damages code
    case_dir=$WORK/case
    fresh "$case_dir"
    (cd "$case_dir" && par2 create -q -q -s"$SLICE" -c"$n" -n1 data.par2 data0*.trp >/dev/null 2>&1)
    damage "$case_dir" "$damages"
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
    prog "$joiner" "/i=$case_dir/data0004.trp" "/o=$WORK/out" /q
    expect_eq "exit code" "$code" "$RC"
    if [ "$code" = 0 ]; then
      cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the rebuilt file differs"
    else
      expect_empty "output folder" "$(ls -A "$WORK/out")"
    fi
    report "$joiner joins with par2's set (-s$SLICE -c$n): $what -> exit $code"
  done
done

# A series on read-only media: a private mount namespace with the folder
# bound read-only; the join rebuilds a lost segment in its output folder.
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  case_dir=$WORK/ro
  rm -rf "$case_dir" "$WORK/out" && mkdir -p "$WORK/out"
  cp -r "$WORK/p-trep" "$case_dir"
  damage "$case_dir" "lost:2 random:5"
  before=$(listing "$case_dir")
  if [ "$joiner" = Trep.exe ]; then
    i=$(winpath "$case_dir/data0003.trp") o=$(winpath "$WORK/out")
    cmd=(env -u DISPLAY XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" "$WINE_RUN" "$WORK/prog/Trep.exe")
  else
    i=$case_dir/data0003.trp o=$WORK/out
    cmd=(env XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" "$WORK/prog/trep")
  fi
  timeout 300 unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" "$1" &&
    touch "$1/probe" 2>/dev/null && exit 9; shift; exec "$@"' sh "$case_dir" "${cmd[@]}" "/i=$i" "/o=$o" /q \
    </dev/null >/dev/null 2>"$WORK/prog-err"
  RC=$?
  expect_eq "exit code" 0 "$RC"
  cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the rebuilt file differs"
  expect_eq "output folder" "data.bin" "$(ls -A "$WORK/out")"
  expect_eq "the series' folder" "$before" "$(listing "$case_dir")"
  report "$joiner joins a series on a read-only mount with two segments to rebuild"
done

# A series and its recovery files copied off a medium in capitals
# (DATA0001.TRP, DATA.PAR2; the set records data0001.trp), on this
# case-sensitive file system: found, checked and mended all the same.
CAPITALS_ROWS=(
  # damage          | chosen | rebuilt
  "lost:3           | 0002   | 1"
  "lost:1 random:4  | 0002   | 2"
)
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  for row in "${CAPITALS_ROWS[@]}"; do
    read_row "$row" damages chosen rebuilt
    case_dir=$WORK/caps
    rm -rf "$case_dir" "$WORK/out" && mkdir -p "$WORK/out"
    cp -r "$WORK/p-trep" "$case_dir"
    damage "$case_dir" "$damages"
    (cd "$case_dir" && for f in *; do mv "$f" "$(tr a-z A-Z <<<"$f")"; done)
    prog "$joiner" "/i=$case_dir/DATA$chosen.TRP" "/o=$WORK/out" /q
    expect_eq "exit code" 0 "$RC"
    if [ "$joiner" = trep ]; then
      expect_eq "stderr" "trep: $rebuilt segment$([ "$rebuilt" = 1 ] || echo s) rebuilt from recovery files" "$ERR"
    fi
    cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the rebuilt file differs"
    report "$joiner joins a series and set in capitals, $damages: $rebuilt rebuilt, data.bin whole"
  done
done

# ------------------------------------------ recovery files one can trust ---

echo "# trust: never another series' file, never a false 'lost', a full disk is a write failure"
# flip FILE OFFSET: one byte changed in place.
flip() {
  python3 - "$1" "$2" <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
with open(path, 'r+b') as f:
    f.seek(at)
    b = f.read(1)
    f.seek(at)
    f.write(bytes([b[0] ^ 0x5A]))
PY
}
# par2_mends DIR: par2 repairs a copy of DIR (the damage is real and the
# set can mend it); "refused" when par2 says it cannot.
par2_mends() {
  rm -rf "$WORK/judge" && cp -r "$1" "$WORK/judge"
  local said
  said=$(cd "$WORK/judge" && par2 repair ./*.par2 2>&1)
  if [ $? -eq 0 ]; then echo mended; elif [[ $said == *"Repair is not possible"* ]]; then echo refused; else echo "other: $said"; fi
}

# A set left by an earlier split under the same names: v1.bin (1,000,000
# bytes) cut with /s=100 /r=2, then a newer v1.bin (50,000 bytes more) cut
# without /r and its segments copied over the old ones. 0002 .. 0009 are
# what the old set records; the join must make the newer file, not mend the
# series back into the old one, and say why the set was not used.
head -c 1000000 /dev/urandom >"$WORK/v1.bin"
mkdir -p "$WORK/newer-source"
cp "$WORK/v1.bin" "$WORK/newer-source/v1.bin"
head -c 50000 /dev/urandom >>"$WORK/newer-source/v1.bin"
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  rm -rf "$WORK/old" "$WORK/newer" "$WORK/out"
  prog "$joiner" "/i=$WORK/v1.bin" "/o=$WORK/old" /s=100 /r=2 /q
  prog "$joiner" "/i=$WORK/newer-source/v1.bin" "/o=$WORK/newer" /s=100 /q
  expect_eq "segments of the newer series" 11 "$(ls "$WORK/newer" | wc -l)"
  cp "$WORK/newer/"*.trp "$WORK/old/"
  expect_eq "par2 on the old set" mended "$(par2_mends "$WORK/old")"  # par2 too would mend it back
  prog "$joiner" "/i=$WORK/old/v1.b0003.trp" "/o=$WORK/out" /q
  expect_eq "exit code" 0 "$RC"
  cmp -s "$WORK/out/v1.bin" "$WORK/newer-source/v1.bin" || fail_because "the joined file is not the newer v1.bin"
  if [ "$joiner" = trep ]; then
    expect_eq "stderr" "trep: The recovery files beside \"$WORK/old/v1.b0001.trp\" describe another series: they describe 10 segments, its header 11; not used." "$ERR"
  fi
  report "$joiner: the set of an earlier split under the same names is not used; the newer file is joined"
  # 0001 lost as well: no header says the series has 11 segments, only
  # 0011, written after the set. The set is still not used; without it
  # nothing holds 0001's header, and nothing is joined.
  rm -rf "$WORK/out"
  rm "$WORK/old/v1.b0001.trp"
  prog "$joiner" "/i=$WORK/old/v1.b0003.trp" "/o=$WORK/out" /q
  expect_eq "exit code" 2 "$RC"
  expect_empty "output folder" "$(ls -A "$WORK/out" 2>/dev/null)"
  if [ "$joiner" = trep ]; then
    [[ $ERR == *"Cannot find first file!"* ]] || fail_because "stderr: $ERR"
  fi
  report "$joiner: 0001 lost too: the set of the first part of a longer, later series is not used"
done

# Damage inside the first 16 KiB of every segment: the set still fits the
# series by its names, count and sizes, and checks every segment. With too
# few recovery files to rebuild 0001's first bytes, nothing on the disk
# says whether the set is the series' or another file's of the same name
# and size: it is not used, the file is made as the segments hold it, and
# the join ends 1, saying nothing vouches for it.
EARLY_ROWS=(
  # what                               | bytes | /s | /r | at   | exit | par2    | stderr
  "one segment, a byte at 3000         | 5000  | 8  | 1  | 3000 | 0    | mended  | trep: 1 segment rebuilt from recovery files"
  "three segments, a byte at 1000 each | 12188 | 4  | 3  | 1000 | 0    | mended  | trep: 3 segments rebuilt from recovery files"
  "the same with two recovery files    | 12188 | 4  | 2  | 1000 | 1    | refused | may be another series': they agree with its header in names, count and sizes, but none of its segments is as they record it; not used, and nothing vouches for the rebuilt file."
)
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  for row in "${EARLY_ROWS[@]}"; do
    read_row "$row" what bytes size r at code judged said
    rm -rf "$WORK/early" "$WORK/out" && mkdir -p "$WORK/early-source"
    head -c "$bytes" /dev/urandom >"$WORK/early-source/early.bin"
    prog "$joiner" "/i=$WORK/early-source/early.bin" "/o=$WORK/early" "/s=$size" "/r=$r" /q
    for f in "$WORK/early/"earl0*.trp; do flip "$f" "$at"; done
    expect_eq "par2 repair" "$judged" "$(par2_mends "$WORK/early")"
    prog "$joiner" "/i=$WORK/early/earl0001.trp" "/o=$WORK/out" /q
    expect_eq "exit code" "$code" "$RC"
    if [ "$joiner" = trep ]; then expect_has "stderr" "$ERR" "$said"; fi
    if [ "$code" = 0 ]; then
      cmp -s "$WORK/out/early.bin" "$WORK/early-source/early.bin" || fail_because "the rebuilt file differs"
    else
      expect_eq "output folder" early.bin "$(ls -A "$WORK/out" 2>/dev/null)"
    fi
    report "$joiner: $what -> exit $code"
  done
done

# Segment 0001 lost and one byte changed early in the first volume, the
# second volume whole: 0001's header is rebuilt from the slice that checks.
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  case_dir=$WORK/case
  rm -rf "$case_dir" "$WORK/out" && mkdir -p "$WORK/out"
  cp -r "$WORK/p-trep" "$case_dir"
  damage "$case_dir" "lost:1"
  flip "$case_dir/data.vol0+1.par2" 168
  expect_eq "par2 repair" mended "$(par2_mends "$case_dir")"
  prog "$joiner" "/i=$case_dir/data0003.trp" "/o=$WORK/out" /q
  expect_eq "exit code" 0 "$RC"
  if [ "$joiner" = trep ]; then expect_eq "stderr" "trep: 1 segment rebuilt from recovery files" "$ERR"; fi
  cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the rebuilt file differs"
  report "$joiner: 0001 lost and the first volume damaged: rebuilt from the second"
done

# Sealed sets (every MD5 right) that claim slices of 2^63 and 2^32 bytes
# over segments of 160 KiB: not believed, said, and the join goes on; within
# a minute (believed, the first kept the check busy for hours).
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  for bits in 63 32; do
    case_dir=$WORK/case
    rm -rf "$case_dir" "$WORK/out" && mkdir -p "$WORK/out"
    fresh "$case_dir"
    python3 - "$case_dir" "$bits" <<'PY'
import hashlib, os, struct, sys
folder, bits = sys.argv[1], int(sys.argv[2])
slice_size = 1 << bits
def packet(set_id, kind, body):
    rest = set_id + kind + body
    return b'PAR2\0PKT' + struct.pack('<Q', 64 + len(body)) + hashlib.md5(rest).digest() + rest
files = []
for name in sorted(n for n in os.listdir(folder) if n.endswith('.trp')):
    data = open(os.path.join(folder, name), 'rb').read()
    first = hashlib.md5(data[:16384]).digest()
    padded = name.encode() + b'\0' * (-len(name) % 4)
    file_id = hashlib.md5(first + struct.pack('<Q', len(data)) + name.encode()).digest()
    files.append((file_id, hashlib.md5(data).digest(), first, len(data), padded))
ids = sorted((f[0] for f in files), key=lambda i: int.from_bytes(i, 'little'))
main = struct.pack('<QI', slice_size, len(ids)) + b''.join(ids)
set_id = hashlib.md5(main).digest()
out = packet(set_id, b'PAR 2.0\0Main\0\0\0\0', main)
for file_id, whole, first, length, name in files:
    out += packet(set_id, b'PAR 2.0\0FileDesc', file_id + whole + first + struct.pack('<Q', length) + name)
    out += packet(set_id, b'PAR 2.0\0IFSC\0\0\0\0', file_id + whole + struct.pack('<I', 12345))
open(os.path.join(folder, 'data.par2'), 'wb').write(out)
PY
    SECONDS=0
    prog "$joiner" "/i=$case_dir/data0002.trp" "/o=$WORK/out" /q
    expect_eq "exit code" 0 "$RC"
    [ "$SECONDS" -lt 60 ] || fail_because "the join took $SECONDS s"
    if [ "$joiner" = trep ]; then
      expect_eq "stderr" "trep: The recovery files beside \"$case_dir/data0001.trp\" cannot be trusted: they claim slices of $(python3 -c "print(1 << $bits)") bytes, longer than any of its segments; not used." "$ERR"
    fi
    cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the joined file differs"
    report "$joiner: a sealed set claiming slices of 2^$bits bytes is not believed; the join goes on"
  done
done

# A full disk while rebuilding segments (a real 64 KiB tmpfs as the output
# folder, in a private mount namespace) is a write failure: the question,
# which no one answers here: exit 99, the folder and "disk full" named,
# nothing left there, no word of rebuilt segments.
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  case_dir=$WORK/case
  rm -rf "$case_dir" "$WORK/full" && mkdir -p "$WORK/full"
  cp -r "$WORK/p-trep" "$case_dir"
  damage "$case_dir" "truncated:2"  # rebuilt before the join writes anything
  if [ "$joiner" = Trep.exe ]; then
    i=$(winpath "$case_dir/data0003.trp") o=$(winpath "$WORK/full")
    cmd=(env -u DISPLAY XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" "$WINE_RUN" "$WORK/prog/Trep.exe")
  else
    i=$case_dir/data0003.trp o=$WORK/full
    cmd=(env XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" "$WORK/prog/trep")
  fi
  timeout 300 unshare -m sh -c 'mount -t tmpfs -o size=64k none "$1" || exit 9; d=$1; l=$2; shift 2
    "$@"; rc=$?; ls -A "$d" >"$l"; exit $rc' sh "$WORK/full" "$WORK/full-listing" "${cmd[@]}" "/i=$i" "/o=$o" /q \
    </dev/null >/dev/null 2>"$WORK/prog-err"
  RC=$?
  ERR=$(tr -d '\r' <"$WORK/prog-err")
  expect_eq "exit code" 99 "$RC"
  expect_empty "the full folder" "$(cat "$WORK/full-listing")"
  if [ "$joiner" = trep ]; then
    expect_has "stderr" "$ERR" "trep: File Write Error. The disk might be full."
    expect_has "stderr" "$ERR" "trep: $WORK/full: the rebuilt segments cannot be written there (disk full?)"
    [[ $ERR != *"rebuilt from recovery files"* ]] || fail_because "rebuilt segments told of: $ERR"
    [[ $ERR != *"cannot be rebuilt"* ]] || fail_because "the damage told of as beyond repair: $ERR"
  fi
  report "$joiner: a full disk while rebuilding segments is a write failure (exit 99), not lost data"
done

# Recovery files go through the same hidden, exclusive temporary files as
# every other file a job makes: a user's data.par2.tmp stays as it was.
for name in trep Trep.exe; do
  wanted "$name" || continue
  rm -rf "$WORK/mine" && mkdir -p "$WORK/mine"
  echo "the user's own file" >"$WORK/mine/data.par2.tmp"
  prog "$name" "/i=$WORK/data.bin" "/o=$WORK/mine" /s=160 /r=2 /q
  expect_eq "exit code" 0 "$RC"
  expect_eq "data.par2.tmp" "the user's own file" "$(cat "$WORK/mine/data.par2.tmp")"
  expect_eq "files" "data.par2 data.par2.tmp data.vol0+1.par2 data.vol1+1.par2 data0001.trp data0002.trp data0003.trp data0004.trp data0005.trp" \
    "$(ls -A "$WORK/mine" | tr '\n' ' ' | sed 's/ $//')"
  report "$name /r=2: a user's data.par2.tmp is left alone"
done
# What a killed job leaves (a hidden temporary file, a rebuilt segment) is
# told of by the next job in the folder, never used or removed.
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  case_dir=$WORK/case
  rm -rf "$case_dir" "$WORK/out" && mkdir -p "$WORK/out"
  cp -r "$WORK/p-trep" "$case_dir"
  damage "$case_dir" "lost:3"
  head -c 1000 /dev/urandom >"$WORK/out/.trep-ab12cd"
  cp "$WORK/out/.trep-ab12cd" "$WORK/out/data0003.trp.rebuilt"
  left=$(listing "$WORK/out"; cksum <"$WORK/out/.trep-ab12cd")
  prog "$joiner" "/i=$case_dir/data0001.trp" "/o=$WORK/out" /q
  expect_eq "exit code" 0 "$RC"
  if [ "$joiner" = trep ]; then
    expect_eq "stderr" "trep: Files left by an interrupted job lie in the folder \"$WORK/out\": .trep-ab12cd, data0003.trp.rebuilt. This job neither uses nor removes them; remove them when no job runs.
trep: 1 segment rebuilt from recovery files" "$ERR"
  fi
  cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the rebuilt file differs"
  rm "$WORK/out/data.bin"
  expect_eq "what was left" "$left" "$(listing "$WORK/out"; cksum <"$WORK/out/.trep-ab12cd")"
  report "$joiner: a killed job's temporaries in the output folder are told of and left alone"
done

# What the checksum cannot see, and the guide and the manual page say: a
# byte changed in the middle of segment 0002 (beyond the first quarter of
# the file the checksum reads) joins with exit 0 and other bytes without
# recovery files; with them it is found and mended.
for joiner in trep Trep.exe; do
  wanted "$joiner" || continue
  for with in without with; do
    case_dir=$WORK/case
    rm -rf "$case_dir" "$WORK/out" && mkdir -p "$WORK/out"
    cp -r "$WORK/p-trep" "$case_dir"
    [ "$with" = with ] || rm "$case_dir/"*.par2
    flip "$case_dir/data0002.trp" 80008
    prog "$joiner" "/i=$case_dir/data0001.trp" "/o=$WORK/out" /q
    expect_eq "exit code" 0 "$RC"
    if [ "$with" = with ]; then
      cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the rebuilt file differs"
    else
      ! cmp -s "$WORK/out/data.bin" "$WORK/data.bin" || fail_because "the checksum's limit did not show"
    fi
  done
  report "$joiner: a byte the checksum does not read passes it; recovery files find and mend it"
done
if wanted; then  # no program runs: the texts
  for doc in "$ROOT/README.md" "$ROOT/docs/trep.1"; do
    text=$(tr '\n' ' ' <"$doc" | sed 's/  */ /g')
    expect_has "${doc##*/}" "$text" "reads only about the first quarter"
    expect_has "${doc##*/}" "$text" "records the MD5 of every segment"
    expect_has "${doc##*/}" "$text" "refuses rather than make"
  done
  report "README.md and trep(1) say what the checksum cannot, and what the index does"
fi

# "Finished" means on the disk (trep, strace): every file a job makes is
# synced before it takes its name, and its folder after.
# synced_before_named TRACE: "ok", or the first rename that breaks the rule.
synced_before_named() {  # TRACE [windows]: "ok", or the first file or folder not synced
  python3 - "$1" "${2:-}" <<'PY'
import os, re, sys
# Under Wine the registry's own files are renamed too (not ours: left out),
# and Windows has no call that flushes a folder: files only.
windows = sys.argv[2] == 'windows'
synced, pending = set(), []
renames = 0
for line in open(sys.argv[1]):
    m = re.search(r'\bf(?:data)?sync\(\d+<([^>]*)>\) = 0', line)
    if m:
        synced.add(m.group(1))
        pending = [p for p in pending if p != m.group(1)]
        continue
    m = re.search(r'\brename(?:at2?)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)"', line)
    if m and '= 0' in line:
        src, dst = m.groups()
        if windows and not os.path.basename(src).startswith('.trep-'):
            continue
        renames += 1
        if src not in synced:
            print('renamed unsynced: %s -> %s' % (src, dst)); sys.exit()
        pending.append(os.path.dirname(dst))
if pending and not windows:
    print('folder not synced after: %s' % pending[0]); sys.exit()
print('ok' if renames else 'no renames')
PY
}
rm -rf "$WORK/synced" "$WORK/synced-out" && mkdir -p "$WORK/synced-out"
# LeakSanitizer refuses to run under ptrace (exit 1): a sanitized trep runs
# these two without it; the other stages look for leaks.
NO_LSAN="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
env XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" "$NO_LSAN" timeout 300 strace -f -y -qq \
  -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$WORK/split-trace" \
  "$WORK/prog/trep" "/i=$WORK/data.bin" "/o=$WORK/synced" /s=160 /r=2 /q </dev/null >/dev/null 2>&1
expect_eq "exit code" 0 "$?"
expect_eq "split" ok "$(synced_before_named "$WORK/split-trace")"
expect_eq "renames" 8 "$(grep -c 'rename.*= 0' "$WORK/split-trace")"
damage "$WORK/synced" "lost:2"
env XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" "$NO_LSAN" timeout 300 strace -f -y -qq \
  -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$WORK/join-trace" \
  "$WORK/prog/trep" "/i=$WORK/synced/data0001.trp" "/o=$WORK/synced-out" /q </dev/null >/dev/null 2>&1
expect_eq "exit code" 0 "$?"
expect_eq "join" ok "$(synced_before_named "$WORK/join-trace")"
cmp -s "$WORK/synced-out/data.bin" "$WORK/data.bin" || fail_because "the joined file differs"
report "trep: split /r=2 and join sync every file before it takes its name, and its folder after (strace)"

# The same for Trep.exe: Wine's FlushFileBuffers is an fsync in the
# program's process, the rename one in wineserver, so both are traced (the
# prefix's server is let end first, so that this run starts its own).
if wanted Trep.exe; then
  rm -rf "$WORK/synced" "$WORK/synced-out" && mkdir -p "$WORK/synced-out"
  traced_exe() {  # TRACE ARGS...: Trep.exe under strace, no display
    WINEPREFIX=$TREP_WINE_PREFIX timeout 60 wineserver -w
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" \
      timeout 300 strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$1" \
      "$WINE_RUN" "$WORK/prog/Trep.exe" "${@:2}" </dev/null >/dev/null 2>&1
  }
  traced_exe "$WORK/split-trace" "/i=$(winpath "$WORK/data.bin")" "/o=$(winpath "$WORK/synced")" /s=160 /r=2 /q
  expect_eq "exit code" 0 "$?"
  expect_eq "split" ok "$(synced_before_named "$WORK/split-trace" windows)"
  expect_eq "renames of its files" 8 "$(grep -c 'rename.*/\.trep-.*= 0' "$WORK/split-trace")"
  damage "$WORK/synced" "lost:2"
  traced_exe "$WORK/join-trace" "/i=$(winpath "$WORK/synced/data0001.trp")" "/o=$(winpath "$WORK/synced-out")" /q
  expect_eq "exit code" 0 "$?"
  expect_eq "join" ok "$(synced_before_named "$WORK/join-trace" windows)"
  cmp -s "$WORK/synced-out/data.bin" "$WORK/data.bin" || fail_because "the joined file differs"
  report "Trep.exe: split /r=2 and join sync every file before it takes its name (strace of Wine)"
fi

finish_checks
