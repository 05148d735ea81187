#!/usr/bin/env python3
"""Cases for bench/score_engines.sh from a KLADR-format folder (a generated national set).

    bench/national_cases.py KLADR_DIR OUT.tsv [--count N] [--seed S]

Picks actual streets at random and writes each as an address in one of several styles, the
way people write them, with the street's 15-digit code. Columns: id style address code house
flat building. The styles: directory (the classifier's comma form), lower (lower case,
dotted abbreviations), fullwords (type words written out), genitive (region and district in
the genitive, before the rest), reordered (street and house first), notype (no type words),
typo (one typing mistake in the street's name), typo2 (two), housefmt (house, building and
flat in various forms), noise (a country, a remark, a telephone), oldname (a street under
its former name, from ALTNAMES.DBF). Standard library only.
"""
import argparse
import random
import struct


def read_dbf(path, fields):
    data = open(path, 'rb').read()
    count, header_len, record_len = struct.unpack('<IHH', data[4:12])
    layout, pos, offset = {}, 32, 1
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b'\0')[0].decode()
        length = data[pos + 16]
        layout[name] = (offset, length)
        offset += length
        pos += 32
    for i in range(count):
        rec = data[header_len + i * record_len:header_len + (i + 1) * record_len]
        if rec[:1] == b'*':
            continue
        yield {f: rec[layout[f][0]:layout[f][0] + layout[f][1]].decode('cp866').strip()
               for f in fields}


FULL = {'обл': 'область', 'р-н': 'район', 'г': 'город', 'ул': 'улица', 'пер': 'переулок',
        'пр-кт': 'проспект', 'б-р': 'бульвар', 'пл': 'площадь', 'ш': 'шоссе', 'наб': 'набережная',
        'п': 'поселок', 'с': 'село', 'д': 'деревня', 'пгт': 'поселок городского типа',
        'Респ': 'Республика', 'край': 'край', 'мкр': 'микрорайон', 'проезд': 'проезд',
        'туп': 'тупик', 'х': 'хутор', 'рп': 'рабочий поселок', 'ст-ца': 'станица'}
DOTTED = {'обл': 'обл.', 'р-н': 'р-н', 'г': 'г.', 'ул': 'ул.', 'пер': 'пер.', 'пр-кт': 'пр-т',
          'б-р': 'бул.', 'пл': 'пл.', 'ш': 'ш.', 'наб': 'наб.', 'п': 'пос.', 'с': 'с.',
          'д': 'дер.', 'пгт': 'пгт', 'Респ': 'респ.', 'мкр': 'мкр.', 'х': 'х.'}
LETTERS = 'абвгдежзиклмнопрстуфхцчшщыэюя'


def genitive(name, socr):
    if socr in ('обл', 'р-н', 'край'):
        for a, b in (('ская', 'ской'), ('цкая', 'цкой'), ('ский', 'ского'), ('цкий', 'цкого'),
                     ('ный', 'ного'), ('ная', 'ной')):
            if name.endswith(a):
                return name[:-len(a)] + b + ' ' + {'обл': 'области', 'р-н': 'района',
                                                    'край': 'края'}[socr]
    return None


