#!/usr/bin/env bash
# Times the first round of a device at max_repetitions 100 whose agent ignores the bulk shape: the
# cabinet simulator behind the test relay dropping every bulk request, at the default time-out and
# retries. Prints the seconds to the round, its pass figures and the fallback line, and whether
# the record is the one the one-binding shape gives.
# usage: scripts/bulk-ignored.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target snmp_qiraoid zrmhost udp_relay_tool >/dev/null

source scripts/cabinet-env.sh
cabinet_env bulk-ignored
cabinet_start --address 4
cabinet_relay --agent-port "${agent##*:}" --drop-bulk-requests

one_round() {  # agent, extra appSetting members, name: the round event's pass figures and values
  echo "{\"devices\": [{\"id\": 12, \"agent\": \"$1\", \"address\": 4, \"appSetting\": {\"b_mode\": \"1\"$2}}]}" \
    >"$work/$3.json"
  build/native/runner/zrmhost run --plugin build/native/plugin/snmp_qiraoid.so --config "$work/$3.json" \
    --json --rounds 1 --timeout 600 >"$work/$3.out" 2>"$work/$3.log"
}

start=$SECONDS
one_round "$relay" ', "max_repetitions": 100' ignored
echo "first round after $((SECONDS - start)) s:"
jq -c 'select(.event == "round") | .pass' "$work/ignored.out"
grep 'falls back' "$work/ignored.log" || echo "(no fallback line)"
one_round "$agent" '' one_binding
values() { jq -c 'select(.event == "round") | .values' "$1"; }
if cmp -s <(values "$work/ignored.out") <(values "$work/one_binding.out"); then
  echo "the record is the one-binding shape's"
else
  echo "the record differs from the one-binding shape's"
fi
