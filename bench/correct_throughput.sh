#!/usr/bin/env bash
# Throughput of the correction command on generated free-text addresses.
#
#   bench/correct_throughput.sh [BUILD_DIR]      (COUNT=10000 RUNS=5 by default)
#
# Generates COUNT addresses from the sample classifier (bench_correct_input), then times
# `norvik-cli correct --engine E -` over them RUNS times per engine E (ENGINES, by default
# "context free words": the context engine, the free-text engine and the word-index
# engine, each as the batch correction runs it) on the embedded database and
# prints the median wall time and addresses per second. Also prints how many lines the
# check accepted (error count 0) after correction. DB=FILE takes another classifier
# (the national-size one of bench/import_full.sh, say) for the addresses and the runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${COUNT:-10000}
runs=${RUNS:-5}
engines=${ENGINES:-context free words}
db=${DB:-$build/sample/cladr.fdb}
cli="$build/norvik-cli"
gen="$build/bench_correct_input"
for f in "$db" "$cli" "$gen"; do
  [[ -e $f ]] || { echo "missing $f (build and set up first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$db" "$count" >"$work/in.txt"
echo "addresses: $(wc -l <"$work/in.txt") (e.g. $(sed -n 1p "$work/in.txt"))"

for engine in $engines; do
  times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "$cli" --db "$db" correct --engine "$engine" - <"$work/in.txt" >"$work/out.txt" 2>"$work/err.txt" || true
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  accepted=$(awk -F'\t' '$1 == "0"' "$work/out.txt" | wc -l)
  failed=$(awk -F'\t' '$1 == "-1"' "$work/out.txt" | wc -l)
  printf '%-8s median %.3f s over %d runs, %.0f addresses/s; check accepts %d, failed %d\n' \
    "$engine" "$median" "$runs" "$(awk -v c="$count" -v m="$median" 'BEGIN { print c / m }')" "$accepted" "$failed"
done
