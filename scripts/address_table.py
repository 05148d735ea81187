#!/usr/bin/env python3
"""Writes a DBF table of addresses to try the table runs on.

    scripts/address_table.py ADDRESSES.txt TABLE.dbf

One address a line (UTF-8) becomes one record of a dBase III table in code page 866 with
the fields the runs use by default: ADRFACT C(120) holding the address, ADRNEW C(200) and
MARK N(2) left empty. Longer addresses are cut at 120 bytes; characters code page 866 lacks
become "?". An existing TABLE.dbf is overwritten.
"""
import datetime
import struct
import sys

FIELDS = [(b'ADRFACT', b'C', 120, 0), (b'ADRNEW', b'C', 200, 0), (b'MARK', b'N', 2, 0)]


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    with open(argv[1], encoding='utf-8') as f:
        lines = [l.rstrip('\r\n') for l in f]
    record_len = 1 + sum(f[2] for f in FIELDS)
    header_len = 32 + 32 * len(FIELDS) + 1
    today = datetime.date.today()
    with open(argv[2], 'wb') as out:
        out.write(struct.pack('<BBBBIHH17xB2x', 0x03, today.year - 1900, today.month, today.day,
                              len(lines), header_len, record_len, 0x65))
        for name, ftype, length, dec in FIELDS:
            out.write(struct.pack('<11sc4xBB14x', name, ftype, length, dec))
        out.write(b'\r')
        for line in lines:
            text = line.encode('cp866', 'replace')[:120]
            out.write(b' ' + text.ljust(120) + b' ' * 200 + b' ' * 2)
        out.write(b'\x1a')
    print(f'{argv[2]}: {len(lines)} records')


if __name__ == '__main__':
    main(sys.argv)
