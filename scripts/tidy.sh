#!/usr/bin/env bash
# Runs clang-tidy-14 with the repository's .clang-tidy over the project's own sources that a build
# tree compiles (its compile_commands.json; build/ and system headers left out) and fails, naming
# each one, on any finding in the repository's files. build/native by default, configured here
# with CMAKE_EXPORT_COMPILE_COMMANDS when it has no compile_commands.json yet; build/fuzz (the
# fuzz preset configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON) adds fuzz/. Only configuring is
# needed, no build. The whole output is kept in BUILD_DIR/tidy/tidy.log. JOBS: clang-tidy
# processes at a time (default: the cores).
# usage: scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
command -v run-clang-tidy-14 >/dev/null || scripts/install-deps.sh --tidy

if (($# == 0)); then
  build=build/native
  [[ -f ${build}/compile_commands.json ]] || cmake --preset native -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
else
  build=$1
fi
[[ -f ${build}/compile_commands.json ]] ||
  { echo "no ${build}/compile_commands.json: configure it with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2; exit 1; }
build=$(cd "${build}" && pwd)

# GCC's precompiled headers (the tests' cmake_pch.hxx.gch) are not clang's: each compile is given a
# copy of the header with no precompiled file beside it, which clang parses as it is.
work=${build}/tidy
mkdir -p "${work}"
while read -r header; do
  cp "${header}" "${header%.hxx}.tidy.hxx"
done < <(grep -o -- '-include [^ "]*/cmake_pch\.hxx' "${build}/compile_commands.json" | cut -d' ' -f2 | sort -u)
sed -E 's#(-include [^ "]*/cmake_pch)\.hxx#\1.tidy.hxx#g' "${build}/compile_commands.json" >"${work}/compile_commands.json"

# The repository's files, not the build tree's: a regular expression over absolute paths.
own="^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"${root}")/(?!build/)"
status=0
run-clang-tidy-14 -p "${work}" -j "${JOBS:-$(nproc)}" -quiet "${own}" 2>&1 |
  sed -E 's/\x1b\[[0-9;]*m//g' >"${work}/tidy.log" || status=$?

# A finding in a system header (about a name of ours, say) is not the repository's to mend.
mapfile -t findings < <(grep -E "^${root}/[^ ]+:[0-9]+:[0-9]+: (warning|error): " "${work}/tidy.log" |
                          grep -v "^${root}/build/" | sed "s#^${root}/##" | sort -u)
if ((${#findings[@]})); then
  printf '%s\n' "${findings[@]}"
  echo "clang-tidy: ${#findings[@]} findings (the notes that explain them: ${work}/tidy.log)" >&2
  exit 1
fi
if ((status != 0)); then
  echo "clang-tidy failed on a file (compiler errors?): ${work}/tidy.log" >&2
  exit 1
fi
echo "clang-tidy: no findings in the $(grep -o "\"file\": \"${root}/[^\"]*" "${work}/compile_commands.json" |
                                        grep -vc "\"${root}/build/") sources ${build#"${root}"/} compiles"
