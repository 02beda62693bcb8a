#!/usr/bin/env python3
"""Counts what scripts/logs.sh's runner wrote (a measurement's report, not a test).

usage: logs_report.py WORK SECONDS [before]

WORK holds config.json, unreachable (the unreachable devices' ids), zrmhost.err (the runner's
standard error), plugin.log (the plug-in's lines, absent with "before") and metrics.txt (the page
at the end). The runner's lines are the logfmt lines of standard error, or with "before" the lines
"zrmhost: ..."; every other line is the plug-in's.
"""
import json
import re
import statistics
import sys
from collections import Counter
from pathlib import Path

work = Path(sys.argv[1])
seconds = float(sys.argv[2])
before = len(sys.argv) > 3 and sys.argv[3] == "before"

devices = [device["id"] for device in json.loads((work / "config.json").read_text())["devices"]]
unreachable = {int(line) for line in (work / "unreachable").read_text().split()}
live = [device for device in devices if device not in unreachable]

err = (work / "zrmhost.err").read_text(errors="replace").splitlines()
plugin_file = work / "plugin.log"
plugin = plugin_file.read_text(errors="replace").splitlines() if plugin_file.exists() else []

LOGFMT_MSG = re.compile(r'^ts=\S+ level=(\w+) msg="((?:[^"\\]|\\.)*)"(.*)$')
OLD_DEVICE = re.compile(r"^zrmhost: device (\d+)(?: \(agent [^)]*\))?:? (.*)$")


def kind(message):
    """The message without its numbers, addresses and causes: what kind of line it is."""
    message = re.sub(r"udp:\S+|/\S+", "X", message)
    message = re.sub(r"\d+(\.\d+)?", "N", message)
    return message.split(":")[0][:90]


per_device = Counter()
kinds = Counter()
levels = Counter()
runner_lines = 0
for line in err:
    if before:
        if not line.startswith("zrmhost: "):
            plugin.append(line)
            continue
        runner_lines += 1
        found = OLD_DEVICE.match(line)
        if found:
            per_device[int(found.group(1))] += 1
            kinds[kind(found.group(2))] += 1
        else:
            kinds[kind(line[len("zrmhost: "):])] += 1
        continue
    found = LOGFMT_MSG.match(line)
    if not found:
        plugin.append(line)  # a line the plug-in (or Net-SNMP) wrote to standard error
        continue
    runner_lines += 1
    levels[found.group(1)] += 1
    kinds[kind(found.group(2))] += 1
    device = re.search(r" device=(\d+)", found.group(3))
    if device:
        per_device[int(device.group(1))] += 1


def spread(ids):
    counts = [per_device[device] for device in ids]
    if not counts:
        return "none"
    return (f"{sum(counts) / len(counts):.2f} a device on average (min {min(counts)}, median "
            f"{statistics.median(counts):g}, max {max(counts)})")


minutes = seconds / 60
print(f"{'before: ' if before else ''}{len(devices)} devices ({len(unreachable)} unreachable) for {seconds:g} s")
print(f"runner lines: {runner_lines} in all, {sum(per_device.values())} about a device, "
      f"{runner_lines / len(devices):.2f} per device")
if levels:
    print("  by level: " + ", ".join(f"{level} {count}" for level, count in levels.most_common()))
print(f"  unreachable devices: {spread(sorted(unreachable))}")
print(f"  live devices: {spread(live)}")
print("  by kind:")
for message, count in kinds.most_common(12):
    print(f"    {count:7d}  {message}")
print(f"plug-in lines: {len(plugin)} ({len(plugin) / len(devices) / minutes:.1f} per device and minute)")
plugin_kinds = Counter(kind(re.sub(r"^device \d+ ", "", line)) for line in plugin)
for message, count in plugin_kinds.most_common(6):
    print(f"    {count:7d}  {message}")

metrics = work / "metrics.txt"
if metrics.exists():
    rounds = {}
    for line in metrics.read_text().splitlines():
        found = re.match(r'^qiraoid_rounds_total\{device="(\d+)"[^}]*\} (\d+)', line)
        if found:
            rounds[int(found.group(1))] = int(found.group(2))
    counted = [rounds.get(device, 0) for device in live]
    if counted:
        print(f"live devices' rounds: min {min(counted)}, median {statistics.median(counted):g}, "
              f"max {max(counted)}; {sum(1 for count in counted if count == 0)} with none")
