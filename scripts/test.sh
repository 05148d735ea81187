#!/usr/bin/env bash
# Set-up, then the whole test suite: the normal build's, the same suite built with the
# address and undefined-behaviour sanitizers (build-asan), the tests of the worker pools, the
# service and the lookup cache built with the thread sanitizer (build-tsan), and each fuzz
# target for a bounded time (build-fuzz). NORVIK_QUICK=1 runs the normal suite alone.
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
# The tests of the server path (localhost/PORT:path) need the server of scripts/fb_server.sh;
# without it they skip, except in CI.
if ! "$root/scripts/fb_server.sh" start; then
  [[ -n ${CI:-} ]] && exit 1
  echo "warning: no Firebird server: the tests of the server path skip" >&2
fi
rc=0
ctest --test-dir "$root/build" --output-on-failure -j"$jobs" || rc=$?
if [[ -z ${NORVIK_QUICK:-} ]]; then
  echo "=== The suite with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
  "$root/scripts/sanitize.sh" || rc=1
  echo "=== The pools', the service's and the lookup cache's tests with ThreadSanitizer (build-tsan)"
  "$root/scripts/tsan.sh" || rc=1
  echo "=== The fuzz targets, ${NORVIK_FUZZ_SECONDS:-20} s each (build-fuzz)"
  "$root/scripts/fuzz.sh" "${NORVIK_FUZZ_SECONDS:-20}" || rc=1
fi
"$root/scripts/fb_server.sh" stop
if [[ -n $watcher ]]; then
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  if compgen -G "$watch_dir/*.txt" >/dev/null; then
    echo "Processes that ran longer than 120 s, with their threads' top frames:"
    "$root/scripts/hang_watch.sh" --show "$watch_dir"
  fi
fi
exit "$rc"
