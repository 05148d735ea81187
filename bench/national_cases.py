#!/usr/bin/env python3
"""Cases for bench/score_engines.sh from a KLADR-format folder (a generated national set).

    bench/national_cases.py KLADR_DIR OUT.tsv [--per-style N | --count N] [--styles A,B]
                            [--seed S]

Picks actual streets at random and writes each as an address in one of several styles, the
way people write them, with the street's 15-digit code. Columns:

    id style form address code house flat building unique fits keep

house, flat and building are the parts as written, normalised (a letter glued to the number
and upper case: "12 в" -> 12В; "к2" -> building 2, "с1" -> building стр1; "б/н" -> Б/Н;
"47\\1" -> 47/1; a range of flats stays a range). form names the variant inside a style
(the house form, the noise). fits is the number of classifier objects that fit the written
words (see `Fits` below), unique is 1 when that is exactly one. keep is a text the answer
must not lose silently (the number of a post box or a military unit), else empty.

Full-address styles: directory (the classifier's comma form), lower (lower case, dotted
abbreviations), fullwords (type words written out), genitive (region and district in the
genitive, before the rest), reordered (street and house first), notype (no type words),
typo (one typing mistake in the street's name), typo2 (two), housefmt (house, building and
flat in various forms), noise (a country, a remark, a telephone), oldname (a street under
its former name, from ALTNAMES.DBF).

Clerks' short forms: noregion (village or town and street, no region or district, a house
or not), indexnotype (index, settlement and street without type words, no commas),
regionsay (a region as people say it, "Чувашия", "РБ", "ХМАО", "Кировская", a district as
"р.", "р", "р-н", "р-он", "р-на", "район", no commas), houseletter (a full address whose house
is written in one of the forms clerks use: 12в, 12 в, 12-в, 12"в", д 35 Б, 12 лит. В, к2,
с1, б/н, 47\\1, кв.1-30), officenoise (a post box, a military unit, a floor, an office, a
room, an entrance or a shop's name beside the address; an office or a room is expected in
the flat's place with its word, "оф 12", a floor or an entrance nowhere).

Every style draws from its own random stream (seeded by --seed and the style's name), so
adding a style leaves the others' cases as they were. Standard library only.
"""
import argparse
import random
import struct
from collections import defaultdict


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
# Further ways clerks write a settlement's or a street's type (one is picked at random).
CLERK = {'г': ['г', 'г.', 'город', 'гор.'], 'с': ['с', 'с.', 'село'], 'д': ['д', 'д.', 'дер.', 'деревня'],
         'п': ['п', 'п.', 'пос.', 'поселок'], 'рп': ['рп', 'р.п.', 'раб. пос.'],
         'пгт': ['пгт', 'п.г.т.'], 'х': ['х', 'х.', 'хутор'], 'ст-ца': ['ст-ца', 'станица'],
         'ул': ['ул', 'ул.', 'улица'], 'пер': ['пер', 'пер.', 'переулок'],
         'пр-кт': ['пр-т', 'пр.', 'проспект'], 'пл': ['пл', 'пл.', 'площадь'],
         'б-р': ['б-р', 'бул.', 'бульвар'], 'проезд': ['пр-д', 'проезд'], 'ш': ['ш.', 'шоссе'],
         'наб': ['наб.', 'набережная'], 'туп': ['туп.', 'тупик'], 'мкр': ['мкр', 'мкр.']}
LETTERS = 'абвгдежзиклмнопрстуфхцчшщыэюя'
HOUSE_LETTERS = 'абвгдекс'

