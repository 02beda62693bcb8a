#!/usr/bin/env python3
"""Tells what scripts/service-soak.sh measured (a measurement's report, not a test).

usage: service_soak_report.py WORK MINUTES

WORK holds samples (seconds, resident kB, descriptors, threads, journal lines so far, of them
logfmt; one line a minute), events (seconds, kind, detail), journal (the runner's standard output and error),
plugin.log, metrics.txt (the runner's page at the end) and prom-*.json (Prometheus' answers at the
end).
"""
import json
import re
import sys
from collections import Counter
from pathlib import Path

work = Path(sys.argv[1])
minutes = int(sys.argv[2])

samples = [[int(field) for field in line.split()] for line in (work / "samples").read_text().splitlines()]
if len(samples) > 2 and samples[-1][0] - samples[-2][0] < 30:
    samples.pop()  # the closing sample, taken just after the last minute's: too short a minute
events = [line.split() for line in (work / "events").read_text().splitlines()] if (work / "events").exists() else []
journal = (work / "journal").read_text(errors="replace").splitlines()
plugin_lines = sum(1 for _ in (work / "plugin.log").open(errors="replace")) if (work / "plugin.log").exists() else 0


def row(name, index):
    """A sample, with the journal's lines in the minute before it (the first: in the first minute)."""
    seconds, rss, fds, threads, lines, logfmt = samples[index]
    before = samples[index - 1] if index > 0 else [0, 0, 0, 0, 0, 0]
    minute = max(seconds - before[0], 1) / 60
    return (f"| {name} ({seconds // 60} min) | {rss / 1024:.1f} | {fds} | {threads} | "
            f"{(lines - before[4]) / minute:.0f} | {(logfmt - before[5]) / minute:.0f} |")


# Start is the sample after the first minute, when every device has walked and every listener is
# open; middle and end as they come.
print("| when | resident MiB | descriptors | threads | journal lines per minute | of them the runner's logfmt |")
print("| --- | --- | --- | --- | --- | --- |")
first = 1 if len(samples) > 2 else 0
for name, index in (("start", first), ("middle", (first + len(samples) - 1) // 2), ("end", len(samples) - 1)):
    print(row(name, index))
rss = [sample[1] for sample in samples[first:]]
print(f"\nresident memory from {first} min on: least {min(rss) / 1024:.1f} MiB, most {max(rss) / 1024:.1f} MiB")

kinds = Counter(event[1] for event in events)
codes = Counter(event[2] for event in events if event[1] == "password")
reloads = Counter(event[2] for event in events if event[1] == "reload")
print(f"reloads: {reloads['changed']} changed, {reloads['unchanged']} unchanged; agent restarts: {kinds['restart']}; "
      f"traps sent: {kinds['trap']} ({kinds['trap-failed']} not sent); "
      f"wrong passwords: {kinds['password']} (answers {dict(codes)})")

LOGFMT = re.compile(r'^ts=\S+ level=(\w+) msg="((?:[^"\\]|\\.)*)"')


def kind(message):
    """The message without its numbers and addresses: what kind of line it is."""
    message = re.sub(r"udp:\S+|https?://\S+|/\S+", "X", message)
    return re.sub(r"\d+(\.\d+)?", "N", message)[:100]


levels = Counter()
messages = Counter()
for line in journal:
    match = LOGFMT.match(line)
    levels[match.group(1) if match else "other"] += 1
    messages[kind(match.group(2)) if match else kind(line)] += 1
print(f"\njournal: {len(journal)} lines ({dict(levels)}); plug-in's file: {plugin_lines} lines")
for message, count in messages.most_common(12):
    print(f"  {count:6d}  {message}")

metrics = (work / "metrics.txt").read_text() if (work / "metrics.txt").exists() else ""
requests = Counter()
for handler, code, value in re.findall(r'^qiraoid_http_requests_total\{handler="([^"]*)",code="(\d+)"\} (\S+)$', metrics,
                                       re.M):
    requests[f"{handler} {code}"] += float(value)
passes = sum(float(value) for value in re.findall(r"^qiraoid_notification_passes_total\{[^}]*\} (\S+)$", metrics, re.M))
dropped = Counter()
for cause, value in re.findall(r'^qiraoid_notifications_dropped_total\{[^}]*cause="([^"]*)"[^}]*\} (\S+)$', metrics,
                               re.M):
    dropped[cause] += float(value)
reload_ok = re.search(r"^qiraoid_config_last_reload_successful(?:\{\})? (\S+)$", metrics, re.M)
print(f"\nrequests answered: {', '.join(f'{key}: {value:.0f}' for key, value in sorted(requests.items()))}")
print(f"notification passes: {passes:.0f}; dropped: {dict(dropped)}; last reload successful: "
      f"{reload_ok.group(1) if reload_ok else '?'}")


def answer(name):
    """Prometheus' answer to one query, {labels: value}."""
    try:
        result = json.loads((work / f"prom-{name}.json").read_text())["data"]["result"]
    except (OSError, ValueError, KeyError):
        return {}
    return {json.dumps(item["metric"], sort_keys=True): item["value"][1] for item in result}


print(f"Prometheus at the end: probe targets up {list(answer('probes-up').values())}, down "
      f"{list(answer('probes-down').values())}, the runner's page up {list(answer('page-up').values())}; "
      f"scrapes in {minutes} min {answer('scrapes')}, of them down {answer('scrapes-down')}")
