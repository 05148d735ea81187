#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in its
# own build folder (build-asan); any finding fails. Run by scripts/test.sh after the normal
# suite, with the test server of scripts/fb_server.sh still running. Leaks that the
# Firebird client keeps for the process's life are suppressed by scripts/lsan-firebird.supp
# (the client library and the ICU it loads, nothing of ours).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
# (verify_asan_link_order=0: a test preloads a library of its own that fails writes.)
# Leaks are checked by default in the test programs; norvik-cli turns the check off for
# itself (see src/cli/main.cpp), so ASAN_OPTIONS must not name detect_leaks.
export ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=0:verify_asan_link_order=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-firebird.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export NORVIK_TEST_SERVER_DIR=${NORVIK_TEST_SERVER_DIR:-$root/build/fbserver}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVIK_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs"
# LeakSanitizer's own tracer now and then crashes at exit while the engine's threads end
# ("LeakSanitizer has encountered a fatal error"); a test that fails so is run once more.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2
