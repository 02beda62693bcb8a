#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang-14 into build/fuzz and runs each for SECONDS
# (default 60), as many at a time as there are cores, starting from its seeds in
# fuzz/corpus/<target>/. Exits non-zero when any target finds a crash, a leak, undefined behaviour
# or a time-out; the input that did it is left in build/fuzz/findings/<target>/ (fix it, then keep
# it in fuzz/corpus/<target>/). `--build` builds and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"
[[ ${seconds} != --build ]] || exit 0

# As many targets at a time as there are cores: each runs single-threaded for its SECONDS.
fuzz_one() {  # name, flags...
  local name=$1 work findings log; shift
  work=build/fuzz/corpus/${name}     # what the run adds; the seeds stay as committed
  findings=build/fuzz/findings/${name}/
  log=build/fuzz/${name}.log
  mkdir -p "${work}" "${findings}"
  # shellcheck disable=SC2068  # flags are separate words
  build/fuzz/fuzzers/"${name}" $@ -max_total_time="${seconds}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="${findings}" \
    "${work}" "fuzz/corpus/${name}" </dev/null >"${log}" 2>&1
}

mapfile -t targets < build/fuzz/fuzzers.txt
jobs=${JOBS:-$(nproc)}
failed=()
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}") pids=()
  for target in "${batch[@]}"; do
    read -r name flags <<<"${target}"
    # shellcheck disable=SC2086  # flags are separate words
    fuzz_one "${name}" ${flags} &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    read -r name _ <<<"${batch[i]}"
    echo "=== fuzz ${name} (${seconds} s) ==="
    if wait "${pids[i]}"; then
      grep -E '^stat::(number_of_executed_units|new_units_added)' "build/fuzz/${name}.log" || true
    else
      tail -n 40 "build/fuzz/${name}.log"
      failed+=("${name}")
    fi
  done
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build/fuzz/findings/)" >&2
  exit 1
fi
