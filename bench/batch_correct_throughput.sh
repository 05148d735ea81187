#!/usr/bin/env bash
# Throughput of the table run "correct" over a DBF table of generated free-text addresses.
#
#   bench/batch_correct_throughput.sh [BUILD_DIR]      (COUNT=10000 RUNS=5 by default)
#
# Generates COUNT addresses from the sample classifier (bench_correct_input), writes them
# into the field ADRFACT of a dBase III table in code page 866 (with ADRNEW and MARK), then
# times `norvik-cli run correct T.dbf --yes` RUNS times per engine on a fresh copy of the
# table each time: the context engine (--context), the free-text engine (--no-context) and
# the word-index engine (--no-context --new). Prints the median wall time, records per
# second and the run's own end message (records and errors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${COUNT:-10000}
runs=${RUNS:-5}
db="$build/sample/cladr.fdb"
cli="$build/norvik-cli"
gen="$build/bench_correct_input"
for f in "$db" "$cli" "$gen"; do
  [[ -e $f ]] || { echo "missing $f (build and set up first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$db" "$count" >"$work/in.txt"

# The table: ADRFACT C(120), ADRNEW C(200), MARK N(2), one record per address line.
python3 - "$work/in.txt" "$work/table.dbf" <<'EOF'
import datetime, struct, sys
fields = [(b'ADRFACT', b'C', 120, 0), (b'ADRNEW', b'C', 200, 0), (b'MARK', b'N', 2, 0)]
lines = [l.rstrip('\n') for l in open(sys.argv[1], encoding='utf-8')]
record_len = 1 + sum(f[2] for f in fields)
header_len = 32 + 32 * len(fields) + 1
today = datetime.date.today()
with open(sys.argv[2], 'wb') as out:
    out.write(struct.pack('<BBBBIHH20x', 0x03, today.year - 1900, today.month, today.day,
                          len(lines), header_len, record_len))
    for name, ftype, length, dec in fields:
        out.write(struct.pack('<11sc4xBB14x', name, ftype, length, dec))
    out.write(b'\r')
    for line in lines:
        text = line.encode('cp866', 'replace')[:120]
        out.write(b' ' + text.ljust(120) + b' ' * 200 + b' ' * 2)
    out.write(b'\x1a')
EOF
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
    times+=("$(echo "$end - $start" | bc -l)")
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-8s median %.3f s over %d runs, %.0f records/s; %s\n' "$label" "$median" "$runs" \
    "$(echo "$count / $median" | bc -l)" "$(sed -n 1p "$work/memo.txt")"
  # Records the run could not finish (an engine failure) are reported on stderr.
  grep -v '^Начать\|записей с\|^\[' "$work/err.txt" | sed "s/^/$label: /" >&2 || true
}

run_engine context --context
run_engine free --no-context
run_engine words --no-context --new
