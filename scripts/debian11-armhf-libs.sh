#!/usr/bin/env bash
# Unpacks Debian 11 (bullseye) armhf's runtime libraries (libc6, libstdc++6, libjsoncpp24,
# libsnmp40 and what they depend on) into a folder laid out as a controller's root file system, and
# prints its path: the older userland the needs report is tested against
# (`zrmhost needs --root DIR`).
#
# Downloaded with apt-get from a bullseye source list in an apt folder of its own (the machine's
# sources and packages stay as they are), extracted with dpkg-deb, never installed. Kept outside the
# clone, in $QIRAOID_CACHE (default ~/.cache/snmp-qiraoid)/debian11-armhf, one root per set of
# package versions, so a fresh clone reuses it and a point release of bullseye makes a new one.
# Exits 3 when bullseye's archive cannot be reached.
set -euo pipefail
shopt -s inherit_errexit
self=$(realpath "$0")

cache=${QIRAOID_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/snmp-qiraoid}/debian11-armhf
mirror=${DEBIAN11_MIRROR:-http://deb.debian.org/debian}
packages=(libc6 libstdc++6 libjsoncpp24 libsnmp40)
apt=$cache/apt

for tool in apt-get dpkg-deb sha256sum; do
  command -v "$tool" >/dev/null || { echo "debian11-armhf-libs: $tool is missing" >&2; exit 1; }
done

mkdir -p "$apt"/etc/apt.conf.d "$apt"/etc/preferences.d "$apt"/etc/trusted.gpg.d "$apt"/state/lists/partial \
         "$apt"/cache/archives/partial "$cache"/debs
echo "deb [arch=armhf signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bullseye main" \
  >"$apt/etc/sources.list"
: >"$apt/status"  # an empty package database: apt resolves the whole closure
apt_opts=(-q -o Dir::Etc="$apt/etc" -o Dir::Etc::sourcelist="$apt/etc/sources.list" -o Dir::Etc::sourceparts=-
          -o Dir::State="$apt/state" -o Dir::State::status="$apt/status" -o Dir::Cache="$apt/cache"
          -o APT::Architecture=armhf -o APT::Architectures::=armhf -o APT::Install-Recommends=false
          -o APT::Sandbox::User=root)

update() {
  apt-get "${apt_opts[@]}" update >"$cache/update.log" 2>&1 && ! grep -q '^[WE]:' "$cache/update.log" ||
    { cat "$cache/update.log" >&2; echo "debian11-armhf-libs: cannot reach bullseye at $mirror" >&2; exit 3; }
}
# "name=version" of every package of the closure, sorted.
resolve() {
  apt-get "${apt_opts[@]}" -s install "${packages[@]}" 2>/dev/null |
    sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*$/\1=\2/p' | sort
}
# The lists are fetched once, and again when they resolve nothing (another mirror) or a download no
# longer matches them (below).
wanted=$(resolve || true)
if [[ -z $wanted ]]; then
  update
  wanted=$(resolve)
fi
for p in "${packages[@]}"; do
  grep -q "^$p=" <<<"$wanted" || { echo "debian11-armhf-libs: bullseye has no armhf $p" >&2; exit 1; }
done
key=$(sha256sum <<<"$wanted" | cut -c1-16)
root=$cache/root-$key
if [[ -f $root/.packages ]]; then
  echo "$root"
  exit 0
fi

# The .deb apt-get download writes for name=version: armhf, or all for the architecture-free ones.
deb_of() {
  local name=${1%%=*} version=${1#*=} arch
  for arch in armhf all; do
    [[ -f $cache/debs/${name}_${version//:/%3a}_$arch.deb ]] && break
  done
  echo "$cache/debs/${name}_${version//:/%3a}_$arch.deb"
}
missing=()
while read -r w; do
  [[ -f $(deb_of "$w") ]] || missing+=("$w")
done <<<"$wanted"
if ((${#missing[@]})) && ! (cd "$cache/debs" && apt-get "${apt_opts[@]}" download "${missing[@]}" >"$cache/download.log" 2>&1); then
  cat "$cache/download.log" >&2
  # Lists older than a point release name versions the archive no longer serves.
  [[ -z ${DEBIAN11_LISTS_REFRESHED:-} ]] || exit 1
  update
  DEBIAN11_LISTS_REFRESHED=1 exec "$self" "$@"
fi

staging=$root.new
rm -rf "$staging"
mkdir -p "$staging"
while read -r w; do
  dpkg-deb -x "$(deb_of "$w")" "$staging"
done <<<"$wanted"
rm -rf "$staging/usr/share"
# qemu-arm -L falls back to the build machine's file when the root lacks one; an empty cache keeps
# the armhf loader from reading the build machine's /etc/ld.so.cache.
mkdir -p "$staging/etc"
: >"$staging/etc/ld.so.cache"
printf '%s\n' "$wanted" >"$staging/.packages"
mv "$staging" "$root"
# Roots and packages of other version sets are of no further use.
for old in "$cache"/root-*; do
  [[ $old == "$root" ]] || rm -rf "$old"
done
keep=$(while read -r w; do basename "$(deb_of "$w")"; done <<<"$wanted")
for f in "$cache"/debs/*.deb; do
  grep -qxF "$(basename "$f")" <<<"$keep" || rm -f "$f"
done
echo "$root"
