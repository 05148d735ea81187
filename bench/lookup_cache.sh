#!/usr/bin/env bash
# Addresses per second of the three correction engines on a classifier of the national size,
# side by side: without the lookup cache, with it, and (optionally) as an earlier build ran
# them; with the cache's hit rate and each run's peak memory.
#
#   bench/lookup_cache.sh [BUILD_DIR]      (COUNT=5000 RUNS=3 by default)
#
# The national-size KLADR set is generated once by the generator named by $KLADRGEN into
# $NORVIK_BENCH_DIR (default /tmp/norvik-bench-lookups, outside the project) and imported
# there by this build's importer at every run (about 15 s; the schema may have changed).
# COUNT typed addresses are generated from it (bench_correct_input); each engine E of
# ENGINES (default "free context words") corrects them with `norvik-cli correct --engine E -`,
# RUNS times without the cache (--no-cache) and RUNS times with it, median wall time.
# BASE_BUILD=DIR also times the build in DIR (an earlier version, with its own importer and
# its own copy of the classifier; it is run without the cache flags it may not know).
# The outputs of all variants must be byte-identical; a difference is reported.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
base_build=${BASE_BUILD:-}
engines=${ENGINES:-free context words}
store=${NORVIK_BENCH_DIR:-/tmp/norvik-bench-lookups}
gen=${KLADRGEN:-/work/shared/kladrgen/kladrgen.py}
export COUNT=${COUNT:-5000} RUNS=${RUNS:-3}
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (package time)" >&2; exit 1; }

mkdir -p "$store"
if [[ ! -f $store/kladr/STREET.DBF ]]; then
  echo "generating the national-size set into $store/kladr"
  python3 "$gen" --out "$store/kladr" --scale full >/dev/null
fi
import_into() {  # CLI DB
  "$1" import "$store/kladr" "$2" --force >"$store/import.log" 2>&1 ||
    { echo "import failed: $(tail -n 3 "$store/import.log")" >&2; exit 1; }
}
echo "importing the classifier"
import_into "$build/norvik-cli" "$store/cladr.fdb"
if [[ -n $base_build ]]; then
  echo "importing it with $base_build"
  import_into "$base_build/norvik-cli" "$store/base.fdb"
fi

DB=$store/cladr.fdb
. "$root/bench/bench_common.sh"
echo "addresses: $count (e.g. $(sed -n 1p "$work/in.txt")); runs: $runs"

# Runs one variant RUNS times: VARIANT CLI DB [FLAGS...]. Sets secs (median), peak (MB),
# and leaves the output in $work/out.VARIANT and stderr in $work/err.VARIANT.
time_variant() {
  local variant=$1 cli=$2 db=$3
  shift 3
  local times=() peak_kb=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$cli" --db "$db" "$@" correct --engine "$engine" - \
      <"$work/in.txt" >"$work/out.$variant" 2>"$work/err.$variant" || true
    read -r t kb <"$work/time.txt"
    times+=("$t")
    ((kb > peak_kb)) && peak_kb=$kb
  done
  secs=$(median "${times[@]}")
  peak=$((peak_kb / 1024))
}

printf '\n%-8s %12s %12s %12s %8s %9s %s\n' engine "${base_build:+base a/s}" "no cache a/s" \
  "cache a/s" "gain" "hits" "peak MB (${base_build:+base/}no cache/cache); output"
for engine in $engines; do
  base_rate="" base_peak=""
  if [[ -n $base_build ]]; then
    time_variant base "$base_build/norvik-cli" "$store/base.fdb"
    base_rate=$(per_second "$secs")
    base_peak="$peak/"
  fi
  time_variant nocache "$cli" "$DB" --no-cache
  nocache_rate=$(per_second "$secs") nocache_peak=$peak
  time_variant cache "$cli" "$DB" --cache-stats
  cache_rate=$(per_second "$secs") cache_peak=$peak
  hits=$(grep -o 'из памяти [0-9]* ([0-9.]* %)' "$work/err.cache" | grep -o '[0-9.]* %' || echo "? %")
  same=identical
  cmp -s "$work/out.nocache" "$work/out.cache" || same="DIFFERS with the cache"
  if [[ -n $base_build ]] && ! cmp -s "$work/out.base" "$work/out.nocache"; then
    same="$same; DIFFERS from the base build"
  fi
  printf '%-8s %12s %12.0f %12.0f %7.2fx %9s %s; %s\n' "$engine" \
    "$([[ -n $base_rate ]] && printf '%.0f' "$base_rate")" "$nocache_rate" "$cache_rate" \
    "$(awk -v a="$cache_rate" -v b="$nocache_rate" 'BEGIN { print a / b }')" "$hits" \
    "$base_peak$nocache_peak/$cache_peak" "$same"
  grep '^кэш поиска' "$work/err.cache" | sed "s/^/         /"
done
