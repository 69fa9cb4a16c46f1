#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and runs each for a
# given time, one after another (or FUZZ_JOBS at a time).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is each target's run (default 60); the targets are tape, disc_image, snapshot,
# gui_resources, rom, inspect and sd_card_image (default all). The seeds are written by the seed program at
# every run; what a target discovers is kept in build-fuzz/corpus/<target> for the next run.
# A crash, leak or hang stops that target, leaves the input in build-fuzz/artifacts/ and makes
# the script fail. Reproduce one with: build-fuzz/fuzz/fuzz_<target> build-fuzz/artifacts/<file>
#
# Environment: FUZZ_JOBS (targets run at once, default 1), FUZZ_BUILD_DIR (default build-fuzz;
# scripts/test.sh passes its sanitizer build),
# FUZZ_TIMEOUT (seconds one input may take before it counts as a hang, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
shift || true
all_targets=(tape disc_image snapshot gui_resources rom inspect sd_card_image)
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${all_targets[@]}"); fi
jobs=${FUZZ_JOBS:-1}
timeout=${FUZZ_TIMEOUT:-20}
build=${FUZZ_BUILD_DIR:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target '$t' (targets: ${all_targets[*]})" >&2; exit 2; }
done

# A build directory configured for fuzzing already (scripts/test.sh's sanitizer build is one) is
# used as it stands. A new one gets only the library, the tools the seeds come from and the
# targets: no tests, benchmarks, SDL or the monitor's processor variants.
if ! grep -q '^KESTROVE_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTROVE_FUZZ=ON \
    -DKESTROVE_TESTS=OFF -DKESTROVE_BENCH=OFF -DKESTROVE_SDL=OFF -DKESTROVE_MONITOR=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target kestrove_fuzz_seeds $(printf 'fuzz_%s ' "${targets[@]}")

rm -rf "$build/seeds"
"$build/fuzz/kestrove_fuzz_seeds" "$build/seeds"
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"

# One target: fuzz for the given time, starting from its corpus and its seeds (absolute paths:
# the targets work inside a scratch directory of their own).
run_target() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$build/corpus/$t" "$build/seeds/$t" >"$build/logs/$t.log" 2>&1
}

# The last progress line's coverage and the final statistics of a target's log.
summary() {
  local t=$1 status=$2
  awk -v t="$t" -v status="$status" '
    / cov: / { for (i = 1; i < NF; i++) { if ($i == "cov:") cov = $(i + 1); if ($i == "ft:") ft = $(i + 1) } }
    /^stat::number_of_executed_units:/ { runs = $2 }
    /^stat::average_exec_per_sec:/ { rate = $2 }
    END { printf "%-14s %-6s %10s runs %7s exec/s  cov %-6s ft %s\n", t, status, runs ? runs : "?",
          rate ? rate : "?", cov ? cov : "?", ft ? ft : "?" }' "$build/logs/$t.log"
}

failed_count=0
declare -A pids=()
finish() {
  local t=$1 status=ok
  if ! wait "${pids[$t]}"; then
    status=FAILED
    failed_count=$((failed_count + 1))
  fi
  unset "pids[$t]"
  summary "$t" "$status"
  if [[ $status != ok ]]; then
    echo "---- $t: end of $build/logs/$t.log" >&2
    tail -40 "$build/logs/$t.log" >&2
  fi
}

echo "fuzzing ${targets[*]} for ${seconds}s each, $jobs at a time"
queue=("${targets[@]}")
order=()
while ((${#queue[@]} > 0 || ${#pids[@]} > 0)); do
  while ((${#queue[@]} > 0 && ${#pids[@]} < jobs)); do
    t=${queue[0]}
    queue=("${queue[@]:1}")
    run_target "$t" &
    pids[$t]=$!
    order+=("$t")
  done
  # The oldest running target ends first: all run for the same time.
  for t in "${order[@]}"; do
    if [[ -n ${pids[$t]:-} ]]; then
      finish "$t"
      break
    fi
  done
done

echo "fuzz: $((${#targets[@]} - failed_count)) passed, $failed_count failed"
if ((failed_count > 0)); then
  echo "fuzz.sh: a target failed; the inputs are in $build/artifacts/" >&2
  exit 1
fi
