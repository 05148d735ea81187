"""A real Dask cluster on loopback: a scheduler and three workers in processes of their own
correct 100,000 lines with scripts/dask_correct.py; the output is that of
`norvik-cli correct --json -` byte for byte, also when a worker is killed in the middle."""
import csv
import io
import os
import pathlib
import signal
import subprocess
import sys
import time

import pytest

from conftest import CLI, SAMPLE_DB, SOURCE, case_addresses

SCRIPT = SOURCE / "scripts" / "dask_correct.py"


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError(f"no {what} after {seconds} s")


@pytest.fixture
def cluster(tmp_path):
    """A scheduler and three workers (no nanny: a killed worker stays dead)."""
    env = dict(os.environ)
    info = tmp_path / "scheduler.json"
    procs = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                               "--port", "0", "--no-dashboard", "--scheduler-file", str(info)],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)]
    try:
        wait_for(info.exists, 60, "scheduler file")
        workers = []
        for i in range(3):
            workers.append(subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(info),
                 "--host", "127.0.0.1", "--nthreads", "2", "--no-nanny", "--no-dashboard",
                 "--local-directory", str(tmp_path / f"w{i}"), "--name", f"w{i}"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        procs += workers
        from distributed import Client
        import json
        address = json.loads(info.read_text())["address"]
        with Client(address, timeout=60) as client:
            client.wait_for_workers(3, timeout=60)
        yield address, workers
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def hundred_thousand_lines():
    base = case_addresses()
    assert base
    lines = []
    for i in range(100_000):
        a = base[i % len(base)]
        lines.append(a if i % 7 else f"{a}, кв {i % 300 + 1}")
        if i % 997 == 0:
            lines.append("")
    return lines[:100_000]


def test_a_hundred_thousand_lines_with_a_worker_killed_on_the_way(cluster, tmp_path):
    address, workers = cluster
    lines = hundred_thousand_lines()
    source = tmp_path / "addresses.txt"
    source.write_text("\n".join(lines) + "\n", encoding="utf-8")
    expected = subprocess.run([CLI, "--db", SAMPLE_DB, "correct", "--json", "-"], stdin=open(source, "rb"),
                              capture_output=True, timeout=900)
    assert expected.returncode == 0, expected.stderr.decode()
    out = tmp_path / "corrected.jsonl"
    run = subprocess.Popen([sys.executable, str(SCRIPT), str(source), str(out), "--scheduler", address,
                            "--db", SAMPLE_DB, "--blocksize", "96KiB", "--window", "6"],
                           stderr=subprocess.PIPE, text=True)
    killed = False
    log = []
    for line in run.stderr:
        log.append(line)
        if not killed and line.startswith("progress: 10/"):
            workers[1].kill()
            killed = True
    assert run.wait(timeout=900) == 0, "".join(log)
    assert killed, "".join(log)
    assert workers[1].poll() is not None
    got = out.read_bytes()
    assert got.count(b"\n") == 100_000
    assert got == expected.stdout


def test_a_csv_column_gets_code_text_and_mark(cluster, tmp_path):
    address, _ = cluster
    base = case_addresses()[:40]
    source = tmp_path / "clients.csv"
    with open(source, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["N", "Адрес", "Телефон"])
        for i, a in enumerate(base):
            w.writerow([i + 1, a, f"+7 900 000-00-{i:02d}"])
    out = tmp_path / "clients.out.csv"
    done = subprocess.run([sys.executable, str(SCRIPT), str(source), str(out), "--scheduler", address,
                           "--db", SAMPLE_DB, "--column", "Адрес", "--blocksize", "1KiB"],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    expected = subprocess.run([CLI, "--db", SAMPLE_DB, "correct", "-"], input="\n".join(base) + "\n",
                              capture_output=True, text=True, timeout=300).stdout.splitlines()
    rows = list(csv.reader(io.StringIO(out.read_text(encoding="utf-8"))))
    assert rows[0] == ["N", "Адрес", "Телефон", "CODE", "TEXT", "MARK"]
    assert [r[1] for r in rows[1:]] == base
    assert len(expected) == len(base)
    for row, line in zip(rows[1:], expected):
        mark, code, text = line.split("\t")
        assert row[3] == code
        assert "," + row[4] == text
        assert min(int(row[5]), 9) == int(mark)


def test_a_missing_column_is_named_with_those_there(cluster, tmp_path):
    address, _ = cluster
    source = tmp_path / "list.csv"
    source.write_text("N,Адрес\n1,г Муром\n", encoding="utf-8")
    done = subprocess.run([sys.executable, str(SCRIPT), str(source), str(tmp_path / "o.csv"), "--scheduler",
                           address, "--db", SAMPLE_DB, "--column", "ADRFACT"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode != 0
    assert "нет столбца \"ADRFACT\"; есть N, Адрес" in done.stderr
