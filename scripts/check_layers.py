#!/usr/bin/env python3
"""Fails when a source of a core layer includes a header of a layer it does not link.

Usage: check_layers.py SRC_DIR LAYERS_TXT
LAYERS_TXT (written by CMake) has lines "layer: dep;dep;..." naming each layer's direct links;
a layer may include its own headers and those of every layer it reaches through its links.
"""
import pathlib
import re
import sys

src, layers_txt = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
direct = {}
for line in layers_txt.read_text().splitlines():
    name, _, deps = line.partition(":")
    direct[name.strip()] = [d[len("norvik_"):] for d in deps.strip().split(";") if d.startswith("norvik_")]
if not direct:
    sys.exit(f"{layers_txt}: no layers")


def reach(layer, seen=None):
    seen = set() if seen is None else seen
    for d in direct.get(layer, []):
        if d not in seen:
            seen.add(d)
            reach(d, seen)
    return seen


include = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
faults = []
for layer in direct:
    allowed = reach(layer) | {layer}
    for path in sorted((src / layer).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for n, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = include.match(text)
            if m and m.group(1) in direct and m.group(1) not in allowed:
                faults.append(f"{path.relative_to(src)}:{n}: {layer} includes {m.group(1)}/, a layer it does not link")
print(f"{len(direct)} layers checked")
if faults:
    print("\n".join(faults))
    sys.exit(1)
