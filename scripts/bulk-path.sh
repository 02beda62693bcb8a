#!/usr/bin/env bash
# Shows the bulk size following a path that drops large answers: starts the cabinet simulator
# behind the test relay dropping every answer over MAX_BYTES (default 1472, a 1500-byte MTU's UDP
# payload, as a path that drops IP fragments does), runs ROUNDS rounds (default 4) of the plug-in
# in the runner at max_repetitions 100 and at 25, and prints each pass's requests, retransmissions
# and bulk size from the runner's --json round events.
# usage: scripts/bulk-path.sh [MAX_BYTES] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
max_bytes=${1:-1472}
rounds=${2:-4}

scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target snmp_qiraoid zrmhost udp_relay_tool >/dev/null

source scripts/cabinet-env.sh
cabinet_env bulk-path
cabinet_start --address 4
cabinet_relay --agent-port "${agent##*:}" --max-answer-bytes "$max_bytes"

echo "passes through a relay dropping answers over ${max_bytes} bytes (time-out 0.5 s, 1 retry):"
for repetitions in 100 25; do
  echo "{\"devices\": [{\"id\": 12, \"agent\": \"$relay\", \"address\": 4, \"appSetting\": {\"b_mode\": \"1\",
    \"max_repetitions\": $repetitions, \"timeout_seconds\": 0.5, \"retries\": 1}}]}" >"$work/config.json"
  echo "  max_repetitions $repetitions:"
  build/native/runner/zrmhost run --plugin build/native/plugin/snmp_qiraoid.so --config "$work/config.json" \
    --json --rounds "$rounds" --timeout 600 2>/dev/null |
    jq -r 'select(.event == "round") | "    pass \(.round): \(.pass.requests) requests, \(.pass.retransmissions) retransmissions, \(.pass.silences) silences, size \(.pass.bulk_repetitions) after it, \(.pass.seconds) s"'
done
