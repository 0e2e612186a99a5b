#!/usr/bin/env bash
# Builds the session's tests (the receive and send threads, the link, the client and its peer
# listener) with clang's ThreadSanitizer in their own build folder and runs them. A data race,
# a lock-order inversion or a failed test fails the script; each program's report is kept
# under <build>/tsan-logs/.
#   scripts/tsan.sh [gtest filter, default: all tests of the programs but the one below]
set -euo pipefail
cd "$(dirname "$0")/.."
# The bound on how soon a link-down fails posted actions is for the normal build: under the
# sanitizer one turn of the send thread takes about twice as long.
# The link-down pass and its failure events still run here in the other send-thread tests.
FILTER=${1:-*-SendThread.LinkDownFailsPostedActionsWithinHalfASecond}
BUILD_DIR=$(realpath -m "${TSAN_BUILD_DIR:-build-tsan}")
JOBS=${TSAN_JOBS:-2}
# The programs: only these are built (the core library, the test support and the tests).
PROGRAMS=(core_test_threads core_test_threads_server core_test_client core_test_connection_links)

source scripts/ccache-env.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CCACHE_ARGS[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DTAVIMO_BUILD_TESTS=ON -DTAVIMO_BUILD_BENCH=OFF -DTAVIMO_BUILD_FUZZ=OFF >/dev/null
mkdir -p "$BUILD_DIR/tsan-logs"
TIMEFORMAT="tsan: build took %0R s (processor %0U s user + %0S s system)"
if ! time cmake --build "$BUILD_DIR" -j "$JOBS" --target "${PROGRAMS[@]}" >"$BUILD_DIR/tsan-logs/build.log" 2>&1; then
  tail -n 60 "$BUILD_DIR/tsan-logs/build.log"
  echo "tsan: build failed"
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
# Qt itself is not built with the sanitizer; the suppressions name only its own internals.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}"
failed=()
for program in "${PROGRAMS[@]}"; do
  log="$BUILD_DIR/tsan-logs/$program.log"
  echo "tsan: $program"
  if timeout 300 "$BUILD_DIR/tests/$program" --gtest_filter="$FILTER" >"$log" 2>&1 &&
     ! grep -q "WARNING: ThreadSanitizer" "$log"; then
    echo "tsan: $program: $(grep -c '^\[       OK \]' "$log") tests, no report"
  else
    failed+=("$program")
    grep -A40 "WARNING: ThreadSanitizer" "$log" | head -n 120 || tail -n 40 "$log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tsan: failed: ${failed[*]}"
  exit 1
fi
