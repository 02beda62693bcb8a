#!/usr/bin/env bash
# Service soak (a measurement, not a test): zrmhost run with the service's options
# (cmake/debian/zrmhost.default: --metrics, --plugin.log, plus --web-config with TLS and a bcrypt
# user, --log.format logfmt), its standard output and error in a file standing for the journal,
# for M minutes. 100 devices: 90 on the cabinet simulator (A agents, several cabinet addresses
# each, the devices of an agent sharing one notification_listen socket), 10 on closed loopback
# ports. Meanwhile agent 0 is stopped for 20 s every 4 minutes, each agent sends a trap every
# 30 s, a SIGHUP reload comes every 3 minutes (alternating a changed and an unchanged
# configuration), a real Prometheus scrapes /metrics and each device's /probe (found at /sd) over
# TLS with basic auth every 15 s, and curl tries wrong passwords every 45 s. Every minute it
# samples the runner's resident memory, descriptors and threads (/proc/PID) and the journal's
# lines; scripts/service_soak_report.py then prints them at the start, middle and end.
# usage: scripts/service-soak.sh [--minutes M] [--agents A]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=60 agents=10
while (($#)); do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --agents) agents=$2; shift 2 ;;
    *) echo "usage: scripts/service-soak.sh [--minutes M] [--agents A]" >&2; exit 2 ;;
  esac
done
[[ $minutes =~ ^[1-9][0-9]*$ && $agents =~ ^[1-9][0-9]*$ ]] && ((agents <= 90)) ||
  { echo "service-soak: whole numbers wanted, --agents at most 90" >&2; exit 2; }

devices=100 failing=10
live=$((devices - failing))
per_agent=$(((live + agents - 1) / agents))
sample_every=60
reload_every=${SERVICE_SOAK_RELOAD_SECONDS:-180}    # SIGHUPs
restart_every=${SERVICE_SOAK_RESTART_SECONDS:-240}  # agent 0 stopped, then started on its port
restart_down=20 trap_every=30 password_every=45

build=build/native
cmake --preset native >/dev/null
cmake --build --preset native -j 4 --target snmp_qiraoid zrmhost >/dev/null

source scripts/cabinet-env.sh
cabinet_env service-soak keep  # the journal, samples and Prometheus' answers stay for reading
stop_agents() {
  local a
  for ((a = 1; a < agents; a++)); do cabinet/cabinet stop --dir "$work/cabinet$a" >/dev/null 2>&1 || true; done
  cabinet_cleanup
}
trap stop_agents EXIT
event() { echo "$((EPOCHSECONDS - started)) $*" >>"$work/events"; }  # what the report counts
started=$EPOCHSECONDS

free_ports() {  # N loopback ports of PROTO (udp|tcp), bound for a moment, then closed
  python3 -c '
import socket, sys
kind = socket.SOCK_DGRAM if sys.argv[2] == "udp" else socket.SOCK_STREAM
sockets = [socket.socket(socket.AF_INET, kind) for _ in range(int(sys.argv[1]))]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))
' "$1" "$2"
}

cabinet_addresses=()
for ((i = 0; i < per_agent; i++)); do cabinet_addresses+=(--address "$i"); done
agent_ports=()
for ((a = 0; a < agents; a++)); do
  dir=$cab
  ((a == 0)) || dir=$work/cabinet$a
  line=$(cabinet/cabinet start --dir "$dir" "${cabinet_addresses[@]}" --watch-pid $$)
  agent_ports+=("$(grep -o 'udp:127\.0\.0\.1:[0-9]*' <<<"$line" | grep -o '[0-9]*$')")
done
read -r -a closed_ports < <(free_ports "$failing" udp)
read -r -a listen_ports < <(free_ports "$agents" udp)
read -r prometheus_port < <(free_ports 1 tcp)

# Device i has id 100+i; every tenth one polls a closed port. Live device k walks agent k % A at
# cabinet address k / A and listens where that agent's devices listen. The two variants differ in
# device 100's label and bulk size only, so that a reload to the other one gives one device new
# settings (a label alone would leave it untouched).
write_config() {
  local site=$1 repetitions=$2 i k=0 c=0 settings
  echo '{"devices": ['
  for ((i = 0; i < devices; i++)); do
    ((i == 0)) || echo ','
    settings="\"b_mode\": \"2\", \"max_repetitions\": $((i == 0 ? repetitions : 100)), \"community\": \"qondel\""
    if ((i % (devices / failing) == devices / failing - 1)); then
      echo "{\"id\": $((100 + i)), \"agent\": \"udp:127.0.0.1:${closed_ports[c++]}\", \"address\": 0,"
    else
      echo "{\"id\": $((100 + i)), \"agent\": \"udp:127.0.0.1:${agent_ports[k % agents]}\", \"address\": $((k / agents)),"
      settings+=", \"notification_listen\": \"udp:127.0.0.1:${listen_ports[k % agents]}\""
      ((++k))
    fi
    ((i == 0)) && echo " \"labels\": {\"site\": \"$site\"},"
    echo " \"appSetting\": {$settings}}"
  done
  echo ']}'
}
write_config north 100 >"$work/config-a.json"
write_config south 50 >"$work/config-b.json"
cp "$work/config-a.json" "$work/devices.json"

