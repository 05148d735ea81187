# What the throughput benchmarks share; sourced, not run. Before sourcing, set root (the
# project folder) and build (the build folder). Sets count, runs, db, cli and work (a
# temporary folder, removed on exit) and writes count generated addresses, one a line,
# into $work/in.txt. Exits with a message when the classifier or a program is missing.
count=${COUNT:-10000}
runs=${RUNS:-5}
db=${DB:-$build/sample/cladr.fdb}
cli="$build/norvik-cli"
gen="$build/bench_correct_input"
for f in "$db" "$cli" "$gen"; do
  [[ -e $f ]] || { echo "missing $f (build and set up first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$db" "$count" >"$work/in.txt"

# Seconds from start to end, both as `date +%s.%N` gave them.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Items per second: count over seconds.
per_second() { awk -v c="$count" -v m="$1" 'BEGIN { print c / m }'; }
