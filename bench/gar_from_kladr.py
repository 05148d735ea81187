#!/usr/bin/env python3
"""Writes a state address register (GAR) set from a KLADR set, for tests and benchmarks.

    bench/gar_from_kladr.py KLADR_DIR OUT_DIR

KLADR_DIR holds KLADR.DBF, STREET.DBF, SOCRBASE.DBF and, when present, DOMA.DBF and
ALTNAMES.DBF (code page 866). OUT_DIR gets the register's layout:

    OUT_DIR/AS_ADDR_OBJ_TYPES_<date>_<id>.XML      type dictionary (from SOCRBASE)
    OUT_DIR/AS_OBJECT_LEVELS_<date>_<id>.XML       level dictionary
    OUT_DIR/AS_HOUSE_TYPES_<date>_<id>.XML         house type dictionary
    OUT_DIR/AS_PARAM_TYPES_<date>_<id>.XML         parameter type dictionary
    OUT_DIR/NN/AS_ADDR_OBJ_*, AS_ADM_HIERARCHY_*, AS_MUN_HIERARCHY_*, AS_HOUSES_*,
               AS_APARTMENTS_*, AS_ADDR_OBJ_PARAMS_*, AS_HOUSES_PARAMS_*,
               AS_REESTR_OBJECTS_*                 one folder per region code NN

What goes in:
  * every actual KLADR object and street (actuality digits 00) as an actual, active
    object; its OBJECTGUID is uuid5 of its 17-digit code (objects: the 13-digit code with
    "0000" put before the actuality digits), so the same KLADR set always gives the same
    ids; OBJECTIDs are numbered in the order of the files;
  * a historical row that ALTNAMES.DBF (or a rename in place, actuality 01) ties to an
    actual object as a former version of that object: the same OBJECTID, ISACTUAL 0;
  * other historical rows as objects of their own, ISACTUAL 0 and ISACTIVE 0 (a reader
    must skip them);
  * the administrative and municipal hierarchy: every object under the nearest existing
    object above it (houses under their street, or their object for street 0000);
  * houses from DOMA: the lists "Н(1-35)", "Ч(2-68)", "1,3,5А,7к1" and one-house rows
    with KORP, one HOUSE per house (ADDNUM1 for a building, ADDTYPE1 1);
  * parameters: CODE (the KLADR code), PLAINCODE, OKATO (OCATD), OKTMO and the postal
    index of objects; OKATO, OKTMO and the postal index of houses. KLADR has no OKTMO:
    the set gives an object the 11 digits SS RRR GGG PPP of its code, a street or a house
    that of the object it lies in; a real register's values differ, the tests only need
    them stable and distinct.

Python 3 standard library only. The output is written as a stream, a region at a time.
"""

import os
import re
import struct
import sys
import uuid

DATE = "20270101"
NS = uuid.UUID("6f1a2c3e-5b4d-4e8f-9a0b-1c2d3e4f5a6b")  # the set's uuid5 namespace
FAR = "2079-06-06"  # the end date of what is in force now
UPD = "2027-01-01"

# KLADR level -> register level (1 region, 2 administrative district, 5 town,
# 6 locality, 8 street).
GAR_LEVEL = {1: 1, 2: 2, 3: 5, 4: 6, 5: 8}
LEVELS = [
    (1, "Субъект РФ"), (2, "Административный район"), (3, "Муниципальный район"),
    (4, "Сельское/городское поселение"), (5, "Город"), (6, "Населенный пункт"),
    (7, "Элемент планировочной структуры"), (8, "Элемент улично-дорожной сети"),
    (9, "Земельный участок"), (10, "Здание (строение), сооружение"),
    (11, "Помещение"),
]
HOUSE_TYPES = [(1, "Владение", "влд."), (2, "Дом", "д."), (3, "Домовладение", "двлд."),
               (5, "Здание", "зд."), (7, "Строение", "стр."), (8, "Сооружение", "соор."),
               (10, "Корпус", "к.")]
PARAM_TYPES = [(5, "Почтовый индекс", "PostIndex"), (6, "ОКАТО", "OKATO"),
               (7, "ОКТМО", "OKTMO"), (10, "Код КЛАДР", "code"),
               (11, "Код КЛАДР без признака актуальности", "PlainCode")]


def read_dbf(path):
    """Yields the records of a dBase III table as dicts of stripped cp866 strings."""
    with open(path, "rb") as f:
        head = f.read(32)
        if len(head) < 32:
            raise SystemExit(f"{path}: not a DBF table")
        count, header_len, record_len = struct.unpack("<IHH", head[4:12])
        fields = []
        offset = 1
        while True:
            d = f.read(32)
            if not d or d[0] == 0x0D:
                break
            name = d[:11].split(b"\0", 1)[0].decode("ascii").upper()
            length = d[16]
            fields.append((name, offset, length))
            offset += length
        f.seek(header_len)
        for _ in range(count):
            rec = f.read(record_len)
            if len(rec) < record_len:
                break
            if rec[0:1] == b"*":
                continue
            yield {n: rec[o:o + l].decode("cp866").strip() for n, o, l in fields}


