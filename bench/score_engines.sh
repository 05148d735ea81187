#!/usr/bin/env bash
# Scores the correction engines on a cases file, side by side: how often each finds the right
# object, how often it says "sure" (mark 0) where it is wrong or where the written words fit
# several objects, and whether it keeps the house, building and flat as written.
#
#   bench/score_engines.sh CASES.tsv DB [ENGINE...]     (engines: match free context words;
#                                                        default: all four)
#
# CASES.tsv is tab-separated with a header holding at least `style`, `address` and `code`,
# and optionally `house`, `flat`, `building`, `unique`, `form` and `keep`
# (bench/national_cases.py writes them all; bench/score_cases.py says what each means and
# what is printed). Every engine runs once as `norvik-cli --db DB correct --engine E -`
# over all the addresses (the match engine also with --json, for the texts it keeps);
# LIMIT=N takes only the first N cases, SAMPLE=N a seeded sample of N cases per style
# (for a quick look; the figures then say so). OUT=DIR keeps the engines' outputs.
# The tables are Markdown, one column per engine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
cases=${1:?cases file}
db=${2:?classifier database}
shift 2
engines=("$@")
((${#engines[@]})) || engines=(match free context words)
cli="$build/norvik-cli"
[[ -x $cli ]] || { echo "missing $cli (build first)" >&2; exit 1; }
work=${OUT:-$(mktemp -d)}
mkdir -p "$work"
[[ -n ${OUT:-} ]] || trap 'rm -rf "$work"' EXIT

python3 - "$cases" "$work/cases.tsv" "${LIMIT:-0}" "${SAMPLE:-0}" <<'PY'
import random, sys
src, dst, limit, sample = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
lines = open(src, encoding='utf-8').read().split('\n')
header, rows = lines[0], [l for l in lines[1:] if l.strip()]
if limit:
    rows = rows[:limit]
if sample:
    col = header.split('\t').index('style')
    by_style = {}
    for i, r in enumerate(rows):
        by_style.setdefault(r.split('\t')[col], []).append(i)
    rng = random.Random(1)
    keep = sorted(i for idx in by_style.values() for i in rng.sample(idx, min(sample, len(idx))))
    rows = [rows[i] for i in keep]
open(dst, 'w', encoding='utf-8').write('\n'.join([header] + rows) + '\n')
PY
python3 - "$work/cases.tsv" "$work/in.txt" <<'PY'
import sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
col = lines[0].split('\t').index('address')
with open(sys.argv[2], 'w', encoding='utf-8') as f:
    for l in lines[1:]:
        if l.strip():
            f.write(l.split('\t')[col] + '\n')
PY
echo "Cases: $cases; classifier: $db${LIMIT:+; the first $LIMIT cases}${SAMPLE:+; a sample of $SAMPLE cases per style}"
echo

for engine in "${engines[@]}"; do
  start=$(date +%s.%N)
  "$cli" --db "$db" correct --engine "$engine" - <"$work/in.txt" >"$work/$engine.out" \
    2>"$work/$engine.err" || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >"$work/$engine.secs"
  if [[ $engine == match ]]; then
    "$cli" --db "$db" correct --engine match --json - <"$work/in.txt" >"$work/match.json" \
      2>/dev/null || true
  fi
done
python3 "$root/bench/score_cases.py" "$work/cases.tsv" "$work" "${engines[@]}"