# The web configuration: a self-signed certificate for 127.0.0.1 and one bcrypt user whose
# password only Prometheus' password file and curl's netrc hold.
(umask 077
 openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/metrics.key" \
   -out "$work/metrics.crt" -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
 python3 -W ignore -c '
import crypt, secrets, sys
password = secrets.token_urlsafe(18)
open(sys.argv[1] + "/prometheus.password", "w").write(password)
open(sys.argv[1] + "/netrc", "w").write("machine 127.0.0.1 login prometheus password " + password + "\n")
print("tls_server_config:\n  cert_file: metrics.crt\n  key_file: metrics.key\nbasic_auth_users:\n  prometheus: "
      + crypt.crypt(password, crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 10)))
' "$work" >"$work/web.yml")

"$build/runner/zrmhost" run --plugin "$build/plugin/snmp_qiraoid.so" --config "$work/devices.json" \
  --metrics 127.0.0.1:0 --web-config "$work/web.yml" --log.format logfmt --plugin.log "$work/plugin.log" \
  >>"$work/journal" 2>&1 &
runner_pid=$!
port=
for ((i = 0; i < 100 && ${#port} == 0; i++)); do
  sleep 0.1
  port=$(grep -o 'serving metrics at https://127.0.0.1:[0-9]*' "$work/journal" | head -n 1 | grep -o '[0-9]*$' || true)
done
[[ -n $port ]] || { echo "service-soak: zrmhost serves no page; see $work/journal" >&2; exit 1; }
metrics=127.0.0.1:$port

guard="    scheme: https
    tls_config:
      ca_file: $work/metrics.crt
    basic_auth:
      username: prometheus
      password_file: $work/prometheus.password"
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 15s
scrape_configs:
  - job_name: cabinet-probes
    metrics_path: /probe
    honor_labels: true
    sample_limit: 2500
$guard
    http_sd_configs:
      - url: https://$metrics/sd
        refresh_interval: 30s
        tls_config:
          ca_file: $work/metrics.crt
        basic_auth:
          username: prometheus
          password_file: $work/prometheus.password
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: $metrics
  - job_name: cabinets
$guard
    static_configs:
      - targets: ['$metrics']
EOF
/usr/bin/prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/prometheus" \
  --web.listen-address="127.0.0.1:$prometheus_port" --log.level=warn >"$work/prometheus.log" 2>&1 &

sample() {  # seconds, resident kB, descriptors, threads, journal lines so far, of them the runner's logfmt
  local rss threads fds lines logfmt
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$runner_pid/status")
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$runner_pid/status")
  fds=$(find "/proc/$runner_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
  lines=$(wc -l <"$work/journal")
  logfmt=$(grep -c '^ts=' "$work/journal" || true)
  echo "$((EPOCHSECONDS - started)) $rss $fds $threads $lines $logfmt" >>"$work/samples"
}
restart_agent() {
  cabinet/cabinet stop --dir "$cab" >/dev/null
  sleep "$restart_down"
  cabinet/cabinet start --dir "$cab" --port "${agent_ports[0]}" "${cabinet_addresses[@]}" --watch-pid $$ >/dev/null
}
query() {  # NAME PROMQL: Prometheus' answer in prom-NAME.json
  curl -s "http://127.0.0.1:$prometheus_port/api/v1/query" --data-urlencode "query=$2" >"$work/prom-$1.json" || true
}

echo "service-soak: $devices devices ($failing failing) on $agents agents for $minutes min; files in $work"
sample
end=$((started + minutes * 60))
next_sample=$sample_every next_reload=$reload_every next_restart=$restart_every
next_trap=$trap_every next_password=$password_every reloads=0
while ((EPOCHSECONDS < end)); do
  sleep 1
  t=$((EPOCHSECONDS - started))
  if ((t >= next_sample)); then sample; ((next_sample += sample_every)); fi
  if ((t >= next_reload)); then
    # Odd reloads switch to the other variant, even ones reload the file as it is.
    if ((reloads % 2 == 0)); then
      variant=a
      cmp -s "$work/devices.json" "$work/config-a.json" && variant=b
      cp "$work/config-$variant.json" "$work/devices.json.new" && mv "$work/devices.json.new" "$work/devices.json"
      event reload changed
    else
      event reload unchanged
    fi
    kill -HUP "$runner_pid"
    ((++reloads)) || true
    ((next_reload += reload_every))
  fi
  if ((t >= next_restart)); then restart_agent & event restart; ((next_restart += restart_every)); fi
  if ((t >= next_trap)); then
    for ((a = 0; a < agents; a++)); do
      if cabinet/cabinet notify --to "udp:127.0.0.1:${listen_ports[a]}" --address $((a % per_agent)) >/dev/null 2>&1; then
        event trap "$a"
      else
        event trap-failed "$a"
      fi
    done
    ((next_trap += trap_every))
  fi
  if ((t >= next_password)); then
    code=$(curl -s -o /dev/null -w '%{http_code}' --cacert "$work/metrics.crt" -u "prometheus:wrong-$t" \
      "https://$metrics/metrics" || true)
    event password "$code"
    ((next_password += password_every))
  fi
done
sample

query probes-up 'count(up{job="cabinet-probes"} == 1)'
query probes-down 'count(up{job="cabinet-probes"} == 0) or vector(0)'
query page-up 'up{job="cabinets"}'
query scrapes "sum by (job) (count_over_time(up[${minutes}m]))"
query scrapes-down "sum by (job) (count_over_time((up == 0)[${minutes}m:15s]))"
curl -s --cacert "$work/metrics.crt" --netrc-file "$work/netrc" "https://$metrics/metrics" >"$work/metrics.txt" || true
kill -TERM "$runner_pid" 2>/dev/null || true
status=0
wait "$runner_pid" || status=$?
echo "service-soak: zrmhost exited with $status"
python3 scripts/service_soak_report.py "$work" "$minutes"
