#!/usr/bin/env bash
# The line modes on every core: wall time of `correct -`, `correct --json -` (the match
# engine) and `check -` at several --jobs counts, the speed-up over --jobs 1, the peak
# memory, and whether each output is byte for byte the output of --jobs 1.
#
#   DB=FILE bench/line_jobs.sh [BUILD_DIR]
#
# DB: the classifier (a copy of the national-size one: cp -p cladr.fdb cladr.fdb.match
# into a folder of your own); default the sample classifier. COUNT addresses (default
# 100000) as clerks type them (bench_correct_input) are generated from it once; every
# cell is the median of RUNS runs (default 3). JOBS: the job counts (default "1 2 4 8").
# MODES: a list of "label:arguments" separated by ";", default
# "correct:correct -;json:correct --json -;check:check -".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
export COUNT=${COUNT:-100000}
runs=${RUNS:-3}
jobs_list=${JOBS:-1 2 4 8}
modes=${MODES:-correct:correct -;json:correct --json -;check:check -}
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 1; }
. "$root/bench/bench_common.sh"
echo "addresses: $(wc -l <"$work/in.txt") (e.g. $(sed -n 1p "$work/in.txt")); cores: $(nproc)"

IFS=';' read -ra mode_list <<<"$modes"
for entry in "${mode_list[@]}"; do
  label=${entry%%:*}
  read -ra args <<<"${entry#*:}"
  base=""
  for jobs in $jobs_list; do
    times=()
    peak=0
    for ((i = 0; i < runs; i++)); do
      start=$(date +%s.%N)
      /usr/bin/time -f "%M" -o "$work/mem.txt" "$cli" --db "$db" "${args[@]}" --jobs "$jobs" \
        <"$work/in.txt" >"$work/out-$jobs.txt" 2>"$work/err.txt" || true
      end=$(date +%s.%N)
      times+=("$(elapsed "$start" "$end")")
      kb=$(tail -1 "$work/mem.txt")
      ((kb > peak)) && peak=$kb
    done
    median=$(median "${times[@]}")
    [[ -z $base ]] && base=$median && cp "$work/out-$jobs.txt" "$work/out-first.txt"
    same=$(cmp -s "$work/out-first.txt" "$work/out-$jobs.txt" && echo identical || echo DIFFERENT)
    printf '%-8s jobs %2d  median %7.3f s  %8.0f lines/s  x%5.2f  peak %5.0f MB  output %s\n' \
      "$label" "$jobs" "$median" "$(per_second "$median")" \
      "$(awk -v b="$base" -v m="$median" 'BEGIN { print b / m }')" "$((peak / 1024))" "$same"
  done
done
