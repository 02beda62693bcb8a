#!/usr/bin/env bash
# Tests the Debian packages of one architecture as shipped: unpacks the plug-in's package, the
# tools package and the simulator's into an empty root (dpkg-deb -x, as dpkg would lay them out)
# and, with nothing from the build tree, starts the packaged cabinet simulator (the real snmpd on
# loopback) with the surge-protector alarm raised, checks the packaged example configurations with
# the packaged runner, lets the packaged runner, with the options of the packaged
# /etc/default/zrmhost, load the packaged plug-in from its installed path for a round in mode 2,
# and runs the packaged alerting rules' tests where they are unpacked. The service: systemd's own
# checks of the unpacked unit (systemd-analyze verify, and security under a bound), the defaults
# file a conffile, no snmpd pulled in by the plug-in or the tools, and the maintainer scripts run
# with every command they call stubbed (nothing on the machine is changed): they make the unit's
# user and group, once, and take them away on purge. amd64 runs natively; armhf runs under
# qemu-arm, its loader and libraries taken from the armhf sysroot ($ARMHF_SYSROOT, default
# build/armhf-sysroot) as a controller would provide them.
# Fails, saying what, on the first check that does not hold.
# usage: scripts/test-packages.sh amd64|armhf PLUGIN_DEB TOOLS_DEB CABINET_DEB
set -euo pipefail
cd "$(dirname "$0")/.."

(($# == 4)) || { echo "usage: scripts/test-packages.sh amd64|armhf PLUGIN_DEB TOOLS_DEB CABINET_DEB" >&2; exit 2; }
arch=$1 plugin_deb=$2 tools_deb=$3 cabinet_deb=$4
case $arch in
  amd64) run=() ;;
  armhf)
    sysroot=$(realpath "${ARMHF_SYSROOT:-build/armhf-sysroot}")
    run=(qemu-arm -L "$sysroot" -cpu "${ARMHF_QEMU_CPU:-cortex-a9}")
    ;;
  *) echo "test-packages: unknown architecture $arch" >&2; exit 2 ;;
esac

fail() { echo "test-packages ($arch): FAILED: $*" >&2; exit 1; }
check() { echo "test-packages ($arch): $*"; }

