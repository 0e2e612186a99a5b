#!/usr/bin/env bash
# Configures the one sanitized build folder that the fuzzing run (scripts/fuzz.sh) and the
# AddressSanitizer run of the signed-in tests (scripts/asan.sh) share: clang with libFuzzer's
# coverage, AddressSanitizer and UndefinedBehaviorSanitizer, the tests on (so the project's
# libraries are shared and every program links quickly), no benchmarks. Building the libraries
# once serves both runs.
#   scripts/sanitized-build.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CCACHE_ARGS[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTAVIMO_BUILD_FUZZ=ON -DTAVIMO_BUILD_TESTS=ON -DTAVIMO_BUILD_BENCH=OFF >/dev/null