# Regions as people say them: the words, and the region codes they can mean (ЧР is both
# Чечня and Чувашия). Regions of the type обл or край are also written by their name alone
# ("Кировская") or with the type written out.
COLLOQUIAL = [
    ('Башкирия', '02'), ('РБ', '02'), ('Башкортостан', '02'), ('Бурятия', '03'),
    ('Дагестан', '05'), ('Ингушетия', '06'), ('Кабардино-Балкария', '07'), ('КБР', '07'),
    ('Калмыкия', '08'), ('Карачаево-Черкесия', '09'), ('КЧР', '09'), ('Карелия', '10'),
    ('Коми', '11'), ('Марий Эл', '12'), ('Мордовия', '13'), ('Якутия', '14'),
    ('Осетия', '15'), ('Татария', '16'), ('РТ', '16'), ('Татарстан', '16'), ('Тува', '17'),
    ('Тыва', '17'), ('Удмуртия', '18'), ('УР', '18'), ('Хакасия', '19'), ('Чечня', '20'),
    ('ЧР', '20,21'), ('Чувашия', '21'), ('Кузбасс', '42'), ('Ленобласть', '47'),
    ('ЛО', '47'), ('Подмосковье', '50'), ('МО', '50'), ('Мск', '77'), ('Москва', '77'),
    ('Питер', '78'), ('СПб', '78'), ('ЕАО', '79'), ('НАО', '83'), ('ХМАО', '86'),
    ('Югра', '86'), ('ЯНАО', '89'),
]
DISTRICT_WORDS = ['р.', 'р', 'р-н', 'р-он', 'район']
GENITIVE_DISTRICT = ['р-на', 'района']


def norm(name):
    return name.upper().replace('Ё', 'Е')


def genitive(name, socr):
    if socr in ('обл', 'р-н', 'край'):
        for a, b in (('ская', 'ской'), ('цкая', 'цкой'), ('ский', 'ского'), ('цкий', 'цкого'),
                     ('ный', 'ного'), ('ная', 'ной')):
            if name.endswith(a):
                return name[:-len(a)] + b + ' ' + {'обл': 'области', 'р-н': 'района',
                                                    'край': 'края'}[socr]
    return None


def adjective_genitive(name):
    for a, b in (('ский', 'ского'), ('цкий', 'цкого'), ('ный', 'ного'), ('ой', 'ого')):
        if name.endswith(a):
            return name[:-len(a)] + b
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


def level_of(code11):
    return 3 if code11[8:11] != '000' else 2 if code11[5:8] != '000' else \
        1 if code11[2:5] != '000' else 0


