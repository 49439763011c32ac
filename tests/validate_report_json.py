#!/usr/bin/env python3
"""Validates run records (<name>.json beside a report) against the schema
in docs/report-json.schema.json, and checks what a schema cannot say: as
many ms stamps as µs stamps, and each µs time in the millisecond of its
stamp or the next (the two are read one after the other).

    tests/validate_report_json.py FILE.json...
"""
import json
import pathlib
import sys

import jsonschema

SCHEMA = pathlib.Path(__file__).resolve().parent.parent / "docs" / "report-json.schema.json"


def main(paths):
    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    validator = jsonschema.Draft7Validator(schema)
    failed = False
    for path in paths:
        record = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
        errors = sorted(validator.iter_errors(record), key=lambda e: list(e.path))
        for e in errors:
            print(f"{path}: {'/'.join(map(str, e.path))}: {e.message}", file=sys.stderr)
        for side in ("recording", "playback"):
            d = record.get(side, {})
            ms, us = d.get("stampsMs", []), d.get("stampsUs", [])
            if len(ms) != len(us):
                errors.append(side)
                print(f"{path}: {side}: {len(ms)} ms stamps, {len(us)} µs", file=sys.stderr)
            elif any((u // 1000 - m) % 2**32 > 1 for m, u in zip(ms, us)):
                errors.append(side)
                print(f"{path}: {side}: a µs time is not its stamp's", file=sys.stderr)
        failed |= bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
