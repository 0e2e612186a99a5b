#!/usr/bin/env bash
# The peer comparison: our client against pidgin (GTK) and psi (Qt), each signed in under Xvfb with
# a 10 000-contact list, measured side by side in one run (start to the shown list, PSS memory, a
# 1 000-line burst to stored, CPU and wake-ups at rest). A benchmark, not a test: not part of CI.
#
#   bench/peers/compare.sh [--no-install] [--no-build] [compare.py options]
#
#   --no-install   do not install the Debian packages (prosody, pidgin, psi, xvfb, ...)
#   --no-build     use the installation already in $BUILD_DIR/bin (default build/)
#   compare.py options, e.g. --runs 3, --clients tavimo,pidgin, --rest 30, --keep --work DIR,
#   --screenshots (see python3 bench/peers/compare.py --help and bench/peers/README.md)
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=${BUILD_DIR:-build}
INSTALL=1
BUILD=1
ARGS=()
for arg in "$@"; do
  case "$arg" in
    --no-install) INSTALL=0 ;;
    --no-build) BUILD=0 ;;
    -h | --help)
      sed -n '2,11p' "$0"
      exit 0
      ;;
    *) ARGS+=("$arg") ;;
  esac
done

if [ "$INSTALL" = 1 ]; then
  # prosody: the XMPP server the peers sign in to (a private instance: own config, port and data
  # in the work folder); x11-apps brings xwd for --screenshots.
  PACKAGES=(prosody pidgin psi xvfb x11-apps python3)
  MISSING=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || MISSING+=("$p")
  done
  if [ ${#MISSING[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
      echo "compare.sh: missing packages: ${MISSING[*]} (install them as root, or run this as root)" >&2
      exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${MISSING[@]}"
  fi
fi

if [ "$BUILD" = 1 ]; then
  source scripts/ccache-env.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CCACHE_ARGS[@]}" >/dev/null
  nice cmake --build "$BUILD_DIR" -j "${BENCH_BUILD_JOBS:-2}" --target tavimo_installation
fi

exec python3 bench/peers/compare.py --build-dir "$BUILD_DIR" "${ARGS[@]}"