class Classifier:
    """The actual objects of a KLADR folder and the questions the cases ask of them."""

    def __init__(self, folder):
        self.objects = {}                       # code11 -> row (NAME SOCR CODE INDEX), actual
        for r in read_dbf(f'{folder}/KLADR.DBF', ['NAME', 'SOCR', 'CODE', 'INDEX']):
            if r['CODE'].endswith('00'):
                self.objects[r['CODE'][:11]] = r
        self.streets, self.hist = [], {}
        for r in read_dbf(f'{folder}/STREET.DBF', ['NAME', 'SOCR', 'CODE', 'INDEX']):
            if r['CODE'].endswith('00'):
                self.streets.append(r)
            else:
                self.hist[r['CODE']] = r
        self.house_index = defaultdict(set)     # code15 -> indexes of its DOMA rows
        for r in read_dbf(f'{folder}/DOMA.DBF', ['CODE', 'INDEX']):
            if r['INDEX']:
                self.house_index[r['CODE'][:15]].add(r['INDEX'])
        self.renamed = {}                       # street code15 -> its former name
        for r in read_dbf(f'{folder}/ALTNAMES.DBF', ['OLDCODE', 'NEWCODE', 'LEVEL']):
            if r['LEVEL'] == '5':
                old = self.hist.get(r['OLDCODE']) or next(
                    (h for c, h in self.hist.items() if c[:15] == r['OLDCODE'][:15]), None)
                if old:
                    self.renamed[r['NEWCODE'][:15]] = old['NAME']
        self.by_code = {s['CODE'][:15]: s for s in self.streets}
        # Lookups for Fits: streets by parent (code11) and name; places (levels 1-3) by name;
        # the places under a district (code5) or a town (code8); regions by name.
        self.street_at = defaultdict(lambda: defaultdict(list))
        self.streets_named = defaultdict(list)
        for s in self.streets:
            self.street_at[s['CODE'][:11]][norm(s['NAME'])].append(s)
            self.streets_named[norm(s['NAME'])].append(s)
        self.places_named = defaultdict(list)
        self.under = defaultdict(list)
        self.regions_named = defaultdict(set)
        for c, o in self.objects.items():
            lv = level_of(c)
            if lv == 0:
                self.regions_named[norm(o['NAME'])].add(c[:2])
                continue
            self.places_named[norm(o['NAME'])].append(c)
            if lv >= 2 and c[2:5] != '000':
                self.under[c[:5]].append(c)
            if lv == 3 and c[5:8] != '000':
                self.under[c[:8]].append(c)
            if lv >= 1:
                self.under[c[:2]].append(c)

    def chain(self, code):
        """The region, district, town and locality above a code that exist, broad first."""
        out = []
        for start, cut in ((0, 2), (2, 5), (5, 8), (8, 11)):
            k = code[:cut].ljust(11, '0')
            if (cut == 2 or code[start:cut].strip('0')) and k in self.objects:
                out.append(self.objects[k])
        return out

    def indexes(self, code):
        """The postal indexes an object serves: its own, its houses', its parents'."""
        got = set(self.house_index.get(code[:15].ljust(15, '0'), ()))
        row = self.by_code.get(code[:15]) if len(code) >= 15 and code[11:15] != '0000' else None
        if row and row['INDEX']:
            got.add(row['INDEX'])
        for o in self.chain(code):
            if o['INDEX']:
                got.add(o['INDEX'])
        return got

    @staticmethod
    def _fits_place(obj, want):
        name, socrs, level = want
        return norm(obj['NAME']) == name and (socrs is None or obj['SOCR'].lower() in socrs) \
            and (level is None or level_of(obj['CODE'][:11]) == level)

    def fits(self, street, places, regions=None, index=None):
        """How many objects fit what is written: `street` is (NAME, socrs or None) of the
        deepest object named, `places` the (NAME, socrs or None, level or None) written above
        it, broad first (socrs None: no type word written, any type reads); `regions` the
        region codes the written region can mean (None: no region written); `index` the
        written postal index. An object fits when its name and type are the street's, each
        written place names one of its parents (its type and level where written), it lies
        in one of the regions and it serves the index (its own, a house row's or a
        parent's). Without a street type word the deepest name may also be a settlement
        under the other places. The house does not decide: DOMA lists few houses."""
        sname, ssocrs = street
        found = set()

        def check(obj, code, parents_of):
            if ssocrs is not None and obj['SOCR'].lower() not in ssocrs:
                return
            if regions is not None and code[:2] not in regions:
                return
            parents = parents_of
            i = 0
            for want in places:
                while i < len(parents) and not self._fits_place(parents[i], want):
                    i += 1
                if i == len(parents):
                    return
                i += 1
            if index and index not in self.indexes(code):
                return
            found.add(code)

        if places:
            name, socrs, level = places[-1]
            scopes = set()
            for c in self.places_named.get(name, ()):
                if self._fits_place(self.objects[c], (name, socrs, level)):
                    lv = level_of(c)
                    scopes.add(c)
                    if lv in (1, 2):
                        scopes.update(self.under.get(c[:5] if lv == 1 else c[:8], ()))
            for c in scopes:
                for s in self.street_at.get(c, {}).get(sname, ()):
                    code = s['CODE'][:15]
                    check(s, code, self.chain(code))
                if ssocrs is None and c in self.objects and norm(self.objects[c]['NAME']) == sname:
                    ch = self.chain(c)
                    check(self.objects[c], c, ch[:-1])
        else:
            for s in self.streets_named.get(sname, ()):
                code = s['CODE'][:15]
                check(s, code, self.chain(code))
        return len(found)