def find(dir_, name):
    for entry in os.listdir(dir_):
        if entry.upper() == name:
            return os.path.join(dir_, entry)
    return None


def esc(s):
    if "&" in s or "<" in s or '"' in s or ">" in s:
        s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
    return s


def guid(text):
    return str(uuid.uuid5(NS, text))


class XmlFile:
    """One register file: <ROOT> then one element a line, written as it goes."""

    def __init__(self, folder, prefix, root, item):
        name = f"{prefix}_{DATE}_{guid(folder + '/' + prefix)}.XML"
        self.f = open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n")
        self.f.write('<?xml version="1.0" encoding="utf-8"?>\n<%s>\n' % root)
        self.root, self.item = root, item

    def add(self, attrs):
        self.f.write("<" + self.item + "".join(f' {k}="{v}"' for k, v in attrs) + " />\n")

    def close(self):
        self.f.write("</%s>\n" % self.root)
        self.f.close()


def expand_houses(name, korp):
    """The houses of a DOMA list: (number, building) pairs."""
    out = []
    for part in name.split(","):
        part = part.strip()
        if not part:
            continue
        m = re.fullmatch(r"([НЧ])\((\d+)-(\d+)\)", part)
        if m:
            lo, hi = int(m.group(2)), int(m.group(3))
            if hi >= lo and hi - lo <= 2000:
                out.extend((str(n), "") for n in range(lo, hi + 1, 2))
            continue
        m = re.fullmatch(r"(\d+)-(\d+)", part)
        if m:
            lo, hi = int(m.group(1)), int(m.group(2))
            if hi >= lo and hi - lo <= 2000:
                out.extend((str(n), "") for n in range(lo, hi + 1))
            continue
        m = re.fullmatch(r"(.+?)К(\d+)", part)
        if m and not korp:
            out.append((m.group(1), m.group(2)))
        else:
            out.append((part, korp))
    return out