work=$(mktemp -d "/tmp/qiraoid-packages-$arch.XXXXXX")
root=$work/root
cab=$work/cabinet
cleanup() {
  [[ ! -x $root/usr/share/snmp_qiraoid/cabinet/cabinet ]] ||
    "$root/usr/share/snmp_qiraoid/cabinet/cabinet" stop --dir "$cab" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

for deb in "$plugin_deb" "$tools_deb" "$cabinet_deb"; do
  want=$arch
  [[ $deb != "$cabinet_deb" ]] || want=all
  [[ $(dpkg-deb -f "$deb" Architecture) == "$want" ]] || fail "$deb is not an $want package"
  dpkg-deb -x "$deb" "$root"
done
# What an operator finds with dpkg -L: the tools' guides, the alerting rules and their tests, the
# service's unit, its defaults file and the folder for its files.
listing=$(dpkg-deb -c "$tools_deb")
for f in ./usr/share/doc/snmp-qiraoid-tools/README.md ./usr/share/doc/snmp-qiraoid-tools/exporter.md \
         ./usr/share/doc/snmp-qiraoid-tools/notifications.md ./usr/share/doc/snmp-qiraoid-tools/signals.md \
         ./usr/share/snmp_qiraoid/prometheus/qiraoid_rules.yml ./usr/share/snmp_qiraoid/prometheus/qiraoid_rules_test.yml \
         ./lib/systemd/system/zrmhost.service ./etc/default/zrmhost ./etc/logrotate.d/zrmhost ./etc/zrmhost/; do
  grep -q " $f\$" <<<"$listing" || fail "dpkg-deb -c $(basename "$tools_deb") lists no $f"
done
check "the tools package lists its guides, the alerting rules and their tests," \
  "the unit, /etc/default/zrmhost and /etc/zrmhost/"

# Installing the runner must bring no SNMP agent: apt installs what the plug-in and the tools
# depend on and recommend.
for deb in "$plugin_deb" "$tools_deb"; do
  for field in Pre-Depends Depends Recommends; do
    related=" $(dpkg-deb -f "$deb" "$field" | sed 's/([^)]*)//g; s/[,|]/ /g' | xargs) "
    [[ $related != *" snmpd "* ]] || fail "$(basename "$deb") $field: snmpd"
  done
done
[[ " $(dpkg-deb -f "$cabinet_deb" Depends | sed 's/([^)]*)//g; s/,/ /g' | xargs) " == *" snmpd "* ]] ||
  fail "$(basename "$cabinet_deb") does not depend on snmpd, which the simulator runs"
check "neither the plug-in nor the tools depend on or recommend snmpd; the simulator's package depends on it"

# The service's unit, checked by systemd where it is unpacked: the targets it names come from this
# machine's systemd, the kill its reload runs from this machine's procps (the tools depend on it),
# and any line systemd-analyze writes (an unknown key, a value it cannot parse) is a failure.
unit=$root/lib/systemd/system/zrmhost.service
command -v systemd-analyze >/dev/null || fail "systemd-analyze is missing (scripts/install-deps.sh --package)"
mkdir -p "$root/usr/lib/systemd/system" "$root/bin"
cp -a /lib/systemd/system/. "$root/usr/lib/systemd/system/"
cp /bin/kill "$root/bin/kill"
MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" zrmhost.service >"$work/verify.out" 2>&1 ||
  fail "systemd-analyze verify of the unpacked unit: $(cat "$work/verify.out")"
[[ ! -s $work/verify.out ]] || fail "systemd-analyze verify of the unpacked unit: $(cat "$work/verify.out")"
# The sandbox's exposure (0 none to 10 all) stays at most 2.0; the guide tells its score.
systemd-analyze security --offline=yes --root="$root" --threshold=20 zrmhost.service >"$work/security.out" 2>&1 ||
  fail "systemd-analyze security: the unit's exposure is above 2.0: $(grep -E '✗|Overall' "$work/security.out")"
check "systemd-analyze verify passes on the unpacked unit; security: $(sed -n 's/.*Overall exposure level for zrmhost.service: //p' "$work/security.out")"

# The defaults file is a conffile, and the unit's user is the one the maintainer scripts make.
dpkg-deb -e "$tools_deb" "$work/control"
for conffile in /etc/default/zrmhost /etc/logrotate.d/zrmhost; do
  grep -qx "$conffile" "$work/control/conffiles" || fail "$conffile is not a conffile"
done
user=$(sed -n 's/^User=//p' "$unit") group=$(sed -n 's/^Group=//p' "$unit")
[[ -n $user && $group == "$user" ]] || fail "the unit runs as user '$user', group '$group': the user's own group expected"
grep -q '^EnvironmentFile=/etc/default/zrmhost$' "$unit" || fail "the unit reads no /etc/default/zrmhost"
# Every command the scripts run is a stub on an otherwise empty PATH that records its arguments:
# a command without a stub fails the script, and nothing on this machine is changed.
stubs=$work/stubs
mkdir -p "$stubs"
for command in adduser deluser delgroup getent dpkg-statoverride deb-systemd-helper deb-systemd-invoke \
               systemctl rm find chgrp; do
  # getent and dpkg-statoverride --list answer as STUB_KNOWN says: the user and the override are
  # known (0) or not (2, 1).
  printf '#!/bin/sh\necho "%s $*" >>"$STUB_CALLS"\n' "$command" >"$stubs/$command"
  case $command in
    getent) echo '[ "$STUB_KNOWN" = 1 ] || exit 2' >>"$stubs/$command" ;;
    dpkg-statoverride) echo '[ "$1" != --list ] || [ "$STUB_KNOWN" = 1 ] || exit 1' >>"$stubs/$command" ;;
  esac
  chmod +x "$stubs/$command"
done
scripts() {  # known, script, arguments...: the calls it made, one a line
  local known=$1 script=$2; shift 2
  : >"$work/calls"
  env -i PATH="$stubs" STUB_CALLS="$work/calls" STUB_KNOWN="$known" /bin/sh -e "$work/control/$script" "$@" \
    >"$work/script.out" 2>&1 || fail "$script $* exits $?: $(cat "$work/script.out")"
  cat "$work/calls"
}
for script in postinst prerm postrm; do
  sh -n "$work/control/$script" || fail "sh -n finds $script broken"
done
calls=$(scripts 0 postinst configure)
grep -qx "adduser --quiet --system --group --home /var/lib/zrmhost --no-create-home --gecos zrmhost service $user" <<<"$calls" ||
  fail "postinst configure made no system user and group $user: $calls"
grep -qx "dpkg-statoverride --update --add root $group 0750 /etc/zrmhost" <<<"$calls" ||
  fail "postinst configure left /etc/zrmhost open to all: $calls"
calls=$(scripts 1 postinst configure 1.0.0)
! grep -q '^adduser\|--add' <<<"$calls" || fail "postinst configure made the user or the override again on an upgrade: $calls"
calls=$(scripts 1 postrm remove)
! grep -q '^deluser\|^rm ' <<<"$calls" || fail "postrm remove took the user or the history: $calls"
calls=$(scripts 1 postrm purge)
grep -qx "deluser --quiet --system $user" <<<"$calls" || fail "postrm purge left the user $user: $calls"
grep -qx "rm -rf /var/lib/$(sed -n 's/^StateDirectory=//p' "$unit") /var/log/$(sed -n 's/^LogsDirectory=//p' "$unit")" \
  <<<"$calls" || fail "postrm purge left the unit's StateDirectory or LogsDirectory: $calls"