def house_form(rng, house):
    """A house written the way clerks do: (form, text, house, building, flat)."""
    letter = rng.choice(HOUSE_LETTERS)
    up = letter.upper()
    pre = rng.choice(['', 'д. ', 'д.', 'дом '])
    form = rng.choice(['glued', 'apart', 'hyphen', 'quoted', 'dapart', 'litera', 'korpus',
                       'stroenie', 'bn', 'slash', 'flatrange'])
    b = str(rng.randint(1, 5))
    if form == 'glued':
        return form, f'{pre}{house}{letter}', f'{house}{up}', '', ''
    if form == 'apart':
        return form, f'{pre}{house} {letter}', f'{house}{up}', '', ''
    if form == 'hyphen':
        return form, f'{pre}{house}-{letter}', f'{house}{up}', '', ''
    if form == 'quoted':
        return form, f'{pre}{house}"{letter}"', f'{house}{up}', '', ''
    if form == 'dapart':
        return form, f'д {house} {up}', f'{house}{up}', '', ''
    if form == 'litera':
        word = rng.choice(['лит.', 'лит', 'литер', 'литера'])
        return form, f'{pre}{house} {word} {up}', f'{house}{up}', '', ''
    if form == 'korpus':
        return form, f'{pre}{house}' + rng.choice(['к', ' к', ' к.']) + b, house, b, ''
    if form == 'stroenie':
        return form, f'{pre}{house}' + rng.choice(['с', ' с', ' стр.']) + b, house, 'стр' + b, ''
    if form == 'bn':
        return form, rng.choice(['д. б/н', 'б/н', 'д б\\н', 'дом б/н']), 'Б/Н', '', ''
    if form == 'slash':
        m = str(rng.randint(1, 9))
        return form, f'{pre}{house}' + rng.choice(['\\', '/']) + m, f'{house}/{m}', '', ''
    lo = rng.randint(1, 40)
    hi = lo + rng.randint(5, 60)
    return form, f'д. {house}, кв.{lo}-{hi}', house, '', f'{lo}-{hi}'


def noise_form(rng):
    """Something written beside the address that is no part of it: (form, text, keep), or
    for an office or a room (form, text, flat): the premises, kept in the flat's place with
    their word ("оф 12"; a floor or an entrance is no part of the address)."""
    form = rng.choice(['postbox', 'postbox', 'military', 'floor', 'office', 'room', 'entrance',
                       'shop'])
    if form == 'postbox':
        n = str(rng.randint(200, 999))
        return form, rng.choice([f'а/я {n}', f'а/я{n}', f'абонентский ящик {n}']), n
    if form == 'military':
        n = str(rng.randint(10000, 99999))
        return form, rng.choice([f'в/ч {n}', f'в/ч{n}']), n
    if form == 'floor':
        n = rng.randint(2, 9)
        return form, rng.choice([f'{n} этаж', f'эт. {n}', f'{n} эт.']), ''
    if form == 'office':
        n = str(rng.randint(2, 40))
        return form, rng.choice(['оф. ', 'офис ']) + n, 'оф ' + n
    if form == 'room':
        n = str(rng.randint(2, 40))
        word = rng.choice(['пом', 'ком'])
        return form, f'{word}. {n}', f'{word} {n}'
    if form == 'entrance':
        return form, rng.choice(['подъезд ', 'под. ']) + str(rng.randint(2, 8)), ''
    return form, rng.choice(['ТЦ Глобус', 'ТЦ "Радуга"', 'магазин "Продукты"']), ''


def clerk_type(rng, socr):
    return rng.choice(CLERK.get(socr, [DOTTED.get(socr, socr)]))


def full_styles(cl, rng, style, s, chain):
    """The address of street s in one of the full-address styles, as before."""
    code = s['CODE'][:15]
    house, flat, building = str(rng.randint(1, 60)), '', ''
    if rng.random() < 0.4:
        flat = str(rng.randint(1, 150))
    street_name = cl.renamed[code] if style == 'oldname' else s['NAME']
    if style in ('typo', 'typo2'):
        street_name = ' '.join(typo(w, rng, 1 if style == 'typo' else 2) if len(w) > 4
                               else w for w in street_name.split(' '))
    index = s['INDEX'] or next((o['INDEX'] for o in reversed(chain) if o['INDEX']), '')
    if style == 'directory':
        levels = ['', '', '', '']
        for o in chain:
            levels[level_of(o['CODE'][:11])] = f"{o['NAME'].upper()} {o['SOCR'].upper()}"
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
    typed_words = style != 'notype'
    want = [(norm(o['NAME']), {o['SOCR'].lower()} if typed_words else None,
             level_of(o['CODE'][:11])) for o in chain
            if level_of(o['CODE'][:11])]
    regions = region_codes(cl, chain)
    fits = cl.fits((norm(s['NAME']), {s['SOCR'].lower()} if typed_words else None), want,
                   regions, index or None)
    return '', addr, house, flat, building, fits, ''


