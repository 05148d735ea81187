#!/usr/bin/env bash
# Requests per second and latency quantiles of norvik-cli serve at 1, 8 and 64 concurrent
# clients, each client sending one address a request on its own keep-alive connection.
#
#   bench/service_throughput.sh [BUILD_DIR]
#     DB=FILE        the classifier (default: the sample; for the national size, the
#                    database of bench/import_full.sh, e.g.
#                    DB=/tmp/norvik-bench-import/cladr.fdb)
#     COUNT=10000    generated addresses (bench_correct_input, from DB)
#     SECONDS_EACH=10  seconds of load per level
#     CLIENTS="1 8 64"  the concurrency levels
#     ENGINES="context suggest"  engines to load (one round each); "suggest" loads
#                    GET /v1/suggest with each address typed up to 60% of it
#     WORKERS=       --workers of the service (default: the cores)
#     BATCH=1        addresses per request
#     INSTANCES=1    services started on the same classifier, each on its own port, the
#                    clients spread over them in turn (as behind a round-robin balancer)
# The services listen on free loopback ports for the run and are stopped at its end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=1
. "$root/bench/bench_common.sh"
load="$build/bench_service_load"
[[ -x $load ]] || { echo "missing $load (build first)" >&2; exit 1; }
seconds=${SECONDS_EACH:-10}
levels=${CLIENTS:-1 8 64}
engines=${ENGINES:-context suggest}
batch=${BATCH:-1}
workers=()
[[ -n ${WORKERS:-} ]] && workers=(--workers "$WORKERS")

instances=${INSTANCES:-1}
pids=()
trap 'kill -TERM "${pids[@]}" 2>/dev/null; wait "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
ports=()
for ((i = 0; i < instances; i++)); do
  "$cli" --db "$db" serve --listen 127.0.0.1:0 "${workers[@]}" >"$work/serve$i.out" 2>"$work/serve$i.err" &
  pids+=($!)
done
for ((i = 0; i < instances; i++)); do
  for _ in $(seq 600); do
    grep -q listening "$work/serve$i.out" 2>/dev/null && break
    sleep 0.1
  done
  p=$(sed -n 's/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/serve$i.out")
  [[ -n $p ]] || { echo "a service did not start:" >&2; cat "$work/serve$i.err" >&2; exit 1; }
  ports+=("$p")
done
port=$(IFS=,; echo "${ports[*]}")
echo "classifier: $db; $instances instance(s), $(sed -n 1p "$work/serve0.out"); $(nproc) cores"
echo "addresses: $(wc -l <"$work/in.txt") (e.g. $(sed -n 1p "$work/in.txt")); $batch a request"
for engine in $engines; do
  echo "engine $engine:"
  "$load" "$port" "$work/in.txt" "$instances" 1 "$engine" "$batch" >/dev/null || true  # warm-up
  for n in $levels; do
    "$load" "$port" "$work/in.txt" "$n" "$seconds" "$engine" "$batch" || true
  done
done
echo "the (first) service's own view (GET /metrics):"
command -v curl >/dev/null && curl -s "http://127.0.0.1:${ports[0]}/metrics" | grep -E '^norvik_request_duration_seconds\{route="/v1/correct"|^norvik_requests_total\{route="/v1/correct"|^norvik_request_timeouts_total' || true
