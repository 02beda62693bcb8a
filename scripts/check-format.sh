#!/usr/bin/env bash
# Fails, naming each file and line, when a C++ source (*.h, *.cpp, *.cc) is not as clang-format-14
# would write it with the repository's .clang-format. The sources are git's tracked files, or every
# such file outside build/ when the tree is not a git checkout. Changes nothing: to mend a file,
# `clang-format-14 -i FILE`.
# usage: scripts/check-format.sh [ROOT]   (ROOT: the repository, default this script's)
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
command -v clang-format-14 >/dev/null || { echo "clang-format-14 is not installed" >&2; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t listed < <(git ls-files -- '*.h' '*.cpp' '*.cc')
else
  mapfile -t listed < <(find . -path ./build -prune -o -path './.*' -prune -o -type f \
                          \( -name '*.h' -o -name '*.cpp' -o -name '*.cc' \) -printf '%P\n' | sort)
fi
sources=()
for file in "${listed[@]}"; do
  [[ -f ${file} ]] && sources+=("${file}")  # a tracked file deleted in the work tree is not checked
done
((${#sources[@]})) || { echo "no C++ sources found in $PWD" >&2; exit 1; }

if printf '%s\0' "${sources[@]}" | xargs -0 -n 50 clang-format-14 --style=file --dry-run -Werror; then
  echo "${#sources[@]} sources, all formatted"
else
  echo "not formatted as .clang-format says: run clang-format-14 -i on the files named above" >&2
  exit 1
fi
