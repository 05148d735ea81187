#!/usr/bin/env bash
# fuzz.sh [SECONDS [TARGET...]]: builds the libFuzzer targets of fuzz/ with clang (folder
# build-fuzz, AddressSanitizer and UndefinedBehaviorSanitizer on) and runs each for SECONDS
# (default 20, as in CI; run longer by hand, e.g. fuzz.sh 3600 fuzz_dbf). Each starts from
# its corpus in fuzz/corpus/TARGET; new inputs go to build-fuzz/corpus/TARGET, and with
# NORVIK_FUZZ_KEEP=1 the ones that add coverage are merged back into fuzz/corpus. A crash
# leaves its input in build-fuzz/artifacts and fails the script. The engine target reads
# the main build's sample classifier (build/sample/cladr.fdb), which must exist.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${1:-20}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-firebird.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORVIK_MAIN_BUILD="$root/build" >/dev/null
cmake --build "$build" -j"$jobs"
targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
mkdir -p "$build/artifacts"
rc=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work" "$root/fuzz/corpus/$t"
  log="$build/$t.log"
  # The engine target holds the embedded engine's threads, where LeakSanitizer's tracer
  # crashes now and then (see sanitize.sh): it is fuzzed for memory errors only.
  leaks=1
  [[ $t == fuzz_engines ]] && leaks=0
  if ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=0 "$build/$t" -detect_leaks=$leaks -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
       -artifact_prefix="$build/artifacts/$t-" "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$t: ${runs:-?} inputs in ${seconds} s, no failure"
  else
    rc=1
    echo "$t: FAILED; the end of its log:"
    tail -40 "$log"
  fi
  if [[ ${NORVIK_FUZZ_KEEP:-} == 1 ]]; then
    "$build/$t" -merge=1 "$root/fuzz/corpus/$t" "$work" >>"$log" 2>&1 || true
  fi
done
exit "$rc"
