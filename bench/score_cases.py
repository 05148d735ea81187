#!/usr/bin/env python3
"""Scores the engines' answers to a cases file, every engine side by side (bench/score_engines.sh
runs the engines and then this).

    bench/score_cases.py CASES.tsv OUTDIR ENGINE...

CASES.tsv: tab-separated with a header holding at least `style`, `address` and `code` (the
15-digit code of the deepest object the address names), and optionally `house`, `flat`,
`building` (the parts as written, normalised), `unique` (1: exactly one object of the
classifier fits the written words, 0: several do), `form` (a variant inside the style) and
`keep` (a text the answer must not drop silently, e.g. a post box's number). OUTDIR holds
ENGINE.out (one `mark<TAB>code<TAB>text` line per case, in order), ENGINE.secs (the wall
time of the run) and, when the match engine ran, match.json (its JSON lines).

Printed as Markdown, per style and per group of styles, one column per engine:
  exact     the code is the expected one (also of the cases where one object fits alone)
  mark 0    the answer is marked 0 (sure)
  wrong 0   marked 0, the code is not the expected one, and one object fits (unique=1)
  guess 0   marked 0 where several objects fit (unique=0): a guess whatever it picked
  bad/m0    wrong 0 + guess 0 of the answers marked 0
  parts     house, building and flat as expected, of the answers whose code is right
            (compared without case, spaces, quotes, a hyphen before a letter and the
            directory form's prefixes "Д", "КОРП", "К": "Д 12 В" = 12в; "с1" = стр1)
  lost 0    marked 0 while the case's `keep` text (a post box, a military unit) appears
            nowhere in the answer (the match engine's JSON line, the others' text), of the
            cases that have one
Without a `unique` column every case counts as unique (guess 0 is then empty).
"""
import os
import re
import sys
from collections import defaultdict

EVERYDAY = ['directory', 'lower', 'fullwords', 'genitive', 'reordered', 'notype', 'typo',
            'housefmt']
MESSY = ['abbrev', 'ambiguous', 'noise', 'oldname', 'typo2']
SHORT = ['noregion', 'indexnotype', 'regionsay', 'houseletter', 'officenoise']
GROUPS = [('everyday', EVERYDAY), ('messy', MESSY), ('short', SHORT)]


def norm_part(text, prefixes=''):
    """A house part compared without case, spaces, quotes, dots, a hyphen before a letter and
    the prefix the directory form writes ("Д 12 В" = "12в")."""
    t = text.upper().replace('Ё', 'Е').replace('\\', '/').strip()
    if prefixes:
        t = re.sub(rf'^({prefixes})\.?\s*(?=\d|Б/Н|Б\s)', '', t)
    t = re.sub(r'[\s"\'«».]', '', t)
    return re.sub(r'(\d)-(?=[А-Я])', r'\1', t)


def norm_house(text):
    return norm_part(text, 'ДОМ|Д')


def norm_building(text):
    # The word of a корпус before a letter too ("КОРП А" = "А").
    t = re.sub(r'^(КОРПУС|КОРП)\.?\s*(?=[А-Я]$)', '', text.upper().strip())
    t = norm_part(t, 'КОРПУС|КОРП|К')
    return re.sub(r'^(СТРОЕНИЕ|СТР|С)(?=\d)', 'СТР', t)


def norm_flat(text):
    t = norm_part(text, 'КВАРТИРА|КВ|К')
    for long, short in (('ОФИС', 'ОФ'), ('ПОМЕЩЕНИЕ', 'ПОМ'), ('КОМНАТА', 'КОМ')):
        if t.startswith(long):
            t = short + t[len(long):]
    return t


def answer_parts(text):
    """House, building and flat of a directory-form text (the last three of its fields)."""
    fields = text.split(',')
    if len(fields) < 9:
        return None
    return fields[-3], fields[-2], fields[-1]


