#!/usr/bin/env bash
# Regenerates assets/face/0.gif .. 104.gif from the Noto Color Emoji font (SIL OFL 1.1).
# Needs: fonts-noto-color-emoji, imagemagick, and a build of tavimo-facegen.
# Usage: tools/facegen/make-faces.sh [BUILD-DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
convert_bin=/usr/bin/convert
cmake --build "$build" --target tavimo-facegen
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/tavimo-facegen" "$work"
mkdir -p "$repo/assets/face"
for n in $(seq 0 104); do
  "$convert_bin" "$work/$n.png" -strip "$repo/assets/face/$n.gif"
done
echo "faces written to $repo/assets/face"
