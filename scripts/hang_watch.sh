#!/usr/bin/env bash
# hang_watch.sh DIR [AGE]: while the test suite runs, writes the stacks of every Norvik
# process (test or norvik-cli) that has run longer than AGE seconds (default 120) into DIR,
# one file per process, once. Stops when its parent ends. `hang_watch.sh --show DIR` prints
# what was written, one line per thread: the functions of its top frames.
set -uo pipefail

if [[ ${1:-} == --show ]]; then
  dir=$2
  shopt -s nullglob
  for f in "$dir"/*.txt; do
    echo "--- $(head -1 "$f")"
    # A frame without a symbol is shown as ??@its library; the C library's futex
    # internals are left out.
    awk '/^Thread /{if (line) print line; line="  " $1 " " $2 ":"; n=0; next}
         /^#[0-9]/{ fn=$0; sub(/^#[0-9]+ +(0x[0-9a-f]+ in )?/, "", fn);
                    lib=""; if (match($0, / from [^ ]+$/)) { lib=substr($0, RSTART+6);
                                                              sub(/.*\//, "", lib) }
                    sub(/ \(.*/, "", fn);
                    if (fn ~ /^(__futex|__GI___futex|do_futex)/) next;
                    if (fn == "??" && lib != "") fn = "??@" lib; fn = substr(fn, 1, 60);
                    if (n < 10) { line=line " " fn; n++ } }
         END{if (line) print line}' "$f"
  done
  exit 0
fi

dir=$1
age=${2:-120}
parent=$PPID
mkdir -p "$dir"
command -v gdb >/dev/null || exit 0
while kill -0 "$parent" 2>/dev/null; do
  sleep 10
  for pid in $(pgrep -x norvik_tests; pgrep -x norvik-cli); do
    [[ -e $dir/$pid.txt ]] && continue
    secs=$(ps -o etimes= -p "$pid" 2>/dev/null | tr -d ' ')
    [[ -n $secs && $secs -gt $age ]] || continue
    {
      echo "pid $pid, ${secs}s: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)"
      timeout 60 gdb -p "$pid" -batch -ex 'thread apply all bt 12' 2>/dev/null
    } >"$dir/$pid.txt"
  done
done
