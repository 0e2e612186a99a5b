#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
source scripts/ccache-env.sh
# Line tables only: backtraces keep their file and line, and the build stays small. The
# project's libraries are shared, so the test programs link quickly and stay small.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIMO_WERROR=ON "${CCACHE_ARGS[@]}" \
  -DTAVIMO_SHARED_LIBS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
TIMEFORMAT="test: build took %0R s (processor %0U s user + %0S s system)"
time cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
# Under CI (CI set and not "false" or "0") a test that lacks what it needs (tmpfs, Xvfb,
# network namespaces, pyftpdlib, …; install-deps.sh installs the programs) fails instead of
# skipping, so that a green run has run them all. TAVIMO_REQUIRE_ALL=0 turns that off.
case "${CI:-}" in
  "" | false | 0) ;;
  *) export TAVIMO_REQUIRE_ALL="${TAVIMO_REQUIRE_ALL:-1}" ;;
esac
# Each test program runs its cases in one process. The programs mostly wait (for the test
# servers, the programs they start and their timers): a run of them all used about a sixth of
# its wall time in processor time, so twice as many run at once as there are cores.
TIMEFORMAT="test: tests took %0R s (processor %0U s user + %0S s system)"
time QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(($(nproc) * 2))" --timeout 300
