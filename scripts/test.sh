#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the whole suite natively,
# under AddressSanitizer + UndefinedBehaviorSanitizer, under ThreadSanitizer and for armhf under
# emulation; makes the Debian packages (the plug-in, the tools and the simulator) for armhf and
# amd64 from those trees, checks them with lintian and tests them as shipped (the packaged runner
# runs the packaged plug-in from its installed path, under qemu-arm and natively; systemd checks
# the service's unit); fuzzes for a short while. Each
# suite runs while the next tree builds: its cases mostly wait on sockets and timers, and the
# compiler, niced, takes only the cores they leave. A suite's lines are printed when it ends.
# Prints each step's wall time at the end, also when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

times=() current=()
step() {  # label, command...; a failing command ends the script through set -e
  current=("$1" "${SECONDS}"); shift
  echo "=== ${current[0]} ==="
  "$@"
  times+=("$(printf '%-22s %5d s' "${current[0]}" $((SECONDS - current[1])))")
  current=()
}
report_times() {
  echo "=== wall time per step ==="
  printf '%s\n' "${times[@]}"
  if ((${#current[@]})); then
    printf '%-22s %5d s (failed)\n' "${current[0]}" $((SECONDS - current[1]))
  fi
  printf '%-22s %5d s\n' "total" "${SECONDS}"
}

jobs=$(nproc)
build() {  # preset (CMakePresets.json): configure and build
  cmake --preset "$1" >/dev/null
  nice -n 19 cmake --build --preset "$1" -j "${jobs}"
}

# The suite running beside a build: at most one at a time.
beside_pid="" beside_label="" beside_start=0 beside_log=""
start_beside() {  # label, command...: runs in the background, its lines kept for later
  beside_label=$1 beside_start=${SECONDS} beside_log=build/${1// /-}.log; shift
  mkdir -p build
  "$@" >"${beside_log}" 2>&1 &
  beside_pid=$!
}
end_beside() {  # waits for the suite beside, prints its lines; fails as it failed
  local status=0 mark=""
  [[ -n ${beside_pid} ]] || return 0
  wait "${beside_pid}" || status=$?
  beside_pid=""
  echo "=== ${beside_label} (ran beside the build) ==="
  cat "${beside_log}"
  ((status == 0)) || mark=" (failed)"
  times+=("$(printf '%-22s %5d s%s' "${beside_label}" $((SECONDS - beside_start)) "${mark}")")
  return "${status}"
}
trap 'end_beside || true; report_times' EXIT

# The packages for one architecture from its tested tree, what Debian's package checker finds in
# them, and a round of the packaged runner with the packaged plug-in, unpacked as dpkg lays them out.
package_and_test() {  # arch, tested build tree
  local arch=$1 tree=$2 written deb
  written=$(scripts/package.sh "${arch}" --tree "${tree}")
  mapfile -t debs < <(tail -n 3 <<<"${written}")
  for deb in "${debs[@]}"; do
    dpkg-deb --info "${deb}"
  done
  lintian --display-info --fail-on error,warning "${debs[@]}"
  scripts/test-packages.sh "${arch}" "${debs[@]}"
}

step "dependencies" scripts/install-deps.sh
# The cross toolchain and the armhf sysroot are mostly downloads and unpacking: fetched beside the
# native build.
start_beside "armhf toolchain" scripts/test-armhf.sh --prepare
step "native build" build native
end_beside
start_beside "native tests" ctest --preset native -j "${jobs}"
step "asan-ubsan build" build asan-ubsan
end_beside
start_beside "asan-ubsan tests" ctest --preset asan-ubsan -j "${jobs}"
step "tsan build" build tsan
end_beside
start_beside "tsan tests" ctest --preset tsan -j "${jobs}"
# The controller's architecture: cross-built, then run under qemu-arm.
step "armhf build" nice -n 19 scripts/test-armhf.sh --build
# What the armhf plug-in needs of a controller: missing on Debian 11's libraries, met on Debian 12's.
step "armhf needs" scripts/test-needs.sh
end_beside
start_beside "armhf tests" scripts/test-armhf.sh --tests
# Beside the armhf suite: the packages of both trees, now tested; the runner's untrusted inputs and
# the number-text reader under libFuzzer, built here and run alone, as each target's budget is
# time; clang's thread-safety analysis of the plug-in and the runner, which needs no code worth
# running.
step "package dependencies" scripts/install-deps.sh --lintian
step "armhf packages" package_and_test armhf build/armhf
step "amd64 packages" package_and_test amd64 build/native
step "fuzz build" env JOBS="${jobs}" nice -n 19 scripts/fuzz.sh --build
step "thread-safety build" build thread-safety
end_beside
step "fuzz" scripts/fuzz.sh 15
