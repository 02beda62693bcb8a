#!/usr/bin/env bash
# The latency of an alarm with and without notification_listen, and a garbage flood at the
# listener: the runner and the plug-in against the cabinet simulator on loopback, in the bulk
# shape (scripts/notify_latency.py says how). Takes about four minutes.
# usage: scripts/notify-latency.sh [--tries N] [--flood-seconds S] [--flood-rate R]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target zrmhost snmp_qiraoid >/dev/null
python3 scripts/notify_latency.py build/native/runner/zrmhost build/native/plugin/snmp_qiraoid.so \
  cabinet/cabinet "$@"
