#!/usr/bin/env python3
"""Validates run records (<name>.json beside a report) against the schema
in docs/report-json.schema.json, and latency records (orvenda --latency
--json) against docs/latency-json.schema.json, and checks what a schema
cannot say: as many ms stamps as µs stamps, each µs time in the
millisecond of its stamp or the next (the two are read one after the
other), and figures of a latency measurement only where it measured.

    tests/validate_report_json.py FILE.json...
"""
import json
import pathlib
import sys

import jsonschema

DOCS = pathlib.Path(__file__).resolve().parent.parent / "docs"
SCHEMAS = {"orvenda-run": "report-json.schema.json", "orvenda-latency": "latency-json.schema.json"}


def latency_errors(latency):
    """What is wrong in a latency object beyond its schema."""
    measured = latency["outcome"] == "measured"
    errors = []
    if measured != (latency["roundTrip"] is not None):
        errors.append("round trip figures without a measurement, or none with one")
    if not measured and latency["soundPath"] is not None:
        errors.append("sound path figures without a measurement")
    if measured and latency["probesUsed"] < latency["minimumProbes"]:
        errors.append("measured with fewer probes than the minimum")
    if sum(p["used"] for p in latency["probes"]) != latency["probesUsed"]:
        errors.append("probesUsed is not the probes marked used")
    if any(p["used"] and p["confidence"] < latency["threshold"] for p in latency["probes"]):
        errors.append("a probe used under the threshold")
    if any(p["used"] and (p["disturbed"] or not p["agrees"]) for p in latency["probes"]):
        errors.append("a probe used that was disturbed or did not agree")
    path = latency["soundPath"]
    if path is not None and path["probes"] != sum(
            p["used"] and p["soundPathMs"] is not None for p in latency["probes"]):
        errors.append("soundPath.probes is not the probes used with a sound path")
    if path is not None and path["probes"] < latency["minimumProbes"]:
        errors.append("sound path figures from fewer probes than the minimum")
    return errors


def validator_of(schema, every):
    """A validator of `schema` that finds the others by their $id."""
    try:  # jsonschema 4.18 and later
        from referencing import Registry, Resource

        registry = Registry().with_resources((s["$id"], Resource.from_contents(s)) for s in every)
        return jsonschema.Draft7Validator(schema, registry=registry)
    except ImportError:  # Debian 12's 4.10
        resolver = jsonschema.RefResolver.from_schema(schema, store={s["$id"]: s for s in every})
        return jsonschema.Draft7Validator(schema, resolver=resolver)


def main(paths):
    schemas = {f: json.loads((DOCS / name).read_text(encoding="utf-8")) for f, name in SCHEMAS.items()}
    validators = {f: validator_of(s, schemas.values()) for f, s in schemas.items()}
    failed = False
    for path in paths:
        record = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
        validator = validators.get(record.get("format"), validators["orvenda-run"])
        errors = sorted(validator.iter_errors(record), key=lambda e: list(e.path))
        for e in errors:
            print(f"{path}: {'/'.join(map(str, e.path))}: {e.message}", file=sys.stderr)
        if not errors and "latency" in record:
            for e in latency_errors(record["latency"]):
                errors.append(e)
                print(f"{path}: latency: {e}", file=sys.stderr)
        if record.get("format") == "orvenda-latency":
            failed |= bool(errors)
            continue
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
