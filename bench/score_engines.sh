#!/usr/bin/env bash
# Scores the correction engines on a cases file: how often each finds the right object.
#
#   bench/score_engines.sh CASES.tsv DB [ENGINE...]     (engines: match free context words;
#                                                        default: all four)
#
# CASES.tsv is tab-separated with a header holding at least the columns `style`, `address`
# and `code` (the 15-digit code of the deepest object the address names), and optionally
# `house`, `flat`, `building`. Every engine runs once as `norvik-cli --db DB correct
# --engine E -` over the addresses (LIMIT=N takes only the first N cases); the run's wall
# time gives addresses per second (the match engine's figure includes loading its index).
# Printed per engine and style: cases, exact code rate, settlement-level rate (the first 11
# digits: region, district, town, locality), share marked 0 and the share of those that
# are right, share of everyday styles marked for a person's look; for match also the
# house/building/flat rate of the exactly found ones. OUT=DIR keeps the engines' outputs.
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

python3 - "$cases" "$work/cases.tsv" "${LIMIT:-0}" <<'PY'
import csv, sys
src, dst, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = list(csv.DictReader(open(src, encoding='utf-8'), delimiter='\t'))
if limit: rows = rows[:limit]
with open(dst, 'w', encoding='utf-8') as f:
    for r in rows:
        f.write('\t'.join([r['style'], r['code'], r.get('house', ''), r.get('flat', ''),
                           r.get('building', ''), r['address'].replace('\t', ' ')]) + '\n')
PY
cut -f6 "$work/cases.tsv" >"$work/in.txt"
echo "cases: $(wc -l <"$work/in.txt") from $cases; classifier $db"

for engine in "${engines[@]}"; do
  start=$(date +%s.%N)
  "$cli" --db "$db" correct --engine "$engine" - <"$work/in.txt" >"$work/$engine.out" \
    2>"$work/$engine.err" || true
  end=$(date +%s.%N)
  if [[ $engine == match ]]; then
    "$cli" --db "$db" correct --engine match --json - <"$work/in.txt" >"$work/match.json" \
      2>/dev/null || true
  fi
  python3 - "$work/cases.tsv" "$work/$engine.out" "$engine" "$start" "$end" "$work/match.json" <<'PY'
import json, os, sys
from collections import defaultdict
cases_path, out_path, engine, start, end, json_path = sys.argv[1:7]
cases = [l.rstrip('\n').split('\t') for l in open(cases_path, encoding='utf-8')]
outs = [l.rstrip('\n').split('\t') for l in open(out_path, encoding='utf-8')]
parts = None
if engine == 'match' and os.path.exists(json_path):
    parts = [json.loads(l) for l in open(json_path, encoding='utf-8')]
everyday = ['directory', 'lower', 'fullwords', 'genitive', 'reordered', 'notype', 'typo',
            'housefmt']
messy = ['abbrev', 'ambiguous', 'noise', 'oldname', 'typo2']
st = defaultdict(lambda: defaultdict(int))
for i, c in enumerate(cases):
    style, code = c[0], c[1]
    o = outs[i] if i < len(outs) else ['-1', '', '']
    mark = o[0] if o else '-1'
    got = o[1] if len(o) > 1 else ''
    for key in (style, 'everyday' if style in everyday else 'messy', 'all'):
        s = st[key]
        s['n'] += 1
        s['exact'] += got == code
        s['settle'] += got[:11] == code[:11]
        s['zero'] += mark == '0'
        s['zero_right'] += mark == '0' and got == code
        if parts and got == code:
            p = parts[i].get('parts', {})
            ok = all((p.get(k) or '').upper().replace(' ', '') == v.upper().replace(' ', '')
                     for k, v in (('house', c[2]), ('flat', c[3]), ('building', c[4])))
            s['house_ok'] += ok
secs = float(end) - float(start)
pct = lambda a, b: f'{100.0 * a / b:5.1f}' if b else '    -'
print(f'\n== {engine}: {len(cases)} addresses in {secs:.2f} s, {len(cases) / secs:.0f} addresses/s')
print(f'{"style":<11} {"n":>5} {"exact%":>7} {"settl%":>7} {"mark0%":>7} {"m0right%":>8} {"look%":>6}'
      + (f' {"house%":>7}' if parts else ''))
for key in everyday + messy + ['everyday', 'messy', 'all']:
    s = st.get(key)
    if not s: continue
    line = (f'{key:<11} {s["n"]:>5} {pct(s["exact"], s["n"]):>7} {pct(s["settle"], s["n"]):>7} '
            f'{pct(s["zero"], s["n"]):>7} {pct(s["zero_right"], s["zero"]):>8} '
            f'{pct(s["n"] - s["zero"], s["n"]):>6}')
    if parts: line += f' {pct(s["house_ok"], s["exact"]):>7}'
    print(line)
PY
done
