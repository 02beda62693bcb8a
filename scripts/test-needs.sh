#!/usr/bin/env bash
# The needs report proven both ways on the armhf plug-in built for Debian 12: against Debian 11's
# armhf libraries (scripts/debian11-armhf-libs.sh) it must name the symbol versions and the jsoncpp
# library missing there and exit 1; against the Debian 12 sysroot it was built with, find nothing
# missing and exit 0. Reads files only, with the build machine's zrmhost.
# usage: test-needs.sh [ZRMHOST [PLUGIN [SYSROOT]]]
set -euo pipefail
cd "$(dirname "$0")/.."
zrmhost=${1:-build/native/runner/zrmhost}
plugin=${2:-build/armhf/plugin/snmp_qiraoid.so}
sysroot=${3:-${ARMHF_SYSROOT:-build/armhf-sysroot}}

failed=0
fail() { echo "test-needs: $*" >&2; failed=1; }

# Runs the report, prints it, and checks its exit status and that its last line names each item.
report() {  # root, expected status, item of the last line...
  local root=$1 want=$2 out status=0 item last
  shift 2
  out=$("$zrmhost" needs --plugin "$plugin" --root "$root") || status=$?
  printf '%s\n' "$out" | sed -n '/^against /,$p'
  ((status == want)) || fail "against $root: exit status $status, not $want"
  last=$(tail -n 1 <<<"$out")
  for item in "$@"; do
    [[ "$last, " == *" $item, "* || "$last" == "$item" ]] || fail "against $root: the last line names no $item"
  done
}

# The plug-in alone: what Debian 12's toolchain makes it need.
"$zrmhost" needs --plugin "$plugin" | sed -n '1,/^std::string/p'

status=0
debian11=$(scripts/debian11-armhf-libs.sh 2>build/debian11-armhf-libs.log) || status=$?
if ((status == 3)); then
  echo "test-needs: Debian 11's archive cannot be reached (build/debian11-armhf-libs.log); the report against" \
       "its libraries is left out, the missing direction stays tested by the runner's own tests on fixtures"
elif ((status != 0)); then
  cat build/debian11-armhf-libs.log >&2
  fail "Debian 11's armhf libraries could not be unpacked"
else
  # Debian 11 has glibc 2.31, libstdc++ up to GLIBCXX_3.4.28 and jsoncpp 1.9.4 (libjsoncpp.so.24).
  report "$debian11" 1 libjsoncpp.so.25 "GLIBCXX_3.4.29 of libstdc++.so.6" "GLIBC_2.34 of libc.so.6"
fi
report "$sysroot" 0 "every need is met"
exit "$failed"
