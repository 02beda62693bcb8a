#!/usr/bin/env bash
# Builds everything (the plug-in, the stand-in host, the runner, the tests) for Debian 11 (bullseye)
# armhf with that release's own cross toolchain (GCC 10) and armhf libraries (glibc 2.31, jsoncpp
# 1.9.4, Net-SNMP 5.9), and runs the armhf suite under qemu-arm with that release's loader and
# libraries. Then the needs report, built there, checks the plug-in against Debian 11's armhf
# libraries (scripts/debian11-armhf-libs.sh): every need must be met; and a probe that loads it with
# the stand-in host (tests/userland/round_probe.cpp) runs a device for a round against the cabinet
# simulator under Debian 11's loader, which must refuse the Debian 12 plug-in when there is one.
# Outside the test command: the first run makes the chroot (some minutes, 1.5 GB).
#
# The compilers are Debian 11's, run in a bullseye chroot made with debootstrap and kept in
# $QIRAOID_CACHE (default ~/.cache/snmp-qiraoid): build/debian11-armhf-toolchain holds wrappers
# that enter it (scripts/debian11-chroot.sh). The build machine's CMake and Ninja drive them
# (bullseye's CMake, 3.18, is older than the build needs), through the debian11-armhf presets. The
# sysroot, build/debian11-armhf-sysroot, is Debian 11's armhf packages unpacked by
# scripts/armhf-sysroot.sh run in the chroot, plus CLI11's headers from the build machine's release
# (Debian 11 has no CLI11 package). The tree is build/debian11-armhf. Needs root.
# usage: debian11-armhf-build.sh [CTEST ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
cache=${QIRAOID_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/snmp-qiraoid}
chroot=$cache/debian11-chroot
mirror=${DEBIAN11_MIRROR:-http://deb.debian.org/debian}
sysroot=build/debian11-armhf-sysroot
tools=build/debian11-armhf-toolchain
tree=build/debian11-armhf
times=()
step() {  # label, command...
  local label=$1 start=$SECONDS; shift
  "$@"
  times+=("${label}: $((SECONDS - start)) s")
}
trap 'printf "debian11-armhf wall time: %s\n" "${times[@]}"' EXIT

command -v debootstrap >/dev/null || scripts/install-deps.sh --debootstrap
for tool in cmake ninja qemu-arm; do
  command -v "$tool" >/dev/null || { echo "debian11-armhf-build: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

in_chroot() { scripts/debian11-chroot.sh "$chroot" "$@"; }

make_chroot() {
  rm -rf "$chroot"
  debootstrap --variant=minbase bullseye "$chroot" "$mirror"
  mkdir -p "$chroot$src"
  in_chroot dpkg --add-architecture armhf
  in_chroot apt-get -q update
  # policy-rc.d: no service starts inside the chroot.
  printf '#!/bin/sh\nexit 101\n' >"$chroot/usr/sbin/policy-rc.d" && chmod +x "$chroot/usr/sbin/policy-rc.d"
  in_chroot env DEBIAN_FRONTEND=noninteractive apt-get -q -y --no-install-recommends install \
    g++-arm-linux-gnueabihf >/dev/null
  in_chroot apt-get clean
  touch "$chroot/.ready"
}
[[ -f $chroot/.ready ]] || step "chroot" make_chroot
mkdir -p "$chroot$src"  # the mount point of this tree

make_sysroot() {
  in_chroot env ARMHF_SYSROOT="$src/$sysroot" ARMHF_DEBS="$src/build/debian11-armhf-debs" scripts/armhf-sysroot.sh
  # CLI11 is headers only, the same whatever the userland: the build machine's release's.
  local cli11=build/debian11-armhf-cli11
  rm -rf "$cli11" && mkdir -p "$cli11"
  (cd "$cli11" && apt-get -q -o APT::Sandbox::User=root download libcli11-dev >/dev/null)
  dpkg-deb -x "$cli11"/libcli11-dev_*.deb "$sysroot"
}
step "sysroot" make_sysroot

# The compilers and binutils CMake finds by the toolchain's prefix: Debian 11's, in the chroot.
mkdir -p "$tools"
for tool in gcc g++ ar ranlib nm objcopy objdump readelf strip ld; do
  printf '#!/bin/sh\nexec %q %q arm-linux-gnueabihf-%s "$@"\n' "$src/scripts/debian11-chroot.sh" "$chroot" "$tool" \
    >"$tools/arm-linux-gnueabihf-$tool"
  chmod +x "$tools/arm-linux-gnueabihf-$tool"
done

build() {
  cmake --preset debian11-armhf >/dev/null
  cmake --build --preset debian11-armhf -j "$(nproc)"
  "$tools/arm-linux-gnueabihf-g++" --version | head -n 1
}
step "build" build

# Cases that cannot pass in this userland, each with its reason:
excluded=(
  # Debian 11's Net-SNMP is built without the longer AES keys, so the plug-in built here offers
  # priv_protocol DES and AES only; these cases expect AES-192 and AES-256 to be there too.
  LocalizedUser.KeysAreTheOnesTheLibraryMakesForEveryProtocolPair
  AccessSettings.TakenSettingsBecomeTheSessionTemplate
  SettingRules.EachKeySaysWhatItNeedsInTheOperatorsWords
  SettingRules.TheTableTheDeviceAndTheCheckGiveOneVerdict
  DeviceSettingProblems.EveryProblemNamedWithoutItsValue
  runner.RunnerCheck.AMistypedAccessKeyAndARefusedCombinationAreNamed
  runner.RunnerRealPlugin.RefusedAccessSettingStopsTheRunBeforeAnyDeviceWalks
  # qemu-arm 7.2, converting an ICMP error's IP_RECVERR message for recvmsg(MSG_ERRQUEUE), writes
  # the offender's address 4132 bytes past the control buffer it was given; with GCC 10's stack
  # layout that lands on the next device of the case, which then crashes. An emulator fault.
  WalkPath.BulkSizeFollowsAPathThatDropsLargeAnswers
)
failed=0
step "emulated tests" env ARMHF_PRESET=debian11-armhf scripts/test-armhf.sh --tests \
  -E "^($(IFS='|'; echo "${excluded[*]}"))\$" "$@" || failed=1

# The needs report, the runner's, run under emulation like the tests.
debian11=$(scripts/debian11-armhf-libs.sh)
emulate() { QEMU_LD_PREFIX=$src/$sysroot QEMU_CPU=${ARMHF_QEMU_CPU:-cortex-a9} qemu-arm "$@"; }
emulate "$tree/runner/zrmhost" needs --plugin "$tree/plugin/snmp_qiraoid.so" --root "$debian11" || failed=1

# The probe, built with the same compiler against the same sysroot: the plug-in loaded by Debian
# 11's own loader and libraries, polling the cabinet simulator (the build machine's snmpd, on
# loopback); the Debian 12 package's cannot be loaded at all.
mapfile -t pkg < <(PKG_CONFIG_LIBDIR=$sysroot/usr/lib/arm-linux-gnueabihf/pkgconfig PKG_CONFIG_SYSROOT_DIR=$src/$sysroot \
  pkg-config --cflags --libs jsoncpp)
"$tools/arm-linux-gnueabihf-g++" --sysroot="$src/$sysroot" -std=c++17 -O2 -g1 -pthread -Wall -Wextra -Werror -Wno-psabi \
  -I. -Ihost -rdynamic -o "$tree/round_probe" tests/userland/round_probe.cpp standin_host/*.cpp ${pkg[*]} -ldl
cabinet=$(mktemp -d)
trap 'cabinet/cabinet stop --dir "$cabinet" >/dev/null 2>&1 || true; rm -rf "$cabinet"; printf "debian11-armhf wall time: %s\n" "${times[@]}"' EXIT
agent=$(cabinet/cabinet start --dir "$cabinet" | sed -n 's/^cabinet ready on \([^ ]*\) .*/\1/p')
probe() {  # plug-in
  emulate "$tree/round_probe" "$1" "$agent" 2>&1 | grep '^round_probe: '
  return "${PIPESTATUS[0]}"
}
probe "$tree/plugin/snmp_qiraoid.so" || failed=1
debian12=${DEBIAN12_PLUGIN:-build/armhf/plugin/snmp_qiraoid.so}
if [[ ! -f $debian12 ]]; then
  echo "debian11-armhf-build: no Debian 12 plug-in at $debian12 (scripts/build-armhf.sh); its refusal left out"
elif probe "$debian12"; then
  echo "debian11-armhf-build: Debian 11's loader took the Debian 12 plug-in" >&2
  failed=1
fi
exit "$failed"
