#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in its
# own build folder (build-asan); any finding fails. Run by scripts/test.sh after the normal
# suite, with the test server of scripts/fb_server.sh still running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
jobs=${NORVIK_JOBS:-$(nproc 2>/dev/null || echo 2)}
((jobs > 8)) && jobs=8
# (verify_asan_link_order=0: a test preloads a library of its own that fails writes.)
# Leaks are not checked here: LeakSanitizer's tracer crashes now and then ("Tracer caught
# signal 11") in a process that holds the embedded engine's threads, failing runs that
# found nothing. Memory errors and undefined behaviour are caught everywhere; the fuzz
# targets without the engine check leaks as well.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0:verify_asan_link_order=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-firebird.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export NORVIK_TEST_SERVER_DIR=${NORVIK_TEST_SERVER_DIR:-$root/build/fbserver}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVIK_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs"
# A finding fails the stage the first time: no test is retried. The build runs several
# times slower; a test whose budget that exceeds gets a longer budget in the test itself.
ctest --test-dir "$build" --output-on-failure -j"$jobs"