def main():
    if len(sys.argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    src, out = sys.argv[1], sys.argv[2]
    need = {n: find(src, n) for n in ("SOCRBASE.DBF", "KLADR.DBF", "STREET.DBF")}
    for n, p in need.items():
        if not p:
            print(f"{os.path.join(src, n)}: file not found", file=sys.stderr)
            return 1
    os.makedirs(out, exist_ok=True)

    # Dictionaries.
    types = XmlFile(out, "AS_ADDR_OBJ_TYPES", "ADDRESSOBJECTTYPES", "ADDRESSOBJECTTYPE")
    for i, r in enumerate(read_dbf(need["SOCRBASE.DBF"]), 1):
        lvl = int(r["LEVEL"] or 0)
        types.add([("ID", i), ("LEVEL", GAR_LEVEL.get(lvl, 10)), ("SHORTNAME", esc(r["SCNAME"])),
                   ("NAME", esc(r["SOCRNAME"])), ("DESC", esc(r["SOCRNAME"])),
                   ("UPDATEDATE", UPD), ("STARTDATE", "1900-01-01"), ("ENDDATE", FAR),
                   ("ISACTIVE", "true")])
    types.close()
    levels = XmlFile(out, "AS_OBJECT_LEVELS", "OBJECTLEVELS", "OBJECTLEVEL")
    for lvl, name in LEVELS:
        levels.add([("LEVEL", lvl), ("NAME", name), ("UPDATEDATE", UPD),
                    ("STARTDATE", "1900-01-01"), ("ENDDATE", FAR), ("ISACTIVE", "true")])
    levels.close()
    htypes = XmlFile(out, "AS_HOUSE_TYPES", "HOUSETYPES", "HOUSETYPE")
    for i, name, short in HOUSE_TYPES:
        htypes.add([("ID", i), ("NAME", name), ("SHORTNAME", short), ("DESC", name),
                    ("UPDATEDATE", UPD), ("STARTDATE", "1900-01-01"), ("ENDDATE", FAR),
                    ("ISACTIVE", "true")])
    htypes.close()
    ptypes = XmlFile(out, "AS_PARAM_TYPES", "PARAMTYPES", "PARAMTYPE")
    for i, name, code in PARAM_TYPES:
        ptypes.add([("ID", i), ("NAME", name), ("CODE", code), ("DESC", name),
                    ("UPDATEDATE", UPD), ("STARTDATE", "1900-01-01"), ("ENDDATE", FAR),
                    ("ISACTIVE", "true")])
    ptypes.close()

    # Objects, by region. code17 = SS RRR GGG PPP UUUU (objects: UUUU 0000).
    objects = {}  # code15 -> [name, socr, index, okato, level, actual rows]
    historical = []  # (full code, name, socr, index, okato)
    for path, street in ((need["KLADR.DBF"], False), (need["STREET.DBF"], True)):
        for r in read_dbf(path):
            code = r["CODE"]
            if not code.isdigit() or len(code) != (17 if street else 13):
                continue
            c15 = code[:-2] if street else code[:11] + "0000"
            row = (r["NAME"], r["SOCR"], r["INDEX"], r["OCATD"])
            if code[-2:] == "00":
                objects.setdefault(c15, row)
            else:
                historical.append((code, c15) + row)
    # What historical rows became: ALTNAMES, else the actual row of the same code (01).
    became = {}
    alt = find(src, "ALTNAMES.DBF")
    if alt:
        for r in read_dbf(alt):
            old, new = r["OLDCODE"], r["NEWCODE"]
            if len(new) < 2:
                continue
            new15 = new[:-2] if len(new) == 17 else new[:11] + "0000"
            became.setdefault(old, new15)
            became.setdefault(old[:-2], new15)

    def level_of(c15):
        parts = (c15[0:2], c15[2:5], c15[5:8], c15[8:11], c15[11:15])
        lvl = 0
        for i, p in enumerate(parts):
            if int(p):
                lvl = i + 1
        return lvl

    def parent_of(c15):
        parts = [c15[0:2], c15[2:5], c15[5:8], c15[8:11], c15[11:15]]
        for lvl in range(level_of(c15) - 1, 0, -1):
            if not int(parts[lvl - 1]):
                continue
            p = "".join(parts[:lvl]) + "".join("0" * len(x) for x in parts[lvl:])
            if p in objects:
                return p
        return None

    def oktmo_of(c15):
        return c15[:11] if level_of(c15) < 5 else c15[:11]

    houses = {}  # code15 -> list of (number, building, index, okato)
    doma = find(src, "DOMA.DBF")
    if doma:
        for r in read_dbf(doma):
            code = r["CODE"]
            if len(code) != 19 or code[:15] not in objects:
                continue
            for num, korp in expand_houses(r["NAME"], r["KORP"]):
                houses.setdefault(code[:15], []).append((num, korp, r["INDEX"], r["OCATD"]))

    by_region = {}
    for c15 in objects:
        by_region.setdefault(c15[:2], []).append(c15)
    hist_by_region = {}
    for h in historical:
        hist_by_region.setdefault(h[0][:2], []).append(h)

    next_id = 1
    next_row = 1
    counts = {"objects": 0, "houses": 0, "former": 0, "inactive": 0}
    for region in sorted(by_region):
        folder = os.path.join(out, region)
        os.makedirs(folder, exist_ok=True)
        fo = XmlFile(folder, "AS_ADDR_OBJ", "ADDRESSOBJECTS", "OBJECT")
        fa = XmlFile(folder, "AS_ADM_HIERARCHY", "ITEMS", "ITEM")
        fm = XmlFile(folder, "AS_MUN_HIERARCHY", "ITEMS", "ITEM")
        fh = XmlFile(folder, "AS_HOUSES", "HOUSES", "HOUSE")
        fp = XmlFile(folder, "AS_APARTMENTS", "APARTMENTS", "APARTMENT")
        fop = XmlFile(folder, "AS_ADDR_OBJ_PARAMS", "PARAMS", "PARAM")
        fhp = XmlFile(folder, "AS_HOUSES_PARAMS", "PARAMS", "PARAM")
        fr = XmlFile(folder, "AS_REESTR_OBJECTS", "REESTR_OBJECTS", "OBJECT")
        ids = {}
        codes = sorted(by_region[region], key=lambda c: (level_of(c), c))
        for c15 in codes:
            ids[c15] = next_id
            next_id += 1

        def param(f, oid, typeid, value):
            nonlocal next_row
            f.add([("ID", next_row), ("OBJECTID", oid), ("CHANGEID", next_row),
                   ("CHANGEIDEND", 0), ("TYPEID", typeid), ("VALUE", esc(value)),
                   ("UPDATEDATE", UPD), ("STARTDATE", "1900-01-01"), ("ENDDATE", FAR)])
            next_row += 1

        def obj(oid, g, name, socr, lvl, actual, active):
            nonlocal next_row
            fo.add([("ID", next_row), ("OBJECTID", oid), ("OBJECTGUID", g),
                    ("CHANGEID", next_row), ("NAME", esc(name)), ("TYPENAME", esc(socr)),
                    ("LEVEL", lvl), ("OPERTYPEID", 1), ("PREVID", 0), ("NEXTID", 0),
                    ("UPDATEDATE", UPD), ("STARTDATE", "1900-01-01"),
                    ("ENDDATE", FAR if actual else UPD), ("ISACTUAL", actual),
                    ("ISACTIVE", active)])
            next_row += 1

        for c15 in codes:
            name, socr, index, okato = objects[c15]
            oid = ids[c15]
            g = guid(c15 + "00")
            lvl = GAR_LEVEL[level_of(c15)]
            obj(oid, g, name, socr, lvl, 1, 1)
            counts["objects"] += 1
            par = parent_of(c15)
            pid = ids.get(par, 0) if par else 0
            path = [oid]
            p = par
            while p:
                path.append(ids[p])
                p = parent_of(p)
            path = ".".join(str(x) for x in reversed(path))
            for f in (fa, fm):
                attrs = [("ID", next_row), ("OBJECTID", oid), ("PARENTOBJID", pid),
                         ("CHANGEID", next_row)]
                if f is fa:
                    attrs.append(("REGIONCODE", region))
                else:
                    attrs.append(("OKTMO", oktmo_of(c15)))
                attrs += [("PREVID", 0), ("NEXTID", 0), ("UPDATEDATE", UPD),
                          ("STARTDATE", "1900-01-01"), ("ENDDATE", FAR), ("ISACTIVE", 1),
                          ("PATH", path)]
                f.add(attrs)
                next_row += 1
            fr.add([("OBJECTID", oid), ("CREATEDATE", UPD), ("CHANGEID", next_row),
                    ("LEVELID", lvl), ("UPDATEDATE", UPD), ("OBJECTGUID", g), ("ISACTIVE", 1)])
            full = c15 + "00" if level_of(c15) == 5 else c15[:11] + "00"
            param(fop, oid, 10, full)
            param(fop, oid, 11, full[:-2])
            if okato:
                param(fop, oid, 6, okato)
            param(fop, oid, 7, oktmo_of(c15))
            if index:
                param(fop, oid, 5, index)
            for num, korp, hindex, hokato in houses.get(c15, ()):
                hid = next_id
                next_id += 1
                hg = guid(f"{c15}/{num}/{korp}")
                attrs = [("ID", next_row), ("OBJECTID", hid), ("OBJECTGUID", hg),
                         ("CHANGEID", next_row), ("HOUSENUM", esc(num))]
                if korp:
                    attrs += [("ADDNUM1", esc(korp))]
                attrs += [("HOUSETYPE", 2)]
                if korp:
                    attrs += [("ADDTYPE1", 1)]
                attrs += [("OPERTYPEID", 1), ("PREVID", 0), ("NEXTID", 0), ("UPDATEDATE", UPD),
                          ("STARTDATE", "1900-01-01"), ("ENDDATE", FAR), ("ISACTUAL", 1),
                          ("ISACTIVE", 1)]
                fh.add(attrs)
                next_row += 1
                fa.add([("ID", next_row), ("OBJECTID", hid), ("PARENTOBJID", oid),
                        ("CHANGEID", next_row), ("REGIONCODE", region), ("PREVID", 0),
                        ("NEXTID", 0), ("UPDATEDATE", UPD), ("STARTDATE", "1900-01-01"),
                        ("ENDDATE", FAR), ("ISACTIVE", 1), ("PATH", f"{path}.{hid}")])
                next_row += 1
                fr.add([("OBJECTID", hid), ("CREATEDATE", UPD), ("CHANGEID", next_row),
                        ("LEVELID", 10), ("UPDATEDATE", UPD), ("OBJECTGUID", hg),
                        ("ISACTIVE", 1)])
                if hokato:
                    param(fhp, hid, 6, hokato)
                param(fhp, hid, 7, oktmo_of(c15))
                if hindex:
                    param(fhp, hid, 5, hindex)
                counts["houses"] += 1

        # Historical rows: a former version of the object they became, or inactive.
        for code, c15, name, socr, index, okato in hist_by_region.get(region, ()):
            new15 = became.get(code) or became.get(code[:-2])
            if not new15 and code[-2:] == "01":
                new15 = c15
            lvl = GAR_LEVEL.get(level_of(c15), 8)
            if new15 in ids:
                obj(ids[new15], guid(new15 + "00"), name, socr, lvl, 0, 1)
                counts["former"] += 1
            else:
                oid = next_id
                next_id += 1
                obj(oid, guid(code), name, socr, lvl, 0, 0)
                counts["inactive"] += 1
        for f in (fo, fa, fm, fh, fp, fop, fhp, fr):
            f.close()
    print(f"{out}: {len(by_region)} regions, {counts['objects']} objects, "
          f"{counts['houses']} houses, {counts['former']} former versions, "
          f"{counts['inactive']} inactive rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
