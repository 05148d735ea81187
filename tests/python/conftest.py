"""Shared fixtures of the Python module's tests: the sample classifier (and its twin from
the address register), the command-line tool and the addresses of the match engine's case
table."""
import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
CLI = os.environ.get("NORVIK_CLI", str(SOURCE / "build" / "norvik-cli"))
SAMPLE_DB = os.environ.get("NORVIK_SAMPLE_DB", str(SOURCE / "build" / "sample" / "cladr.fdb"))
# The sample's twin imported from the address register (import-gar): the same answers with
# the register's ids.
SAMPLE_GAR_DB = os.environ.get("NORVIK_SAMPLE_GAR_DB",
                               str(SOURCE / "build" / "sample" / "cladr_gar.fdb"))


def case_addresses():
    """The address column of the match engine's case table (comments and blanks left out)."""
    path = SOURCE / "tests" / "cases" / "match" / "match_addresses.txt"
    out = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        field = line.split("|")[0].strip()
        if field.startswith("«") and field.endswith("»"):
            field = field[1:-1]
        out.append(field)
    return out


def cli_lines(lines, *options, db=SAMPLE_DB):
    """What `norvik-cli correct [options] -` writes for lines: a text a line."""
    done = subprocess.run([CLI, "--db", db, "correct", *options, "-"], input="\n".join(lines) + "\n",
                          capture_output=True, text=True, encoding="utf-8", timeout=600)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def cli_json(lines, db=SAMPLE_DB):
    """What `norvik-cli correct --json -` writes for lines: one JSON text a line."""
    return cli_lines(lines, "--json", db=db)


@pytest.fixture(scope="session")
def matcher():
    import norvik
    return norvik.Matcher(SAMPLE_DB)


@pytest.fixture(scope="session")
def gar_matcher():
    import norvik
    return norvik.Matcher(SAMPLE_GAR_DB)
