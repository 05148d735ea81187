#!/usr/bin/env bash
# Records per second of the table run "correct" ("Коррекция") for each engine at several
# --jobs counts, with the run's peak memory, on a national-size classifier.
#
#   bench/jobs_throughput.sh [BUILD_DIR]
#
# The classifier: DB=FILE, or else the national-size set of kladrgen (--scale full),
# generated and imported with norvik-cli import once into $NORVIK_BENCH_DIR (default
# /tmp/norvik-bench-jobs; outside the project, kept for later runs; KLADRGEN names the
# generator). COUNT addresses (default 8000) generated from that classifier go into a DBF
# table; every cell is the median of RUNS runs (default 3) on a fresh copy of it.
#
# Dimensions, each a list of "label:arguments" entries separated by ";":
#   ENGINES   default "match:--engine match;context:--context;free:--no-context;words:--no-context --new"
#   VARIANTS  further arguments tried for every engine and job count, default "default:"
#             (e.g. VARIANTS="cache:;no cache:--no-lookup-cache" once the run has such a
#             switch)
#   JOBS      the job counts, default "1 2 4 8"
# Prints one line per cell: engine, variant, jobs, median seconds, records/s, the speed-up
# over the first job count of its row, peak resident memory (MB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench_dir=${NORVIK_BENCH_DIR:-/tmp/norvik-bench-jobs}
gen_py=${KLADRGEN:-/work/shared/kladrgen/kladrgen.py}
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 1; }

if [[ -z ${DB:-} ]]; then
  DB=$bench_dir/cladr.fdb
  if [[ ! -f $DB ]]; then
    mkdir -p "$bench_dir"
    if [[ ! -f $bench_dir/kladr/STREET.DBF ]]; then
      echo "generating the national-size classifier into $bench_dir/kladr"
      python3 "$gen_py" --out "$bench_dir/kladr" --scale full >/dev/null
    fi
    echo "importing it into $DB"
    "$build/norvik-cli" import "$bench_dir/kladr" "$DB.part" --force >/dev/null
    mv "$DB.part" "$DB"
  fi
fi
export DB
COUNT=${COUNT:-8000}
RUNS=${RUNS:-3}
. "$root/bench/bench_common.sh"

"$root/scripts/address_table.py" "$work/in.txt" "$work/table.dbf" >/dev/null
engines=${ENGINES:-"match:--engine match;context:--context;free:--no-context;words:--no-context --new"}
variants=${VARIANTS:-"default:"}
job_counts=${JOBS:-"1 2 4 8"}
echo "classifier $db; $count records; median of $runs runs; $(nproc) cores"
printf '%-8s %-10s %4s %9s %10s %8s %9s\n' engine variant jobs seconds records/s speed-up peak-MB

# One cell: the median time and the largest peak memory of RUNS runs.
cell() {
  local times=() peak=0
  for ((i = 0; i < runs; i++)); do
    cp "$work/table.dbf" "$work/t.dbf"
    local start end rss
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/rss.txt" "$cli" --db "$db" run correct "$work/t.dbf" --yes "$@" \
      >"$work/memo.txt" 2>"$work/err.txt" </dev/null || {
      echo "run failed ($*): $(tail -n 3 "$work/err.txt")" >&2
      return 1
    }
    end=$(date +%s.%N)
    times+=("$(elapsed "$start" "$end")")
    rss=$(tail -n 1 "$work/rss.txt")
    ((rss > peak)) && peak=$rss
  done
  echo "$(median "${times[@]}") $peak"
}

IFS=';' read -ra engine_list <<<"$engines"
IFS=';' read -ra variant_list <<<"$variants"
for e in "${engine_list[@]}"; do
  for v in "${variant_list[@]}"; do
    base=
    for j in $job_counts; do
      # Arguments of the engine and the variant, split on blanks.
      read -ra args <<<"${e#*:} ${v#*:}"
      read -r secs peak < <(cell "${args[@]}" --jobs "$j") || continue
      [[ -z $base ]] && base=$secs
      printf '%-8s %-10s %4s %9.3f %10.0f %7.2fx %9.0f\n' "${e%%:*}" "${v%%:*}" "$j" "$secs" \
        "$(per_second "$secs")" "$(awk -v a="$base" -v b="$secs" 'BEGIN { print a / b }')" \
        "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
    done
  done
done