grep -qx "dpkg-statoverride --remove /etc/zrmhost" <<<"$calls" || fail "postrm purge left the override: $calls"
scripts 0 prerm remove >/dev/null
check "/etc/default/zrmhost and /etc/logrotate.d/zrmhost are conffiles; the maintainer scripts pass sh -n, make user and group" \
  "$user once, close /etc/zrmhost, and purge takes them away"

zrmhost=$root/usr/bin/zrmhost
plugin=$root/usr/lib/zrm/plugins/snmp_qiraoid.so
cabinet=$root/usr/share/snmp_qiraoid/cabinet/cabinet
examples=$root/usr/share/doc/snmp-qiraoid/examples
for f in "$zrmhost" "$plugin" "$cabinet"; do
  [[ -f $f ]] || fail "the packages hold no ${f#"$root"}"
done
check "unpacked $(basename "$plugin_deb"), $(basename "$tools_deb") and $(basename "$cabinet_deb")"

version=$("${run[@]}" "$zrmhost" --version) || fail "the packaged zrmhost --version exits $?"
[[ $version == "zrmhost $(dpkg-deb -f "$tools_deb" Version)" ]] ||
  fail "the packaged zrmhost says \"$version\", the package $(dpkg-deb -f "$tools_deb" Version)"
check "the packaged runner finds its stand-in library and says $version"

compgen -G "$examples/*.json" >/dev/null || fail "the plug-in's package holds no example in ${examples#"$root"}"
for example in "$examples"/*.json; do
  "${run[@]}" "$zrmhost" check --config "$example" >"$work/check.out" 2>&1 ||
    fail "zrmhost check of the packaged ${example#"$root"}: $(cat "$work/check.out")"
done
check "zrmhost check finds no problem in the packaged examples: $(cd "$examples" && echo *.json)"

ready=$("$cabinet" start --dir "$cab" --address 4 --watch-pid $$) || fail "the packaged simulator did not start"
agent=$(grep -o 'udp:127\.0\.0\.1:[0-9]*' <<<"$ready")
"$cabinet" set --dir "$cab" --address 4 324=1 || fail "the packaged simulator did not raise column 324"
check "the packaged simulator serves address 4 on $agent, surge-protector alarm (column 324) raised"

# The service's options, read as the unit reads them, with the unpacked root's paths and a free
# port for the page: the packaged runner must take them as they are shipped.
ARGS=$(unset ARGS; . "$root/etc/default/zrmhost" && echo "$ARGS")
args=() next=
for word in $ARGS; do
  if [[ $next == --metrics ]]; then word=127.0.0.1:0
  elif [[ $word == /* ]]; then word=$root$word
  fi
  [[ $next != --config ]] || config=$word
  [[ $next != --history ]] || mkdir -p "$word"
  if [[ $next == --plugin.log ]]; then mkdir -p "$(dirname "$word")"; plugin_log=$word; fi
  args+=("$word") next=$word
done
[[ -n ${config:-} && ${config#"$root"} == /etc/zrmhost/* ]] || fail "ARGS in /etc/default/zrmhost names no --config in /etc/zrmhost/: $ARGS"
cat >"$config" <<JSON
{"devices": [{"id": 12, "agent": "$agent", "address": 4, "appSetting": {"b_mode": "2"}}]}
JSON
status=0
"${run[@]}" "$zrmhost" run "${args[@]}" --rounds 1 --timeout 120 >"$work/run.out" 2>"$work/run.err" || status=$?
sed 's/^/  | /' "$work/run.out"
((status == 0)) || fail "zrmhost run $ARGS (unpacked) exits $status: $(tail -n 5 "$work/run.err")"
grep -q '^device 12 round 1 at .*(1397 values, [0-9]* non-zero)$' "$work/run.out" ||
  fail "no completed round of device 12 with its 1397 values"
grep -q '^device 12 signal 82 raised: ' "$work/run.out" || fail "the raised surge-protector alarm (signal 82) was not reported"
grep -q 'InitSetting 12 b_mode_:2' "${plugin_log:-$work/run.err}" ||
  fail "the plug-in did not log its mode 2 setting where the service's options send its lines"
check "the packaged runner with the service's options ($ARGS) loaded the packaged plug-in from ${plugin#"$root"}: a round in mode 2 and alarm 82 raised"

(cd "$root/usr/share/snmp_qiraoid/prometheus" && promtool test rules qiraoid_rules_test.yml) >"$work/rules.out" 2>&1 ||
  fail "promtool test rules of the packaged rules: $(cat "$work/rules.out")"
check "promtool test rules passes on the packaged rules where they are unpacked"