def read_cases(path):
    with open(path, encoding='utf-8') as f:
        header = f.readline().rstrip('\n').split('\t')
        rows = [dict(zip(header, line.rstrip('\n').split('\t'))) for line in f if line.strip()]
    if not rows:
        sys.exit(f'{path}: no cases')
    return header, rows


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    cases_path, outdir, engines = sys.argv[1], sys.argv[2], sys.argv[3:]
    header, cases = read_cases(cases_path)
    has_unique = 'unique' in header
    styles = []
    for c in cases:
        if c['style'] not in styles:
            styles.append(c['style'])
    keys = []                               # rows: style, style/form, then the groups
    for st in styles:
        keys.append(st)
        forms = sorted({c.get('form', '') for c in cases if c['style'] == st} - {''})
        keys += [f'{st}/{fm}' for fm in forms]
    groups = [(g, [s for s in members if s in styles]) for g, members in GROUPS]
    keys += [g for g, members in groups if members and len(members) < len(styles)] + ['all']

    stats = {}
    speed = {}
    for engine in engines:
        outs = [line.rstrip('\n').split('\t') for line in
                open(os.path.join(outdir, f'{engine}.out'), encoding='utf-8')]
        if len(outs) != len(cases):
            sys.exit(f'{engine}: {len(outs)} answers for {len(cases)} cases')
        json_path = os.path.join(outdir, 'match.json')
        whole = outs
        if engine == 'match' and os.path.exists(json_path):
            whole = [[line] for line in open(json_path, encoding='utf-8')]
        secs = float(open(os.path.join(outdir, f'{engine}.secs')).read())
        speed[engine] = (len(cases), secs)
        st = defaultdict(lambda: defaultdict(int))
        for i, c in enumerate(cases):
            o = outs[i]
            mark = o[0] if o else '-1'
            got = o[1] if len(o) > 1 else ''
            text = o[2] if len(o) > 2 else ''
            unique = c.get('unique', '1') != '0'
            right = got == c['code']
            zero = mark == '0'
            rows = [c['style']] + ([f"{c['style']}/{c['form']}"] if c.get('form') else [])
            rows += [g for g, members in groups if c['style'] in members] + ['all']
            parts_ok = False
            if right:
                p = answer_parts(text)
                parts_ok = p is not None and norm_house(p[0]) == norm_house(c.get('house', '')) \
                    and norm_building(p[1]) == norm_building(c.get('building', '')) \
                    and norm_flat(p[2]) == norm_flat(c.get('flat', ''))
            keep = c.get('keep', '')
            lost = bool(keep) and zero and not re.search(
                rf'(?<!\d){re.escape(keep)}(?!\d)', '\t'.join(whole[i]) if i < len(whole) else '')
            for k in rows:
                s = st[k]
                s['n'] += 1
                s['unique'] += unique
                s['exact'] += right
                s['exact_u'] += right and unique
                s['zero'] += zero
                s['wrong0'] += zero and unique and not right
                s['guess0'] += zero and not unique
                s['parts'] += parts_ok
                s['keep'] += bool(keep)
                s['lost0'] += lost
        stats[engine] = st

    def pct(a, b, digits=1):
        return f'{100.0 * a / b:.{digits}f}' if b else '-'

    first = stats[engines[0]]
    print(f'Cases: {len(cases)}'
          + ('' if has_unique else ' (no `unique` column: every case counts as unique)'))
    print()
    print('Speed (one `correct -` run each, wall time, starting the program included): '
          + ', '.join(f'{e} {n / s:.0f} addresses/s' for e, (n, s) in speed.items() if s > 0))
    tables = [
        ('exact code, %', lambda s: pct(s['exact'], s['n'])),
        ('exact code where one object fits, % of the cases with unique=1',
         lambda s: pct(s['exact_u'], s['unique']) if has_unique else ''),
        ('mark 0, %', lambda s: pct(s['zero'], s['n'])),
        ('wrong with mark 0 (one object fits), % of the cases', lambda s: pct(s['wrong0'], s['n'], 2)),
        ('guessed with mark 0 (several fit), % of the cases',
         lambda s: pct(s['guess0'], s['n'], 2) if has_unique else ''),
        ('wrong or guessed, % of the answers marked 0',
         lambda s: pct(s['wrong0'] + s['guess0'], s['zero'], 2)),
        ('house+building+flat as written, % of the right codes', lambda s: pct(s['parts'], s['exact'])),
    ]
    if any(first[k]['keep'] for k in keys):
        tables.append(('post box or unit lost with mark 0, % of the cases that have one',
                       lambda s: pct(s['lost0'], s['keep']) if s['keep'] else ''))
    for title, cell in tables:
        rows = []
        for k in keys:
            s0 = first[k]
            cells = [cell(stats[e][k]) for e in engines]
            if s0['n'] and any(cells):
                rows.append(f"| {k} | {s0['n']} | {pct(s0['unique'], s0['n'])} | "
                            + ' | '.join(cells) + ' |')
        if not rows:
            continue
        print()
        print(f'{title}:')
        print()
        print('| style | n | unique % | ' + ' | '.join(engines) + ' |')
        print('|---|---:|---:|' + '---:|' * len(engines))
        print('\n'.join(rows))


if __name__ == '__main__':
    main()
