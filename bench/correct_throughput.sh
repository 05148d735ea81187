#!/usr/bin/env bash
# Throughput of the correction command on generated free-text addresses.
#
#   bench/correct_throughput.sh [BUILD_DIR]      (COUNT=10000 RUNS=5 by default)
#
# Generates COUNT addresses from the sample classifier (bench_correct_input), then times
# `norvik-cli correct --engine E -` over them RUNS times per engine E (ENGINES, by default
# "match context free words": our match engine, the context engine, the free-text engine
# and the word-index engine, each as the batch correction runs it) on the embedded
# database and prints the median wall time and addresses per second. Also prints how many
# lines the check accepted (error count 0) after correction. DB=FILE takes another
# classifier (the national-size one of bench/import_full.sh, say) for the addresses and
# the runs. CORE=N runs each call on that one processor with one worker (--jobs 1): the
# figure per core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
engines=${ENGINES:-match context free words}
one_core=()
[[ -n ${CORE:-} ]] && one_core=(taskset -c "$CORE")
. "$root/bench/bench_common.sh"
echo "addresses: $(wc -l <"$work/in.txt") (e.g. $(sed -n 1p "$work/in.txt"))${CORE:+, on processor $CORE}"

for engine in $engines; do
  times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    "${one_core[@]}" "$cli" --db "$db" correct --engine "$engine" ${CORE:+--jobs 1} - \
      <"$work/in.txt" >"$work/out.txt" 2>"$work/err.txt" || true
    end=$(date +%s.%N)
    times+=("$(elapsed "$start" "$end")")
  done
  median=$(median "${times[@]}")
  accepted=$(awk -F'\t' '$1 == "0"' "$work/out.txt" | wc -l)
  failed=$(awk -F'\t' '$1 == "-1"' "$work/out.txt" | wc -l)
  printf '%-8s median %.3f s over %d runs, %.0f addresses/s; check accepts %d, failed %d\n' \
    "$engine" "$median" "$runs" "$(per_second "$median")" "$accepted" "$failed"
done
