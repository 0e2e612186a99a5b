#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in the sanitized build folder (scripts/sanitized-build.sh) and runs each for a bounded time,
# starting from its committed corpus fuzz/corpus/<name>/. A crash, a sanitizer report or
# a time-out fails the script; the input that did it is kept under <build>/artifacts/. The
# targets run side by side, FUZZ_JOBS at a time (each is one process on one core).
#   scripts/fuzz.sh [seconds per target, default 30] [name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-30}
shift || true
BUILD_DIR=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
JOBS=${FUZZ_JOBS:-3}

bash scripts/install-deps.sh
source scripts/ccache-env.sh
TIMEFORMAT="fuzz: build took %0R s (processor %0U s user + %0S s system)"
time {
  bash scripts/sanitized-build.sh "$BUILD_DIR"
  cmake --build "$BUILD_DIR" -j "$JOBS" --target tavimo_fuzz
}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    n=$(basename "$src" .cpp)
    names+=("${n#fuzz_}")
  done
fi

export QT_QPA_PLATFORM=offscreen
# Qt keeps caches for the life of the program; leaks are not what these runs look for.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
mkdir -p "$BUILD_DIR/artifacts"
# The time one input may take before it counts as a hang. Every committed input runs in well
# under a second under the sanitizers on a quiet machine, but the targets share the machine
# with each other and with whatever else runs: at a load of twice the cores an input took four
# times as long. A loop that never ends is caught as surely at a minute as at ten seconds; a
# slow machine is not.
HANG_SECONDS=${FUZZ_HANG_SECONDS:-60}

# One target: runs it for its time and prints one summary line; a fault prints the log's end
# and returns non-zero.
run_one() {
  local name=$1
  local program="$BUILD_DIR/fuzz/fuzz_$name"
  local corpus="$PWD/fuzz/corpus/$name"
  local work="$BUILD_DIR/corpus/$name" # new inputs found by this run; the committed corpus stays as it is
  local log="$BUILD_DIR/artifacts/$name.log"
  mkdir -p "$work" "$corpus"
  if "$program" -max_total_time="$SECONDS_PER_TARGET" -timeout="$HANG_SECONDS" -rss_limit_mb=4096 -max_len=65536 \
       -artifact_prefix="$BUILD_DIR/artifacts/$name-" -print_final_stats=1 "$work" "$corpus" >"$log" 2>&1; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz: $name: $runs executions in ${SECONDS_PER_TARGET}s, no fault"
  else
    echo "fuzz: $name: FAILED (see $log)"
    tail -n 40 "$log"
    return 1
  fi
}
export -f run_one
export BUILD_DIR SECONDS_PER_TARGET HANG_SECONDS
# xargs goes on after a failed target and exits non-zero at the end.
printf '%s\n' "${names[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}'
