#!/usr/bin/env bash
# Builds the main-window tests that sign in with AddressSanitizer and
# UndefinedBehaviorSanitizer in the sanitized build folder the fuzzing run uses
# (scripts/sanitized-build.sh: clang, libraries built once for both) and runs each test program to its
# normal end: the program returns from main, so the teardown after the last test (threads
# stopped, libraries freed, static objects destroyed) is checked as well. A sanitizer
# report, a crash or a failed test fails the script; the logs stay under <build>/asan-logs/.
#   scripts/asan.sh [program ...]   (test program names, e.g. session_test_presence)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath -m "${ASAN_BUILD_DIR:-${FUZZ_BUILD_DIR:-build-fuzz}}")
JOBS=${ASAN_JOBS:-2}

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(session_test_presence session_test_signinflow mainwindow_test_mainwindow_upkeep mainwindow_test_signin
            mainwindow_test_incoming mainwindow_test_reminder_signin mainwindow_test_group_sessions
            mainwindow_test_votes_sessions mainwindow_test_preview_sessions mainwindow_test_p2p_changes)
fi
targets=("${programs[@]}")

bash scripts/install-deps.sh
source scripts/ccache-env.sh
TIMEFORMAT="asan: build took %0R s (processor %0U s user + %0S s system)"
time {
  bash scripts/sanitized-build.sh "$BUILD_DIR"
  # The shipped skins, sounds and faces the tests copy into their program folders come along.
  cmake --build "$BUILD_DIR" -j "$JOBS" --target tavimo_assets tavimo_sounds tavimo_faces "${targets[@]}"
}

export QT_QPA_PLATFORM=offscreen
# Qt keeps caches for the life of the program; leaks are not what this run looks for.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
logs="$BUILD_DIR/asan-logs"
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local name=$1 log="$logs/$1.log"
  if "$BUILD_DIR/tests/$name" >"$log" 2>&1 && ! grep -q 'runtime error:' "$log"; then
    echo "asan: $name: $(grep -o '\[  PASSED  \] [0-9]* tests\?' "$log" | tail -n 1), clean"
  else
    echo "asan: $name: FAILED (see $log)"
    grep -E -A 30 'ERROR: AddressSanitizer|runtime error:|\[  FAILED  \]' "$log" | head -n 60
    return 1
  fi
}
export -f run_one
export logs BUILD_DIR
printf '%s\n' "${programs[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}'