def region_codes(cl, chain):
    """The regions a region written by its classifier name can mean (None: none written)."""
    if chain and level_of(chain[0]['CODE'][:11]) == 0:
        return cl.regions_named.get(norm(chain[0]['NAME']))
    return None


def settlement(chain):
    """The deepest town or locality of a chain (None when the street lies right in a region
    or district)."""
    for o in reversed(chain):
        if level_of(o['CODE'][:11]) >= 2:
            return o
    return None


def clerk_styles(cl, rng, style, s, chain):
    """The address of street s in one of the clerks' short forms, or None when this street
    cannot be written in the style (no settlement, no district, ...)."""
    code = s['CODE'][:15]
    place = settlement(chain)
    house = str(rng.randint(1, 120))
    sname, ssocr = s['NAME'], s['SOCR']
    street_want = (norm(sname), {ssocr.lower()})
    case = rng.choice([str.lower, str.upper, lambda x: x, lambda x: x])
    if style == 'noregion':
        if place is None:
            return None
        with_house = rng.random() < 0.5
        addr = f"{clerk_type(rng, place['SOCR'])} {place['NAME']}, {clerk_type(rng, ssocr)} {sname}" \
            + (f', {rng.choice(["", "д. ", "д ", "дом "])}{house}' if with_house else '')
        fits = cl.fits(street_want, [(norm(place['NAME']), {place['SOCR'].lower()}, None)])
        return '', case(addr), house if with_house else '', '', '', fits, ''
    if style == 'indexnotype':
        if place is None:
            return None
        index = s['INDEX'] or next((o['INDEX'] for o in reversed(chain) if o['INDEX']), '')
        if not index:
            return None
        addr = f"{index} {place['NAME']} {sname} {house}".lower()
        fits = cl.fits((norm(sname), None), [(norm(place['NAME']), None, None)], None, index)
        return '', addr, house, '', '', fits, ''
    if style == 'regionsay':
        region = chain[0]
        district = next((o for o in chain if level_of(o['CODE'][:11]) == 1), None)
        forms = [(w, set(c.split(','))) for w, c in COLLOQUIAL if code[:2] in c.split(',')]
        if region['SOCR'] in ('обл', 'край'):
            forms += [(region['NAME'], cl.regions_named[norm(region['NAME'])]),
                      (f"{region['NAME']} {FULL[region['SOCR']]}",
                       cl.regions_named[norm(region['NAME'])])]
        if not forms or (district is not None and district['SOCR'] != 'р-н'):
            return None
        if district is None and place is None and region['SOCR'] != 'г':
            return None             # a street right in a region is written in a city only
        if district is None and region['SOCR'] != 'г' and rng.random() < 0.7:
            return None             # most of these name a district
        rword, regions = rng.choice(forms)
        words = [rword]
        want = []
        if district is not None:
            g = adjective_genitive(district['NAME']) if rng.random() < 0.25 else None
            words.append(f"{g} {rng.choice(GENITIVE_DISTRICT)}" if g else
                         f"{district['NAME']} {rng.choice(DISTRICT_WORDS)}")
            want.append((norm(district['NAME']), {'р-н'}, 1))
        if place is not None:
            words.append(f"{clerk_type(rng, place['SOCR'])} {place['NAME']}")
            want.append((norm(place['NAME']), {place['SOCR'].lower()}, None))
        words.append(f"{clerk_type(rng, ssocr)} {sname}")
        building = str(rng.randint(1, 5)) if rng.random() < 0.25 else ''
        words.append(f'{rng.choice(["д.", "д", "дом"])}{rng.choice(["", " "])}{house}'
                     + (f' {rng.choice(["корп.", "к.", "корпус"])} {building}' if building else ''))
        fits = cl.fits(street_want, want, regions)
        return '', case(' '.join(words)), house, '', building, fits, ''
    if style in ('houseletter', 'officenoise'):
        index = s['INDEX'] or next((o['INDEX'] for o in reversed(chain) if o['INDEX']), '')
        parts = [f"{DOTTED.get(o['SOCR'], o['SOCR'])} {o['NAME']}" if level_of(o['CODE'][:11]) else
                 f"{o['NAME']} {DOTTED.get(o['SOCR'], o['SOCR'])}" for o in chain]
        parts.append(f"{clerk_type(rng, ssocr)} {sname}")
        want = [(norm(o['NAME']), {o['SOCR'].lower()}, level_of(o['CODE'][:11])) for o in chain
            if level_of(o['CODE'][:11])]
        regions = region_codes(cl, chain)
        with_index = rng.random() < 0.5 and index
        fits = cl.fits(street_want, want, regions, index if with_index else None)
        if style == 'houseletter':
            form, text, h, b, f = house_form(rng, house)
            addr = ', '.join(([index] if with_index else []) + parts + [text])
            return form, case(addr), h, f, b, fits, ''
        form, text, keep = noise_form(rng)
        flat = str(rng.randint(1, 150)) if form in ('floor', 'entrance') and rng.random() < 0.5 else ''
        if form in ('office', 'room'):
            keep, flat_written = '', keep
        else:
            flat_written = flat
        hs = f'д. {house}' + (f', кв. {flat}' if flat else '')
        items = ([index] if with_index else []) + parts + [hs]
        if rng.random() < 0.5:
            items.append(text)
        else:
            items.insert(0, text)
        return form, case(', '.join(items)), house, flat_written, '', fits, keep
    raise ValueError(style)


