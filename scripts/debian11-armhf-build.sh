#!/usr/bin/env bash
# Builds the plug-in for Debian 11 (bullseye) armhf with that release's own cross toolchain (GCC 10)
# and armhf libraries (glibc 2.31, jsoncpp 1.9.4, Net-SNMP 5.9), in a bullseye chroot made from
# Debian's packages, then has the needs report check it against Debian 11's armhf libraries
# (scripts/debian11-armhf-libs.sh): every need must be met there. Then Debian 11's own loader and
# libraries, under qemu-arm, load it and run a device for a round against the cabinet simulator,
# and refuse the Debian 12 plug-in. Outside the test command: the chroot takes some minutes and
# 1.5 GB the first time.
#
# Only the plug-in and a probe that loads it with the stand-in host (tests/userland/round_probe.cpp)
# are built, their sources compiled one by one with the chroot's compiler: bullseye's
# CMake (3.18) is older than the project's build needs, and its CLI11 and GoogleTest are older than
# the runner's and the tests'. The chroot is kept in $QIRAOID_CACHE (default ~/.cache/snmp-qiraoid);
# the plug-in is written to build/debian11-armhf/snmp_qiraoid.so. Needs root (debootstrap, chroot).
# usage: debian11-armhf-build.sh [ZRMHOST]
set -euo pipefail
cd "$(dirname "$0")/.."
zrmhost=${1:-build/native/runner/zrmhost}
cache=${QIRAOID_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/snmp-qiraoid}
chroot=$cache/debian11-chroot
mirror=${DEBIAN11_MIRROR:-http://deb.debian.org/debian}
out=build/debian11-armhf
start=$SECONDS

[[ -x $zrmhost ]] || { echo "debian11-armhf-build: no $zrmhost; build the native tree first" >&2; exit 1; }
command -v debootstrap >/dev/null || scripts/install-deps.sh --debootstrap

# Runs a command in the chroot, /proc mounted in a mount namespace of its own so that nothing stays
# mounted on the build machine.
in_chroot() {  # command...
  unshare --mount --fork bash -c 'mount -t proc proc "$1/proc" && shift && exec chroot "$@"' bash "$chroot" "$chroot" "$@"
}

if [[ ! -f $chroot/.ready ]]; then
  rm -rf "$chroot"
  debootstrap --variant=minbase bullseye "$chroot" "$mirror"
  in_chroot dpkg --add-architecture armhf
  in_chroot apt-get -q update
  # policy-rc.d: no service starts inside the chroot.
  printf '#!/bin/sh\nexit 101\n' >"$chroot/usr/sbin/policy-rc.d" && chmod +x "$chroot/usr/sbin/policy-rc.d"
  in_chroot env DEBIAN_FRONTEND=noninteractive apt-get -q -y --no-install-recommends install \
    g++-arm-linux-gnueabihf pkg-config libsnmp-dev:armhf libjsoncpp-dev:armhf libboost-dev:armhf >/dev/null
  in_chroot apt-get clean
  touch "$chroot/.ready"
fi

# The plug-in's sources, as plugin/CMakeLists.txt puts them together: the module, the device, the
# SNMP core's layers and the spelling of keys.
rm -rf "$chroot/src"
mkdir -p "$chroot/src"
mkdir -p "$chroot/src/tests"
cp -a plugin device snmp threads spelling host standin_host "$chroot/src/"
cp -a tests/userland "$chroot/src/tests/"
cat >"$chroot/src/build.sh" <<'EOF'
set -euo pipefail
cd /src
export PKG_CONFIG_LIBDIR=/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig
flags=(-std=c++17 -O2 -g1 -DNDEBUG -fPIC -pthread -Wall -Wextra -Wno-psabi -I. -Ihost
       $(pkg-config --cflags jsoncpp netsnmp))
mkdir -p obj
objects=() failed=0
for source in plugin/*.cpp device/*.cpp snmp/*/*.cpp spelling/*.cpp; do
  object=obj/${source//\//_}.o
  arm-linux-gnueabihf-g++ "${flags[@]}" -c "$source" -o "$object" &
  objects+=("$object")
  (($(jobs -r | wc -l) < $(nproc))) || wait -n || failed=1
done
while (($(jobs -r | wc -l) > 0)); do wait -n || failed=1; done
((failed == 0)) || { echo "debian11-armhf-build: a source did not compile" >&2; exit 1; }
arm-linux-gnueabihf-g++ -shared -pthread -o snmp_qiraoid.so "${objects[@]}" $(pkg-config --libs jsoncpp netsnmp)
# The probe carries the stand-in host and exports its operations, as the host's process does.
arm-linux-gnueabihf-g++ "${flags[@]}" -rdynamic -o round_probe tests/userland/round_probe.cpp standin_host/*.cpp \
  $(pkg-config --libs jsoncpp) -ldl
arm-linux-gnueabihf-g++ --version | head -n 1
EOF
in_chroot bash /src/build.sh
mkdir -p "$out"
cp "$chroot/src/snmp_qiraoid.so" "$chroot/src/round_probe" "$out/"
echo "debian11-armhf-build: $out/snmp_qiraoid.so built in the bullseye chroot ($((SECONDS - start)) s)"

debian11=$(scripts/debian11-armhf-libs.sh)
failed=0
"$zrmhost" needs --plugin "$out/snmp_qiraoid.so" --root "$debian11" || failed=1

# Both plug-ins loaded by Debian 11's own loader and libraries under qemu-arm, polling the cabinet
# simulator (the build machine's snmpd, on loopback): the one built here completes a round, the
# Debian 12 package cannot be loaded at all.
cabinet=$(mktemp -d)
trap 'cabinet/cabinet stop --dir "$cabinet" >/dev/null 2>&1 || true; rm -rf "$cabinet"' EXIT
agent=$(cabinet/cabinet start --dir "$cabinet" | sed -n 's/^cabinet ready on \([^ ]*\) .*/\1/p')
probe() {  # plug-in
  QEMU_LD_PREFIX=$debian11 QEMU_CPU=${ARMHF_QEMU_CPU:-cortex-a9} qemu-arm "$out/round_probe" "$1" "$agent" 2>&1 |
    grep '^round_probe: '
  return "${PIPESTATUS[0]}"
}
probe "$out/snmp_qiraoid.so" || failed=1
if probe "${DEBIAN12_PLUGIN:-build/armhf/plugin/snmp_qiraoid.so}"; then
  echo "debian11-armhf-build: Debian 11's loader took the Debian 12 plug-in" >&2
  failed=1
fi
exit "$failed"
