#!/usr/bin/env python3
"""What a flood of wrong passwords costs Prometheus' scrapes of a guarded page: a real Prometheus
scrapes zrmhost run --metrics every second with basic authentication (a bcrypt hash of cost 12)
while another client sends wrong passwords at a steady rate; the scrape durations Prometheus
recorded are read back from its API. Each build given (its runner with its own plug-in) is
measured in turn, in one run.

usage: password_cache.py CABINET LABEL=BUILD_DIR [LABEL=BUILD_DIR ...] [--seconds S] [--rate R]
"""
import argparse
import base64
import crypt
import json
import socket
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request

USER, PASSWORD = "prometheus", "scrape-password"


def free_tcp_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def await_port(port, limit=60):
    until = time.monotonic() + limit
    while time.monotonic() < until:
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.1)
    raise RuntimeError(f"nothing listens at port {port}")


def flood(port, rate, until, told):
    """Wrong passwords at `rate` a second, each on a connection of its own, until `until`."""
    sent, start = 0, time.monotonic()
    while time.monotonic() < until:
        wrong = base64.b64encode(f"{USER}:guess-{sent}".encode()).decode()
        request = (f"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                   f"Authorization: Basic {wrong}\r\n\r\n").encode()
        threading.Thread(target=send_and_read, args=(port, request, told), daemon=True).start()
        sent += 1
        pause = start + sent / rate - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    return sent


def send_and_read(port, request, told):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
            connection.sendall(request)
            status = connection.recv(16).decode(errors="replace")[9:12]
    except OSError:
        status = "none"
    told.append(status)


def query(prometheus_port, expression):
    url = f"http://127.0.0.1:{prometheus_port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
    with urllib.request.urlopen(url, timeout=10) as answer:
        return json.load(answer)["data"]["result"]


def measure(args, build, work, label):
    config = f"{work}/devices.json"
    with open(config, "w") as out:
        json.dump({"devices": [{"id": 12, "agent": args.agent, "address": 4,
                                "appSetting": {"b_mode": "2", "max_repetitions": 50}}]}, out)
    page = free_tcp_port()
    runner = subprocess.Popen([f"{build}/runner/zrmhost", "run", "--plugin", f"{build}/plugin/snmp_qiraoid.so",
                               "--config", config,
                               "--metrics", f"127.0.0.1:{page}", "--web-config", f"{work}/web.yml"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    prometheus_port = free_tcp_port()
    with open(f"{work}/prometheus.yml", "w") as out:
        out.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
                  f"  - job_name: cabinets\n    static_configs:\n      - targets: ['127.0.0.1:{page}']\n"
                  f"    basic_auth:\n      username: {USER}\n      password: {PASSWORD}\n")
    prometheus = subprocess.Popen(["prometheus", f"--config.file={work}/prometheus.yml",
                                   f"--storage.tsdb.path={work}/data-{label}",
                                   f"--web.listen-address=127.0.0.1:{prometheus_port}"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        await_port(page)
        await_port(prometheus_port)
        time.sleep(5)  # a few quiet scrapes first: Prometheus' password is checked once
        told = []
        sent = flood(page, args.rate, time.monotonic() + args.seconds, told)
        window = f"{int(args.seconds)}s"
        durations = [float(v) for _, v in
                     query(prometheus_port, f'scrape_duration_seconds{{job="cabinets"}}[{window}]')[0]["values"]]
        ups = [float(v) for _, v in query(prometheus_port, f'up{{job="cabinets"}}[{window}]')[0]["values"]]
        time.sleep(2)
        answers = {status: told.count(status) for status in sorted(set(told))}
        return durations, ups, sent, answers
    finally:
        prometheus.terminate()
        runner.terminate()
        prometheus.wait()
        runner.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cabinet")
    parser.add_argument("builds", nargs="+", help="LABEL=BUILD_DIR")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rate", type=float, default=10)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="qiraoid-passwords.") as work:
        hashed = crypt.crypt(PASSWORD, crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 12))
        with open(f"{work}/web.yml", "w") as out:
            out.write(f"basic_auth_users:\n  {USER}: {hashed}\n")
        cab_dir = f"{work}/cabinet"
        ready = subprocess.run([args.cabinet, "start", "--dir", cab_dir], check=True, capture_output=True,
                               text=True).stdout
        args.agent = ready.split()[3]
        try:
            print(f"{args.rate:g} wrong passwords a second for {args.seconds:g} s; Prometheus scrapes every 1 s "
                  "(time-out 1 s) with the right one, bcrypt cost 12")
            for labelled in args.builds:
                label, build = labelled.split("=", 1)
                durations, ups, sent, answers = measure(args, build, work, label)
                print(f"{label}: {len(durations)} scrapes, up {sum(ups):g} of {len(ups)}, "
                      f"scrape_duration_seconds median {statistics.median(durations) * 1000:.1f} ms, "
                      f"worst {max(durations) * 1000:.1f} ms; {sent} wrong passwords answered {answers}",
                      flush=True)
        finally:
            subprocess.run([args.cabinet, "stop", "--dir", cab_dir], stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
