"""The Python module answers as the command line does, raises norvik.Error on faults, and
may be used from several threads at once."""
import json
import os
import shutil
import threading

import pytest

import norvik
from conftest import SAMPLE_DB, SAMPLE_GAR_DB, case_addresses, cli_json, cli_lines


def test_answers_are_those_of_correct_json(matcher):
    addresses = case_addresses()
    assert len(addresses) > 50
    expected = [json.loads(line) for line in cli_json(addresses)]
    assert len(expected) == len(addresses)
    for address, want in zip(addresses, expected):
        assert matcher.correct(address) == want, address
    assert matcher.correct_many(addresses, jobs=4) == expected


def test_the_registers_ids_are_those_of_correct_json(gar_matcher):
    addresses = case_addresses() + ["г. Муром, ул. Ленина, д. 5", ""]
    expected = [json.loads(line) for line in cli_json(addresses, db=SAMPLE_GAR_DB)]
    assert len(expected) == len(addresses)
    lenina = expected[-2]["parts"]
    assert lenina["street"]["fias_id"] == "c55b5998-6d94-5fc5-95d4-dd22085613ee"
    assert lenina["house_fias_id"] == "2d0c4f58-d342-558a-95f6-b408ab678718"
    assert (lenina["oktmo"], lenina["house_index"]) == ("33000005000", 602267)
    for address, want in zip(addresses, expected):
        assert gar_matcher.correct(address) == want, address
    assert gar_matcher.correct_many(addresses, jobs=4) == expected
    # The other engines' answers get them too.
    got = gar_matcher.correct("г муром ул ленина д 5", engine="context")
    assert got["parts"]["street"]["fias_id"] == "c55b5998-6d94-5fc5-95d4-dd22085613ee"
    assert got["parts"]["house_fias_id"] == "2d0c4f58-d342-558a-95f6-b408ab678718"


def test_a_kladr_classifier_gives_no_register_ids(matcher):
    parts = matcher.correct("г. Муром, ул. Ленина, д. 5")["parts"]
    assert "fias_id" not in parts["street"]
    assert "house_fias_id" not in parts


def test_a_known_address_in_full(matcher):
    got = matcher.correct("602254 г муром ул советская д 5")
    assert got["code"] == "330000050000023"
    assert got["mark"] == 0
    assert got["text"] == "602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,5,,"
    assert got["parts"]["street"]["text"] == "СОВЕТСКАЯ УЛ"
    assert got["parts"]["house"] == "5"


def test_other_engines_and_the_check(matcher):
    got = matcher.correct("г муром ул советская д 5", engine="context")
    assert (got["engine"], got["code"], got["mark"]) == ("context", "330000050000023", 0)
    checked = matcher.check(",602254,ВЛАДИМИРСКАЯ ОБЛ,,МУРОМ Г,,СОВЕТСКАЯ УЛ,5,,")
    assert (checked["code"], checked["mark"]) == ("330000050000023", 0)
    addresses = ["муром советская 5", "юрьевец ленина 17", "г. Ковров, пл. Ленина, д.3"]
    many = matcher.correct_many(addresses, jobs=2, engine="free")
    lines = cli_lines(addresses, "--engine", "free")
    assert [(a["mark"], a["code"], a["text"]) for a in many] == [
        (int(m), code, text) for m, code, text in (line.split("\t")[:3] for line in lines)]


def test_an_unknown_engine_is_an_error(matcher):
    with pytest.raises(norvik.Error, match="неизвестный механизм \"nosuch\"; есть match"):
        matcher.correct("муром", engine="nosuch")


def test_a_text_outside_cp1251_is_an_error_alone(matcher):
    with pytest.raises(norvik.Error, match="1251"):
        matcher.correct("г муром ул советская \u4e2d")
    many = matcher.correct_many(["г муром ул советская \u4e2d", "муром советская 5"], jobs=1)
    assert "1251" in many[0]["error"]
    assert many[1]["code"] == "330000050000023"


def test_a_missing_database_names_itself(tmp_path):
    missing = str(tmp_path / "нет" / "cladr.fdb")
    with pytest.raises(norvik.Error) as failure:
        norvik.Matcher(missing)
    assert missing in str(failure.value)


def test_a_file_that_is_no_database_is_an_error(tmp_path):
    bogus = tmp_path / "cladr.fdb"
    bogus.write_bytes(b"\0" * 65536)
    with pytest.raises(norvik.Error) as failure:
        norvik.Matcher(str(bogus))
    assert str(bogus) in str(failure.value)


def test_a_damaged_index_is_refused_or_rebuilt_never_trusted(tmp_path):
    db = tmp_path / "cladr.fdb"
    shutil.copy2(SAMPLE_DB, db)
    shutil.copy2(SAMPLE_DB + ".match", str(db) + ".match")
    index = str(db) + ".match"
    stat = os.stat(index)
    with open(index, "r+b") as f:
        f.seek(stat.st_size // 2)
        f.write(os.urandom(4096))
    os.utime(index, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    addresses = case_addresses()
    expected = [json.loads(line) for line in cli_json(addresses)]
    try:
        damaged = norvik.Matcher(str(db))
    except norvik.Error as e:
        assert "match" in str(e) or "индекс" in str(e)
        return
    assert damaged.correct_many(addresses) == expected


def test_eight_threads_at_once_get_the_same_answers(matcher):
    addresses = case_addresses() * 5
    expected = matcher.correct_many(addresses, jobs=1)
    results, errors = [None] * 8, []

    def work(i):
        try:
            if i % 2:
                results[i] = [matcher.correct(a) for a in addresses]
            else:
                results[i] = matcher.correct_many(addresses, jobs=2)
        except Exception as e:  # reported below, with the thread's number
            errors.append((i, e))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for got in results:
        assert got == expected


def test_a_program_that_used_the_module_ends_cleanly():
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c",
                           "import norvik, sys\n"
                           f"m = norvik.Matcher({SAMPLE_DB!r})\n"
                           "print(m.correct('муром советская 5')['code'])\n"],
                          capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout.strip()) == (0, "330000050000023"), done.stderr
