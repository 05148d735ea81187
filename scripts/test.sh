#!/usr/bin/env bash
# Set-up, then the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