def typo(word, rng, n):
    w = list(word)
    for _ in range(n):
        if len(w) < 5:
            break
        i = rng.randrange(1, len(w) - 1)
        kind = rng.randrange(4)
        if kind == 0:
            w[i] = rng.choice(LETTERS)
        elif kind == 1:
            del w[i]
        elif kind == 2:
            w.insert(i, w[i])
        else:
            w[i], w[i + 1] = w[i + 1], w[i]
    return ''.join(w)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('dir')
    ap.add_argument('out')
    ap.add_argument('--count', type=int, default=4000)
    ap.add_argument('--seed', type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    objects, hist = {}, {}
    for r in read_dbf(f'{a.dir}/KLADR.DBF', ['NAME', 'SOCR', 'CODE', 'INDEX']):
        key = r['CODE'][:11]
        if r['CODE'].endswith('00'):
            objects[key] = r
    streets = []
    for r in read_dbf(f'{a.dir}/STREET.DBF', ['NAME', 'SOCR', 'CODE', 'INDEX']):
        if r['CODE'].endswith('00'):
            streets.append(r)
        else:
            hist[r['CODE']] = r
    renamed = {}
    for r in read_dbf(f'{a.dir}/ALTNAMES.DBF', ['OLDCODE', 'NEWCODE', 'LEVEL']):
        if r['LEVEL'] == '5':
            old = hist.get(r['OLDCODE']) or next(
                (h for c, h in hist.items() if c[:15] == r['OLDCODE'][:15]), None)
            if old:
                renamed[r['NEWCODE'][:15]] = old['NAME']
    by_code = {s['CODE'][:15]: s for s in streets}
    styles = ['directory', 'lower', 'fullwords', 'genitive', 'reordered', 'notype', 'typo',
              'housefmt', 'noise', 'oldname', 'typo2']
    renamed_codes = [c for c in renamed if c in by_code]
    with open(a.out, 'w', encoding='utf-8') as out:
        out.write('id\tstyle\taddress\tcode\thouse\tflat\tbuilding\n')
        for n in range(a.count):
            style = styles[n % len(styles)]
            if style == 'oldname' and renamed_codes:
                s = by_code[rng.choice(renamed_codes)]
            else:
                s = rng.choice(streets)
            code = s['CODE'][:15]
            chain = []  # the street's region, district, town and locality that exist
            for start, cut in ((0, 2), (2, 5), (5, 8), (8, 11)):
                k = code[:cut].ljust(11, '0')
                if code[start:cut].strip('0') and k in objects:
                    chain.append(objects[k])
            house, flat, building = str(rng.randint(1, 60)), '', ''
            if rng.random() < 0.4:
                flat = str(rng.randint(1, 150))
            street_name = renamed[code] if style == 'oldname' else s['NAME']
            if style in ('typo', 'typo2'):
                street_name = ' '.join(typo(w, rng, 1 if style == 'typo' else 2) if len(w) > 4
                                       else w for w in street_name.split(' '))
            index = s['INDEX'] or next((o['INDEX'] for o in reversed(chain) if o['INDEX']), '')
            if style == 'directory':
                levels = ['', '', '', '']
                for o in chain:
                    c = o['CODE']
                    lv = 3 if c[8:11] != '000' else 2 if c[5:8] != '000' else 1 if c[2:5] != '000' else 0
                    levels[lv] = f"{o['NAME'].upper()} {o['SOCR'].upper()}"
                addr = ',' + index + ',' + ','.join(levels) + f",{s['NAME'].upper()} {s['SOCR'].upper()}" \
                    + f',Д {house}' + (f',,КВ {flat}' if flat else '')
            else:
                def typed(o, how):
                    t = o['SOCR']
                    if how == 'full':
                        return f"{FULL.get(t, t)} {o['NAME']}" if t != 'край' else f"{o['NAME']} край"
                    if how == 'none':
                        return o['NAME']
                    return f"{DOTTED.get(t, t)} {o['NAME']}"
                how = {'fullwords': 'full', 'notype': 'none'}.get(style, 'dot')
                places = [typed(o, how) for o in chain]
                if style == 'genitive':
                    g = [genitive(o['NAME'], o['SOCR']) for o in chain[:2]]
                    places = [x or p for x, p in zip(g, places[:2])][::-1] + places[2:]
                st = typed({'SOCR': s['SOCR'], 'NAME': street_name}, how)
                if style == 'housefmt':
                    form = rng.randrange(4)
                    if form == 0:
                        building = str(rng.randint(1, 5))
                        hs = f'дом {house} корпус {building}' + (f' квартира {flat}' if flat else '')
                    elif form == 1:
                        hs = f'{house}-{flat}' if flat else f'{house}'
                    elif form == 2:
                        building = str(rng.randint(1, 5))
                        hs = f'{house}к{building}' + (f', кв. {flat}' if flat else '')
                    else:
                        hs = f'д{house}' + (f' кв{flat}' if flat else '')
                else:
                    hs = f'д. {house}' + (f', кв. {flat}' if flat else '')
                if style == 'notype':
                    hs = house + (f', {flat}' if flat else '')
                if style == 'reordered':
                    addr = ', '.join([st, hs] + places[::-1] + ([index] if index else []))
                else:
                    addr = ', '.join(([index] if index else []) + places + [st, hs])
                if style == 'lower':
                    addr = addr.lower()
                if style == 'noise':
                    addr = 'Россия, ' + addr + rng.choice(
                        [' (бывш. магазин)', ', т. 8' + ''.join(rng.choice('0123456789') for _ in range(10)),
                         ', для Иванова П.С.'])
            out.write(f"N{n:05d}\t{style}\t{addr}\t{code}\t{house}\t{flat}\t{building}\n")


if __name__ == '__main__':
    main()
