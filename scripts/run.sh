#!/usr/bin/env bash
# Builds Tavimo UC, starts the local test communication server with the demo company and the test
# file server beside it, and starts the client pointed at them (under Xvfb when there is no display).
#
#   scripts/run.sh               sign in by hand: account demo, password 123456, company 8001
#   scripts/run.sh --auto-login  the demo account is saved and signs in by itself
# The colleague 李四 (10000002) answers every chat line sent to him.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
PORT=${TAVIMO_SERVER_PORT:-9900}
CONTROL=${TAVIMO_CONTROL_PORT:-9901}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tavimouc tavimo-testserver tavimo-fileserver tavimo-demo-setup
BIN="$BUILD_DIR/bin"

# The control port takes line commands, e.g. a chat line from 李四 to the demo user:
#   echo 'chat 10000002 10000001 你好' | nc -q1 127.0.0.1 9901
"$BIN/tavimo-testserver" --port "$PORT" --control "$CONTROL" --company "$BIN/demo-company.json" &
SERVER=$!
# The file server of the demo company ("fileServers" 127.0.0.2:9902, its "fileKey").
"$BIN/tavimo-fileserver" --listen 127.0.0.2 --port 9902 --relay-port 9903 &
FILESERVER=$!
trap 'kill $SERVER $FILESERVER 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  sleep 0.1
done

LOGIN=(--account demo --company 8001)
if [ "${1:-}" = "--auto-login" ]; then
  LOGIN+=(--password 123456 --auto-login)
fi
"$BIN/tavimo-demo-setup" --gate "127.0.0.1:$PORT" "${LOGIN[@]}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$BIN/tavimouc"
else
  "$BIN/tavimouc"
fi
