#!/usr/bin/env bash
# Prometheus' scrapes of a page guarded by a password (bcrypt cost 12) while ten wrong passwords a
# second arrive, against this tree's runner and, for comparison, the runner of REV (by default the
# last one that checked every password on the server's own thread): scripts/password_cache.py says
# how. Builds REV's runner in a scratch work tree; takes about five minutes.
# usage: scripts/password-cache.sh [--against REV] [--seconds S] [--rate R]
set -euo pipefail
cd "$(dirname "$0")/.."

against=52c28ac~1
if [[ "${1:-}" == --against ]]; then against=$2; shift 2; fi

cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target zrmhost snmp_qiraoid >/dev/null
old=$(mktemp -d /tmp/qiraoid-against.XXXXXX)
trap 'git worktree remove --force "$old"' EXIT
git worktree add --detach "$old" "$against" >/dev/null 2>&1
cmake -S "$old" -B "$old/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$old/build" -j "$(nproc)" --target zrmhost snmp_qiraoid >/dev/null
python3 -W ignore::DeprecationWarning scripts/password_cache.py cabinet/cabinet "this tree=build/native" "$against=$old/build" "$@"
