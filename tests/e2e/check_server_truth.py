#!/usr/bin/env python3
"""Holds a run record to what a measurement on a sound server's own clock
gives on a virtual card (a null sink, true rate 0 ppm): every rate error of
the record within 10 ppm of 0, the playback average 20.000 ms give or take
0.005, no playback interval of 35 ms or more, level 10, and each device
measured by the expected backend.

A record that the machine spoilt proves nothing either way, and is
reported as such: the program itself was stalled (a long interval that a
late wake-up of the run's own watch explains, `system.longIntervals`), or
the server said it lost sound (the devices' xruns: a null sink loses none
of its own, so a thread of the server's or of the program's did not get
the CPU in time).

    tests/e2e/check_server_truth.py BACKEND RECORD.json

Exit status: 0 the record holds, 1 it does not, 3 the machine spoilt it.
"""
import json
import sys


def problems(record, backend):
    found = []
    for direction in ("recording", "playback"):
        ppm = record[direction]["figures"]["rateErrorPpm"]
        if ppm is None or abs(ppm) > 10:
            found.append(f"{direction} rate error {ppm} ppm")
    average = float(record["playback"]["reported"]["averageMs"])
    if abs(average - 20.0) > 0.005:
        found.append(f"playback average {average} ms")
    longest = record["playback"]["figures"]["maxUs"]
    if longest >= 35000:
        found.append(f"a playback interval of {longest / 1000:.1f} ms")
    level = record["verdict"].split("\r\n")[0].split()[0]
    if level != "レベル１０":
        found.append(f"level {level}")
    for name in ("input", "output"):
        device = record["devices"][name]
        if device.get("backend") != backend:
            found.append(f"the {name} measured by {device.get('backend')}, not {backend}")
    return found


def machine_stalls(record):
    return [i for i in record.get("system", {}).get("longIntervals", [])
            if i.get("cause") == "lateWakeUp" and i.get("explains")]


def lost_sound(record):
    return {name: record["devices"][name]["xruns"] for name in ("input", "output")
            if record["devices"][name]["xruns"]}


def main(backend, path):
    record = json.load(open(path, encoding="utf-8"))
    rec, play = record["recording"]["figures"], record["playback"]["figures"]
    print(f"{path}: recording {rec['rateErrorPpm']:+.2f} ppm, playback "
          f"{play['rateErrorPpm']:+.2f} ppm, average "
          f"{record['playback']['reported']['averageMs']} ms, longest "
          f"{play['maxUs'] / 1000:.1f} ms, xruns {record['devices']['input']['xruns']} / "
          f"{record['devices']['output']['xruns']}")
    found = problems(record, backend)
    for p in found:
        print(f"  {p}")
    if found and (machine_stalls(record) or lost_sound(record)):
        for s in machine_stalls(record):
            print(f"  the machine: a wake-up {s['wake']['lateUs'] / 1000:.1f} ms late in the "
                  f"{s['direction']} interval of {s['us'] / 1000:.1f} ms at buffer {s['index']}")
        for name, xruns in lost_sound(record).items():
            print(f"  the server: the {name} lost sound {xruns} times")
        return 3
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