FULL_STYLES = ['directory', 'lower', 'fullwords', 'genitive', 'reordered', 'notype', 'typo',
               'housefmt', 'noise', 'oldname', 'typo2']
CLERK_STYLES = ['noregion', 'indexnotype', 'regionsay', 'houseletter', 'officenoise']


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('dir')
    ap.add_argument('out')
    ap.add_argument('--count', type=int, default=4000, help='cases in all (split over the styles)')
    ap.add_argument('--per-style', type=int, default=0, help='cases per style (instead of --count)')
    ap.add_argument('--styles', default=','.join(FULL_STYLES + CLERK_STYLES))
    ap.add_argument('--seed', type=int, default=1)
    a = ap.parse_args()
    styles = [x for x in a.styles.split(',') if x]
    unknown = set(styles) - set(FULL_STYLES + CLERK_STYLES)
    if unknown:
        ap.error(f'unknown styles: {", ".join(sorted(unknown))}')
    per = a.per_style or max(1, a.count // len(styles))
    cl = Classifier(a.dir)
    renamed_codes = sorted(c for c in cl.renamed if c in cl.by_code)
    with open(a.out, 'w', encoding='utf-8') as out:
        out.write('id\tstyle\tform\taddress\tcode\thouse\tflat\tbuilding\tunique\tfits\tkeep\n')
        n = 0
        for style in styles:
            rng = random.Random(f'{a.seed}:{style}')
            made = 0
            while made < per:
                if style == 'oldname' and renamed_codes:
                    s = cl.by_code[rng.choice(renamed_codes)]
                else:
                    s = rng.choice(cl.streets)
                chain = cl.chain(s['CODE'][:15])
                if style in FULL_STYLES:
                    got = full_styles(cl, rng, style, s, chain)
                else:
                    got = clerk_styles(cl, rng, style, s, chain)
                if got is None:
                    continue
                form, addr, house, flat, building, fits, keep = got
                out.write(f"N{n:06d}\t{style}\t{form}\t{addr}\t{s['CODE'][:15]}\t{house}\t{flat}\t"
                          f"{building}\t{1 if fits == 1 else 0}\t{fits}\t{keep}\n")
                made += 1
                n += 1


if __name__ == '__main__':
    main()
