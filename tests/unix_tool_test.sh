#!/usr/bin/env bash
# Whole-program tests of trep's subcommands (split, join, check): sizes with
# units and media names, the current folder as the output, --force and no
# question without a terminal, pipes with tar and cmp, the exit codes of
# check, the progress line on a real pseudo-terminal (script), and the bash
# completion typed into an interactive bash (tests/completion_test.py).
#
#   tests/unix_tool_test.sh           run every check
#   KEEP=1 tests/unix_tool_test.sh    keep the work folder to look at after a failure
set -u
export LC_ALL=C.UTF-8

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TREP=${TREP_NATIVE:-$ROOT/build/native/trep}
RUN_TIMEOUT=60  # seconds; only a guard against a hang, never an expectation
source "$ROOT/tests/lib/checks.sh"

if [ ! -x "$TREP" ]; then
  echo "unix_tool_test: $TREP is missing; build with scripts/build.sh" >&2
  exit 2
fi
for tool in tar cmp script timeout head stat par2; do
  if ! command -v "$tool" >/dev/null; then
    echo "unix_tool_test: the tool '$tool' is missing" >&2
    exit 2
  fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trep-unix.XXXXXX")
cleanup() { [ -n "${KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT

# A fresh case folder with a 3 MiB file of varied bytes and a small tree.
new_case() {
  CASE=$WORK/case$((++CASES))
  mkdir -p "$CASE/tree/sub"
  cd "$CASE" || exit 2
  head -c 3145728 /dev/urandom >data.bin
  head -c 700000 /dev/urandom >tree/a.bin
  seq 1 100000 >tree/sub/b.txt
}
CASES=0
# run ARGS...: trep with no terminal (stdin from /dev/null); RC, OUT, ERR.
run() {
  timeout "$RUN_TIMEOUT" "$TREP" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"
  RC=$?
  OUT=$(cat "$WORK/out")
  ERR=$(cat "$WORK/err")
}
size_of() { stat -c %s "$1" 2>/dev/null || echo missing; }
damage() { printf 'XX' | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null; }  # FILE OFFSET
snapshot() { (find . -type f -printf '%p %s %T@\n' | sort | cksum) 2>/dev/null; }

echo "# split sizes: no segment file exceeds the size asked; -n gives that many (3 MiB file)"
# options | segments | largest file (segment 0001: 652 header bytes + payload) | stderr
SIZE_CASES=(
  "-s 1M         | 4    | 1048576  |"
  "-s1000KB      | 4    | 1000000  |"
  "--size=512K   | 7    | 524288   |"
  "-s 700000     | 5    | 700000   |"
  "-s email      | 4    | 921600   |"
  "-s FLOPPY     | 3    | 1433600  |"
  "-s 4G         | 1    | 3146380  |"
  "-n 4          | 4    | 787084   |"
  "-n 3000       | 2999 | 1701     | trep: 3145728 bytes cannot be cut into 3000 segments of one size: 2999 segments of 1049 bytes (the last 826 bytes)."
  "              | 7    | 524288   |"
)
for row in "${SIZE_CASES[@]}"; do
  read_row "$row" s_opts s_count s_largest s_err
  new_case
  read -r -a opts <<<"$s_opts"
  run split data.bin ${opts[@]+"${opts[@]}"}
  expect_eq "exit code" 0 "$RC"
  expect_eq "stderr (no terminal, no -v)" "$s_err" "$ERR"
  expect_empty "stdout" "$OUT"
  n=$(ls data[0-9]*.trp 2>/dev/null | wc -l)
  expect_eq "segments in the current folder" "$s_count" "$n"
  expect_eq "size of data0001.trp, the largest" "$s_largest" "$(size_of data0001.trp)"
  largest=$(stat -c %s data[0-9]*.trp | sort -n | tail -1)
  expect_eq "the largest segment file" "$s_largest" "$largest"
  mkdir back
  run join data0001.trp -o back
  expect_eq "join exit code" 0 "$RC"
  cmp -s data.bin back/data.bin || fail_because "the rebuilt file differs"
  report "trep split data.bin ${s_opts:-(no size)} -> $s_count segments, none above $s_largest bytes, joined back"
done

echo "# refused lines: exit 2, one line naming the problem, nothing made"
# arguments (";" between) | stderr
REFUSED=(
  "split                      | trep: no file given (see trep split --help)"
  "split;data.bin;-s;10Q      | trep: the segment size \"10Q\" is not valid"
  "split;data.bin;-s;99999999999999999999 | trep: the segment size \"99999999999999999999\" is too large to count: more than 2^64 bytes (see trep split --help)"
  "split;data.bin;-s;652      | trep: the segment size \"652\" leaves no room for the file: the first segment's header alone takes 652 bytes; give more than 652 bytes."
  "split;data.bin;-s;700      | trep: segments of at most \"700\" would be 65536 segments, and a series holds at most 9999: give -s 967 or more."
  "split;-;-s;1M              | needs --name NAME"
  "split;data.bin;-n;3;-s;1M  | once"
  "join;data.bin              | trep: \"data.bin\" is not a segment file"
  "join;missing0001.trp       | \"missing0001.trp\": it cannot be opened (No such file or directory)"
  "join;-                     | only a split reads standard input"
  "check;data.bin;-o;x        | trep check takes no option \"-o\""
  "split;data.bin;--bogus     | unknown option \"--bogus\" for trep split"
  "split;nothing.bin          | \"nothing.bin\": it cannot be opened (No such file or directory)"
)
for row in "${REFUSED[@]}"; do
  read_row "$row" r_args r_err
  new_case
  IFS=';' read -r -a args <<<"$r_args"
  before=$(snapshot)
  run "${args[@]}"
  expect_eq "exit code" 2 "$RC"
  expect_has "stderr" "$ERR" "$r_err"
  expect_empty "stdout" "$OUT"
  expect_eq "folder" "$before" "$(snapshot)"
  report "trep ${r_args//;/ } -> exit 2: $r_err"
done

echo "# one error, the true one: each failure said once, naming the file that failed"
# setup (shell) | the command (";" between) | exit | stderr, whole
TRUE_CAUSE_CASES=(
  "mkdir -p out/data0001.trp                    | split;data.bin;-o;out;-f            | 99 | trep: out/data0001.trp: Is a directory"
  "touch f                                      | split;data.bin;-o;f/g               | 3  | trep: cannot make the folder \"f/g\": \"f\" is a file."
  "split_q; rm s/data0001.trp                   | join;s/data0002.trp;-o;back         | 2  | trep: \"s/data0002.trp\": the first segment of its series, \"s/data0001.trp\", cannot be opened (No such file or directory)."
  "split_q; rm s/data0001.trp                   | check;s/data0003.trp                | 2  | trep: \"s/data0003.trp\": the first segment of its series, \"s/data0001.trp\", cannot be opened (No such file or directory)."
  ":                                            | join;s/data0002.trp                 | 2  | trep: \"s/data0002.trp\": it cannot be opened (No such file or directory)."
  "cp data.bin data0002.trp                     | split;data0002.trp;-n;3             | 2  | trep: the series of \"data0002.trp\" would write over it (./data0002.trp is one of its segments): give another folder with -o."
)
split_q() { "$TREP" split data.bin -n 3 -o s -q </dev/null; }
for row in "${TRUE_CAUSE_CASES[@]}"; do
  read_row "$row" t_setup t_args t_exit t_err
  new_case
  eval "$t_setup"
  IFS=';' read -r -a args <<<"$t_args"
  run "${args[@]}"
  expect_eq "exit code" "$t_exit" "$RC"
  expect_eq "stderr" "$t_err" "$ERR"
  report "trep ${t_args//;/ } ($t_setup) -> exit $t_exit, the cause once"
done

echo "# trep split FILE splits FILE, whatever its name; -o makes the folders it names"
# the file's name | -o | the series' base
SPLIT_ANY_NAME=(
  "data0001.trp | a/b/c   | data"
  "data0002.trp | out     | data"
  "note.trp     | deep/er | note"
)
for row in "${SPLIT_ANY_NAME[@]}"; do
  read_row "$row" a_name a_out a_base
  new_case
  mv data.bin "$a_name"
  run split "$a_name" -n 3 -o "$a_out"
  expect_eq "exit code" 0 "$RC"
  expect_empty "stderr" "$ERR"
  expect_eq "segments and the index" "${a_base}.par2 ${a_base}0001.trp ${a_base}0002.trp ${a_base}0003.trp" "$(cd "$a_out" 2>/dev/null && echo *)"
  run join "$a_out/${a_base}0002.trp" -o back
  expect_eq "join exit code" 0 "$RC"
  cmp -s "$a_name" "back/$a_name" || fail_because "the rebuilt $a_name differs"
  report "trep split $a_name -o $a_out -> a series into the folder made for it, joined back"
done

echo "# help of each subcommand"
for verb in split join check; do
  run "$verb" --help
  expect_eq "exit code" 0 "$RC"
  expect_has "stdout" "$OUT" "Usage: trep $verb"
  expect_empty "stderr" "$ERR"
  report "trep $verb --help"
done
run --help
expect_has "stdout" "$OUT" "trep split FILE"
expect_has "stdout" "$OUT" "Usage: trep /i=FILE"
report "trep --help shows the subcommands first, the switches after"

echo "# files in the way, no terminal: refused naming the file; --force replaces"
new_case
run split data.bin -s 1M
echo old >data0002.trp
before=$(snapshot)
run split data.bin -s 1M
expect_eq "exit code" 2 "$RC"
expect_eq "stderr" "trep: \"./data0001.trp\" already exists; add --force to replace it (no terminal to ask)." "$ERR"
expect_eq "folder" "$before" "$(snapshot)"
expect_eq "data0002.trp" old "$(cat data0002.trp)"
report "split over an existing segment without --force -> exit 2, nothing touched"
run split data.bin -s 1M --force
expect_eq "exit code" 0 "$RC"
expect_eq "size of data0002.trp" $((8 + 1048576 - 652)) "$(size_of data0002.trp)"
report "split --force replaces it"
mkdir out && echo old >out/data.bin
run join data0003.trp -o out
expect_eq "exit code" 2 "$RC"
expect_has "stderr" "$ERR" "\"out/data.bin\" already exists; add --force"
expect_eq "out/data.bin" old "$(cat out/data.bin)"
run join data0003.trp -o out -f
expect_eq "exit code" 0 "$RC"
cmp -s data.bin out/data.bin || fail_because "the rebuilt file differs"
report "join over an existing file: refused, then replaced with -f"

echo "# pipes: tar | trep split - ; trep join -o - | tar"
new_case
tar cf - tree | "$TREP" split - --name tree.tar -s 300K -r 2 2>"$WORK/err"
RC=$?
expect_eq "exit code" 0 "$RC"
expect_empty "stderr" "$(cat "$WORK/err")"
expect_eq "segments" 5 "$(ls tree[0-9]*.trp | wc -l)"
expect_eq "recovery files" 3 "$(ls tree.*par2 | wc -l)"
mkdir x
"$TREP" join tree0002.trp -o - 2>"$WORK/err" | (cd x && tar xf -)
expect_eq "join exit code" 0 "${PIPESTATUS[0]}"
expect_empty "join stderr" "$(cat "$WORK/err")"
diff -r tree x/tree >/dev/null || fail_because "the unpacked tree differs"
tar cf whole.tar tree
"$TREP" join tree0001.trp -o - | cmp -s - whole.tar || fail_because "the joined bytes differ from tar's"
tar cf - tree | "$TREP" split - --name whole.tar -s 300K -o again >/dev/null 2>&1
"$TREP" split whole.tar -s 300K -o fromfile </dev/null >/dev/null 2>&1
expect_eq "segments of the stream" 5 "$(ls again/*.trp | wc -l)"
for f in fromfile/whol0002.trp fromfile/whol0005.trp; do
  cmp -s "$f" "again/${f#fromfile/}" || fail_because "$f differs from the stream's"
done
# Segment 0001: the same but for the times (offsets 626..651).
cmp -s -n 626 fromfile/whol0001.trp again/whol0001.trp || fail_because "0001's header differs before its times"
cmp -s -i 652 fromfile/whol0001.trp again/whol0001.trp || fail_because "0001's payload differs"
report "tar c | split - --name -r 2; join -o - | tar x gives the tree; the segments are a file split's"

# A stream that ends on a segment's edge (3 MiB in payloads of 1 MiB).
cat data.bin | "$TREP" split - --name data.bin -s 1049228 -o edge-stream 2>"$WORK/err"
expect_eq "exit code" 0 $?
"$TREP" split data.bin -s 1049228 -o edge-file </dev/null 2>&1
expect_eq "segments and the index" "data.par2 data0001.trp data0002.trp data0003.trp" "$(cd edge-stream && echo *)"
cmp -s edge-file/data0003.trp edge-stream/data0003.trp || fail_because "the last segment differs"
cmp -s -n 626 edge-file/data0001.trp edge-stream/data0001.trp || fail_because "0001's header differs"
report "split - of a stream that ends on a segment's edge: no empty segment, the file split's header"

rm tree0003.trp
"$TREP" join tree0001.trp -o - 2>"$WORK/err" | cmp -s - whole.tar || fail_because "mended bytes differ"
expect_eq "join exit code" 0 "${PIPESTATUS[0]}"
report "join -o - of a series with a lost segment: mended from the recovery files on the way"

new_case
"$TREP" split data.bin -s 1M -q --no-index </dev/null
# Within the first quarter of the data, which is what the recorded checksum covers.
damage data0001.trp 5000
"$TREP" join data0001.trp -o - 2>"$WORK/err" | cat >/dev/null
RC=${PIPESTATUS[0]}
expect_eq "exit code" 1 "$RC"
expect_eq "stderr" "trep: data0001.trp: checksum mismatch: the rebuilt data is damaged." "$(cat "$WORK/err")"
report "join -o - of a damaged series without recovery files -> exit 1, said at the end on stderr"
truncate -s 100 data0003.trp
"$TREP" join data0001.trp -o - 2>"$WORK/err" | cat >/dev/null
expect_eq "exit code" 1 "${PIPESTATUS[0]}"
expect_eq "stderr" "trep: segment 0003 is not of the size the series records: the rebuilt file is damaged." "$(cat "$WORK/err")"
report "join -o - of a series with a short segment -> exit 1, sizes on stderr"
"$TREP" split data.bin -s 1M -o whole -q </dev/null
timeout "$RUN_TIMEOUT" "$TREP" join whole/data0001.trp -o - 2>"$WORK/err" </dev/null | head -c 10 >/dev/null
RC=${PIPESTATUS[0]}
# cat is the judge: what it does when its reader goes away, trep does too.
cat whole/data0001.trp whole/data0002.trp 2>"$WORK/cat-err" | head -c 10 >/dev/null
expect_eq "exit code (cat's: ${PIPESTATUS[0]})" "${PIPESTATUS[0]}" "$RC"
expect_eq "exit code" 141 "$RC"
expect_eq "stderr (cat's: '$(cat "$WORK/cat-err")')" "" "$(cat "$WORK/err")"
report "join -o - whose reader goes away -> ends as cat does: by SIGPIPE, without a word"
script -qec "'$TREP' join whole/data0001.trp -o -" /dev/null >"$WORK/pty" 2>&1
expect_has "terminal" "$(cat "$WORK/pty")" "the rebuilt bytes would go to the terminal"
expect_eq "bytes on the terminal" 1 "$(grep -c '' "$WORK/pty")"
report "join -o - to a terminal is refused"
# A writer that stops sending: SIGTERM still ends the split at once, and
# segments without their 0001 are not left behind.
mkfifo feed
"$TREP" split - --name held.bin -s 1M -o held <feed 2>"$WORK/err" &
pid=$!
exec 7>feed
head -c 5M data.bin >&7 2>/dev/null
sleep 1
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then
  fail_because "trep still waits for its input 10 s after SIGTERM"
  kill -KILL "$pid"
fi
wait "$pid"
expect_eq "exit code" 143 $?
exec 7>&-
expect_eq "files left in held/" "" "$(ls -A held)"
report "split - stopped by SIGTERM while its input is silent: ends at once, nothing left"
printf '' | timeout "$RUN_TIMEOUT" "$TREP" split - --name empty.bin >"$WORK/out" 2>"$WORK/err"
expect_eq "exit code" 2 $?
expect_eq "stderr" "trep: standard input was empty: no segment was written." "$(cat "$WORK/err")"
expect_eq "segments" 0 "$(ls empt*.trp 2>/dev/null | wc -l)"
report "split - of an empty stream -> exit 2, nothing written"

echo "# trep check: what it finds, its exit code, nothing written"
# setup | exit | text on stdout
new_case
"$TREP" split data.bin -s 512K -r 2 -q </dev/null
CHECK_CASES=(
  "true                                                         |0| whole"
  "rm data0003.trp                                              |1| data0003.trp: missing"
  "rm data0003.trp; truncate -s 9 data0005.trp                  |1| data0005.trp: damaged: 9 bytes, 523644 expected"
  "damage data0004.trp 999                                      |1| data0004.trp: damaged: its bytes are not those the recovery files record"
  "rm data0002.trp data0003.trp data0004.trp                    |6| damaged, cannot be mended"
  "rm data.par2 data.vol*; rm data0006.trp                      |6| recovery files: none"
  "rm data.par2 data.vol*; damage data0001.trp 999              |6| checksum: MISMATCH"
)
mkdir ../pristine && cp data0* data.*par2 ../pristine/
for row in "${CHECK_CASES[@]}"; do
  read_row "$row" c_setup c_exit c_out
  rm -f data0* data.*par2 && cp ../pristine/* .
  eval "$c_setup" 2>/dev/null
  before=$(snapshot)
  run check data0001.trp
  expect_eq "exit code" "$c_exit" "$RC"
  expect_has "stdout" "$OUT" "$c_out"
  expect_empty "stderr" "$ERR"
  expect_eq "folder" "$before" "$(snapshot)"
  report "check after '$c_setup' -> exit $c_exit, '$c_out'"
  run check -q data0001.trp
  expect_eq "exit code (-q)" "$c_exit" "$RC"
  expect_empty "stdout (-q)" "$OUT"
  report "check -q after '$c_setup' -> exit $c_exit, silent"
done

echo "# one verdict: trep check exits as the join's outcome implies, on the same folder"
# split options | setup | join exit | check exit | text on check's stdout
VERDICT_CASES=(
  "-s 512K -r 2 | damage data0002.trp 5000                               |0|1| damaged, can be mended"
  "-s 512K -r 1 | crc_kept data0003.trp 70000                            |0|1| data0003.trp: damaged: its bytes are not those"
  "-s 512K -r 2 | damage data0001.trp 314                                |0|1| damaged, can be mended"
  "-s 512K -r 2 | damage data0001.trp 622                                |0|1| damaged, can be mended"
  "-n 3 -r 2    | mv data0001.trp t; mv data0002.trp data0001.trp; mv t data0002.trp; rm data0003.trp |0|1| can be mended"
  "-n 3 -r 1    | rm data0001.trp; mv data0002.trp t; mv data0003.trp data0002.trp; mv t data0003.trp |0|1| can be mended"
  "-s 512K --no-index | true                                             |0|0| no damage found (the checksum reads part of the bytes)"
  "-s 512K --no-index | truncate -s 600 data0001.trp                     |1|6| data0001.trp: damaged: 600 bytes, 652 expected"
  "-s 512K --no-index | rm data0004.trp                                  |6|6| data0004.trp: missing"
  "-s 512K --no-index | damage data0001.trp 999                          |1|6| checksum: MISMATCH"
  # Another file's set of the same name and size: it may be this series'
  # with damage the checksum does not see. The join makes the file, says so
  # and ends 1; check says 6.
  "-s 512K --no-index | other_set                                        |1|6| may be another series': they agree with its header in names, count and sizes"
  # Beyond what the checksum reads, without an index: neither can see it,
  # and check says so rather than "whole".
  "-s 512K --no-index | damage data0004.trp 400000                       |0|0| checksum: OK — it reads only part of the bytes"
  # With the index (the default) every byte is checked by its MD5: the same
  # damage is found and named, and the join refuses rather than make a
  # wrong file; nothing can mend it without recovery files.
  "-s 512K      | true                                                   |0|0| index: data.par2, every byte checked, nothing to mend"
  "-s 512K      | damage data0004.trp 400000                             |6|6| data0004.trp: damaged: its bytes are not those the index records"
  "-s 512K      | crc_kept data0003.trp 70000                            |6|6| data0003.trp: damaged: its bytes are not those the index records"
  "-s 512K      | damage data0001.trp 999                                |6|6| data0001.trp: damaged: its bytes are not those the index records"
  "-s 512K      | rm data0004.trp                                        |6|6| data0004.trp: missing"
  "-s 512K      | damage data0002.trp 100; damage data0005.trp 200000    |6|6| data.bin: 7 segments: 5 intact, 2 damaged"
)
# XORs 5 bytes at OFFSET of FILE with the CRC-32 polynomial (bit-reflected):
# every CRC-32 over them stays as it was, an MD5 does not.
crc_kept() {
  python3 - "$1" "$2" <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, 'rb').read())
for i, b in enumerate((0x1DB710641).to_bytes(5, 'little')):
    data[at + i] ^= b
open(path, 'wb').write(data)
PY
}
# Recovery files of another file of the same name and size beside the series.
other_set() {
  mkdir -p ../other && head -c 3145728 /dev/urandom >../other/data.bin &&
    (cd ../other && "$TREP" split data.bin -s 512K -r 1 -q -o s </dev/null) && cp ../other/s/*.par2 .
}
for row in "${VERDICT_CASES[@]}"; do
  read_row "$row" v_opts v_setup v_join v_check v_out
  new_case
  read -r -a opts <<<"$v_opts"
  "$TREP" split data.bin ${opts[@]+"${opts[@]}"} -q </dev/null
  eval "$v_setup" 2>/dev/null
  before=$(snapshot)
  run check data0002.trp
  expect_eq "check's exit code" "$v_check" "$RC"
  expect_has "check's stdout" "$OUT" "$v_out"
  [ "$v_check" = 0 ] && [[ $v_opts != *--no-index* ]] && expect_has "check's last line" "$OUT" "whole"
  [[ $v_opts == *--no-index* ]] && expect_no "check's stdout (nothing checked every byte)" "$OUT" "whole"
  expect_eq "the folder after check" "$before" "$(snapshot)"
  mkdir back
  run join data0002.trp -o back
  expect_eq "join's exit code" "$v_join" "$RC"
  [ "$RC" = 0 ] && [[ $v_setup != *400000 ]] &&
    { cmp -s data.bin back/data.bin || fail_because "the join ended 0 with other bytes"; }
  [ "$RC" != 0 ] && expect_nonempty "join's stderr (every refusal says why)" "$ERR"
  [ "$v_join" = 6 ] && expect_eq "made by a refused join" "" "$(ls back)"
  if [[ $v_opts != *-r* && $v_opts != *--no-index* && $v_join = 6 && $v_setup = damage* ]]; then
    expect_has "join's stderr" "$ERR" "not those the index records; recovery files could mend"
    expect_has "join's stderr" "$ERR" "; none are here."
  fi
  if [ "$v_setup" = other_set ]; then
    expect_has "join's stderr" "$ERR" "nothing vouches for the rebuilt file"
    cmp -s data.bin back/data.bin || fail_because "the file made is not the series' bytes"
  fi
  report "verdict after '$v_opts; $v_setup' -> join $v_join, check $v_check"
done

echo "# a segment another job holds is in use, not missing or damaged (exit 7)"
new_case
"$TREP" split data.bin -s 512K -r 1 -q </dev/null
# A process of its own holds the lock (flock(2)), as a join holds a segment.
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1]); fcntl.flock(f, fcntl.LOCK_EX); time.sleep(20)' data0003.trp &
holder=$!
for _ in $(seq 50); do flock -n -x data0003.trp true 2>/dev/null || break; sleep 0.1; done
run check data0001.trp
expect_eq "check's exit code" 7 "$RC"
expect_has "check's stdout" "$OUT" "data0003.trp: in use by another program or job"
expect_no "check's stdout" "$OUT" "missing"
mkdir back
run join data0001.trp -o back
expect_eq "join's exit code" 7 "$RC"
expect_has "join's stderr" "$ERR" "is in use by another program or job; try again when it is done"
expect_eq "made by the join" "" "$(ls -A back)"
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
run join data0001.trp -o back
expect_eq "join's exit code once it is free" 0 "$RC"
report "check and join while another job holds a segment -> 7, said, nothing made; 0 after"

echo "# closed standard streams: no hang, a closed input reads as empty"
new_case
timeout "$RUN_TIMEOUT" "$TREP" split - --name c.bin <&- >"$WORK/out" 2>"$WORK/err"
expect_eq "exit code" 2 $?
expect_eq "stderr" "trep: standard input was empty: no segment was written." "$(cat "$WORK/err")"
"$TREP" split data.bin -s 1M -q </dev/null && mkdir back && "$TREP" join data0001.trp -o back -q </dev/null
timeout "$RUN_TIMEOUT" "$TREP" /i=data0001.trp /o=back <&- >"$WORK/out" 2>"$WORK/err"
expect_eq "exit code with the output in the way" 99 $?
expect_has "stderr" "$(cat "$WORK/err")" "No answer can be read"
report "split - and a question with stdin closed (<&-) -> they end, exit 2 and 99"

echo "# the terminal: a progress line, ended cleanly, and a last line saying what was made"
new_case
head -c 300M /dev/urandom >big.bin
script -qec "'$TREP' split big.bin -s 51M -r 1 -o media" /dev/null >"$WORK/pty" 2>&1
expect_eq "exit code" 0 $?
pty=$(tr -d '\n' <"$WORK/pty")
# Which phase the line shows depends on the machine's speed (a fast one
# copies 300 MiB between two redraws): some one, with its bytes; a segment
# says of how many.
[[ $pty =~ trep:\ (segment\ [1-6]\ of\ 6|Writing\ recovery\ files)\ \ [0-9]+%\ \ [^$'\r']*\ of\ 30[0-9]\ MiB ]] ||
  fail_because "terminal: no 'trep: segment N of 6' or recovery line with its bytes in '${pty:0:300}'"
[[ $pty =~ trep:\ segment\ [0-9]+\ of\ ([0-9]+) && ${BASH_REMATCH[1]} != 6 ]] &&
  fail_because "terminal: a segment line not of 6: '${BASH_REMATCH[0]}'"
# Everything before the summary is progress, each rewritten over the last
# and the last one erased (CR, erase to the end of the line).
last=${pty##*$'\r\e[K'}
expect_eq "the last line" "trep: big.bin → 6 segments of 51 MiB (the last 45.0 MiB) in media/ (+ the index big.par2 and 1 recovery file)"$'\r' "$last"
expect_eq "lines written" 1 "$(grep -c '' "$WORK/pty")"
report "split on a terminal: progress in place, then one line what and where"
script -qec "'$TREP' join media/big.0004.trp -o back" /dev/null >"$WORK/pty" 2>&1
expect_eq "exit code" 0 $?
last=$(tr -d '\n' <"$WORK/pty")
last=${last##*$'\r\e[K'}
expect_eq "the last line" "trep: media/big.0004.trp → big.bin (300 MiB) in back/, checksum OK"$'\r' "$last"
cmp -s big.bin back/big.bin || fail_because "the rebuilt file differs"
report "join on a terminal: the last line says where and that the checksum held"
# The phases beside the copy show their bytes too: the check from its
# first line, the rebuild from recovery files as long as it lasts.
mkdir lost && cp media/* lost/ && rm lost/big.0002.trp
script -qec "'$TREP' check lost/big.0001.trp" /dev/null >"$WORK/pty" 2>&1
expect_eq "exit code of the check" 1 $?
pty=$(tr -d '\n' <"$WORK/pty")
[[ $pty =~ trep:\ checking\ the\ segments\ against\ the\ recovery\ files\ \ [0-9]+%\ \ [^$'\r']*\ of\ 300\ MiB ]] ||
  fail_because "terminal: no 'checking the segments … N% … of 300 MiB' in '${pty:0:300}'"
script -qec "'$TREP' join lost/big.0001.trp -o mended" /dev/null >"$WORK/pty" 2>&1
expect_eq "exit code of the join" 0 $?
cmp -s big.bin mended/big.bin || fail_because "the file mended from recovery files differs"
pty=$(tr -d '\n' <"$WORK/pty")
while [[ $pty =~ trep:\ Rebuilding\ segments\ from\ recovery\ files([^$'\r']*) ]]; do
  [[ ${BASH_REMATCH[1]} =~ ^\ \ [0-9]+%\ \ .*\ of\ 300\ MiB ]] ||
    fail_because "terminal: the rebuild's line without its bytes: '${BASH_REMATCH[0]}'"
  pty=${pty#*"${BASH_REMATCH[0]}"}
done
report "check and rebuild from recovery files on a terminal: bytes done of all, in place"
script -qec "'$TREP' split big.bin -s 51M -q -o quiet" /dev/null >"$WORK/pty" 2>&1
expect_eq "terminal with -q" "" "$(cat "$WORK/pty")"
run split big.bin -s 51M -o piped
expect_empty "stderr on a pipe" "$ERR"
run split big.bin -s 51M -o verbose -v
expect_eq "last line of stderr with -v" "trep: big.bin → 6 segments of 51 MiB (the last 45.0 MiB) in verbose/ (+ the index big.par2, the MD5 of every segment)" \
  "$(tail -n 1 <<<"$ERR")"
report "quiet with -q and on a pipe; -v gives the last line on a pipe"
printf '2\n' | script -qec "'$TREP' split big.bin -s 51M -o media" /dev/null >"$WORK/pty" 2>&1
expect_has "terminal" "$(cat "$WORK/pty")" "File already exists."
report "on a terminal a file in the way is asked about"

# The lines a terminal shows: split at CR and LF, the erasures (ESC [ K) taken out.
screen_lines() { sed 's/\x1b\[K//g' "$1" | tr '\r' '\n' | grep -v '^$'; }

# A question that comes while the progress line is up starts a line of its
# own: the line is erased first, and not drawn over the question after.
mkdir asked && echo old >asked/big.0006.trp
printf '1\n' | script -qec "'$TREP' split big.bin -s 50M -o asked" /dev/null >"$WORK/pty" 2>&1
expect_eq "exit code" 0 $?
expect_eq "lines saying the question" "trep: File already exists." \
  "$(screen_lines "$WORK/pty" | grep 'File already exists')"
expect_has "terminal" "$(screen_lines "$WORK/pty")" $'  1) Overwrite it\n  2) Abort procedure\nAnswer 1 or 2: '
expect_eq "asked/big.0006.trp" $((8 + 50 * 1048576 - 652)) "$(size_of asked/big.0006.trp)"
report "a question during the split starts its own line, the progress line erased before it"

echo "# a narrow terminal: every progress line fits its width (40 columns: 39 at most)"
# the subcommand | its exit code
NARROW_CASES=(
  "split big.bin -s 50M -r 2 -o narrow  | 0"
  "check lost/big.0001.trp              | 1"
  "join lost/big.0001.trp -o narrow-back | 0"
  "join narrow/big.0003.trp -o narrow-again | 0"
)
for row in "${NARROW_CASES[@]}"; do
  read_row "$row" n_cmd n_exit
  script -qec "stty cols 40; '$TREP' $n_cmd" /dev/null >"$WORK/pty" 2>&1
  expect_eq "exit code" "$n_exit" $?
  # The last line says what was made; it is not rewritten, and may wrap.
  [ "$n_exit" = 0 ] && [[ $n_cmd != check* ]] && expect_has "the last line" "$(screen_lines "$WORK/pty" | tail -n 1)" "→"
  shown=0
  while IFS= read -r l; do
    [[ $l == *"→"* ]] && continue
    shown=$((shown + 1))
    [ "${#l}" -le 39 ] || fail_because "a line of ${#l} columns: '$l'"
    [[ $l == *"0:00 left"* ]] && fail_because "'0:00 left' while bytes are left: '$l'"
  done < <(screen_lines "$WORK/pty" | grep '^trep: ')
  [ "$shown" -gt 0 ] || fail_because "no progress line at all in '$(cat -v "$WORK/pty")'"
  report "trep $n_cmd on 40 columns: no progress line wider than 39"
done
cmp -s big.bin narrow-back/big.bin || fail_because "the file mended on 40 columns differs"
report "the join on 40 columns mended the file"

echo "# the last line in the locale's character set: the arrow as -> where it is not UTF-8"
# LC_ALL | the subcommand | the last line of stderr
ARROW=$'\xe2\x86\x92'
LOCALE_CASES=(
  "C       | split data.bin -n 3 -o loc-c -v --no-index | trep: data.bin -> 3 segments of 1.0 MiB in loc-c/"
  "C.UTF-8 | split data.bin -n 3 -o loc-u -v     | trep: data.bin $ARROW 3 segments of 1.0 MiB in loc-u/ (+ the index data.par2, the MD5 of every segment)"
  "C       | join loc-c/data0002.trp -o loc-cj -v | trep: loc-c/data0002.trp -> data.bin (3 MiB) in loc-cj/, checksum OK"
  "C.UTF-8 | join loc-u/data0002.trp -o loc-uj -v | trep: loc-u/data0002.trp $ARROW data.bin (3 MiB) in loc-uj/, checksum OK"
  "POSIX   | split data.bin -n 3 -o loc-p -v     | trep: data.bin -> 3 segments of 1.0 MiB in loc-p/ (+ the index data.par2, the MD5 of every segment)"
)
new_case
for row in "${LOCALE_CASES[@]}"; do
  read_row "$row" l_locale l_cmd l_last
  read -r -a args <<<"$l_cmd"
  LC_ALL=$l_locale run "${args[@]}"
  expect_eq "exit code" 0 "$RC"
  expect_eq "the last line" "$l_last" "$(tail -n 1 <<<"$ERR")"
  report "LC_ALL=$l_locale trep $l_cmd: the last line's bytes"
done
for l_locale in C C.UTF-8; do
  LC_ALL=$l_locale run check loc-c/data0001.trp
  dash=$([ "$l_locale" = C ] && echo -- || echo $'\xe2\x80\x94')
  expect_has "check's stdout" "$OUT" "checksum: OK $dash it reads only part of the bytes"
  report "LC_ALL=$l_locale trep check: the dash in its own character set"
done

echo "# -v with no terminal: progress as plain lines, one as each phase begins, then the last line"
# the subcommand (";" between) | lines that begin so (";" between) | the last line
VERBOSE_CASES=(
  "split;data.bin;-n;3;-r;1;-o;plain | trep: checksum  0%;trep: segment 1 of 3  0%;trep: segment 2 of 3  33%;trep: segment 3 of 3  66%;trep: Writing recovery files | trep: data.bin → 3 segments of 1.0 MiB in plain/ (+ the index data.par2 and 1 recovery file)"
  "join;plain/data0002.trp;-o;back    | trep: joining data0001.trp  0%;trep: joining data0003.trp  66%;trep: checksum | trep: plain/data0002.trp → data.bin (3 MiB) in back/, checksum OK"
  "join;lost/data0003.trp;-o;mended   | trep: Rebuilding segments from recovery files  0%;trep: joining data0002.trp | trep: lost/data0003.trp → data.bin (3 MiB) in mended/, checksum OK, 1 segment rebuilt from recovery files"
)
for row in "${VERBOSE_CASES[@]}"; do
  read_row "$row" v_args v_lines v_last
  [ -d plain ] && [ ! -d lost ] && mkdir lost && cp plain/* lost/ && rm lost/data0002.trp
  IFS=';' read -r -a args <<<"$v_args"
  run "${args[@]}" -v
  expect_eq "exit code" 0 "$RC"
  expect_no "stderr (no CR)" "$ERR" $'\r'
  expect_no "stderr (no escape)" "$ERR" $'\e'
  expect_eq "the last line" "$v_last" "$(tail -n 1 <<<"$ERR")"
  IFS=';' read -r -a lines <<<"$v_lines"
  for l in "${lines[@]}"; do
    [[ $'\n'$ERR == *$'\n'"$l"* ]] || fail_because "no line beginning '$l' in '$ERR'"
  done
  expect_eq "lines not of trep" "" "$(grep -v '^trep: ' <<<"$ERR")"
  report "trep ${v_args//;/ } -v: phase lines, no CR or escape, the summary last"
done
cmp -s data.bin mended/data.bin || fail_because "the file mended with -v differs"
run check plain/data0001.trp -v
expect_empty "check -v's stderr (its report is on stdout)" "$ERR"
report "check -v on a pipe: no progress lines"

echo "# a split over an earlier, longer series: the segments beyond it are said, kept, and named by check"
# earlier split | then | this split | then | this split's stderr | check's exit | check's line on them
L6="left from an earlier series"
LEFT_CASES=(
  "-n 9 | true                  | -n 5 -f      | true            | trep: data0006.trp to data0009.trp (4 files), $L6, are not part of this one | 0 | data0006.trp to data0009.trp (4 files): not part of the series, which has 5 segments"
  "-n 9 | rm data0008.trp       | -n 5 -f      | true            | trep: data0006.trp to data0009.trp (3 files), $L6, are not part of this one | 0 | data0006.trp to data0009.trp (3 files): not part of the series, which has 5 segments"
  "-n 9 | rm data000[67].trp    | -n 5 -f      | true            | trep: data0008.trp to data0009.trp (2 files), $L6, are not part of this one | 0 | data0008.trp to data0009.trp (2 files): not part of the series, which has 5 segments"
  "-n 6 | true                  | -n 5 -f      | true            | trep: data0006.trp, $L6, is not part of this one                         | 0 | data0006.trp: not part of the series, which has 5 segments"
  "-n 9 | mv data0007.trp DATA0007.TRP | -n 5 -f | true          | trep: data0006.trp to data0009.trp (4 files), $L6, are not part of this one | 0 | data0006.trp to data0009.trp (4 files): not part of the series"
  "-n 9 | true                  | -n 5 -f -q   | true            |                                                                          | 0 | data0006.trp to data0009.trp (4 files): not part of the series, which has 5 segments"
  "-n 5 | true                  | -n 9 -f      | true            |                                                                          | 0 | "
  "-n 9 | true                  | -n 9 -f      | true            |                                                                          | 0 | "
  "-n 9 | true                  | -n 5 -r 1 -f | rm data0003.trp | trep: data0006.trp to data0009.trp (4 files), $L6, are not part of this one | 1 | data0006.trp to data0009.trp (4 files): not part of the series, which has 5 segments"
  "-n 9 | true                  | -n 5 -f      | rm data0003.trp | trep: data0006.trp to data0009.trp (4 files), $L6, are not part of this one | 6 | data0006.trp to data0009.trp (4 files): not part of the series, which has 5 segments"
)
# The checksums of the segment files numbered beyond N, in order of name.
beyond() {
  local f
  for f in [dD][aA][tT][aA][0-9][0-9][0-9][0-9].[tT][rR][pP]; do
    [ -f "$f" ] && [ $((10#${f:4:4})) -gt "$1" ] && echo "$f $(cksum <"$f")"
  done
}
for row in "${LEFT_CASES[@]}"; do
  read_row "$row" l_earlier l_before l_opts l_after l_err l_exit l_line
  new_case
  read -r -a opts <<<"$l_earlier"
  "$TREP" split data.bin "${opts[@]}" -q </dev/null
  eval "$l_before"
  read -r -a opts <<<"$l_opts"
  count=${opts[1]}
  kept=$(beyond "$count")
  run split data.bin "${opts[@]}"
  expect_eq "split's exit code" 0 "$RC"
  expect_eq "split's stderr" "$l_err" "$ERR"
  expect_eq "the files beyond segment $count, byte for byte" "$kept" "$(beyond "$count")"
  eval "$l_after"
  run check data0002.trp
  expect_eq "check's exit code" "$l_exit" "$RC"
  if [ -n "$l_line" ]; then
    expect_eq "check's lines on them" 1 "$(grep -c "not part of the series" <<<"$OUT")"
    expect_has "check's stdout" "$OUT" "$l_line"
  else
    expect_no "check's stdout" "$OUT" "not part of"
  fi
  expect_empty "check's stderr" "$ERR"
  if [ "$l_exit" != 6 ]; then
    mkdir back
    run join data0001.trp -o back
    expect_eq "join's exit code" 0 "$RC"
    cmp -s data.bin back/data.bin || fail_because "the join of the new series differs from data.bin"
  fi
  report "split ${l_earlier}; ${l_before}; split ${l_opts}; ${l_after} -> ${l_err:-(nothing said)}; check $l_exit"
done

new_case
"$TREP" split data.bin -n 9 -o out -q </dev/null
run split data.bin -n 5 -o out -f
expect_eq "exit code" 0 "$RC"
expect_eq "stderr" "trep: out/data0006.trp to out/data0009.trp (4 files), $L6, are not part of this one" "$ERR"
cat data.bin | "$TREP" split - --name data.bin -s 1049228 -o out -f 2>"$WORK/err"
expect_eq "exit code of the stream's split" 0 "$?"
expect_eq "stderr of the stream's split" "trep: out/data0004.trp to out/data0009.trp (6 files), $L6, are not part of this one" "$(cat "$WORK/err")"
expect_eq "segments in out" 9 "$(ls out/*.trp | wc -l)"
report "split -o out, and split - of a stream, over a longer series: the files beyond are named with their folder"
"$TREP" split data.bin -n 9 -q </dev/null
script -qec "'$TREP' split data.bin -n 5 -f" /dev/null >"$WORK/pty" 2>&1
expect_eq "exit code" 0 $?
pty=$(tr -d '\n' <"$WORK/pty")
pty=${pty##*$'\r\e[K'}
expect_eq "the line before the last" "trep: data0006.trp to data0009.trp (4 files), $L6, are not part of this one" "${pty%%$'\r'*}"
last=${pty#*$'\r'}
[[ $last == "trep: data.bin → 5 segments of "*$'\r' ]] || fail_because "the last line is '$last'"
report "split on a terminal over a longer series: the files beyond, then what was made"

echo "# a base that ends in a dot (f45.bin, base f45.): recovery files f45.par2, and the old f45..par2 still read"
new_case
mkdir f && mv data.bin f/f45.bin && cd f || exit 2
run split f45.bin -n 3 -r 2
expect_eq "exit code" 0 "$RC"
expect_eq "files" "f45.0001.trp f45.0002.trp f45.0003.trp f45.bin f45.par2 f45.vol0+1.par2 f45.vol1+1.par2" "$(echo *)"
par2 verify -q f45.par2 >"$WORK/par2" 2>&1
expect_eq "par2 verify f45.par2" 0 "$?"
report "split f45.bin -r 2 -> f45.par2 f45.vol0+1.par2 f45.vol1+1.par2, which par2 verifies"
# The same series as one written before has it: the base, then par2's own dot.
mkdir ../new ../old && cp f45.0* f45.*par2 ../new/ && cp f45.0* ../old/ &&
  for f in f45.*par2; do cp "$f" "../old/f45.${f#f45}"; done
expect_eq "old names" "f45..par2 f45..vol0+1.par2 f45..vol1+1.par2" "$(cd ../old && echo *.par2)"
# names | then | check's exit | check's stdout
NAME_CASES=(
  "new | rm f45.0002.trp              | 1 | recovery files: 3 files, they can mend it"
  "old | rm f45.0002.trp              | 1 | recovery files: 3 files, they can mend it"
  "old | rm f45.0001.trp f45.0003.trp | 1 | recovery files: 3 files, they can mend it"
  "old | rm f45..par2                 | 0 | recovery files: 2 files, every byte checked"
)
for row in "${NAME_CASES[@]}"; do
  read_row "$row" n_dir n_then n_exit n_out
  rm -rf "$CASE/try" && cp -r "$CASE/$n_dir" "$CASE/try" && cd "$CASE/try" || exit 2
  eval "$n_then"
  first=$(ls f45.0*.trp | head -n 1)
  run check "$first"
  expect_eq "check's exit code" "$n_exit" "$RC"
  expect_has "check's stdout" "$OUT" "$n_out"
  mkdir back
  run join "$first" -o back
  expect_eq "join's exit code" 0 "$RC"
  cmp -s "$CASE/f/f45.bin" back/f45.bin || fail_because "the rebuilt file differs"
  report "recovery files named as the $n_dir ones, $n_then -> check $n_exit, join rebuilds f45.bin"
done
cd "$CASE/f" || exit 2
run split f45.bin -n 3 -r 2 -o ../old
expect_eq "exit code" 2 "$RC"
[[ $ERR =~ ^trep:\ \"\.\./old/f45\.\.(vol[01]\+1\.)?par2\"\ already\ exists ]] ||
  [[ $ERR =~ ^trep:\ \"\.\./old/f45\.000[123]\.trp\"\ already\ exists ]] ||
  fail_because "stderr names nothing in the way: '$ERR'"
rm ../old/f45.0*.trp
run split f45.bin -n 3 -r 2 -o ../old
expect_eq "exit code with old recovery files alone" 2 "$RC"
[[ $ERR =~ ^trep:\ \"\.\./old/f45\.\.(vol[01]\+1\.)?par2\"\ already\ exists ]] ||
  fail_because "stderr names no recovery file of the old names: '$ERR'"
run split f45.bin -n 3 -r 2 -o ../old -f
expect_eq "exit code with -f" 0 "$RC"
expect_eq "files" "f45.0001.trp f45.0002.trp f45.0003.trp f45.par2 f45.vol0+1.par2 f45.vol1+1.par2" "$(cd ../old && echo *)"
report "split into a folder with recovery files of the old names: in the way; with -f replaced by the new names"

echo "# bash completion, typed into an interactive bash on a pseudo-terminal"
python3 "$ROOT/tests/completion_test.py" "$ROOT/packaging/bash-completion/trep" >"$WORK/completion" 2>&1
expect_eq "exit code of tests/completion_test.py" 0 "$?"
sed 's/^/     /' "$WORK/completion"
expect_no "rows" "$(cat "$WORK/completion")" "FAIL"
report "completion of names with blanks, quotes and backslashes, of options and media names"

cd "$WORK" || exit 2
finish_checks
