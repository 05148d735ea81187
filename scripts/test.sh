#!/usr/bin/env bash
# Set-up, then the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
# In CI, the stacks of any test process that runs far longer than it should are caught
# while it hangs and printed at the end, where the log's tail shows them.
watch_dir="$root/build/hung-stacks"
watcher=
if [[ -n ${CI:-} ]]; then
  rm -rf "$watch_dir"
  "$root/scripts/hang_watch.sh" "$watch_dir" 120 </dev/null >/dev/null 2>&1 &
  watcher=$!
fi
rc=0
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" || rc=$?
if [[ -n $watcher ]]; then
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  if compgen -G "$watch_dir/*.txt" >/dev/null; then
    echo "Processes that ran longer than 120 s, with their threads' top frames:"
    "$root/scripts/hang_watch.sh" --show "$watch_dir"
  fi
fi
exit "$rc"
