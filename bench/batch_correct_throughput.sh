#!/usr/bin/env bash
# Throughput of the table run "correct" over a DBF table of generated free-text addresses.
#
#   bench/batch_correct_throughput.sh [BUILD_DIR]      (COUNT=10000 RUNS=5 by default)
#
# Generates COUNT addresses from the sample classifier (bench_correct_input), writes them
# into the field ADRFACT of a dBase III table in code page 866 (with ADRNEW and MARK), then
# times `norvik-cli run correct T.dbf --yes` RUNS times per engine on a fresh copy of the
# table each time: the context engine (--context), the free-text engine (--no-context) and
# the word-index engine (--no-context --new). DB=FILE takes another classifier (the
# national-size one of bench/import_full.sh, say) for both the addresses and the run.
# Prints the median wall time, records per second and the run's own end message (records
# and errors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
. "$root/bench/bench_common.sh"

"$root/scripts/address_table.py" "$work/in.txt" "$work/table.dbf" >/dev/null
echo "records: $count (e.g. $(sed -n 1p "$work/in.txt"))"

run_engine() {
  local label=$1
  shift
  local times=()
  for ((i = 0; i < runs; i++)); do
    cp "$work/table.dbf" "$work/t.dbf"
    local start end
    start=$(date +%s.%N)
    "$cli" --db "$db" run correct "$work/t.dbf" --yes "$@" >"$work/memo.txt" 2>"$work/err.txt" </dev/null || {
      echo "$label: run failed: $(tail -n 3 "$work/err.txt")" >&2
      return
    }
    end=$(date +%s.%N)
    times+=("$(elapsed "$start" "$end")")
  done
  local median
  median=$(median "${times[@]}")
  printf '%-8s median %.3f s over %d runs, %.0f records/s; %s\n' "$label" "$median" "$runs" \
    "$(per_second "$median")" "$(grep -m1 'записей с' "$work/err.txt")"
  # Records the run could not finish (an engine failure) are reported on stderr.
  grep -v '^Начать\|записей с\|^\[\|^progress:' "$work/err.txt" | sed "s/^/$label: /" >&2 || true
}

run_engine context --context
run_engine free --no-context
run_engine words --no-context --new
