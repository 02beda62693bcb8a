#!/usr/bin/env bash
# Log volume (a measurement, not a test): one runner with N devices, run as a service runs it
# (--metrics, --log.format logfmt, the plug-in's lines to a file of their own) for T seconds. U of
# the devices' agents are closed loopback ports (each request refused at once: port unreachable),
# the others walk the cabinet simulator in v2c and the bulk shape (A agents of 16 cabinet addresses
# each, several devices to a table). At the end scripts/logs_report.py counts the runner's lines
# per device (the unreachable and the live ones apart) and by message, the plug-in's lines, and the
# live devices' rounds. --before PATH runs an older zrmhost instead, which knows none of the log
# options: its lines, "zrmhost: ...", and the plug-in's share standard error.
# usage: scripts/logs.sh [--devices N] [--unreachable U] [--agents A] [--seconds T] [--before PATH]
set -euo pipefail
cd "$(dirname "$0")/.."

devices=1000 unreachable=500 agents=16 seconds=300 before=
while (($#)); do
  case $1 in
    --devices) devices=$2; shift 2 ;;
    --unreachable) unreachable=$2; shift 2 ;;
    --agents) agents=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    *) echo "usage: scripts/logs.sh [--devices N] [--unreachable U] [--agents A] [--seconds T] [--before PATH]" >&2
       exit 2 ;;
  esac
done
[[ $devices =~ ^[1-9][0-9]*$ && $unreachable =~ ^[0-9]+$ && $agents =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]] &&
  ((unreachable <= devices)) ||
  { echo "logs: whole numbers wanted, --unreachable at most --devices" >&2; exit 2; }

addresses_per_agent=16
build=build/native
cmake --preset native >/dev/null
cmake --build --preset native -j 2 --target snmp_qiraoid zrmhost >/dev/null
runner=${before:-$build/runner/zrmhost}

source scripts/cabinet-env.sh
cabinet_env logs keep  # the lines stay for reading
stop_agents() {
  local a
  for ((a = 1; a < agents; a++)); do cabinet/cabinet stop --dir "$work/cabinet$a" >/dev/null 2>&1 || true; done
  cabinet_cleanup
}
trap stop_agents EXIT

cabinet_addresses=()
for ((i = 0; i < addresses_per_agent; i++)); do cabinet_addresses+=(--address "$i"); done
agent_addresses=()
for ((a = 0; a < agents; a++)); do
  dir=$cab
  ((a == 0)) || dir=$work/cabinet$a
  line=$(cabinet/cabinet start --dir "$dir" "${cabinet_addresses[@]}" --watch-pid $$)
  agent_addresses+=("$(grep -o 'udp:127\.0\.0\.1:[0-9]*' <<<"$line")")
done

# The unreachable agents: loopback ports bound for a moment, then closed, so nothing listens there.
read -r -a closed_ports < <(python3 -c '
import socket, sys
sockets = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(int(sys.argv[1]))]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))
' "$unreachable")

# Device i has id 100+i; the U unreachable ones are spread evenly among them. Live device k walks
# agent k % A at cabinet address (k / A) % 16.
{
  echo '{"devices": ['
  live=0 closed=0
  for ((i = 0; i < devices; i++)); do
    ((i == 0)) || echo ','
    if (((i + 1) * unreachable / devices > i * unreachable / devices)); then
      agent=udp:127.0.0.1:${closed_ports[closed++]} address=0
      echo $((100 + i)) >>"$work/unreachable"
    else
      agent=${agent_addresses[live % agents]} address=$(((live / agents) % addresses_per_agent))
      ((++live))
    fi
    echo "{\"id\": $((100 + i)), \"agent\": \"$agent\", \"address\": $address,"
    echo " \"appSetting\": {\"b_mode\": \"2\", \"max_repetitions\": 100, \"community\": \"qondel\"}}"
  done
  echo ']}'
} >"$work/config.json"
touch "$work/unreachable"

options=(--metrics 127.0.0.1:0)
[[ -n $before ]] || options+=(--log.format logfmt --plugin.log "$work/plugin.log")
"$runner" run --plugin "$build/plugin/snmp_qiraoid.so" --config "$work/config.json" "${options[@]}" \
  >"$work/rounds.txt" 2>"$work/zrmhost.err" &
runner_pid=$!

echo "logs: $devices devices ($unreachable unreachable) on $agents agents for $seconds s; files in $work"
sleep "$seconds"
port=$(grep -o 'serving metrics at http://127.0.0.1:[0-9]*' "$work/zrmhost.err" | head -n 1 | grep -o '[0-9]*$' || true)
[[ -z $port ]] || curl -s "http://127.0.0.1:$port/metrics" >"$work/metrics.txt" || true
kill -TERM "$runner_pid" 2>/dev/null || true
status=0
wait "$runner_pid" || status=$?
echo "logs: zrmhost exited with $status"
python3 scripts/logs_report.py "$work" "$seconds" "${before:+before}"
