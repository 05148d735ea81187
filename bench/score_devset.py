#!/usr/bin/env python3
"""Scores the correction engines on a set of addresses with known answers.

Usage: score_devset.py CLI DB CASES [ENGINE ...]

  CLI    norvik-cli
  DB     the classifier database the cases were written for (imported with our importer)
  CASES  a tab-separated file with a header: id style address code house flat building
         (code: the 15-digit code of the deepest object the address names)
  ENGINE free, context, words (default: all three)

Each engine corrects every address in one `correct --engine ENGINE -` call (the time of that
call gives addresses per second); `check -` then reads the corrected texts back, as the table
runs do, and gives the codes and the house parts. Per style and overall it prints the share
of exact codes and of house and flat both right.
"""
import subprocess
import sys
import time
from collections import defaultdict


def run(cli, db, args, lines):
    data = ("\n".join(lines) + "\n").encode()
    t0 = time.monotonic()
    out = subprocess.run([cli, "--db", db] + args, input=data, capture_output=True, check=False)
    seconds = time.monotonic() - t0
    rows = out.stdout.decode().split("\n")[: len(lines)]
    if len(rows) != len(lines):
        sys.exit(f"{' '.join(args)}: {len(rows)} lines out for {len(lines)} in\n"
                 + out.stderr.decode()[-2000:])
    return [r.split("\t") for r in rows], seconds


def house_part(field, prefix):
    field = field.strip()
    if field.startswith(prefix + " "):
        field = field[len(prefix) + 1:]
    return field.replace(" ", "").upper()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    cli, db, cases_path = sys.argv[1:4]
    engines = sys.argv[4:] or ["free", "context", "words"]
    with open(cases_path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        cases = [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]
    addresses = [c["address"] for c in cases]
    styles = sorted({c["style"] for c in cases}, key=lambda s: [c["style"] for c in cases].index(s))

    for engine in engines:
        corrected, seconds = run(cli, db, ["correct", "--engine", engine, "-"], addresses)
        texts = [r[2] if len(r) > 2 else "" for r in corrected]
        checked, _ = run(cli, db, ["check", "-"], texts)
        code_ok = defaultdict(int)
        house_ok = defaultdict(int)
        total = defaultdict(int)
        for c, r in zip(cases, checked):
            st = c["style"]
            total[st] += 1
            if len(r) > 1 and r[1] == c["code"]:
                code_ok[st] += 1
            parts = (r[2] if len(r) > 2 else "").split(",")
            if len(parts) >= 3:
                house, flat = house_part(parts[-3], "Д"), house_part(parts[-1], "К")
            else:
                house = flat = ""
            if house == c["house"].replace(" ", "") and flat == c["flat"].replace(" ", ""):
                house_ok[st] += 1
        print(f"engine {engine}: {len(cases)} addresses, {len(cases) / seconds:.0f} addresses/s")
        print(f"  {'style':<12} {'code':>7} {'house+flat':>11}")
        for st in styles + ["all"]:
            n = sum(total.values()) if st == "all" else total[st]
            a = sum(code_ok.values()) if st == "all" else code_ok[st]
            h = sum(house_ok.values()) if st == "all" else house_ok[st]
            print(f"  {st:<12} {100 * a / n:6.1f}% {100 * h / n:10.1f}%")


if __name__ == "__main__":
    main()
