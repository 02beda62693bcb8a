#!/usr/bin/env python3
"""From an alarm raised at the cabinet simulator to the host receiving its signal, with and
without notification_listen (the simulator sends a trap right after changing the value), over
loopback in the bulk shape; then a garbage flood at the listener.

usage: notify_latency.py ZRMHOST PLUGIN CABINET [--tries N] [--flood-seconds S] [--flood-rate R]
"""
import argparse
import json
import queue
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SIGNAL = 82      # the surge protector's signal ...
COLUMN = 324     # ... and its column


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Runner:
    """zrmhost run --json on one device; its events, each with the moment it was read."""

    def __init__(self, zrmhost, plugin, agent, listen, work):
        app = {"b_mode": "2", "max_repetitions": 50}
        if listen:
            app["notification_listen"] = listen
        config = f"{work}/config-{'listen' if listen else 'plain'}.json"
        with open(config, "w") as out:
            json.dump({"devices": [{"id": 12, "agent": agent, "address": 4, "appSetting": app}]}, out)
        self.events = queue.Queue()
        self.process = subprocess.Popen([zrmhost, "run", "--plugin", plugin, "--config", config, "--json"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.events.put((time.monotonic(), json.loads(line)))

    def wait(self, wanted, limit=30):
        until = time.monotonic() + limit
        while True:
            at, event = self.events.get(timeout=max(0.01, until - time.monotonic()))
            if wanted(event):
                return at, event

    def stop(self):
        self.process.terminate()
        self.process.wait()


def alarm(active):
    return lambda e: e["event"] == "alarm" and e["signal"] == SIGNAL and e["active"] == active


def is_round(e):
    return e["event"] == "round"


def change(cabinet, cab_dir, value, listen):
    """Sets the alarm column, then notifies; the moment the value changed."""
    subprocess.run([cabinet, "set", "--dir", cab_dir, f"{COLUMN}={value}"], check=True, stdout=subprocess.DEVNULL)
    changed = time.monotonic()
    if listen:
        subprocess.run([cabinet, "notify", "--to", listen, "--column", str(COLUMN), "--value", str(value)],
                       check=True)
    return changed


def latencies(args, agent, cab_dir, listen, work):
    runner = Runner(args.zrmhost, args.plugin, agent, listen, work)
    try:
        runner.wait(is_round)
        found = []
        for _ in range(args.tries):
            time.sleep(random.uniform(0, 5))  # anywhere in the pause
            changed = change(args.cabinet, cab_dir, 1, listen)
            at, _ = runner.wait(alarm(True))
            found.append(at - changed)
            time.sleep(1.1)  # past the one notified pass a second
            change(args.cabinet, cab_dir, 0, listen)
            runner.wait(alarm(False))
            time.sleep(1.1)
        return found
    finally:
        runner.stop()


def flood(args, agent, listen, work):
    """Rounds and their spacing for a while without, then with garbage at the listener."""
    runner = Runner(args.zrmhost, args.plugin, agent, listen, work)
    host, port = listen[len("udp:"):].rsplit(":", 1)
    try:
        before = runner.wait(is_round)[1]

        def rounds_for(seconds, during=None):
            stamps = []
            until = time.monotonic() + seconds
            worker = threading.Thread(target=during, args=(until,), daemon=True) if during else None
            if worker:
                worker.start()
            while time.monotonic() < until:
                try:
                    at, event = runner.events.get(timeout=max(0.01, until - time.monotonic()))
                except queue.Empty:
                    break
                if is_round(event):
                    stamps.append(at)
            if worker:
                worker.join()
            return stamps

        def garbage(until):
            sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sent, start = 0, time.monotonic()
            while time.monotonic() < until:
                sender.sendto(b"\x30\x03garbage" + bytes([sent % 256]), (host, int(port)))
                sent += 1
                pause = start + sent / args.flood_rate - time.monotonic()
                if pause > 0:
                    time.sleep(pause)
            garbage.sent = sent

        quiet = rounds_for(args.flood_seconds)
        loud = rounds_for(args.flood_seconds, garbage)
        after = runner.wait(is_round)[1]  # a round after the flood, with the figures
        return quiet, loud, garbage.sent, before, after
    finally:
        runner.stop()


def spacing(stamps):
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    return f"{len(stamps)} rounds, {statistics.mean(gaps):.2f} s apart" if gaps else f"{len(stamps)} rounds"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zrmhost")
    parser.add_argument("plugin")
    parser.add_argument("cabinet")
    parser.add_argument("--tries", type=int, default=20)
    parser.add_argument("--flood-seconds", type=float, default=10)
    parser.add_argument("--flood-rate", type=float, default=1000)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="qiraoid-notify.") as work:
        cab_dir = f"{work}/cabinet"
        ready = subprocess.run([args.cabinet, "start", "--dir", cab_dir], check=True, capture_output=True,
                               text=True).stdout
        agent = ready.split()[3]
        try:
            listen = f"udp:127.0.0.1:{free_udp_port()}"
            for label, key in (("with notification_listen", listen), ("without the key", None)):
                found = sorted(latencies(args, agent, cab_dir, key, work))
                print(f"{label}: {len(found)} tries, median {statistics.median(found):.3f} s, "
                      f"best {found[0]:.3f} s, worst {found[-1]:.3f} s", flush=True)
            quiet, loud, sent, before, after = flood(args, agent, listen, work)
            notified = after["notifications"]["passes"] - before["notifications"]["passes"]
            dropped = after["notifications"]["dropped"]["garbage"] - before["notifications"]["dropped"]["garbage"]
            print(f"garbage flood: {sent} datagrams in {args.flood_seconds:g} s; "
                  f"before it {spacing(quiet)}, during it {spacing(loud)}; "
                  f"passes it started: {notified}; counted as garbage: {dropped}")
        finally:
            subprocess.run([args.cabinet, "stop", "--dir", cab_dir], stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(main())
