#!/usr/bin/python3
"""Reads and writes DBF tables with python3-dbf for the interop tests.

  dbf_interop.py read TABLE            prints the fields and the records not deleted
  dbf_interop.py write TABLE LISTING [TYPE]
                                       writes a table from LISTING: dBase III, or with
                                       TYPE fp a FoxPro table (memos in TABLE.fpt)

Text is UTF-8 on both sides. The listing printed by read, and LISTING, are lines:
  the code page (cp866 or cp1251)                        LISTING only, first line
  F <TAB> name <TAB> type <TAB> length <TAB> decimals    one line per field
  R <TAB> value <TAB> value ...                          one line per record
  D <TAB> value <TAB> value ...                          a deleted record (LISTING only)
Values are written the way the table layer under test shows them: text without trailing
blanks, numbers with the field's decimals, logicals T / F, dates YYYYMMDD, "" for null.
Backslash, tab, CR and LF inside a value are escaped as \\\\, \\t, \\r, \\n.
"""
import datetime
import decimal
import sys

import dbf

ESC = {'\\': '\\\\', '\t': '\\t', '\r': '\\r', '\n': '\\n'}
UNESC = {v[1]: k for k, v in ESC.items()}


def escape(s):
    return ''.join(ESC.get(c, c) for c in s)


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == '\\' and i + 1 < len(s):
            out.append(UNESC[s[i + 1]])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return ''.join(out)


def show(value, ftype, dec):
    if value is None:
        return ''
    if ftype == 'C':
        return value.rstrip(' ')
    if ftype in ('N', 'F'):
        if dec == 0 and isinstance(value, int):
            return str(value)
        return format(decimal.Decimal(repr(value)), '.%df' % dec) if isinstance(value, float) \
            else format(value, '.%df' % dec)
    if ftype == 'L':
        return 'T' if value else 'F'
    if ftype == 'D':
        return value.strftime('%Y%m%d')
    return value  # memo


def parse(text, ftype, dec):
    if text == '' and ftype != 'C' and ftype != 'M':
        return None
    if ftype in ('C', 'M'):
        return text
    if ftype in ('N', 'F'):
        return int(text) if dec == 0 else float(text)
    if ftype == 'L':
        return text == 'T'
    if ftype == 'D':
        return datetime.date(int(text[0:4]), int(text[4:6]), int(text[6:8]))
    raise ValueError(ftype)


def read(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    fields = []
    for name in table.field_names:
        info = table.field_info(name)
        ftype, length, dec = chr(info[0]), info[1], info[2]
        fields.append((name, ftype, dec))
        print('F\t%s\t%s\t%d\t%d' % (name.upper(), ftype, length, dec))
    for record in table:
        if dbf.is_deleted(record):
            continue
        values = [escape(show(record[name], ftype, dec)) for name, ftype, dec in fields]
        print('\t'.join(['R'] + values))
    table.close()


def write(path, listing_path, dbf_type='db3'):
    with open(listing_path, encoding='utf-8') as f:
        lines = [line.rstrip('\n') for line in f]
    codepage = lines[0]
    fields, rows = [], []
    for line in lines[1:]:
        parts = line.split('\t')
        if parts[0] == 'F':
            fields.append((parts[1], parts[2], int(parts[3]), int(parts[4])))
        elif parts[0] in ('R', 'D'):
            rows.append((parts[0] == 'D', [unescape(p) for p in parts[1:]]))
    declarations = []
    for name, ftype, length, dec in fields:
        if ftype in ('C',):
            declarations.append('%s C(%d)' % (name, length))
        elif ftype in ('N', 'F'):
            declarations.append('%s %s(%d,%d)' % (name, ftype, length, dec))
        else:
            declarations.append('%s %s' % (name, ftype))
    table = dbf.Table(path, '; '.join(declarations), dbf_type=dbf_type, codepage=codepage)
    table.open(dbf.READ_WRITE)
    for deleted, values in rows:
        table.append(tuple(parse(v, f[1], f[3]) for v, f in zip(values, fields)))
        if deleted:
            dbf.delete(table[-1])
    table.close()


if __name__ == '__main__':
    sys.stdout.reconfigure(encoding='utf-8', newline='\n')
    if sys.argv[1] == 'read':
        read(sys.argv[2])
    elif sys.argv[1] == 'write':
        write(sys.argv[2], sys.argv[3], *sys.argv[4:5])
    else:
        sys.exit('usage: dbf_interop.py read TABLE | write TABLE LISTING')
