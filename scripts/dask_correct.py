#!/usr/bin/env python3
"""Corrects a large address list on a Dask cluster, in input order.

    scripts/dask_correct.py INPUT OUTPUT --scheduler tcp://HOST:8786 [--db cladr.fdb]
        [--column ADDRESS] [--engine match] [--blocksize 4MiB]

INPUT is a text file (one address a line) or, with --column, a CSV file with a header row
(comma-separated, UTF-8) whose column of that name holds the addresses. It is read as
partitions of --blocksize bytes; every worker opens the classifier once (a worker plugin
holding a norvik.Matcher) and corrects the partitions it is given. OUTPUT is written in
input order as the partitions come back, a window of them in flight at a time:

- for a text INPUT, JSON lines: the line `norvik-cli correct --json -` writes for each
  address, byte for byte;
- for a CSV INPUT, the CSV with the columns CODE, TEXT, MARK added.

INPUT and the classifier (the database and its index `cladr.fdb.match`) must be readable by
every worker under the same path: a shared read-only folder, or a copy on every host.
A worker lost in the middle costs nothing but time: Dask reruns its partitions elsewhere.
The workers need the norvik module on their PYTHONPATH (build/python).
"""
import argparse
import csv
import io
import json
import os
import sys
import time

from distributed import Client, WorkerPlugin, get_worker, wait

PLUGIN = "norvik"


class NorvikPlugin(WorkerPlugin):
    """Opens the classifier once per worker; its Matcher serves every task there."""

    name = PLUGIN

    def __init__(self, db):
        self.db = db
        self.matcher = None

    def setup(self, worker):
        import norvik
        self.matcher = norvik.Matcher(self.db)


def _matcher():
    return get_worker().plugins[PLUGIN].matcher


def _lines(start, length, path):
    """The lines of the block [start, start + length) of path: those that begin in it."""
    with open(path, "rb") as f:
        if start:
            f.seek(start - 1)
            f.readline()  # the line that began before the block is the previous block's
        out = []
        while f.tell() < start + length:
            line = f.readline()
            if not line:
                break
            out.append(line.rstrip(b"\n").rstrip(b"\r").decode("utf-8", errors="replace"))
        return out


def correct_text_block(path, start, length, engine):
    lines = _lines(start, length, path)
    return "".join(a + "\n" for a in _matcher().correct_many(lines, jobs=1, engine=engine,
                                                               as_json=True))


def correct_csv_block(path, start, length, engine, column, header):
    raw = "\n".join(_lines(start, length, path))
    rows = list(csv.reader(io.StringIO(raw)))
    if start == 0:
        rows = rows[1:]  # the header row
    where = header.index(column)
    answers = _matcher().correct_many([r[where] if where < len(r) else "" for r in rows],
                                      jobs=1, engine=engine)
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    for row, a in zip(rows, answers):
        writer.writerow(row + [a.get("code", ""), a.get("text", ""), a.get("mark", "")])
    return out.getvalue()


def blocks(path, blocksize):
    size = os.path.getsize(path)
    return [(start, min(blocksize, size - start)) for start in range(0, size, blocksize)]


def parse_size(text):
    units = {"kib": 1 << 10, "mib": 1 << 20, "gib": 1 << 30, "kb": 1000, "mb": 1000**2, "b": 1}
    t = text.strip().lower()
    for unit, factor in units.items():
        if t.endswith(unit):
            return int(float(t[: -len(unit)]) * factor)
    return int(t)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("--scheduler", required=True, help="the scheduler's address, tcp://HOST:PORT")
    p.add_argument("--db", default="cladr.fdb", help="the classifier database on every worker")
    p.add_argument("--column", help="CSV input: the column of the addresses")
    p.add_argument("--engine", default="match")
    p.add_argument("--blocksize", default="4MiB", help="bytes of input a partition")
    p.add_argument("--window", type=int, default=0,
                   help="partitions in flight at once (default: four a worker thread)")
    args = p.parse_args()

    path = os.path.abspath(args.input)
    if not os.path.isfile(path):
        sys.exit(f"dask_correct: {args.input}: нет такого файла")
    parts = blocks(path, parse_size(args.blocksize))
    client = Client(args.scheduler)
    client.register_worker_plugin(NorvikPlugin(os.path.abspath(args.db)), name=PLUGIN)
    if args.column:
        with open(path, encoding="utf-8", newline="") as f:
            header = next(csv.reader(f), [])
        if args.column not in header:
            sys.exit(f"dask_correct: {args.input}: нет столбца \"{args.column}\"; есть "
                     + ", ".join(header))
        task = lambda s, n: client.submit(correct_csv_block, path, s, n, args.engine, args.column,
                                          header, pure=False)
    else:
        task = lambda s, n: client.submit(correct_text_block, path, s, n, args.engine, pure=False)
    threads = sum(client.nthreads().values()) or 1
    window = args.window or 4 * threads
    started = time.monotonic()
    tmp = args.output + ".part"
    with open(tmp, "w", encoding="utf-8", newline="") as out:
        if args.column:
            csv.writer(out, lineterminator="\n").writerow(header + ["CODE", "TEXT", "MARK"])
        pending = [task(*parts[i]) for i in range(min(window, len(parts)))]
        for i in range(len(parts)):
            out.write(pending[0].result())
            pending.pop(0)
            if i + window < len(parts):
                pending.append(task(*parts[i + window]))
            print(f"progress: {i + 1}/{len(parts)} partitions, {time.monotonic() - started:.1f} s",
                  file=sys.stderr, flush=True)
    os.replace(tmp, args.output)
    client.close()


if __name__ == "__main__":
    main()
