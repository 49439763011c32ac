#!/usr/bin/env python3
"""Checks that a run record's ms stamps are the report listing's: the
recording lines ("0001   00012345   020") and the playback lines (ten-digit
stamps) against stampsMs[1:] of each direction (stamp 0 has no line).

    tests/e2e/check_record_stamps.py REPORT.txt RECORD.json
"""
import json
import re
import sys


def listing(text):
    recording, playback, section = [], [], None
    for line in text.split("\r\n"):
        if line == "録音測定データ":
            section = recording
        elif line == "再生測定データ":
            section = playback
        elif section is not None:
            m = re.fullmatch(r"(\d{4,})   (-?\d+)   (-?\d+)", line)
            if m:
                section.append(int(m.group(2)) % 2**32)  # printed signed
            elif section is playback:
                section = None
    return recording, playback


def main(report, record):
    with open(report, "rb") as f:
        recording, playback = listing(f.read().decode("cp932"))
    with open(record, encoding="utf-8") as f:
        data = json.load(f)
    ok = True
    for name, lines in (("recording", recording), ("playback", playback)):
        stamps = data[name]["stampsMs"][1:]
        if stamps != lines:
            ok = False
            print(f"{record}: {name}: {len(stamps)} ms stamps differ from the {len(lines)} "
                  "listing lines", file=sys.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
