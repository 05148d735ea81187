#!/bin/sh
# Import of a KLADR classifier of the national size (about 210,000 objects, 1,000,000
# streets, 680,000 house lists): wall time and peak memory of "norvik-cli import" (the
# database and the match index beside it) against the targets (under 10 s, at most
# 700 MB), then the speed of the lookups that depend on the indexes it builds.
#
#   bench/import_full.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/. The DBF files are read from $NORVIK_KLADR_DIR when it is
# set (e.g. /work/national/kladr: it is only read); else they are generated once (about
# 30 s) by the generator named by $KLADRGEN into $NORVIK_BENCH_DIR (default
# /tmp/norvik-bench-import) and kept for later runs. The database goes to
# $NORVIK_BENCH_DIR. Nothing is written into the source tree. The import runs on several
# cores: on a machine busy with other work the time is longer.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${NORVIK_BENCH_DIR:-/tmp/norvik-bench-import}
gen=${KLADRGEN:-/work/shared/kladrgen/kladrgen.py}

mkdir -p "$work"
kladr=${NORVIK_KLADR_DIR:-$work/kladr}
if [ ! -f "$kladr/STREET.DBF" ]; then
  echo "generating the national-size set into $kladr"
  python3 "$gen" --out "$kladr" --scale full
fi

echo "import of $kladr:"
/usr/bin/time -v "$build/norvik-cli" import "$kladr" "$work/cladr.fdb" --force \
  >"$work/import.txt" 2>"$work/time.txt"
grep -E 'Elapsed \(wall clock\)|Maximum resident set size|User time|System time' "$work/time.txt"
ls -l "$work/cladr.fdb" "$work/cladr.fdb.match"
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
  awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
awk -v w="$wall" -v k="$peak_kb" 'BEGIN {
  printf "import: %.1f s (target < 10 s: %s), peak %.0f MB (target <= 700 MB: %s)\n",
    w, (w < 10 ? "met" : "NOT met"), k / 1024, (k / 1024 <= 700 ? "met" : "NOT met") }'
echo "load average while it ran: $(cut -d' ' -f1-3 /proc/loadavg) (cores: $(nproc))"

echo "lookups:"
"$build/bench_import_lookups" "$work/cladr.fdb"
