#!/usr/bin/env bash
# Builds Tavimo UC, starts the local test communication server with the demo company, the test
# file server and an FTP server for offline files beside it, and starts the client pointed at them
# (under Xvfb when there is no display).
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
source scripts/ccache-env.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CCACHE_ARGS[@]}"
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tavimouc tavimo-testserver tavimo-fileserver tavimo-demo-setup
BIN="$BUILD_DIR/bin"

# The control port takes line commands, e.g. a chat line from 李四 to the demo user:
#   echo 'chat 10000002 10000001 你好' | nc -q1 127.0.0.1 9901
"$BIN/tavimo-testserver" --port "$PORT" --control "$CONTROL" --company "$BIN/demo-company.json" &
SERVER=$!
# The file server of the demo company ("fileServers" 127.0.0.2:9902, its "fileKey").
"$BIN/tavimo-fileserver" --listen 127.0.0.2 --port 9902 --relay-port 9903 &
FILESERVER=$!
# The FTP store of offline files (python3-pyftpdlib), as the demo company's "offlineFiles" names it.
read -r FTP_HOST FTP_PORT FTP_USER FTP_PASSWORD < <(/usr/bin/python3 -c '
import json, sys
s = json.load(open(sys.argv[1]))["settings"]["offlineFiles"]
print(s["host"], s["port"], s["user"], s["password"])' "$BIN/demo-company.json")
FTP_ROOT=${TAVIMO_FTP_ROOT:-"$BUILD_DIR/demo-ftp"}
TAVIMO_FTP_PASSWORD="$FTP_PASSWORD" /usr/bin/python3 tests/support/ftp_server.py \
  --host "$FTP_HOST" --port "$FTP_PORT" --root "$FTP_ROOT" --user "$FTP_USER" &
FTPSERVER=$!
trap 'kill $SERVER $FILESERVER $FTPSERVER 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  sleep 0.1
done

LOGIN=(--account demo --company 8001)
if [ "${1:-}" = "--auto-login" ]; then
  LOGIN+=(--password 123456 --auto-login)
fi
TAVIMO_FTP_PASSWORD="$FTP_PASSWORD" "$BIN/tavimo-demo-setup" --gate "127.0.0.1:$PORT" "${LOGIN[@]}" \
  --ftp "$FTP_HOST:$FTP_PORT" --ftp-user "$FTP_USER"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$BIN/tavimouc"
else
  "$BIN/tavimouc"
fi
