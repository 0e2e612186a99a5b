#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in the sanitized build folder (scripts/sanitized-build.sh) and runs each for a bounded time,
# starting from its committed corpus fuzz/corpus/<name>/. A crash, a sanitizer report or
# a time-out fails the script; the input that did it is kept under <build>/artifacts/.
#   scripts/fuzz.sh [seconds per target, default 30] [name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-30}
shift || true
BUILD_DIR=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
JOBS=${FUZZ_JOBS:-3}

bash scripts/install-deps.sh
source scripts/ccache-env.sh
bash scripts/sanitized-build.sh "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j "$JOBS" --target tavimo_fuzz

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
failed=()
summary=()
for name in "${names[@]}"; do
  program="$BUILD_DIR/fuzz/fuzz_$name"
  corpus="$PWD/fuzz/corpus/$name"
  work="$BUILD_DIR/corpus/$name" # new inputs found by this run; the committed corpus stays as it is
  mkdir -p "$work" "$corpus"
  log="$BUILD_DIR/artifacts/$name.log"
  echo "fuzz: $name for ${SECONDS_PER_TARGET}s"
  if "$program" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
       -artifact_prefix="$BUILD_DIR/artifacts/$name-" -print_final_stats=1 "$work" "$corpus" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    summary+=("$name: $runs executions, no fault")
  else
    summary+=("$name: FAILED (see $log)")
    failed+=("$name")
    tail -n 40 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
