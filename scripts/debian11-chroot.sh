#!/usr/bin/env bash
# Runs a command inside the Debian 11 chroot that scripts/debian11-armhf-build.sh makes, in the
# current folder, with this source tree bind-mounted at its own path and /proc mounted: every path
# the build names (sources, objects, the sysroot below build/) is the same inside and outside, so
# the build machine's CMake and Ninja drive Debian 11's own compilers through it. The mounts live in
# a mount namespace of the command's own and go with it. Needs root.
# usage: debian11-chroot.sh CHROOT COMMAND...
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd -P)
root=$1
shift
exec unshare --mount --propagation private -- bash -c '
  mount --bind "$1" "$2$1" && mount -t proc proc "$2/proc" &&
    exec chroot "$2" /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$3" "${@:4}"' \
  bash "$src" "$root" "$PWD" "$@"
