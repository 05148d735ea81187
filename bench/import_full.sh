#!/bin/sh
# Import of a KLADR classifier of the national size (about 210,000 objects, 1,000,000
# streets, 680,000 house lists): wall time and peak memory of "norvik-cli import", then
# the speed of the lookups that depend on the indexes it builds.
#
#   bench/import_full.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/. The generated DBF files and the database go to
# $NORVIK_BENCH_DIR (default /tmp/norvik-bench-import); the DBF files are generated once
# (about 30 s) by the generator named by $KLADRGEN and kept for later runs. Nothing is
# written into the source tree.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${NORVIK_BENCH_DIR:-/tmp/norvik-bench-import}
gen=${KLADRGEN:-/work/shared/kladrgen/kladrgen.py}

mkdir -p "$work"
if [ ! -f "$work/kladr/STREET.DBF" ]; then
  echo "generating the national-size set into $work/kladr"
  python3 "$gen" --out "$work/kladr" --scale full
fi

echo "import:"
/usr/bin/time -v "$build/norvik-cli" import "$work/kladr" "$work/cladr.fdb" --force \
  2>"$work/time.txt"
grep -E 'Elapsed \(wall clock\)|Maximum resident set size|User time|System time' "$work/time.txt"
ls -l "$work/cladr.fdb"

echo "lookups:"
"$build/bench_import_lookups" "$work/cladr.fdb"
