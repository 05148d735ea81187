#!/usr/bin/env python3
"""The independent reader and writer of list files for the round-trip tests.

    list_interop.py read-csv PATH ENCODING DELIMITER     rows of the CSV file on stdout
    list_interop.py write-csv PATH ENCODING DELIMITER ROWS   the rows of file ROWS as CSV
    list_interop.py read-xlsx PATH [SHEET]                rows of the sheet (first: default)
    list_interop.py write-xlsx PATH ROWS [SHEET...]       the rows as a workbook (sheets
                                                          named; the rows go to each)

Rows travel as UTF-8 text: cells separated by 0x1F, rows ended by 0x1E. A number cell of a
workbook is read as "#" followed by its value (int or float repr); in ROWS a cell written
"#12" or "#1.5" becomes a number cell. ENCODING: a Python codec name (utf-8, utf-8-sig,
cp1251). DELIMITER: one character or "tab".
"""
import csv
import sys

US, RS = '\x1f', '\x1e'


def load_rows(path):
    with open(path, encoding='utf-8', newline='') as f:
        text = f.read()
    return [r.split(US) for r in text.split(RS)[:-1]]  # every row ends with RS


def dump_rows(rows):
    sys.stdout.write(''.join(US.join(r) + RS for r in rows))


def delim(d):
    return '\t' if d == 'tab' else d


def main(argv):
    cmd = argv[1]
    if cmd == 'read-csv':
        with open(argv[2], encoding=argv[3], newline='') as f:
            dump_rows(list(csv.reader(f, delimiter=delim(argv[4]))))
    elif cmd == 'write-csv':
        with open(argv[2], 'w', encoding=argv[3], newline='') as f:
            csv.writer(f, delimiter=delim(argv[4])).writerows(load_rows(argv[5]))
    elif cmd == 'read-xlsx':
        import openpyxl
        wb = openpyxl.load_workbook(argv[2], read_only=True)
        ws = wb[argv[3]] if len(argv) > 3 else wb.worksheets[0]
        rows = []
        for row in ws.iter_rows(values_only=True):
            cells = []
            for v in row:
                if v is None:
                    cells.append('')
                elif isinstance(v, (int, float)) and not isinstance(v, bool):
                    cells.append('#' + repr(v))
                else:
                    cells.append(str(v))
            while cells and cells[-1] == '':
                cells.pop()
            rows.append(cells)
        while rows and not rows[-1]:
            rows.pop()
        dump_rows(rows)
    elif cmd == 'write-xlsx':
        import openpyxl
        wb = openpyxl.Workbook()
        names = argv[4:] or ['Sheet1']
        wb.active.title = names[0]
        for n in names[1:]:
            wb.create_sheet(n)
        for ws in wb.worksheets:
            for r in load_rows(argv[3]):
                out = []
                for c in r:
                    if c.startswith('#'):
                        out.append(float(c[1:]) if '.' in c else int(c[1:]))
                    else:
                        out.append(c if c != '' else None)
                ws.append(out)
        wb.save(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
