#!/usr/bin/env bash
# The tests of the worker pools (the table runs' and the service's), the service and the
# lookup cache, built with ThreadSanitizer in their own build folder (build-tsan). Any
# report fails the stage, the first time: in a test process, in a norvik-cli it starts, or
# anywhere else (each process writes its reports to build-tsan/tsan-reports, and a report
# file there fails the stage even when the test passed). Run by scripts/test.sh after the
# AddressSanitizer stage, with the test server of scripts/fb_server.sh still running.
#
#   scripts/tsan.sh [REGEX]     (the ctest names to run; default: the list below)
#
# The tests are chosen by their names, so the stage follows them when they move between
# files or layers. Only norvik_tests and the programs it starts are built, at -O1 with line
# tables only (-g1): enough for the reports' stacks, quicker to build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tsan"
jobs=${NORVIK_JOBS:-$(nproc 2>/dev/null || echo 2)}
((jobs > 8)) && jobs=8
tests=${1:-'^([A-Za-z]*Jobs[A-Za-z]*|WorkerPool[A-Za-z]*|SessionPool[A-Za-z]*|Service[A-Za-z]*|ServeCli|LookupCache|LockFolderChoice)\.'}
# Left out: the tests that stop the service with a signal. The sanitizer holds a signal back
# until the thread it reached next enters an intercepted call, and the serve command's stop
# signal never gets through in this build (it does in the others, where those tests run);
# the gzip test also bounds the peak memory, which the sanitizer's shadow memory outgrows.
skip=${NORVIK_TSAN_SKIP:-'Sigterm|Signal|AGzipBodyInflatingPastTheLimit'}
reports="$build/tsan-reports"
export NORVIK_TEST_SERVER_DIR=${NORVIK_TEST_SERVER_DIR:-$root/build/fbserver}

flags="-fsanitize=thread -O1 -g1 -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread >/dev/null
rm -rf "$reports"
mkdir -p "$reports"
# (The sample classifier is built by the instrumented norvik-cli: the build is checked too.
# Lock-order checking is off: the engine holds more locks at once inside createDatabase
# than the sanitizer's deadlock detector can track, and it stops with a CHECK failure.)
export TSAN_OPTIONS="log_path=$reports/report:exitcode=66:detect_deadlocks=0:history_size=4:suppressions=$root/scripts/tsan.supp"
cmake --build "$build" -j"$jobs" --target norvik_tests norvik-cli
rc=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --no-tests=error -R "$tests" -E "$skip" || rc=1
if compgen -G "$reports/report*" >/dev/null; then
  echo "ThreadSanitizer reports:"
  cat "$reports"/report*
  rc=1
fi
exit "$rc"
